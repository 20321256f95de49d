/*
 * Lists the website themes found on disk, shows the details of the selected one and activates a
 * theme for the project. A selection travels from the list to the manager page, which hands it to
 * the details page and updates its own button. It goes over the workspace's event bus when there
 * is one, and through a direct callback otherwise. An activation event makes the list reload and
 * the detail views refresh. The list keeps its themes in FRows, and a tree node finds its theme by
 * its index, so the rows and the nodes must be built in the same order.
 */
#include "publish/forms/ThemeForms.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/project/ProjectDb.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "publish/PublishAppUtils.h"
#include "publish/website/WebsiteThemeMgrU.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzStringTree.h"
#include "views/WebsiteSettingsPages.h"
#include "ui/QzUiUtils.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
const QString kWhere = QStringLiteral("theme forms");

// Gives an empty name when the form has no project data, which the callers treat as no theme being
// activated.
QString ActivatedThemeOf(const TfrmWorkspaceAware& aForm)
{
    std::shared_ptr<TSQLProjectData> data = aForm.GetProjectData();
    return data ? data->ActivatedTheme : QString();
}
} // namespace

// Null when the context or its application object is missing, so callers have to test the result
// before use.
std::shared_ptr<TGlobalWebsiteThemesMgr> ThemesMgrOf(TAppContext* aAppCtx)
{
    return aAppCtx && aAppCtx->App ? aAppCtx->App->GetGlobalWebsiteThemesMgr() : nullptr;
}

namespace ThemeForms {

QString ThemeRowHtml(const TWebsiteThemeData& aTheme, bool aSelected)
{
    QString html = QStringLiteral("<p class=\"nowrap {{selectedClassName}}\" style=\"padding: 10 0 0 0;\"> "
                                  "<strong>%1</strong></p><p class=\"nowrap {{selectedClassName}}\">%2</p>"
                                  "<p class=\"{{selectedClassName}}\">%3</p>");
    // The class marker is filled before any theme text goes in, so a description that happens to
    // contain the marker is left as written. For a selected row, class="nowrap
    // {{selectedClassName}}" becomes class="nowrap selected", the class that ThemeListCss colours
    // white.
    html.replace(QStringLiteral("{{selectedClassName}}"), aSelected ? QStringLiteral("selected") : QString(),
                 Qt::CaseInsensitive);
    QString name = aTheme.ThemeFolderName().toHtmlEscaped();
    if (aTheme.IsActivated())
        name = QStringLiteral("<span style=\"background-color:#FFAD33; color: #fff; margin: 4 4 4 4;\"><b>")
            + QzAppHooks::Tr("lngActivated", "Activated").toHtmlEscaped() + QStringLiteral("</b></span> ") + name;
    QString author = QzAppHooks::Tr("lngAuthor", "Author").toHtmlEscaped();
    // The gray span is left out on a selected row, where its colour would override the white of
    // the selected paragraph.
    if (!aSelected)
        author = TQzHtmlUtils::WrapAsGraySpan(author);
    author += QStringLiteral(": ") + aTheme.Author().toHtmlEscaped();
    // One arg call with three values substitutes them in a single pass, so a theme name containing
    // "%2" is not expanded again. Chained calls would replace it. The theme's own texts are
    // HTML-escaped before they are inserted, so markup in them shows as plain characters.
    return html.arg(name, author, aTheme.Description().toHtmlEscaped());
}

QString ThemeListCss(int aFontSizePt)
{
    QString css = QStringLiteral("p { font-size: {{fontSize}}pt; margin: 0; overflow: hidden; text-overflow: "
                                 "ellipsis; } p.nowrap { white-space: nowrap; } p.selected { color: white; } "
                                 "a { color: #0088cc; } .grayText { color: gray; }");
    return css.replace(QStringLiteral("{{fontSize}}"), QString::number(aFontSizePt));
}

// Returns the resolved path of the theme's preview picture, or an empty string if the name is not
// valid, the folder or picture does not exist, or the picture lies outside the theme's folder.
QString SafePreviewPath(const TGlobalWebsiteThemesMgr& aMgr, const QString& aThemeName)
{
    if (!WebsiteThemeMgrU::IsValidThemeName(aThemeName))
        return QString();
    // The folder is resolved in the same way as the picture. If the themes root itself were
    // reached through a link and just one side were resolved, the prefix test below would refuse
    // pictures that do belong to the theme.
    const QString themeDir =
        QFileInfo(WebsiteThemeMgrU::JoinPath(aMgr.ThemesRootFolder(), aThemeName)).canonicalFilePath();
    const QFileInfo preview(aMgr.GetThemePreviewFilePath(aThemeName));
    const QString real = preview.canonicalFilePath();
    // A picture that is a link to somewhere else is not read.
    if (themeDir.isEmpty() || real.isEmpty() || !preview.isFile() || !real.startsWith(themeDir + u'/'))
        return QString();
    return real;
}

} // namespace ThemeForms

// ---- the list ----

TfrmThemeList::TfrmThemeList(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmThemeList"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    treeList = new TQzStringTree(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->setHeaderHidden(true);
    treeList->setRootIsDecorated(false);
    treeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The minimum height of a row, which MeasureRow uses as its lower bound. If
    // ScaleControlSize(42) gives 42, this is 42 * 3 / 2 + 12 = 75. PerformUserCustomScale repeats
    // the formula, so both places have to change together.
    treeList->SetDefaultNodeHeight(ScaleControlSize(42) * 3 / 2 + 12);
    // The nodes carry no data of their own. Their index selects the entry in FRows, and an index
    // outside it yields an empty text.
    treeList->Model()->OnGetText = [this](PVirtualNode node, int column) {
        const auto t = node && column == 0 ? RowTheme(node->Index()) : nullptr;
        return t ? t->ThemeFolderName() : QString();
    };
    v->addWidget(treeList);
    // A long description wraps inside the list's width, so each row is as tall as its text.
    auto renderer = std::make_unique<TQzHclHtmlRenderer>(QString(), TGetImageEvent());
    renderer->SetDefaultFont(treeList->font());
    renderer->SetWordWrap(true);
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, ThemeForms::ThemeListCss(ScaleFontSize(9)),
                                                           TGetImageEvent(), std::move(renderer));
    // The single column follows the width of the list. Together with word wrap, this makes the
    // height of a row depend on the width, hence the measuring callback and the resize filter
    // below.
    treeList->header()->setSectionResizeMode(QHeaderView::Stretch);
    treeList->EnableCustomNodeHeight(true);
    treeList->OnMeasureItem = [this](TQzStringTree*, PVirtualNode node) { return MeasureRow(node); };
    treeList->viewport()->installEventFilter(this);

    actActivateTheme = new QAction(QStringLiteral("&Activate for Project"), this);
    actRefresh = new QAction(QStringLiteral("&Refresh"), this);
    connect(actActivateTheme, &QAction::triggered, this,
            QzCallbackGuard::Guard(kWhere, [this] { ActivateFocusedTheme(true); }));
    connect(actRefresh, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { ShowData(); }));
    connect(treeList, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(kWhere, [this](const QPoint& pos) {
                // The state is worked out each time the menu opens, since the focused row and the
                // project may have changed since the last time.
                actActivateTheme->setEnabled(!GetProjectFolder().isEmpty() && FocusedTheme());
                QMenu menu(this);
                menu.addAction(actActivateTheme);
                menu.addSeparator();
                menu.addAction(actRefresh);
                menu.exec(treeList->viewport()->mapToGlobal(pos));
            }));
    treeList->OnChange = [this](TQzStringTree*, PVirtualNode node) {
        if (node)
            AnnounceSelection(node);
    };
}

// The painter was built with pointers to the tree and to this form. It goes first, while both
// still exist; the tree, a child widget, is deleted later by the base destructor.
TfrmThemeList::~TfrmThemeList()
{
    FPainter.reset();
}

void TfrmThemeList::AfterConstruction()
{
    TfrmWorkspaceAware::AfterConstruction();
    // Without a workspace bus there is no subscription, and ActivateFocusedTheme reloads the list
    // itself.
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        FSubscriptions += bus->Subscribe<TEventThemeActivated>(
            this, [this](TEventThemeActivated& e) { OnThemeActivated(e); }, TThreadMode::Main,
            QStringLiteral("TfrmThemeList"));
}

std::shared_ptr<TWebsiteThemeData> TfrmThemeList::RowTheme(int aIndex) const
{
    return aIndex >= 0 && aIndex < int(FRows.size()) ? FRows[size_t(aIndex)] : nullptr;
}

std::shared_ptr<TWebsiteThemeData> TfrmThemeList::FocusedTheme() const
{
    const PVirtualNode n = treeList->FocusedNode();
    return n ? RowTheme(n->Index()) : nullptr;
}

// Rebuilds the nodes and FRows together from the subfolders of the themes root. Change events are
// off meanwhile, so clearing and refilling announce no selection. Without a manager or a root
// folder the list ends up empty.
void TfrmThemeList::ReloadThemeList(bool aSelectTopItem)
{
    treeList->DisableOnChangeEventHandler();
    treeList->BeginUpdate();
    treeList->Model()->Clear();
    FRows.clear();
    const std::shared_ptr<TGlobalWebsiteThemesMgr> mgr = ThemesMgrOf(AppCtx());
    const QString root = mgr ? mgr->ThemesRootFolder() : QString();
    QStringList names;
    if (!root.isEmpty()) {
        // A missing root is reported and then created, so the listing below finds an empty folder
        // and the warning does not return at the next reload if the creation succeeded.
        if (!QFileInfo(root).isDir()) {
            TAppUtils::ShowToast(
                QzAppHooks::Tr("lngThemesDirNotExist", "The themes folder does NOT exist, something is wrong"),
                TNotificationType::ntWarning, 5000);
            QDir().mkpath(root);
        }
        // Folders that are symbolic links are left out, and the names come sorted, which fixes the
        // order of the rows.
        names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    }
    const QString activated = ActivatedThemeOf(*this);
    for (const QString& name : std::as_const(names)) {
        auto theme = std::make_shared<TWebsiteThemeData>();
        theme->SetThemeFolderName(name);
        if (mgr)
            mgr->LoadThemeData(name, *theme);
        // The name is set again because loading fills the same object and may have changed it.
        // Activation and the comparison below work with the name of the folder on disk.
        theme->SetThemeFolderName(name);
        theme->SetIsActivated(!activated.isEmpty() && activated == name);
        FRows.push_back(theme);
        // This must stay paired with the push_back above: node number i has to stand for FRows[i],
        // as RowTheme relies on it.
        treeList->Model()->AddChild(nullptr, nullptr);
    }
    treeList->EndUpdate();
    // The change handler is switched on before the top row is selected, so that this selection can
    // be announced like one made by the user.
    treeList->EnableOnChangeEventHandler();
    if (aSelectTopItem && treeList->RootNode() && treeList->RootNode()->FirstChild())
        treeList->ScrollIntoViewAndSelectNode(treeList->RootNode()->FirstChild(), false);
}

bool TfrmThemeList::SelectActivatedTheme()
{
    for (int i = 0; i < int(FRows.size()); ++i) {
        if (!FRows[size_t(i)]->IsActivated())
            continue;
        const PVirtualNode node = treeList->RootNode()->Child(i);
        // The handler is off during the selection and the announcement is made by hand. Receivers
        // thus hear of the theme exactly once, even if the node was already selected and no change
        // event would have come.
        treeList->DisableOnChangeEventHandler();
        treeList->ScrollIntoViewAndSelectNode(node, false);
        treeList->EnableOnChangeEventHandler();
        AnnounceSelection(node);
        return true;
    }
    // No row is activated, so nothing is selected or announced, and the receivers keep what they
    // showed before.
    return false;
}

void TfrmThemeList::ShowData()
{
    ReloadThemeList(false);
    SelectActivatedTheme();
}

void TfrmThemeList::AnnounceSelection(PVirtualNode aNode)
{
    const std::shared_ptr<TWebsiteThemeData> theme = aNode ? RowTheme(aNode->Index()) : nullptr;
    if (!theme)
        return;
    // The receivers get their own copy: the row may be gone by the time they read it.
    auto copy = std::make_shared<TWebsiteThemeData>(*theme);
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx())) {
        bus->Post(std::make_unique<TEventThemeSelected>(this, copy, GetProjectFolder()));
        return;
    }
    // Reached only without a bus. The manager sets this callback and turns it into the same event,
    // so a selection is delivered by one route or the other, never by both.
    if (OnThemeSelectedDirect)
        OnThemeSelectedDirect(copy);
}

void TfrmThemeList::ActivateFocusedTheme(bool aConfirm)
{
    const std::shared_ptr<TWebsiteThemeData> theme = FocusedTheme();
    std::shared_ptr<TSQLProjectData> data = GetProjectData();
    if (!theme || !data || !AppCtx() || GetProjectFolder().isEmpty())
        return;
    TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx());
    // The list reloads itself only if the activation succeeded and there is no bus. With a bus,
    // the reload belongs to the TEventThemeActivated subscription, and doing it here as well would
    // repeat the work.
    if (TPublishAppUtils::HandleThemeActivation(GetProjectFolder(), data.get(), theme->ThemeFolderName(), *AppCtx(),
                                                bus, this, aConfirm)
        && !bus)
        ShowData();
}

void TfrmThemeList::OnThemeActivated(TEventThemeActivated&)
{
    // An exception is reported here rather than passed to the event bus that made the call.
    try {
        ShowData();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), kWhere, true);
    }
}

void TfrmThemeList::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeList->BeginUpdate();
    // The new style and default height have to be in place before the rows are measured again,
    // since MeasureRow uses both. The update bracket joins the steps into one repaint.
    FPainter->UpdateCssStyles(ThemeForms::ThemeListCss(aScaledFontSize));
    treeList->SetDefaultNodeHeight(ScaleControlSize(42) * 3 / 2 + 12);
    treeList->ReMeasureHeightAllNodes(nullptr, false);
    treeList->EndUpdate();
}

// Returns the height of the wrapped HTML plus a scaled margin, but at least the default height.
// With a default of 75 and a margin of 6, text 50 high gives max(75, 56) = 75 and text 120 high
// gives 126. Before the list has a usable width, the text is not measured and counts as 0.
int TfrmThemeList::MeasureRow(PVirtualNode aNode)
{
    const int width = treeList->viewport()->width() - 2;
    int w = 0;
    int h = 0;
    if (width > 0)
        FPainter->CalcCellCanvasSize(aNode, 0, w, h, width, 0);
    return std::max(treeList->DefaultNodeHeight(), h + ScaleControlSize(6));
}

bool TfrmThemeList::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == treeList->viewport() && aEvent->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(aEvent);
        // Wrapping depends on the width alone, so a change of height needs no measuring. The event
        // is not consumed and still reaches the base class.
        if (resize->size().width() != resize->oldSize().width())
            treeList->ReMeasureHeightAllNodes(nullptr, false);
    }
    return TfrmWorkspaceAware::eventFilter(aWatched, aEvent);
}

// Supplies the HTML for column 0 and sets handled. For another column or a node without a theme,
// handled is left untouched and the result is empty.
QString TfrmThemeList::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    const std::shared_ptr<TWebsiteThemeData> theme = node && column == 0 ? RowTheme(node->Index()) : nullptr;
    if (!theme)
        return QString();
    handled = true;
    // The selected look needs the focus too. A selected row in a list without focus keeps its
    // normal text colours, so white text appears only while the list is active.
    return ThemeForms::ThemeRowHtml(*theme, treeList->IsSelected(node) && treeList->hasFocus());
}

// ---- the details ----

TfrmThemeDetails::TfrmThemeDetails(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent),
      FTheme(std::make_unique<TWebsiteThemeData>())
{
    setObjectName(QStringLiteral("frmThemeDetails"));
    auto* v = new QVBoxLayout(this);
    const auto caption = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    v->addWidget(caption(QStringLiteral("Theme Name:")));
    lblThemeName = new QLabel(this);
    // Plain text, so that a folder name containing markup is shown as it is. The path label below
    // has to be rich text for its link, and its path is escaped in ShowTheme instead.
    lblThemeName->setTextFormat(Qt::PlainText);
    v->addWidget(lblThemeName);
    v->addWidget(caption(QStringLiteral("Theme Files Location:")));
    lblThemePath = new QLabel(this);
    lblThemePath->setTextFormat(Qt::RichText);
    lblThemePath->setWordWrap(true);
    connect(lblThemePath, &QLabel::linkActivated, this,
            QzCallbackGuard::Guard(kWhere, [this](const QString&) { ShowThemeFolder(); }));
    v->addWidget(lblThemePath);
    v->addWidget(caption(QStringLiteral("Description:")));
    pnlThemeDesc = new QTextBrowser(this);
    pnlThemeDesc->setOpenLinks(false);
    pnlThemeDesc->setMaximumHeight(90);
    v->addWidget(pnlThemeDesc);
    v->addWidget(caption(QStringLiteral("Author:")));
    lblAuthorValue = new QLabel(this);
    lblAuthorValue->setTextFormat(Qt::PlainText);
    v->addWidget(lblAuthorValue);
    v->addWidget(caption(QStringLiteral("Website Preview:")));
    lblThemePreviewLabel = new QLabel(QStringLiteral("ThemePreview.png is not found!"), this);
    v->addWidget(lblThemePreviewLabel);
    pnlPreviewImage = new QLabel(this);
    pnlPreviewImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // With the Ignored policy the size of the picture does not count in the layout. Otherwise a
    // wide pixmap would set a minimum width and keep the form from being made narrower.
    pnlPreviewImage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    v->addWidget(pnlPreviewImage, 1);
}

TfrmThemeDetails::~TfrmThemeDetails() = default;

void TfrmThemeDetails::AfterConstruction()
{
    TfrmWorkspaceAware::AfterConstruction();
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        FSubscriptions += bus->Subscribe<TEventThemeActivated>(
            this, [this](TEventThemeActivated& e) { OnThemeActivated(e); }, TThreadMode::Main,
            QStringLiteral("TfrmThemeDetails"));
}

void TfrmThemeDetails::OnThemeActivated(TEventThemeActivated&)
{
    try {
        ShowTheme();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), kWhere, true);
    }
}

// Takes a copy of the given theme and shows it; null empties the page. The caller may drop its
// object afterwards. Returns false without redrawing if the same theme is already shown. Names are
// compared without regard to case, so "Blue" after "blue" counts as the same.
bool TfrmThemeDetails::HandleThemeSelection(const TWebsiteThemeData* aThemeData)
{
    if (aThemeData && !FTheme->ThemeFolderName().isEmpty()
        && aThemeData->ThemeFolderName().compare(FTheme->ThemeFolderName(), Qt::CaseInsensitive) == 0)
        return false;
    if (aThemeData)
        *FTheme = *aThemeData;
    else
        FTheme->ClearProps();
    ShowTheme();
    return true;
}

// Redraws everything from the stored copy FTheme. It does not load the theme's data again, but it
// does look up the path and read the picture afresh.
void TfrmThemeDetails::ShowTheme()
{
    QzUiUtils::TScopedBusyCursor busy;
    const std::shared_ptr<TGlobalWebsiteThemesMgr> mgr = ThemesMgrOf(AppCtx());
    const QString name = FTheme->ThemeFolderName();
    lblThemeName->setText(name);
    // Kept in a field because the link handler opens this path. The link's own target is a mere
    // "#" and is ignored.
    FThemePath = mgr && !name.isEmpty() ? FTheme->GetThemeFullPath(mgr->ThemesRootFolder()) : QString();
    lblThemePath->setText(
        FThemePath.isEmpty() ? QString() : QStringLiteral("<a href=\"#\">%1</a>").arg(FThemePath.toHtmlEscaped()));
    pnlThemeDesc->setHtml(TQzHtmlUtils::WrapAsPTag(FTheme->Description().toHtmlEscaped(), false));
    lblAuthorValue->setText(FTheme->Author());
    // The old picture is dropped first. If the new one is missing or cannot be decoded, FPreview
    // stays null, the "not found" label appears and ShowPreview clears the image.
    FPreview = QPixmap();
    const QString preview = mgr && !name.isEmpty() ? ThemeForms::SafePreviewPath(*mgr, name) : QString();
    if (!preview.isEmpty()) {
        QImageReader reader(preview);
        const QImage img = reader.read();
        if (!img.isNull())
            FPreview = QPixmap::fromImage(img);
    }
    lblThemePreviewLabel->setVisible(FPreview.isNull());
    ShowPreview();
}

void TfrmThemeDetails::ShowThemeFolder()
{
    // The folder is checked at the click, since it may have been removed after the page was drawn.
    if (FThemePath.isEmpty() || !QFileInfo(FThemePath).isDir() || !AppCtx() || !AppCtx()->Sys)
        return;
    AppCtx()->Sys->ShowDlg(QzAppHooks::Tr("lngDuplicateThemeFolderBeforeCustomize",
                                          "Themes are identified by theme folder name.\n\nIt's highly recommended to "
                                          "first duplicate the theme folder before doing any customization, so that "
                                          "the original theme settings are preserved."),
                           TMsgDlgType::mtInformation, mbOK);
    AppCtx()->Sys->SelectFileInShellExplorer(FThemePath);
}

void TfrmThemeDetails::ShowPreview()
{
    if (FPreview.isNull()) {
        pnlPreviewImage->clear();
        return;
    }
    // Half the width of the form, smoothly scaled, never enlarged.
    const int w = std::max(40, width() / 2);
    // Scaling starts from the full-size FPreview each time, so repeated resizing does not degrade
    // the picture. On a form 900 wide w is 450: a picture 1200 wide shrinks to 450, one 300 wide
    // stays as it is. On a form 60 wide the lower limit of 40 applies.
    const QPixmap scaled = FPreview.width() > w ? FPreview.scaledToWidth(w, Qt::SmoothTransformation) : FPreview;
    pnlPreviewImage->setPixmap(scaled);
}

void TfrmThemeDetails::resizeEvent(QResizeEvent* e)
{
    TfrmWorkspaceAware::resizeEvent(e);
    ShowPreview();
}

// ---- the manager ----

TfrmThemeMgr::TfrmThemeMgr(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                           TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmThemeMgr"));
    setWindowTitle(QStringLiteral("Select Website Theme (Look-and-feel and Navigation)"));
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    btnGoBack = new QPushButton(QStringLiteral("&Back"), this);
    top->addWidget(btnGoBack);
    top->addStretch(1);
    btnSelectThisTheme = new QPushButton(QStringLiteral("Select This Theme"), this);
    btnSelectThisTheme->setToolTip(QStringLiteral("Activate this website theme for the current project"));
    btnSelectThisTheme->setEnabled(false);
    top->addWidget(btnSelectThisTheme);
    v->addLayout(top);
    auto* split = new QSplitter(Qt::Horizontal, this);
    auto* left = new QWidget(split);
    auto* lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    lblThemeListTitle = new QLabel(QStringLiteral("Available Themes"), left);
    lv->addWidget(lblThemeListTitle);
    auto* right = new QWidget(split);
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    lblThemeDetailsLabel = new QLabel(QStringLiteral("Theme Details"), right);
    rv->addWidget(lblThemeDetailsLabel);
    frmList = TfrmBase::CreateForm<TfrmThemeList>(this, aAppCtx, MainTabsFormIntf(), aWorkspaceCtx, left);
    lv->addWidget(frmList, 1);
    frmDetails = TfrmBase::CreateForm<TfrmThemeDetails>(this, aAppCtx, MainTabsFormIntf(), aWorkspaceCtx, right);
    rv->addWidget(frmDetails, 1);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    v->addWidget(split, 1);
    // The route for a workspace without a bus: the callback's theme is wrapped in an event and
    // given to the same handler that the subscription uses, so both routes behave alike.
    frmList->OnThemeSelectedDirect = [this](std::shared_ptr<TWebsiteThemeData> theme) {
        TEventThemeSelected e(frmList, std::move(theme), GetProjectFolder());
        OnThemeSelected(e);
    };
    connect(btnSelectThisTheme, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { SelectThisTheme(true); }));
    connect(btnGoBack, &QPushButton::clicked, this, QzCallbackGuard::Guard(kWhere, [this] { NavigateBack(false); }));
}

TfrmThemeMgr::~TfrmThemeMgr() = default;

void TfrmThemeMgr::AfterConstruction()
{
    TfrmWorkspaceAware::AfterConstruction();
    // Subscribing comes before the first load, because loading announces the activated theme and
    // an event posted earlier could find no receiver.
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        FSubscriptions += bus->Subscribe<TEventThemeSelected>(
            this, [this](TEventThemeSelected& e) { OnThemeSelected(e); }, TThreadMode::Main,
            QStringLiteral("TfrmThemeMgr"));
    ShowThemeListsAndData();
}

// Rebuilds the rows without selecting or announcing one, so the details and the button stay as
// they were. ShowThemeListsAndData also selects the activated theme.
void TfrmThemeMgr::ReloadData()
{
    frmList->ReloadThemeList(false);
}

void TfrmThemeMgr::ShowThemeListsAndData()
{
    frmList->ShowData();
}

void TfrmThemeMgr::OnThemeSelected(TEventThemeSelected& aEvent)
{
    try {
        FCurrentTheme = aEvent.ThemeData;
        // The return value is not needed: even when the same theme is already shown, the button
        // has to be updated. That is the case after an activation, when the reloaded list
        // announces the theme just activated, its name equals the active one and the button
        // becomes disabled.
        frmDetails->HandleThemeSelection(FCurrentTheme.get());
        const QString active = ActivatedThemeOf(*this);
        btnSelectThisTheme->setEnabled(FCurrentTheme && FCurrentTheme->ThemeFolderName() != active);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), kWhere, true);
    }
}

void TfrmThemeMgr::SelectThisTheme(bool aConfirm)
{
    std::shared_ptr<TSQLProjectData> data = GetProjectData();
    if (!FCurrentTheme || !data || !AppCtx())
        return;
    TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx());
    // A false result leaves the page open with its selection, so the user can choose again.
    if (!TPublishAppUtils::HandleThemeActivation(GetProjectFolder(), data.get(), FCurrentTheme->ThemeFolderName(),
                                                 *AppCtx(), bus, this, aConfirm))
        return;
    if (!bus)
        ShowThemeListsAndData();
    // After a successful activation a modal page closes its dialog as accepted, while an embedded
    // page goes back to the one before it.
    if (IsModalForm()) {
        if (auto* dlg = qobject_cast<QDialog*>(window()))
            dlg->accept();
        return;
    }
    NavigateBack(false);
}

void TfrmThemeMgr::keyPressEvent(QKeyEvent* e)
{
    // Escape closes the page only when it is modal, and the key is then consumed. In an embedded
    // page it goes to the base class.
    if (e->key() == Qt::Key_Escape && IsModalForm()) {
        if (auto* dlg = qobject_cast<QDialog*>(window()))
            dlg->reject();
        return;
    }
    TfrmWorkspaceAware::keyPressEvent(e);
}

void TfrmThemeMgr::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    TfrmWorkspaceAware::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    // The scale is passed on explicitly to both nested pages. The list needs it to renew its style
    // sheet and measure its rows again.
    frmList->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    frmDetails->PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
}

// ---- the Theme folder's tab ----

TfrmThemeTopLevelFolderEditor::TfrmThemeTopLevelFolderEditor(QObject* AOwner, TAppContext* aAppCtx,
                                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmThemeTopLevelFolderEditor"));
    // The editor base lays out its top bar and body: this tab's parts go in the body.
    auto* v = new QVBoxLayout(pnlBody);
    v->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout();
    btnSelectTheme = new QPushButton(QStringLiteral("Select Another Theme"), pnlBody);
    btnMoreSiteGenOptions = new QPushButton(QStringLiteral("Other Website Generation Settings"), pnlBody);
    bar->addWidget(btnSelectTheme);
    bar->addWidget(btnMoreSiteGenOptions);
    bar->addStretch(1);
    v->addLayout(bar);
    frmDetails = TfrmBase::CreateForm<TfrmThemeDetails>(this, aAppCtx, MainTabsFormIntf(), aWorkspaceCtx, pnlBody);
    v->addWidget(frmDetails, 1);
    connect(btnSelectTheme, &QPushButton::clicked, this, QzCallbackGuard::Guard(kWhere, [this] {
                // The page opens in the surrounding navigation parent if there is one; otherwise
                // this tab takes that role itself. The cast finds the widget behind the interface,
                // which becomes the new page's parent.
                INavigatableFormParent* nav = GetNavigatableFormParent();
                if (!nav)
                    nav = this;
                QzUiUtils::TScopedBusyCursor busy;
                // The theme manager is made at the first click and reused while the pointer is
                // set. The settings page of the other button is created anew at each click.
                if (!FThemeMgr)
                    FThemeMgr = TfrmBase::CreateForm<TfrmThemeMgr>(this, AppCtx(), MainTabsFormIntf(),
                                                                   GetWorkspaceCtx(), dynamic_cast<QWidget*>(nav));
                nav->NavigateToNewForm(FThemeMgr, QString());
            }));
    connect(btnMoreSiteGenOptions, &QPushButton::clicked, this, QzCallbackGuard::Guard(kWhere, [this] {
                INavigatableFormParent* nav = GetNavigatableFormParent();
                if (!nav)
                    nav = this;
                auto* page = TfrmBase::CreateForm<TfrmProjectSettingsWebsiteGen>(
                    true, this, AppCtx(), MainTabsFormIntf(), GetWorkspaceCtx(), dynamic_cast<QWidget*>(nav));
                nav->NavigateToNewForm(page, QString());
            }));
}

TfrmThemeTopLevelFolderEditor::~TfrmThemeTopLevelFolderEditor() = default;

void TfrmThemeTopLevelFolderEditor::AfterConstruction()
{
    TfrmBaseFileEditor::AfterConstruction();
    if (TQzEventBus* bus = TAppUtils::WorkspaceBusOf(GetWorkspaceCtx()))
        FSubscriptions += bus->Subscribe<TEventThemeActivated>(
            this, [this](TEventThemeActivated& e) { OnThemeActivated(e); }, TThreadMode::Main,
            QStringLiteral("TfrmThemeTopLevelFolderEditor"));
    ShowActivatedTheme();
}

void TfrmThemeTopLevelFolderEditor::ShowActivatedTheme()
{
    const QString active = ActivatedThemeOf(*this);
    const std::shared_ptr<TGlobalWebsiteThemesMgr> mgr = ThemesMgrOf(AppCtx());
    // With no activated theme or no manager, the details stay as they are; they are not cleared.
    if (active.isEmpty() || !mgr)
        return;
    TWebsiteThemeData theme;
    theme.SetThemeFolderName(active);
    mgr->LoadThemeData(active, theme);
    // Loading may have changed the name, so the project's activated name is put back before the
    // details page compares and shows it.
    theme.SetThemeFolderName(active);
    // Passing the address of a local is fine because HandleThemeSelection copies the data.
    frmDetails->HandleThemeSelection(&theme);
}

void TfrmThemeTopLevelFolderEditor::OnThemeActivated(TEventThemeActivated&)
{
    try {
        ShowActivatedTheme();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), kWhere, true);
    }
}
