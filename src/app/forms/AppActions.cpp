/*
 * Builds one set of menu actions whose slots read the application context only when they are
 * triggered, so the context may be set after construction. The first set made is kept in a
 * file-wide pointer, through which static callers add its items to their menus. Actions that need
 * a window look up the active one in the context's list and do nothing when there is none. Slots
 * run inside a callback guard, because an exception must not travel through Qt's signal dispatch.
 * The About dialog is separate: it is built for each showing and asks the context for its texts
 * and address itself.
 */
#include "app/forms/AppActions.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzShellUtils.h"
#include "foundation/QzSysUtils.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using QzAppHooks::Tr;

// An empty result means there is no address to open, and that includes a missing context or
// application object. Callers test for it before opening anything.
QString HomepageUrl(TAppContext* ctx)
{
    return ctx && ctx->App ? ctx->App->GetHomepageUrl(QStringLiteral("quirewrightapp")) : QString();
}

// Points to the set but does not own it. The constructor fills it only when it is null and the
// destructor clears it only for the same object, so a second set neither replaces the first nor
// clears the pointer when it goes.
TdmAppActions* gAppActions = nullptr;

} // namespace

TdmAppActions::TdmAppActions(QObject* parent) : QObject(parent)
{
    if (!gAppActions)
        gAppActions = this;
    // These two defaults are looked up again at each trigger, so replacing them after construction
    // takes effect without reconnecting anything. They must not be left empty, since calling an
    // empty std::function throws.
    Confirm = [](const QString& text) { return TAppUtils::Prompt(TPromptKind::pkQuestion, text); };
    OpenUrl = [](const QString& url) { QzShellUtils::ShellOpen(url, true, true); };
    const QString g = QStringLiteral("app actions");

    // The actions are children of this object, and adding them to a menu does not hand them over.
    // Menus lose these entries when this object is destroyed.
    actAbout = new QAction(Tr("lngActAbout", "&About"), this);
    actAbout->setObjectName(QStringLiteral("actAbout"));
    connect(actAbout, &QAction::triggered, this,
            QzCallbackGuard::Guard(g, [this] { AboutForm::ShowAboutDialog(FAppCtx); }));
    actCheckForUpdates = new QAction(Tr("lngActCheckForUpdates", "Check for &Updates"), this);
    actCheckForUpdates->setObjectName(QStringLiteral("actCheckForUpdates"));
    connect(actCheckForUpdates, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] { CheckForUpdates(); }));
    actChangeUIFontSize = new QAction(Tr("lngActChangeUIFontSize", "Change User Interface Font Size"), this);
    actChangeUIFontSize->setEnabled(false);
    actChangeUIFontSize->setVisible(false);
    actCheckSettings = new QAction(Tr("lngActCheckSettings", "&Check Settings and Compatibility"), this);
    actCheckSettings->setObjectName(QStringLiteral("actCheckSettings"));
    connect(actCheckSettings, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] {
                if (FAppCtx)
                    TAppUtils::TryShowAppSettingsCheckTab(*FAppCtx, true, actCheckSettings);
            }));
    actExitWorkspace = new QAction(Tr("lngActExitWorkspace", "&Exit"), this);
    actExitWorkspace->setObjectName(QStringLiteral("actExitWorkspace"));
    connect(actExitWorkspace, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] { ExitWorkspace(); }));
    actOnlineDocs = new QAction(Tr("lngActOnlineDocs", "&Online Manual"), this);
    actOnlineDocs->setObjectName(QStringLiteral("actOnlineDocs"));
    connect(actOnlineDocs, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] {
                if (FAppCtx && FAppCtx->App)
                    OpenUrl(FAppCtx->App->GetOnlineDocsUrl());
            }));
    actUploadSystemInfo = new QAction(Tr("lngActUploadSystemInfo", "&Submit System Information"), this);
    actUploadSystemInfo->setObjectName(QStringLiteral("actUploadSystemInfo"));
    // The raised error goes through the guard to the crash reporter, which offers the report.
    connect(actUploadSystemInfo, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] { UploadSystemInfo(); }));
    actVisitHomepage = new QAction(Tr("lngActVisitHomepage", "&Homepage"), this);
    actVisitHomepage->setObjectName(QStringLiteral("actVisitHomepage"));
    connect(actVisitHomepage, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] {
                const QString url = HomepageUrl(FAppCtx);
                if (!url.isEmpty())
                    OpenUrl(url);
            }));
    actGlobalSettings = new QAction(Tr("lngActGlobalSettings", "&Global Settings"), this);
    actGlobalSettings->setObjectName(QStringLiteral("actGlobalSettings"));
    connect(actGlobalSettings, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] { OpenGlobalSettings(); }));
    // No context is set yet at this point, so this call hides and disables the settings check
    // until a later update finds one that supports it.
    UpdateActions();
}

TdmAppActions::~TdmAppActions()
{
    if (gAppActions == this)
        gAppActions = nullptr;
}

TdmAppActions* TdmAppActions::Instance()
{
    return gAppActions;
}

// Finds the list entry that is the active window. The context gives that window as an untyped
// pointer, which is only compared here and never dereferenced; the typed pointer returned comes
// from the list. A window that is active but not in the list gives null.
IMainTabs* TdmAppActions::ActiveMainTabs() const
{
    if (!FAppCtx)
        return nullptr;
    void* active = FAppCtx->GetActiveMainForm();
    if (!active)
        return nullptr;
    for (IMainTabs* w : FAppCtx->MainTabsFormList)
        if (w && dynamic_cast<void*>(w) == active)
            return w;
    return nullptr;
}

void TdmAppActions::UpdateActions()
{
    const bool can = FAppCtx && TAppUtils::SupportAppSettingsCheckForm(*FAppCtx);
    actCheckSettings->setEnabled(can);
    actCheckSettings->setVisible(can);
}

// Meant to run once per menu: a second call would add another submenu and another connection. The
// menu must not be null here; AddAppItemsTo checks that for its callers.
void TdmAppActions::AddToMainMenu(QMenu* menu)
{
    menu->addAction(actCheckForUpdates);
    QMenu* help = menu->addMenu(Tr("lngHelpAndTools", "&Help and Tools"));
    help->setObjectName(QStringLiteral("mnuHelpAndTools"));
    help->addAction(actUploadSystemInfo);
    help->addAction(actCheckSettings);
    help->addSeparator();
    help->addAction(actOnlineDocs);
    help->addAction(actVisitHomepage);
    help->addAction(actAbout);
    menu->addAction(actGlobalSettings);
    UpdateActions();
    // The context can arrive or change after the menu is built, so the state is worked out again
    // just before each opening. With this object as the receiver, the connection ends when either
    // the menu or this object is destroyed.
    connect(menu, &QMenu::aboutToShow, this,
            QzCallbackGuard::Guard(QStringLiteral("app actions"), [this] { UpdateActions(); }));
}

bool TdmAppActions::AddAppItemsTo(QMenu* menu)
{
    TdmAppActions* actions = Instance();
    if (!actions || !menu)
        return false;
    actions->AddToMainMenu(menu);
    return true;
}

// The result appears as a tab of the active window, which is picked by a virtual file name instead
// of a path on disk.
void TdmAppActions::CheckForUpdates()
{
    IMainTabs* w = ActiveMainTabs();
    if (!w)
        return;
    w->OpenFileInContainer(QStringLiteral("VersionCheck.Virtual_Unclassified"), QString(), false, false, QString(),
                           nullptr, nullptr, TFileViewMode::fvmDocContent);
}

void TdmAppActions::OpenGlobalSettings()
{
    if (IMainTabs* w = ActiveMainTabs())
        w->OpenFileInContainer(QStringLiteral(".Virtual_GlobalSettings"), QString(), false, true, QString(), nullptr,
                               nullptr, TFileViewMode::fvmDocContent);
}

void TdmAppActions::ExitWorkspace()
{
    // The window is reached by a cast across from its interface, and a null interface simply gives
    // null. Using close() lets the window's close handler refuse, and only the active window is
    // asked, not the whole application.
    if (auto* w = dynamic_cast<QWidget*>(ActiveMainTabs()))
        w->close();
}

QString TdmAppActions::FakeErrorMessage(const QString& userName)
{
    return QStringLiteral("[%1] FAKE error for submitting system info").arg(userName);
}

void TdmAppActions::UploadSystemInfo()
{
    const QString text = AppGlobals::ReplaceAppNamePlaceholder(
        Tr("lngRaiseFakeExceptionToSubmitSysInfo",
           "{{appName}} will now raise an artificial error so that the system information can be captured; then "
           "press the \"Upload\" button in the error report to send it.\n\nContinue?"));
    if (!Confirm(text))
        return;
    // The exception is the purpose of this method, not a failure. Code that calls it directly, not
    // through the action, must expect the throw once the question is answered with yes.
    throw EFakeExceptionGetSysInfo(FakeErrorMessage(QzSysUtils::GetWinUserName()));
}

// ---- About -----------------------------------------------------------------------------------------

TfrmAbout::TfrmAbout(TAppContext* aAppCtx, QWidget* parent) : QDialog(parent), FAppCtx(aAppCtx)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(AppGlobals::ReplaceAppNamePlaceholder(QStringLiteral("About {{appName}}")));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    imgLogo = new QLabel(this);
    const QIcon logo = QApplication::windowIcon();
    // Without an application icon the label stays empty, but its fixed size keeps the texts in the
    // same place.
    imgLogo->setPixmap(logo.isNull() ? QPixmap() : logo.pixmap(64, 64));
    imgLogo->setFixedSize(64, 64);
    top->addWidget(imgLogo, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    lblName = new QLabel(AppGlobals::ReplaceAppNamePlaceholder(QStringLiteral("{{appName}}")), this);
    QFont f = lblName->font();
    // Scales the inherited size, so the name follows the user's font: 10 points become 16.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    lblName->setFont(f);
    lblVer = new QLabel(AppGlobals::GetAppVersionText(), this);
    lblVer->setToolTip(QStringLiteral("Double-click to copy the version"));
    // QLabel has no double-click signal, so the dialog watches the label's events in eventFilter.
    lblVer->installEventFilter(this);
    lblSlogan = new QLabel(aAppCtx && aAppCtx->App ? aAppCtx->App->GetAppDescription() : QString(), this);
    lblSlogan->setWordWrap(true);
    texts->addWidget(lblName);
    texts->addWidget(lblVer);
    texts->addWidget(lblSlogan);
    top->addLayout(texts, 1);
    v->addLayout(top);
    lblCopyright = new QLabel(this);
    const QString home = HomepageUrl(aAppCtx);
    // Both values go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a percent sequence inside the address could be taken for a marker.
    lblCopyright->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                              .arg(home.toHtmlEscaped(), AboutForm::CopyrightText(QDate::currentDate().year())));
    lblCopyright->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel does not open links itself by default; it emits this signal. The address is asked for
    // again instead of being read from the link, and an empty one makes the click do nothing.
    connect(lblCopyright, &QLabel::linkActivated, this, QzCallbackGuard::Guard(QStringLiteral("about"), [this] {
                const QString url = HomepageUrl(FAppCtx);
                if (!url.isEmpty())
                    QzShellUtils::ShellOpen(url, true, true);
            }));
    v->addWidget(lblCopyright);
    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(btnClose);
    v->addLayout(bar);
    setMinimumWidth(420);
}

// Returning true ends the handling of the double-click here; other events go on to the base class.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblVer && event->type() == QEvent::MouseButtonDblClick) {
        QzSysUtils::SetClipboardTextRetry(lblVer->text(), 5, 200);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

namespace AboutForm {

QString CopyrightText(int year)
{
    return QStringLiteral("Copyright © 2016-%1 The Quirewright authors").arg(year);
}

// Blocks in a nested event loop until the dialog is closed. With no active window the dialog
// simply has no parent.
void ShowAboutDialog(TAppContext* aAppCtx)
{
    TfrmAbout dlg(aAppCtx, QApplication::activeWindow());
    dlg.exec();
}

} // namespace AboutForm
