#include "views/WebPageGenPropertiesSubpanel.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/PageFileNameRules.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzDropDownFileChooserFormU.h"
#include "ui/QzEditControlKeyboardEnhancer.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using QzAppHooks::TranslateText;

namespace {

constexpr int cThrottleMs = 500;

QLabel* MakeLabel(const QString& aText, QWidget* aBuddy, QWidget* aParent)
{
    auto* l = new QLabel(aText, aParent);
    l->setBuddy(aBuddy);
    return l;
}

} // namespace

TfrmWebPageGenPropertiesSubpanel::TfrmWebPageGenPropertiesSubpanel(QWidget* aParent) : QWidget(aParent)
{
    setObjectName(QStringLiteral("frmWebPageGenPropertiesSubpanel"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 4, 6, 6);
    root->setSpacing(3);

    pnlTopBar = new QWidget(this);
    auto* top = new QHBoxLayout(pnlTopBar);
    top->setContentsMargins(0, 0, 0, 0);
    btnGoBack = new QPushButton(QStringLiteral("\u2190 &Back"), pnlTopBar);
    btnGoBack->setToolTip(QStringLiteral("Go back"));
    btnGoBack->setFlat(true);
    top->addWidget(btnGoBack);
    top->addStretch(1);
    root->addWidget(pnlTopBar);

    edtTemplate = new QLineEdit(this);
    edtTemplate->setReadOnly(true);
    edtTemplate->setPlaceholderText(QStringLiteral("Use default if not set"));
    btnTemplate = new QPushButton(QStringLiteral("\u2026"), this);
    btnTemplate->setToolTip(QStringLiteral("Choose a page template of the active theme"));
    btnTemplate->setFixedWidth(btnTemplate->sizeHint().height());
    lblTemplate = MakeLabel(QStringLiteral("Page Te&mplate:"), edtTemplate, this);
    root->addWidget(lblTemplate);
    auto* tplRow = new QHBoxLayout;
    tplRow->setSpacing(2);
    tplRow->addWidget(edtTemplate, 1);
    tplRow->addWidget(btnTemplate);
    root->addLayout(tplRow);

    edtPageTitle = new QLineEdit(this);
    lblPageTitle = MakeLabel(QStringLiteral("Page &Title:"), edtPageTitle, this);
    root->addWidget(lblPageTitle);
    root->addWidget(edtPageTitle);

    edtHtmlPageName = new QLineEdit(this);
    edtHtmlPageName->setPlaceholderText(QStringLiteral("Optional"));
    lblHtmlPageName = MakeLabel(QStringLiteral("HTML &File Name (W/ Extension)"), edtHtmlPageName, this);
    root->addWidget(lblHtmlPageName);
    root->addWidget(edtHtmlPageName);

    edtMenuCaption = new QLineEdit(this);
    edtMenuCaption->setPlaceholderText(QStringLiteral("Optional"));
    lblMenuCaption = MakeLabel(QStringLiteral("Menu &Caption:"), edtMenuCaption, this);
    root->addWidget(lblMenuCaption);
    root->addWidget(edtMenuCaption);

    chkIncludeInMainMenu = new QCheckBox(QStringLiteral("Included in Main Menu"), this);
    chkIncludeInMainMenu->setToolTip(QStringLiteral("Included as a main menu item?"));
    chkProcessInDocShortcodes = new QCheckBox(QStringLiteral("Process in-doc shortcodes"), this);
    chkProcessInDocShortcodes->setToolTip(QStringLiteral("Will shortcodes in the document content be processed?"));
    chkGenerateToc = new QCheckBox(QStringLiteral("Generate TOC Menu"), this);
    chkGenerateToc->setToolTip(QStringLiteral("Generate Table Of Content menu\nfrom Heading 2 and 3"));
    root->addSpacing(4);
    root->addWidget(chkIncludeInMainMenu);
    root->addWidget(chkProcessInDocShortcodes);
    root->addWidget(chkGenerateToc);
    root->addStretch(1);

    for (QLineEdit* e : {edtPageTitle, edtHtmlPageName, edtMenuCaption})
        new TQzEditControlKeyboardEnhancer(e, this);
    edtHtmlPageName->installEventFilter(this);

    FTemplateTimer = Throttle([this] { FProps.StoreTemplate(edtTemplate->text()); });
    FTitleTimer = Throttle([this] { FProps.StorePageTitle(edtPageTitle->text()); });
    FCaptionTimer = Throttle([this] { FProps.StoreMenuCaption(edtMenuCaption->text()); });
    // The page name is stored from the event queue, never inside the box's own change notice: the
    // store may set the box's text.
    FPageNameTimer = Throttle([this] {
        QTimer::singleShot(0, this,
                           QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), [this] { SavePageFileName(); }));
    });
    const auto restart = [](QTimer* t) { return [t] { t->start(); }; };
    connect(edtTemplate, &QLineEdit::textChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), restart(FTemplateTimer)));
    connect(edtPageTitle, &QLineEdit::textChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), restart(FTitleTimer)));
    connect(edtMenuCaption, &QLineEdit::textChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), restart(FCaptionTimer)));
    connect(edtHtmlPageName, &QLineEdit::textChanged, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), restart(FPageNameTimer)));
    connect(chkIncludeInMainMenu, &QCheckBox::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"),
                                   [this](bool on) { FProps.StoreIncludeInMainMenu(on); }));
    connect(chkProcessInDocShortcodes, &QCheckBox::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"),
                                   [this](bool on) { FProps.StoreProcessInDocShortcodes(on); }));
    connect(
        chkGenerateToc, &QCheckBox::clicked, this,
        QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), [this](bool on) { FProps.StoreGenerateToc(on); }));
    connect(btnGoBack, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), [this] { emit goBackRequested(); }));
    connect(btnTemplate, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), [this] { ChooseTemplate(); }));
    ClearUI();
}

QTimer* TfrmWebPageGenPropertiesSubpanel::Throttle(const std::function<void()>& aStore)
{
    auto* t = new QTimer(this);
    t->setSingleShot(true);
    t->setInterval(cThrottleMs);
    connect(t, &QTimer::timeout, this, QzCallbackGuard::Guard(QStringLiteral("WebPageSubpanel"), aStore));
    FThrottled.push_back({t, aStore});
    return t;
}

void TfrmWebPageGenPropertiesSubpanel::SetContext(TAppContext* aAppCtx, const QString& aProjectFolder)
{
    FAppCtx = aAppCtx;
    FProjectFolder = aProjectFolder;
    if (!aAppCtx)
        return;
    FProps.SetStoreFn([aAppCtx, aProjectFolder, self = QPointer<TfrmWebPageGenPropertiesSubpanel>(this)](
                          TSQLFileMeta& row, const QString& path, const QString& column, bool isText, bool siteGen) {
        TAppUtils::SaveFileMetadata(*aAppCtx, aProjectFolder, path, &row, column, true, true, isText, self.data());
        if (siteGen)
            TAppUtils::UpdateProjectSiteGenRelatedDataLastModTime(aProjectFolder, *aAppCtx, true);
    });
}

QString TfrmWebPageGenPropertiesSubpanel::GetSubpanelCaption() const
{
    return TranslateText(QStringLiteral("lngWebpageProps"), QStringLiteral("HTML Page Generation"));
}

void TfrmWebPageGenPropertiesSubpanel::LoadMetadataToUI(const QString& aFilePath, std::shared_ptr<TSQLFileMeta> aRow)
{
    FlushPendingStores();
    if (!aRow) {
        FProps.SetItem(aFilePath, nullptr);
        ClearUI();
        return;
    }
    const TWebPageGenFields f = TWebPageGenProps::FieldsOf(*aRow);
    FProps.SetItem(aFilePath, std::move(aRow));
    SetReadOnly(false);
    {
        const QSignalBlocker b1(edtTemplate), b2(edtPageTitle), b3(edtMenuCaption), b4(edtHtmlPageName),
            b5(chkIncludeInMainMenu), b6(chkProcessInDocShortcodes), b7(chkGenerateToc);
        edtTemplate->setText(f.Template);
        edtPageTitle->setText(f.PageTitle);
        edtMenuCaption->setText(f.MenuCaption);
        edtHtmlPageName->setText(f.PageFileName);
        chkIncludeInMainMenu->setChecked(f.IncludeInMainMenu);
        chkProcessInDocShortcodes->setChecked(f.ProcessInDocShortcodes);
        chkGenerateToc->setChecked(f.GenerateToc);
    }
}

void TfrmWebPageGenPropertiesSubpanel::ClearUI()
{
    for (QTimer* t : {FTemplateTimer, FTitleTimer, FCaptionTimer, FPageNameTimer})
        t->stop();
    const QSignalBlocker b1(edtTemplate), b2(edtPageTitle), b3(edtMenuCaption), b4(edtHtmlPageName),
        b5(chkIncludeInMainMenu), b6(chkProcessInDocShortcodes), b7(chkGenerateToc);
    for (QLineEdit* e : {edtTemplate, edtPageTitle, edtMenuCaption, edtHtmlPageName})
        e->clear();
    // Every check box is reset, so a cleared panel never shows the last item's choices.
    for (QCheckBox* c : {chkIncludeInMainMenu, chkProcessInDocShortcodes, chkGenerateToc})
        c->setChecked(false);
    SetReadOnly(true);
}

void TfrmWebPageGenPropertiesSubpanel::SetReadOnly(bool aReadOnly)
{
    for (QLineEdit* e : {edtPageTitle, edtMenuCaption, edtHtmlPageName})
        e->setReadOnly(aReadOnly);
    edtTemplate->setEnabled(!aReadOnly);
    btnTemplate->setEnabled(!aReadOnly);
    for (QCheckBox* c : {chkIncludeInMainMenu, chkProcessInDocShortcodes, chkGenerateToc})
        c->setEnabled(!aReadOnly);
}

void TfrmWebPageGenPropertiesSubpanel::FlushPendingStores()
{
    for (const auto& [timer, store] : FThrottled) {
        if (timer != FPageNameTimer && timer->isActive()) {
            timer->stop();
            store();
        }
    }
    if (FPageNameTimer->isActive()) {
        FPageNameTimer->stop();
        SavePageFileName();
    }
}

void TfrmWebPageGenPropertiesSubpanel::SavePageFileName()
{
    if (!FProps.HasItem())
        return;
    const QString name = FProps.StorePageFileName(edtHtmlPageName->text());
    if (name != edtHtmlPageName->text()) {
        const QSignalBlocker block(edtHtmlPageName);
        edtHtmlPageName->setText(name);
        edtHtmlPageName->setCursorPosition(int(name.size()));
    }
}

bool TfrmWebPageGenPropertiesSubpanel::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // Unsafe characters typed into the page name never arrive; pasted text is cleaned by the store.
    if (aWatched == edtHtmlPageName && aEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::NoModifier && key->text().size() == 1 && PageFileNameRules::IsRejectedKey(key->text().at(0)))
            return true;
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

void TfrmWebPageGenPropertiesSubpanel::ChooseTemplate()
{
    if (!FProps.HasItem())
        return;
    QString themesRoot;
    QString theme;
    if (FAppCtx && FAppCtx->App)
        themesRoot = FAppCtx->App->GetGlobalThemesRootFolder();
    if (FAppCtx && FAppCtx->ProjectDbMgr && !FProjectFolder.isEmpty())
        if (auto data = FAppCtx->ProjectDbMgr->GetCachedProjectData(FProjectFolder, true))
            theme = data->ActivatedTheme;
    TfrmQzDropDownFileChooser::Instance()->DropDown(
        edtTemplate, true, edtTemplate->text(), QStringLiteral("text"),
        new TfrmQzDropDownFileChooserParms(TWebPageGenProps::TemplateFolder(themesRoot, theme), QStringLiteral("/"),
                                           false, QStringLiteral(".templ"), true, false));
}

namespace Views {

TfrmWebPageGenPropertiesSubpanel* CreateWebPageGenPropertiesSubpanel(QWidget* aParent, TAppContext* aAppCtx,
                                                                     const QString& aProjectFolder)
{
    auto* panel = new TfrmWebPageGenPropertiesSubpanel(aParent);
    panel->SetContext(aAppCtx, aProjectFolder);
    return panel;
}

} // namespace Views
