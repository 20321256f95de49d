/*
 * Shows release notes in a panel above a small button bar. OpenFile stores the notes handed to it
 * and LoadReleaseNotes shows them or starts a download, while the reload action goes straight to
 * the download. Skipping runs from the confirmation through the version helper to a delayed
 * closing of the tab.
 */
#include "views/VersionCheckTab.h"

#include "app/AppGlobals.h"
#include "app/QzVersionCheckerHelper.h"
#include "app/forms/VersionCheckForm.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TfrmVersionCheckTab::TfrmVersionCheckTab(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent)
    : TfrmBaseEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmVersionCheckTab"));
    // Read once here, so a later change of these settings does not reach an open tab. FServer also
    // serves the address bar.
    FServer = AppGlobals::GetVexmoteServerUrl();
    FProdId = AppGlobals::GetVexmoteProductUid();
    FVersion = TQzVersionCheckerHelper::RunningVersion();

    auto* v = new QVBoxLayout(this);
    pnlBrowser = new TReleaseNotesPanel(this);
    // The source is set before OpenFile or the reload action can ask the panel to load.
    pnlBrowser->SetSource(FServer, FVersion, FProdId);
    v->addWidget(pnlBrowser, 1);
    auto* bar = new QHBoxLayout();
    btnMore = new QToolButton(this);
    btnMore->setText(QStringLiteral("..."));
    btnMore->setToolTip(QStringLiteral("More Options..."));
    btnMore->setPopupMode(QToolButton::InstantPopup);
    pmBrowser = new QMenu(this);
    actReload = pmBrowser->addAction(QStringLiteral("&Reload"));
    actReload->setShortcut(QKeySequence(Qt::Key_F5));
    actCopyAll = pmBrowser->addAction(QStringLiteral("&Copy All"));
    actCopyAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The tab holds the menu's actions too, so their shortcuts work from the tab without opening
    // the menu.
    addActions(pmBrowser->actions());
    btnMore->setMenu(pmBrowser);
    btnSkipThisVer = new QPushButton(QStringLiteral("&Skip This Version"), this);
    btnSkipThisVer->setToolTip(QStringLiteral("No longer prompt this version next time"));
    bar->addWidget(btnMore);
    bar->addStretch(1);
    bar->addWidget(btnSkipThisVer);
    v->addLayout(bar);

    // A replaceable hook; this default ignores the text it is given and asks through the form.
    // SkipThisVersion calls it without a check, so a replacement must be callable.
    Confirm = [this](const QString&) { return VersionCheckForm::ConfirmSkip(this); };
    const QString g = QStringLiteral("version check tab");
    // With `this` as the context object, the connections end when the tab is destroyed.
    connect(actReload, &QAction::triggered, this, QzCallbackGuard::Guard(g, [this] { pnlBrowser->LoadAsync(); }));
    connect(actCopyAll, &QAction::triggered, this,
            QzCallbackGuard::Guard(g, [this] { QGuiApplication::clipboard()->setText(pnlBrowser->toPlainText()); }));
    connect(btnSkipThisVer, &QPushButton::clicked, this, QzCallbackGuard::Guard(g, [this] { SkipThisVersion(); }));
}

bool TfrmVersionCheckTab::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                                   bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TfrmBaseEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    // Must be set before the load below. An empty parameter also drops notes left from an earlier
    // call, so a download follows.
    FPrefetchedHtml = AExtraParam;
    LoadReleaseNotes();
    return true;
}

void TfrmVersionCheckTab::LoadReleaseNotes()
{
    // An empty string stands for "nothing prefetched".
    if (!FPrefetchedHtml.isEmpty()) {
        pnlBrowser->ShowHtml(FPrefetchedHtml);
        FPrefetchedHtml.clear(); // shown once: "Reload" downloads
        return;
    }
    pnlBrowser->LoadAsync();
}

QString TfrmVersionCheckTab::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return QzAppHooks::TranslateText(QStringLiteral("lngCheckForNewVerTabHeader"), QStringLiteral("Check New Version"));
}

QString TfrmVersionCheckTab::GetUrlForAddressBar() const
{
    // Without a server address the base class decides what the address bar shows.
    return FServer.isEmpty() ? TfrmBaseEditor::GetUrlForAddressBar() : FServer;
}

void TfrmVersionCheckTab::SkipThisVersion()
{
    // Declining changes nothing: the version is not ignored and the tab stays open.
    if (!Confirm(QzAppHooks::TranslateText(QStringLiteral("lngConfirmToSkipThisVersion"),
                                           QStringLiteral("Confirm to skip this version? You won't be notified again "
                                                          "for this specific version."))))
        return;
    // The latest version: the one a check of this run told, else asked of the service now.
    TQzVersionCheckerHelper::GetInst().IgnoreVersion(QString());
    // This runs inside the button's clicked signal, and closing may destroy the tab and the button
    // with it. The zero timer lets the handler return to the event loop first, and `this` as
    // context cancels the call if the tab has gone by then. The tabs interface can be null, hence
    // the test.
    QTimer::singleShot(0, this, QzCallbackGuard::Guard(QStringLiteral("version check tab"), [this] {
                           if (auto tabs = MainTabsFormIntf())
                               tabs->CloseEditorTab(this);
                       }));
}
