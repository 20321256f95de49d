/*
 * Builds the form for a document's web page settings and carries edits to its metadata row. A
 * change to a text box runs a throttled handler and a click on a check box runs at once; both call
 * FProps, which changes the row and then calls the store function set in UseStoresOfContext. The
 * page file name takes one more step through the event queue, because storing it may rewrite its
 * box. Loading and clearing fill the boxes with their signals blocked, so that shown values are
 * not stored back. Waiting edits have to be flushed before the item changes, as a store goes to
 * the item FProps holds at that moment.
 */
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
#include "ui/QzUiUtils.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using QzAppHooks::TranslateText;

namespace {

// The source name given to the callback guard with this panel's connections and its deferred
// store.
const char* const cWhere = "WebPageSubpanel";

using QzAppHooks::Tr;

// The buddy link makes the letter after "&" in the caption a shortcut that moves the focus to
// aBuddy, so the box has to exist before its label.
QLabel* MakeLabel(const QString& aText, QWidget* aBuddy, QWidget* aParent)
{
    auto* l = new QLabel(aText, aParent);
    l->setBuddy(aBuddy);
    return l;
}

// Changes only the size and keeps the widget's family and style. Qt takes no point size of 0 or
// less, so such a value becomes 1.
void SetFontPoints(QWidget* aWidget, int aPoints)
{
    QFont f = aWidget->font();
    f.setPointSize(qMax(1, aPoints));
    aWidget->setFont(f);
}

} // namespace

TfrmWebPageGenPropertiesSubpanel::TfrmWebPageGenPropertiesSubpanel(QObject* AOwner, TAppContext* aAppCtx,
                                                                   std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseDocMetadataSubpanel(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmWebPageGenPropertiesSubpanel"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 4, 6, 6);
    root->setSpacing(3);

    pnlTopBar = new QWidget(this);
    pnlTopBar->setObjectName(QStringLiteral("pnlTopBar"));
    auto* top = new QHBoxLayout(pnlTopBar);
    top->setContentsMargins(0, 0, 0, 0);
    btnGoBack = new QPushButton(Tr("lngGoBackCaption", "&Back"), pnlTopBar);
    btnGoBack->setObjectName(QStringLiteral("btnGoBack"));
    btnGoBack->setIcon(StandardIcon(99));
    // Without an icon a left arrow is put before the caption, so the button still shows its
    // direction.
    if (btnGoBack->icon().isNull())
        btnGoBack->setText(QStringLiteral("\u2190 ") + btnGoBack->text());
    btnGoBack->setToolTip(Tr("lngGoBackHint", "Go back"));
    btnGoBack->setFlat(true);
    top->addWidget(btnGoBack);
    top->addStretch(1);
    root->addWidget(pnlTopBar);

    edtTemplate = new QLineEdit(this);
    edtTemplate->setObjectName(QStringLiteral("edtTemplate"));
    edtTemplate->setReadOnly(true);
    edtTemplate->setPlaceholderText(Tr("lngPageTemplatePrompt", "Use default if not set"));
    btnTemplate = new QPushButton(QStringLiteral("\u2026"), this);
    btnTemplate->setObjectName(QStringLiteral("btnTemplate"));
    btnTemplate->setToolTip(Tr("lngChoosePageTemplateHint", "Choose a page template of the active theme"));
    // The width is taken from the height of the size hint, which makes the button about square
    // beside the box.
    btnTemplate->setFixedWidth(btnTemplate->sizeHint().height());
    lblTemplate = MakeLabel(Tr("lngPageTemplateCaption", "Page Te&mplate:"), edtTemplate, this);
    root->addWidget(lblTemplate);
    auto* tplRow = new QHBoxLayout;
    tplRow->setSpacing(2);
    tplRow->addWidget(edtTemplate, 1);
    tplRow->addWidget(btnTemplate);
    root->addLayout(tplRow);

    edtPageTitle = new QLineEdit(this);
    edtPageTitle->setObjectName(QStringLiteral("edtPageTitle"));
    lblPageTitle = MakeLabel(Tr("lngPageTitleCaption", "Page &Title:"), edtPageTitle, this);
    root->addWidget(lblPageTitle);
    root->addWidget(edtPageTitle);

    edtHtmlPageName = new QLineEdit(this);
    edtHtmlPageName->setObjectName(QStringLiteral("edtHtmlPageName"));
    edtHtmlPageName->setPlaceholderText(Tr("lngOptionalHint", "Optional"));
    lblHtmlPageName = MakeLabel(Tr("lngHtmlFileNameCaption", "HTML &File Name (W/ Extension)"), edtHtmlPageName, this);
    root->addWidget(lblHtmlPageName);
    root->addWidget(edtHtmlPageName);

    edtMenuCaption = new QLineEdit(this);
    edtMenuCaption->setObjectName(QStringLiteral("edtMenuCaption"));
    edtMenuCaption->setPlaceholderText(Tr("lngOptionalHint", "Optional"));
    lblMenuCaption = MakeLabel(Tr("lngMenuCaptionCaption", "Menu &Caption:"), edtMenuCaption, this);
    root->addWidget(lblMenuCaption);
    root->addWidget(edtMenuCaption);

    chkIncludeInMainMenu = new QCheckBox(Tr("lngIncludedInMainMenu", "Included in Main Menu"), this);
    chkIncludeInMainMenu->setObjectName(QStringLiteral("chkIncludeInMainMenu"));
    chkIncludeInMainMenu->setToolTip(Tr("lngIncludedInMainMenuHint", "Included as a main menu item?"));
    chkProcessInDocShortcodes = new QCheckBox(Tr("lngProcessInDocShortcodes", "Process in-doc shortcodes"), this);
    chkProcessInDocShortcodes->setObjectName(QStringLiteral("chkProcessInDocShortcodes"));
    chkProcessInDocShortcodes->setToolTip(
        Tr("lngProcessInDocShortcodesHint", "Will shortcodes in the document content be processed?"));
    chkGenerateToc = new QCheckBox(Tr("lngGenerateTocMenu", "Generate TOC Menu"), this);
    chkGenerateToc->setObjectName(QStringLiteral("chkGenerateToc"));
    chkGenerateToc->setToolTip(Tr("lngGenerateTocMenuHint", "Generate Table Of Content menu\nfrom Heading 2 and 3"));
    root->addSpacing(4);
    root->addWidget(chkIncludeInMainMenu);
    root->addWidget(chkProcessInDocShortcodes);
    root->addWidget(chkGenerateToc);
    root->addStretch(1);

    // The template box is left out, as nobody types into it: it is read-only for good and its text
    // is set by code.
    for (QLineEdit* e : {edtPageTitle, edtHtmlPageName, edtMenuCaption})
        new TQzEditControlKeyboardEnhancer(e, this);
    // The filter lets eventFilter see a key press before the box does.
    edtHtmlPageName->installEventFilter(this);

    // The first keystroke after a quiet interval is stored at once, a burst once more at its end.
    FThrottledTemplate =
        ApplyEventThrottlingToEventHandler([this](QObject*) { FProps.StoreTemplate(edtTemplate->text()); });
    FThrottledTitle =
        ApplyEventThrottlingToEventHandler([this](QObject*) { FProps.StorePageTitle(edtPageTitle->text()); });
    FThrottledCaption =
        ApplyEventThrottlingToEventHandler([this](QObject*) { FProps.StoreMenuCaption(edtMenuCaption->text()); });
    // This handler stores nothing itself. It asks for a deferred store, so a page name passes
    // through the throttle first and the event queue second.
    FThrottledPageName = ApplyEventThrottlingToEventHandler([this](QObject*) { QueuePageFileNameStore(); });
    const QString where = QString::fromLatin1(cWhere);
    // textChanged also reports text set by code, which the read-only template box depends on. For
    // the same reason code that fills the boxes has to block their signals.
    QzCallbackGuard::Connect(edtTemplate, &QLineEdit::textChanged, this, where,
                             [this] { FThrottledTemplate(edtTemplate); });
    QzCallbackGuard::Connect(edtPageTitle, &QLineEdit::textChanged, this, where,
                             [this] { FThrottledTitle(edtPageTitle); });
    QzCallbackGuard::Connect(edtMenuCaption, &QLineEdit::textChanged, this, where,
                             [this] { FThrottledCaption(edtMenuCaption); });
    QzCallbackGuard::Connect(edtHtmlPageName, &QLineEdit::textChanged, this, where,
                             [this] { FThrottledPageName(edtHtmlPageName); });
    // clicked comes from the user's toggle and not from setChecked, and a single click needs no
    // throttle, so the value is stored straight away.
    QzCallbackGuard::Connect(chkIncludeInMainMenu, &QCheckBox::clicked, this, where,
                             [this](bool on) { FProps.StoreIncludeInMainMenu(on); });
    QzCallbackGuard::Connect(chkProcessInDocShortcodes, &QCheckBox::clicked, this, where,
                             [this](bool on) { FProps.StoreProcessInDocShortcodes(on); });
    QzCallbackGuard::Connect(chkGenerateToc, &QCheckBox::clicked, this, where,
                             [this](bool on) { FProps.StoreGenerateToc(on); });
    QzCallbackGuard::Connect(btnGoBack, &QPushButton::clicked, this, where, [this] { emit goBackRequested(); });
    QzCallbackGuard::Connect(btnTemplate, &QPushButton::clicked, this, where, [this] { ChooseTemplate(); });
    // The store function is in place before any item can be set. ClearUI then starts the panel
    // with no item, empty boxes and locked controls until the first LoadMetadataToUI.
    UseStoresOfContext();
    ClearUI();
}

TfrmWebPageGenPropertiesSubpanel::~TfrmWebPageGenPropertiesSubpanel()
{
    // What was typed last is stored while the handlers can still run.
    try {
        // An exception that left a destructor would end the program, so a failed store is logged
        // here instead.
        FlushPendingEdits();
    } catch (const std::exception& ex) {
        qWarning("Storing the last edits of the web page settings failed: %s", ex.what());
    }
    // The child widgets outlive this destructor's body and are deleted by the QWidget base, when
    // FProps and the throttled handlers are already gone. Cutting the filter and the connections
    // now keeps a late signal from reaching them.
    edtHtmlPageName->removeEventFilter(this);
    for (QObject* o : std::initializer_list<QObject*>{edtTemplate, edtPageTitle, edtMenuCaption, edtHtmlPageName,
                                                      chkIncludeInMainMenu, chkProcessInDocShortcodes, chkGenerateToc})
        disconnect(o, nullptr, this, nullptr);
}

// Connects FProps to the metadata store. Without a context no function is set; edits then still
// change the row in memory, but nothing is saved.
void TfrmWebPageGenPropertiesSubpanel::UseStoresOfContext()
{
    if (!AppCtx())
        return;
    // The subpanel is the sender, so its own stores do not reload it; every other page and view
    // hears of them.
    FProps.SetStoreFn([this](TSQLFileMeta& row, const QString& path, const QString& column, bool isText, bool siteGen) {
        // The context and the project folder are asked for at each store and not captured, so a
        // store uses the ones valid at that time.
        TAppContext* ctx = AppCtx();
        if (!ctx)
            return;
        const QString prj = GetProjectFolder();
        // A failed save is reported to the user and ends the store here, so the project's time is
        // not stamped for a change that was not saved.
        if (!TAppUtils::SaveFileMetadata(*ctx, prj, path, &row, column, true, true, isText, this)) {
            TAppUtils::TellMetadataNotSaved(path);
            return;
        }
        // Set for columns that affect more than their own page: a new menu caption stamps the
        // project, a new page title does not.
        if (siteGen)
            TAppUtils::UpdateProjectSiteGenRelatedDataLastModTime(prj, *ctx, true);
    });
}

QString TfrmWebPageGenPropertiesSubpanel::GetSubpanelCaption() const
{
    return Tr("lngWebpageProps", "HTML Page Generation");
}

// QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge. A check box
// at y 300 with height 20 has bottom 319 and gives 320, plus the scaled margin of 35. The value is
// right only once the layout has placed the boxes.
int TfrmWebPageGenPropertiesSubpanel::GetPreferredHeight() const
{
    return chkGenerateToc->geometry().bottom() + 1 + ScaleControlSize(35);
}

// Switches the panel to another item in a fixed order: store what waits, set the new item, then
// fill the boxes with signals blocked. A null row takes the shorter path, which leaves the panel
// empty and locked.
void TfrmWebPageGenPropertiesSubpanel::LoadMetadataToUI(const QString& aFilePath,
                                                        const std::shared_ptr<TSQLFileMeta>& aMeta)
{
    // Typed text still waiting goes to the item it was typed for, before the boxes change.
    FlushPendingEdits();
    if (!aMeta) {
        // The path is kept although there is no row. HasItem is then false and later edits are
        // dropped.
        FProps.SetItem(aFilePath, nullptr);
        const QSignalBlocker b1(edtTemplate), b2(edtPageTitle), b3(edtMenuCaption), b4(edtHtmlPageName),
            b5(chkIncludeInMainMenu), b6(chkProcessInDocShortcodes), b7(chkGenerateToc);
        for (QLineEdit* e : {edtTemplate, edtPageTitle, edtMenuCaption, edtHtmlPageName})
            e->clear();
        for (QCheckBox* c : {chkIncludeInMainMenu, chkProcessInDocShortcodes, chkGenerateToc})
            c->setChecked(false);
        SetReadOnly(true);
        return;
    }
    const TWebPageGenFields f = TWebPageGenProps::FieldsOf(*aMeta);
    FProps.SetItem(aFilePath, aMeta);
    SetReadOnly(false);
    // Without the blockers each setText would send textChanged and store the value just loaded.
    // They last until the method returns.
    const QSignalBlocker b1(edtTemplate), b2(edtPageTitle), b3(edtMenuCaption), b4(edtHtmlPageName),
        b5(chkIncludeInMainMenu), b6(chkProcessInDocShortcodes), b7(chkGenerateToc);
    // A box that already shows the value keeps its caret and selection.
    const auto set = [](QLineEdit* e, const QString& text) {
        // setText moves the caret to the end and drops the selection, so a reload caused by a
        // change elsewhere must not call it for equal text.
        if (e->text() != text)
            e->setText(text);
    };
    set(edtTemplate, f.Template);
    set(edtPageTitle, f.PageTitle);
    set(edtMenuCaption, f.MenuCaption);
    set(edtHtmlPageName, f.PageFileName);
    chkIncludeInMainMenu->setChecked(f.IncludeInMainMenu);
    chkProcessInDocShortcodes->setChecked(f.ProcessInDocShortcodes);
    chkGenerateToc->setChecked(f.GenerateToc);
}

// Unlike LoadMetadataToUI with a null row, this does not flush: edits still waiting are given up,
// and the path is emptied too.
void TfrmWebPageGenPropertiesSubpanel::ClearUI()
{
    // Stores nothing: a throttled store still to come finds no item and is dropped.
    TfrmBaseDocMetadataSubpanel::ClearUI();
    FProps.SetItem(QString(), nullptr);
    // A store already in the event queue looks at this flag when it runs, and now does nothing.
    FPageNameStoreQueued = false;
    const QSignalBlocker b1(edtTemplate), b2(edtPageTitle), b3(edtMenuCaption), b4(edtHtmlPageName),
        b5(chkIncludeInMainMenu), b6(chkProcessInDocShortcodes), b7(chkGenerateToc);
    for (QLineEdit* e : {edtTemplate, edtPageTitle, edtMenuCaption, edtHtmlPageName})
        e->clear();
    // Every check box is reset, so a cleared panel never shows the last item's choices.
    for (QCheckBox* c : {chkIncludeInMainMenu, chkProcessInDocShortcodes, chkGenerateToc})
        c->setChecked(false);
    SetReadOnly(true);
}

// Line edits have a read-only mode in which text can still be selected and copied. Check boxes
// have none, so they are disabled. The template box is read-only all the time, so its lock is
// shown by disabling it together with its button.
void TfrmWebPageGenPropertiesSubpanel::SetReadOnly(bool aReadOnly)
{
    for (QLineEdit* e : {edtPageTitle, edtMenuCaption, edtHtmlPageName})
        e->setReadOnly(aReadOnly);
    edtTemplate->setEnabled(!aReadOnly);
    btnTemplate->setEnabled(!aReadOnly);
    for (QCheckBox* c : {chkIncludeInMainMenu, chkProcessInDocShortcodes, chkGenerateToc})
        c->setEnabled(!aReadOnly);
}

// The base goes first, because a throttled page name handler run by it only sets
// FPageNameStoreQueued. Checked in the other order, the flag would still be clear and the name
// would wait for the event loop, by which time the item may have changed.
void TfrmWebPageGenPropertiesSubpanel::FlushPendingEdits()
{
    TfrmBaseDocMetadataSubpanel::FlushPendingEdits();
    if (FPageNameStoreQueued)
        SavePageFileName();
}

// The flag merges requests: three changes before the event loop runs give one store, which reads
// the box's text at that time.
void TfrmWebPageGenPropertiesSubpanel::QueuePageFileNameStore()
{
    // The page name is stored from the event queue, never inside the box's own change notice: the
    // store may set the box's text.
    if (FPageNameStoreQueued)
        return;
    FPageNameStoreQueued = true;
    // The flag is tested again when the call arrives, since a flush may have stored the name, or
    // ClearUI dropped it, in the meantime.
    QzCallbackGuard::Later(this, QString::fromLatin1(cWhere), [this] {
        if (FPageNameStoreQueued)
            SavePageFileName();
    });
}

// Stores the box's text in its normalised form and shows that form. Reached from the event queue
// or from a flush, whichever comes first.
void TfrmWebPageGenPropertiesSubpanel::SavePageFileName()
{
    // Cleared before the store, so a change that arrives during it can queue a new one.
    FPageNameStoreQueued = false;
    if (!FProps.HasItem())
        return;
    const QString name = FProps.StorePageFileName(edtHtmlPageName->text());
    // The box is touched only when normalising changed the text, which spares the caret in the
    // usual case. The blocker keeps the corrected text from being stored a second time.
    if (name != edtHtmlPageName->text()) {
        const QSignalBlocker block(edtHtmlPageName);
        edtHtmlPageName->setText(name);
        edtHtmlPageName->setCursorPosition(int(name.size()));
    }
}

// Returning true swallows the key press before the box sees it; everything else goes on to the
// base class.
bool TfrmWebPageGenPropertiesSubpanel::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    // Unsafe characters typed into the page name never arrive; pasted text is cleaned by the store.
    if (aWatched == edtHtmlPageName && aEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        // Shift and the keypad flag belong to plain typing and are masked out. Shift with a
        // character leaves no modifier, so the character is checked; Ctrl+V keeps its Ctrl flag
        // and passes as a shortcut.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        // Arrow and function keys carry no text, so the size test also protects at(0) from an
        // empty string.
        if (mods == Qt::NoModifier && key->text().size() == 1 && PageFileNameRules::IsRejectedKey(key->text().at(0)))
            return true;
    }
    return TfrmBaseDocMetadataSubpanel::eventFilter(aWatched, aEvent);
}

// Sets fonts first and heights after, as the heights are measured from the new fonts. The base
// call comes before both, so the sizes set here are the ones that last. Updates are off meanwhile,
// so the half-scaled panel is not painted.
void TfrmWebPageGenPropertiesSubpanel::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    setUpdatesEnabled(false);
    TfrmBaseDocMetadataSubpanel::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    const int points = ScaleFontSize(9);
    for (QWidget* w : std::initializer_list<QWidget*>{lblTemplate, lblPageTitle, lblHtmlPageName, lblMenuCaption,
                                                      edtTemplate, edtPageTitle, edtHtmlPageName, edtMenuCaption,
                                                      chkIncludeInMainMenu, chkProcessInDocShortcodes})
        SetFontPoints(w, points);
    // A label is as high as its text with a bar (the tallest glyph) and 3 pixels above and below.
    const int labelHeight =
        QzUiUtils::GetTextSizeWithPadding(lblTemplate->font(), lblTemplate->text() + u'|', 0, 3).height();
    // One measured height serves all four labels, because they were just given the same point
    // size.
    for (QLabel* l : {lblTemplate, lblPageTitle, lblHtmlPageName, lblMenuCaption})
        l->setFixedHeight(labelHeight);
    // One value sets the box's height and both sides of the button, so the two stay level and the
    // button square.
    const int templateHeight = ScaleControlSize(28);
    edtTemplate->setFixedHeight(templateHeight);
    btnTemplate->setFixedSize(templateHeight, templateHeight);
    const int boxHeight = QzUiUtils::GetTextSizeWithPadding(edtPageTitle->font(), QStringLiteral("|"), 0, 3).height();
    for (QWidget* w : std::initializer_list<QWidget*>{edtPageTitle, edtHtmlPageName, edtMenuCaption,
                                                      chkIncludeInMainMenu, chkProcessInDocShortcodes})
        w->setFixedHeight(boxHeight);
    setUpdatesEnabled(true);
}

// Opens the template list below the template box. Nothing is stored here: a name that reaches the
// box is stored by the box's own textChanged handler.
void TfrmWebPageGenPropertiesSubpanel::ChooseTemplate()
{
    if (!FProps.HasItem())
        return;
    QString themesRoot;
    QString theme;
    TAppContext* ctx = AppCtx();
    const QString prj = GetProjectFolder();
    if (ctx && ctx->App)
        themesRoot = ctx->App->GetGlobalThemesRootFolder();
    // Without a project or cached data the theme stays empty, and the folder is built from the
    // themes root alone.
    if (ctx && ctx->ProjectDbMgr && !prj.isEmpty())
        if (auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, true))
            theme = data->ActivatedTheme;
    TfrmQzDropDownFileChooser::Instance()->DropDown(
        edtTemplate, true, edtTemplate->text(), QStringLiteral("text"),
        new TfrmQzDropDownFileChooserParms(TWebPageGenProps::TemplateFolder(themesRoot, theme), QStringLiteral("/"),
                                           false, QStringLiteral(".templ"), true, false));
}

namespace Views {

// A null aPage is allowed and gives a panel without a context, which therefore gets no store
// function.
TfrmWebPageGenPropertiesSubpanel* CreateWebPageGenPropertiesSubpanel(TfrmBaseDocMetadataSubpanel* aPage,
                                                                     QWidget* aParent)
{
    return TfrmBase::CreateForm<TfrmWebPageGenPropertiesSubpanel>(aPage, aPage ? aPage->AppCtx() : nullptr,
                                                                  aPage ? aPage->MainTabsFormIntf() : nullptr,
                                                                  aPage ? aPage->GetWorkspaceCtx() : nullptr, aParent);
}

} // namespace Views
