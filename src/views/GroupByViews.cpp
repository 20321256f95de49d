/*
 * Groups a project's documents by status, label, tag, star or card background and shows them as a
 * two-level tree, groups above documents. TGroupByBuilder::Build() makes the groups first, then
 * walks the file tree once and copies each matching document into them. TfrmBaseGroupByView keeps
 * the result in FGroups and adds bare nodes in the same order, so a node's position is its link to
 * the data and the two must change together. FormCreate() does the first build, and a metadata
 * event naming the view's field causes a full rebuild. The small derived views at the end supply
 * captions.
 */
#include "views/GroupByViews.h"
#include "foundation/QzAppHooks.h"
#include "workspace/TabOfItsOwn.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzStringTree.h"
#include "ui/QzUIScaleHelper.h"
#include "workspace/ViewHtml.h"
#include "workspace/ViewIcons.h"
#include "workspace/IWorkspace.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <unordered_map>

namespace {

// Build() raises stored ids below this value to it, and buildIdGroups() holds its row back so that
// its group comes last.
constexpr qint64 cNoEntryId = 1; // the seeded "no status" / "no label" row

using QzAppHooks::Tr;

/// Calls `visit` for every node below `node`, depth first.
template <class F>
void walk(TFileSysObjEx* node, const F& visit)
{
    // Ends the recursion at a leaf and also accepts a null node. The starting node itself is not
    // passed to visit, so a walk from the project root does not list the root as a document.
    if (!node || !node->HasChildrenList())
        return;
    TFileSysObjExList* list = node->ChildrenEx();
    for (int i = 0; i < list->Count(); ++i) {
        TFileSysObjEx* child = list->Items(i);
        visit(child);
        walk(child, visit);
    }
}

TGroupDoc docOf(TFileSysObjEx* n)
{
    // Path, name and folder flag are taken here, so the views can draw and open a row from the
    // group alone without going back to the tree node.
    return {n->FullPath(), n->NameWithExt(), n->IsDirectory()};
}

/// Status or label groups: the enabled rows the cache knows, in id order, the "no entry" row last.
template <class R, class LoadList, class Cached>
void buildIdGroups(std::vector<TGroupByGroup>& groups, std::unordered_map<qint64, size_t>& byId, LoadList loadList,
                   Cached cached, const QString& imageList)
{
    // The query decides which ids appear and in what order, while name and icon come from the
    // cached record. The caller must therefore fill the cache before calling this.
    std::unique_ptr<R> rows = loadList();
    std::shared_ptr<R> noEntry;
    while (rows && rows->FillOne()) {
        std::shared_ptr<R> rec = cached(rows->ID);
        if (!rec)
            continue; // the cache cannot resolve it: no group
        // Held back instead of added, so the other groups get the lower positions. With ids 1, 2
        // and 3 in the query, 2 becomes group 0, 3 becomes group 1, and 1 is appended as group 2.
        if (rec->ID == cNoEntryId) {
            noEntry = rec;
            continue;
        }
        TGroupByGroup g;
        g.Index = int(groups.size());
        g.DisplayName = rec->Name();
        g.ImageList = imageList;
        g.ImageIndex = rec->IconIndex;
        // Recorded before the push, when the size still equals the position the new group is about
        // to take. Build() uses this map to go from a stored id to its group.
        byId[rec->ID] = groups.size();
        groups.push_back(std::move(g));
    }
    // Skipped when the query or the cache did not give the row. Documents without a status or
    // label then find no entry in byId and appear in no group.
    if (noEntry) {
        TGroupByGroup g;
        g.Index = int(groups.size());
        g.DisplayName = noEntry->Name();
        g.ImageList = imageList;
        g.ImageIndex = noEntry->IconIndex;
        byId[cNoEntryId] = groups.size();
        groups.push_back(std::move(g));
    }
}

} // namespace

// ---- TGroupByBuilder

const QStringList& TGroupByBuilder::CardBackgroundNames()
{
    // The order carries meaning: a name's position here is its group index in Build(), and the
    // first name stands for documents that have no background set.
    static const QStringList names{QStringLiteral("LIGHT_PINK_CARD_BG"), QStringLiteral("LIGHT_GREEN_CARD_BG"),
                                   QStringLiteral("LIGHT_BLUE_CARD_BG"), QStringLiteral("LIGHT_YELLOW_CARD_BG")};
    return names;
}

QColor TGroupByBuilder::CardBackgroundColor(const QString& aName)
{
    if (aName == QLatin1String("LIGHT_GREEN_CARD_BG"))
        return QColor(0xDC, 0xF2, 0xD6);
    if (aName == QLatin1String("LIGHT_BLUE_CARD_BG"))
        return QColor(0xD6, 0xE8, 0xF7);
    if (aName == QLatin1String("LIGHT_YELLOW_CARD_BG"))
        return QColor(0xFB, 0xF3, 0xC8);
    // Pink is both the colour of LIGHT_PINK_CARD_BG and the fallback for a name that matches none
    // of the tests above.
    return QColor(0xF9, 0xDD, 0xE3);
}

QString TGroupByBuilder::MetadataFieldName(TNavViewType aKind)
{
    // These names are compared with the field list of a metadata event, so they must match what
    // the code that saves the metadata sends. A kind not listed gives an empty name, which
    // FieldListContains() rejects, so such a view would not rebuild on events.
    switch (aKind) {
    case TNavViewType::nvtGroupByStatus: return QStringLiteral("StatusId");
    case TNavViewType::nvtGroupByLabel: return QStringLiteral("LabelId");
    case TNavViewType::nvtGroupByTag: return QStringLiteral("TagIdList");
    case TNavViewType::nvtGroupByStar: return QStringLiteral("IsStarred");
    case TNavViewType::nvtGroupByCardBackground: return QStringLiteral("CardBkImgName");
    default: return QString();
    }
}

bool TGroupByBuilder::FieldListContains(const QString& aFieldList, const QString& aField)
{
    // Without this test an empty field would match the empty piece that split() yields for a list
    // such as "StatusId,,LabelId" or for an empty list.
    if (aField.isEmpty())
        return false;
    // Whole names are compared, without regard to case or surrounding blanks. "statusid, Other"
    // contains "StatusId", but "StatusIdOld" does not.
    for (const QString& f : aFieldList.split(u','))
        if (f.trimmed().compare(aField, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::vector<TGroupByGroup> TGroupByBuilder::Build(TNavViewType aKind, TProjectDb* aDb, TFileSysObjEx* aRoot,
                                                  bool* aNoTagsInProject)
{
    std::vector<TGroupByGroup> groups;
    if (aNoTagsInProject)
        *aNoTagsInProject = false;
    // Filled for status, label and tag, where ids are arbitrary. Star and card background use
    // fixed group positions and leave it empty.
    std::unordered_map<qint64, size_t> byId;
    switch (aKind) {
    case TNavViewType::nvtGroupByStatus:
        if (!aDb)
            return groups;
        aDb->EnsureAllStatusLoadedIntoCache(false);
        buildIdGroups<TSQLStatus>(
            groups, byId, [aDb] { return aDb->CreateAndLoadStatusList(true, QStringLiteral("ID")); },
            [aDb](qint64 id) { return aDb->GetCachedStatus(id, false); }, ViewIcons::cStatusList);
        break;
    case TNavViewType::nvtGroupByLabel:
        if (!aDb)
            return groups;
        aDb->EnsureAllLabelLoadedIntoCache(false);
        buildIdGroups<TSQLLabel>(
            groups, byId, [aDb] { return aDb->CreateAndLoadLabelList(true, QStringLiteral("ID")); },
            [aDb](qint64 id) { return aDb->GetCachedLabel(id, false); }, ViewIcons::cLabelList);
        break;
    case TNavViewType::nvtGroupByTag: {
        // Returns with aNoTagsInProject still false, so a database that could not be opened is not
        // reported to the user as a project without tags.
        if (!aDb)
            return groups;
        // The loop below resolves each id through the cache, so the tags have to be loaded into it
        // first.
        aDb->LoadTagsIntoCache(false);
        std::unique_ptr<TSQLTag> rows = aDb->CreateAndLoadTags(QStringLiteral("ID"), QStringLiteral("TagName"));
        while (rows && rows->FillOne()) {
            std::shared_ptr<TSQLTag> tag = aDb->GetCachedTagById(rows->ID);
            if (!tag)
                continue;
            TGroupByGroup g;
            g.Index = int(groups.size());
            g.DisplayName = tag->TagName;
            g.ImageList = ViewIcons::cStandardList;
            g.ImageIndex = 24;
            byId[tag->ID] = groups.size();
            groups.push_back(std::move(g));
        }
        // Set when no tag produced a group. RebuildGroups() uses it to choose the message shown in
        // the empty tree.
        if (groups.empty() && aNoTagsInProject)
            *aNoTagsInProject = true;
        break;
    }
    case TNavViewType::nvtGroupByStar:
        if (!aDb)
            return groups;
        // The order is relied on further down: starred must be group 0 and not starred group 1,
        // because the walk picks the group by number.
        for (bool starred : {true, false}) {
            TGroupByGroup g;
            g.Index = int(groups.size());
            g.DisplayName = starred ? Tr("lngStarred", "Starred") : Tr("lngNotStarred", "Not Starred");
            g.ImageList = ViewIcons::cStandardList;
            g.ImageIndex = starred ? 21 : 66;
            g.ExpandedByDefault = starred;
            groups.push_back(std::move(g));
        }
        break;
    case TNavViewType::nvtGroupByCardBackground:
        for (const QString& name : CardBackgroundNames()) {
            TGroupByGroup g;
            g.Index = int(groups.size());
            // Of the kinds built here, this one alone sets Key, and the view takes a non-empty Key
            // as the sign to draw a colour swatch and use a taller row.
            g.Key = name;
            g.DisplayName = QzAppHooks::Tr(name.toLatin1().constData(), name);
            g.ImageIndex = g.Index;
            groups.push_back(std::move(g));
        }
        break;
    default: return groups;
    }
    // Without a root the groups are still returned, each with no documents, so the view can show
    // their headings with a zero count.
    if (groups.empty() || !aRoot)
        return groups;

    // One walk of the tree fills every group: each node's row is read once, where a walk per group
    // would read it once per group.
    const QString defaultBg = CardBackgroundNames().first();
    walk(aRoot, [&](TFileSysObjEx* n) {
        // A node without a metadata row is left out of every group, even "Not Starred", "no
        // status" and the default background.
        const std::shared_ptr<TSQLFileMeta> row = n->MetaData();
        if (!row)
            return;
        auto addTo = [&](size_t gi) { groups[gi].Docs.push_back(docOf(n)); };
        switch (aKind) {
        case TNavViewType::nvtGroupByStatus:
        case TNavViewType::nvtGroupByLabel: {
            qint64 id = aKind == TNavViewType::nvtGroupByStatus ? row->StatusId : row->LabelId;
            if (id < cNoEntryId)
                id = cNoEntryId; // 0 and below mean "none"
            // An id with no group, such as that of a row the query did not return, leaves the
            // document out instead of moving it to the "no entry" group.
            if (auto it = byId.find(id); it != byId.end())
                addTo(it->second);
            break;
        }
        case TNavViewType::nvtGroupByTag: {
            // Holds the groups this document is already in, so a repeated tag adds it once. A list
            // of 5, 8, 5 puts the document in the groups of tags 5 and 8, one row in each.
            QList<size_t> seen;
            for (const QString& s : row->TagIdList) {
                bool ok = false;
                const qint64 id = s.trimmed().toLongLong(&ok);
                // A piece that is not a number converts to 0 with ok false, so ok must hold as
                // well as the lookup. Ids without a group are skipped.
                if (auto it = byId.find(id); ok && it != byId.end() && !seen.contains(it->second)) {
                    seen << it->second;
                    addTo(it->second);
                }
            }
            break;
        }
        case TNavViewType::nvtGroupByStar: addTo(row->IsStarred ? 0 : 1); break;
        case TNavViewType::nvtGroupByCardBackground: {
            // An unset background counts as the first name in the list. A name outside the list
            // gives index -1 below, and the document is not shown.
            const QString bg = row->CardBkImgName.isEmpty() ? defaultBg : row->CardBkImgName;
            const qsizetype i = CardBackgroundNames().indexOf(bg);
            if (i >= 0)
                addTo(size_t(i));
            break;
        }
        default: break;
        }
    });
    return groups;
}

// ---- TfrmBaseGroupByView

TfrmBaseGroupByView::TfrmBaseGroupByView(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent)
    : TfrmBaseNavView(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    // The constructor only builds and connects the widgets. The caption, the event subscription
    // and the first build wait for FormCreate(), since overrides in the derived views cannot be
    // reached while the base class is being constructed.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlTopBar"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(ScaleControlSize(4), ScaleControlSize(3), ScaleControlSize(4), ScaleControlSize(3));
    lblCaption = new QLabel(bar);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    edtSearch = new QLineEdit(bar);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(Tr("lngFilterPrompt", "Filter..."));
    edtSearch->setClearButtonEnabled(true);
    btnToggleExpansion = new QToolButton(bar);
    btnToggleExpansion->setObjectName(QStringLiteral("btnToggleExpansion"));
    btnToggleExpansion->setText(QStringLiteral("\u229E"));
    btnToggleExpansion->setToolTip(Tr("lngToggleExpansionHint", "Expand or collapse all"));
    btnGoBack = new QToolButton(bar);
    btnGoBack->setObjectName(QStringLiteral("btnGoBack"));
    btnGoBack->setText(Tr("lngGoBackCaption", "&Back"));
    btnGoBack->setToolTip(Tr("lngGoBackHint", "Go back"));
    h->addWidget(lblCaption);
    h->addWidget(edtSearch, 1);
    h->addWidget(btnToggleExpansion);
    h->addWidget(btnGoBack);
    v->addWidget(bar);

    treeList = new TQzStringTree(this);
    treeList->setObjectName(QStringLiteral("treeList"));
    treeList->HideTreeviewHeader();
    treeList->SetEmptyListMessage(Tr("lngLoading", "Loading..."));
    treeList->ChangeDelay = 150;
    treeList->setMouseTracking(true);
    treeList->setContextMenuPolicy(Qt::CustomContextMenu);
    treeList->EnableCustomNodeHeight(true);
    v->addWidget(treeList, 1);

    actOpenInNewTab = new QAction(Tr("lngOpenInNewTab", "Open in New &Tab"), this);
    auto* menu = new QMenu(this);
    menu->addAction(actOpenInNewTab);

    TQzTreeModel* m = treeList->Model();
    // Nodes hold no text of their own. Each callback resolves the node through GroupOf() or
    // DocOf(), which return null for the wrong level, so the order of the two tests does not
    // matter.
    m->OnGetText = [this](PVirtualNode node, int) -> QString {
        if (const TGroupByGroup* g = GroupOf(node))
            return g->DisplayName;
        if (const TGroupDoc* d = DocOf(node))
            return d->NameWithExt;
        return QString();
    };
    m->OnGetHint = [this](PVirtualNode node, int) -> QString {
        return DocOf(node) ? Tr("lngDblClickToEditContent", "Double click to edit document content") : QString();
    };
    m->OnGetIcon = [this](PVirtualNode node, int column) -> QIcon {
        if (column != 0)
            return {};
        if (const TGroupByGroup* g = GroupOf(node)) {
            if (!g->Key.isEmpty()) { // a card background: a swatch of its colour
                const int hgt = ScaleControlSize(40), wid = ScaleControlSize(56);
                QPixmap pm(wid, hgt);
                pm.fill(Qt::transparent);
                QPainter p(&pm);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QColor(0xBB, 0xBB, 0xBB));
                p.setBrush(TGroupByBuilder::CardBackgroundColor(g->Key));
                // The inset of 1.5 keeps the whole outline inside the pixmap. At a width of 56 the
                // rectangle runs from 1.5 to 54.5, which leaves room for the pen on both sides.
                p.drawRoundedRect(QRectF(1.5, 1.5, wid - 3, hgt - 3), 4, 4);
                return QIcon(pm);
            }
            return ViewIcons::Icon(g->ImageList, g->ImageIndex);
        }
        if (const TGroupDoc* d = DocOf(node))
            return ViewIcons::DocumentIcon(GetProjectFolder(), d->Path, d->IsDir);
        return {};
    };
    treeList->OnMeasureItem = [this](TQzStringTree*, PVirtualNode node) -> int {
        if (const TGroupByGroup* g = GroupOf(node)) {
            // Must stay above the swatch height used in OnGetIcon, here 40 plus a gap of 5, or the
            // swatch would not fit its row.
            if (!g->Key.isEmpty())
                return ScaleControlSize(40) + ScaleControlSize(5);
            // The factor is applied to the base height of 26 and rounded before scaling: a factor
            // of 1.5 gives 39, which is then scaled.
            return ScaleControlSize(int(std::lround(GetGroupRowHeightFactor() * 26)));
        }
        return ScaleControlSize(26);
    };
    treeList->OnChange = [this](TQzStringTree* t, PVirtualNode) {
        // A right press also changes the selection, to open the menu on that row, and must not
        // navigate to the document.
        if (t->FLastMouseDownButton == Qt::LeftButton)
            SelectDocumentRow(false);
    };

    const QString where = QStringLiteral("TfrmBaseGroupByView");
    QzCallbackGuard::Connect(treeList, &QTreeView::doubleClicked, this, where,
                             [this](const QModelIndex& i) { OpenDocumentRow(treeList->NodeOf(i)); });
    QzCallbackGuard::Connect(treeList, &QTreeView::clicked, this, where, [this](const QModelIndex& i) {
        PVirtualNode n = treeList->NodeOf(i);
        // A click anywhere on a group row toggles it, except on the expand button, which the tree
        // handles itself. Toggling here too would undo that.
        if (GroupOf(n) && !treeList->LastMouseDownWasOnExpandButton() && n->ChildCount() > 0)
            treeList->SetNodeExpanded(n, !treeList->IsNodeExpanded(n));
    });
    QzCallbackGuard::Connect(treeList, &QWidget::customContextMenuRequested, this, where, [this, menu](QPoint p) {
        // The menu acts on a document, so the action is disabled when the focused or selected row
        // is a group or there is none.
        actOpenInNewTab->setEnabled(DocOf(treeList->GetFocusedOrSelectedNode()) != nullptr);
        menu->popup(treeList->viewport()->mapToGlobal(p));
    });
    QzCallbackGuard::Connect(actOpenInNewTab, &QAction::triggered, this, where, [this] { SelectDocumentRow(true); });
    QzCallbackGuard::Connect(btnToggleExpansion, &QToolButton::clicked, this, where, [this] { ToggleExpansion(); });
    QzCallbackGuard::Connect(btnGoBack, &QToolButton::clicked, this, where, [this] {
        if (NavParentForm())
            NavParentForm()->TryNavigateToPreviousFormInHistory();
    });
    // The search box only marks matching group names; a repaint shows the marks as they are typed.
    QzCallbackGuard::Connect(edtSearch, &QLineEdit::textChanged, this, where,
                             [this] { treeList->viewport()->update(); });
    // Both widgets share eventFilter(), which tells them apart by the watched object.
    edtSearch->installEventFilter(this);
    treeList->installEventFilter(this);
}

TfrmBaseGroupByView::~TfrmBaseGroupByView()
{
    // The subscription goes first so that no event reaches a half-destroyed view. The painter was
    // built on treeList, a child widget that the base destructor deletes later, so it is released
    // while the tree still exists.
    FSubscriptions.Clear();
    FPainter.reset();
}

void TfrmBaseGroupByView::FormCreate()
{
    lblCaption->setText(Caption());
    FPainter = std::make_unique<TQzHtmlVirtualTreePainter>(treeList, this, ViewHtml::PainterCss(AppCtx()),
                                                           &ViewHtml::SnippetImage);
    // The handler rebuilds the tree and so touches widgets, hence delivery on the main thread.
    // Without an event bus the view still opens but does not follow metadata changes.
    if (AppCtx() && AppCtx()->GlobalEventBus)
        FSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventFileMetadataModified>(
            static_cast<QObject*>(this), [this](TEventFileMetadataModified& e) { OnFileMetadataModified(e); },
            TThreadMode::Main, QStringLiteral("TfrmBaseGroupByView"));
    // Font and row height are set before the first build, so the new rows start with the user's
    // scale.
    PerformUserCustomScale(9, UIScaleHelper().UserCustomScale(), UIScaleHelper().FScaledFontSizeInPoint);
    RebuildGroups();
}

const TGroupByGroup* TfrmBaseGroupByView::GroupOf(PVirtualNode node) const
{
    // Top-level nodes are groups, and their index is the index in FGroups. The pointer returned
    // leads into that vector, so it must not be kept across RebuildGroups().
    if (!node || node->IsRoot() || node->Level() != 0)
        return nullptr;
    const int i = node->Index();
    return i >= 0 && i < int(FGroups.size()) ? &FGroups[size_t(i)] : nullptr;
}

const TGroupDoc* TfrmBaseGroupByView::DocOf(PVirtualNode node) const
{
    // Second-level nodes are documents, found through the parent's group and then the node's own
    // index. Being built on GroupOf(), the pointer has the same short life.
    if (!node || node->IsRoot() || node->Level() != 1)
        return nullptr;
    const TGroupByGroup* g = GroupOf(node->Parent());
    const int i = node->Index();
    return g && i >= 0 && i < int(g->Docs.size()) ? &g->Docs[size_t(i)] : nullptr;
}

void TfrmBaseGroupByView::RebuildGroups()
{
    ++FRebuildCount;
    treeList->BeginUpdate();
    // The nodes go before the data they refer to, so no node is left pointing at a group that has
    // been removed.
    treeList->Model()->Clear();
    FGroups.clear();
    bool noTags = false;
    std::shared_ptr<TProjectDb> db;
    std::shared_ptr<TFileSysObjEx> root;
    try {
        db = GetProjectDb(true);
    } catch (const std::exception&) {
        db.reset(); // no database: the kinds that need one show no group
    }
    if (GetWorkspaceCtx())
        root = GetWorkspaceCtx()->RootFso();
    // FGroups must be complete before nodes are added, because text, icon and height callbacks
    // look up their data by position.
    FGroups = TGroupByBuilder::Build(GetSupportedViewType(), db.get(), root.get(), &noTags);
    if (noTags)
        treeList->SetEmptyListMessage(Tr("lngNoTagsInThisPrj", "No tags were ever added to this project..."));
    TQzTreeModel* m = treeList->Model();
    std::vector<PVirtualNode> expand;
    for (const TGroupByGroup& g : FGroups) {
        // One node per group and one child per document, added in vector order. Sorting or
        // skipping nodes here would make GroupOf() and DocOf() return the wrong entry.
        PVirtualNode gn = m->AddChild(nullptr);
        for (size_t i = 0; i < g.Docs.size(); ++i)
            m->AddChild(gn);
        // Build() sets the flag for the "Starred" group. The nodes are collected and expanded
        // after EndUpdate(), when all rows are in place, and an empty group is left alone.
        if (g.ExpandedByDefault && !g.Docs.empty())
            expand.push_back(gn);
    }
    treeList->EndUpdate();
    for (PVirtualNode n : expand)
        treeList->SetNodeExpanded(n, true);
}

void TfrmBaseGroupByView::OnFileMetadataModified(TEventFileMetadataModified& e)
{
    try {
        // An event that names no field cannot be matched to this view. One without a project
        // folder, by contrast, passes the next test and is taken to concern this project.
        if (AppGlobals::IsAppClosing() || e.FieldName.isEmpty())
            return;
        if (!e.ProjectFolder.isEmpty() && !QzFileUtils::PathsEqual(e.ProjectFolder, GetProjectFolder(), false))
            return;
        // The field list of a save may name more than the field itself (a time stamp follows it).
        if (TGroupByBuilder::FieldListContains(e.FieldName, GetMetadataFieldName()))
            RebuildGroups();
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TfrmBaseGroupByView.OnMetadata"));
    }
}

QString TfrmBaseGroupByView::GetHtmlForCell(PVirtualNode node, int column, bool& handled, bool)
{
    if (column != 0)
        return QString();
    // Tells the caller that the HTML returned here is to be used. It is taken back at the end for
    // a node that is neither group nor document.
    handled = true;
    const QString search = edtSearch->text().trimmed();
    if (const TGroupByGroup* g = GroupOf(node))
        return ViewHtml::TitleWithCount(ViewHtml::HighlightPlain(g->DisplayName, search), int(g->Docs.size()),
                                        QStringLiteral("title grayText"), ScaleFontSize(ViewHtml::kRowCountPt));
    if (const TGroupDoc* d = DocOf(node))
        return ViewHtml::DocumentRow(AppCtx(), GetWorkspaceCtx(), GetProjectFolder(), search, d->Path, d->NameWithExt,
                                     node == treeList->HotNode());
    handled = false;
    return QString();
}

QString TfrmBaseGroupByView::GetFilterString(PVirtualNode node, int) const
{
    // Only group names offer text to match, so document rows return an empty string.
    const TGroupByGroup* g = GroupOf(node);
    return g ? g->DisplayName : QString();
}

bool TfrmBaseGroupByView::SelectDocumentRow(bool aInNewTab)
{
    const TQzPVirtualNodeList sel = treeList->SelectedNodes();
    if (sel.isEmpty())
        return false;
    // Only the first selected row counts, and a group row gives false. True means that a document
    // row was selected, not that it was opened, since the tabs or the workspace context may be
    // absent.
    const TGroupDoc* d = DocOf(sel.first());
    if (!d)
        return false;
    treeList->Model()->InvalidateNode(sel.first());
    if (aInNewTab) {
        if (std::shared_ptr<IMainTabs> tabs = MainTabsFormIntf())
            TabOfItsOwn::Show(*tabs, GetProjectFolder(), d->Path, TFileViewMode::fvmUndefined);
    } else if (GetWorkspaceCtx()) {
        TAppUtils::SelectFSOInWorkspace(*GetWorkspaceCtx(), d->Path, this, GetDocSelectorType(), false);
    }
    return true;
}

void TfrmBaseGroupByView::OpenDocumentRow(PVirtualNode node)
{
    const TGroupDoc* d = DocOf(node);
    // Double-clicking a group ends here. For a document, this opens its content, unlike
    // SelectDocumentRow(), which selects it in the workspace or shows it in a tab.
    if (!d)
        return;
    if (IWorkspace* ws = WorkspaceOf(GetWorkspaceCtx()))
        ws->OpenFileInContainer(d->Path, GetProjectFolder(), true, false, QString(), GetWorkspaceCtx(), this,
                                TFileViewMode::fvmDocContent);
}

void TfrmBaseGroupByView::ToggleExpansion()
{
    // Remembers the button's last action, not the state of the rows. Groups opened one by one
    // leave it unchanged, so the next press still follows the flag.
    FExpandedAll = !FExpandedAll;
    btnToggleExpansion->setText(FExpandedAll ? QStringLiteral("\u229F") : QStringLiteral("\u229E"));
    if (FExpandedAll)
        treeList->expandAll();
    else
        treeList->collapseAll();
}

bool TfrmBaseGroupByView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return TfrmBaseNavView::eventFilter(watched, event);
    auto* k = static_cast<QKeyEvent*>(event);
    // Qt reports the Enter key of the numeric keypad with KeypadModifier, so a test for no
    // modifier alone would miss it.
    const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (watched == edtSearch) {
        if (k->key() == Qt::Key_Down && plain) {
            treeList->setFocus();
            // An existing selection is kept, so moving down from the search box returns to the row
            // the user was on.
            if (treeList->SelectedCount() == 0)
                treeList->SelectTopmostNode();
            return true;
        }
        if (enter && plain) {
            QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers());
            // Runs the tree branch below directly, so Enter toggles the selected group while the
            // focus stays in the search box.
            eventFilter(treeList, &copy);
            return true;
        }
        if (k->key() == Qt::Key_PageDown && plain) {
            treeList->setFocus();
            QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers());
            // Unlike Enter, this key needs the tree's own handling, so a copy is sent as a real
            // event after the focus has moved.
            QCoreApplication::sendEvent(treeList, &copy);
            return true;
        }
        if (k->key() == Qt::Key_Backspace && k->modifiers() == Qt::ControlModifier) {
            // Empties the whole box where a line edit would delete one word. The clearing is
            // posted for later, outside the handling of this key press.
            QzCallbackGuard::Later(this, QStringLiteral("TfrmBaseGroupByView.Clear"), [this] { edtSearch->clear(); });
            return true;
        }
        if (k->key() == Qt::Key_Escape && plain) {
            // Works in two steps: the first Escape clears the text, and a second one, with the box
            // empty, moves the focus to the tree.
            if (!edtSearch->text().isEmpty())
                edtSearch->clear();
            else
                treeList->setFocus();
            return true;
        }
    } else if (watched == treeList && enter && plain) {
        PVirtualNode n = treeList->GetFocusedSelectedNode();
        // GroupOf() returns null for a null node, so it must stay ahead of the ChildCount() call.
        // Enter on a document row or an empty group falls through to the base class.
        if (GroupOf(n) && n->ChildCount() > 0) {
            treeList->SetNodeExpanded(n, !treeList->IsNodeExpanded(n));
            return true;
        }
    }
    return TfrmBaseNavView::eventFilter(watched, event);
}

void TfrmBaseGroupByView::PerformUserCustomScale(int aBaseFontSize, float aScale, int aScaledFontSize)
{
    // The base class receives the new scale before the scaled sizes are asked for below.
    TfrmBaseNavView::PerformUserCustomScale(aBaseFontSize, aScale, aScaledFontSize);
    treeList->BeginUpdate();
    QFont f = treeList->font();
    f.setPointSize(ScaleFontSize(aBaseFontSize));
    treeList->setFont(f);
    treeList->SetDefaultNodeHeight(ScaleControlSize(26));
    treeList->EndUpdate();
    // Group rows get their height from OnMeasureItem, so a new default height alone would not
    // resize them; they have to be measured again.
    treeList->ReMeasureHeightAllNodes(nullptr, true);
}

// FormCreate() puts this text into the label of the top bar, as it does for the other views below.
QString TfrmGroupByStatusView::Caption() const
{
    return Tr("lngGroupByStatusCaption", "By Status");
}
QString TfrmGroupByLabelView::Caption() const
{
    return Tr("lngGroupByLabelCaption", "By Label");
}
QString TfrmGroupByTagView::Caption() const
{
    return Tr("lngGroupByTagCaption", "By Tag");
}
QString TfrmGroupByStarView::Caption() const
{
    return Tr("lngGroupByStarCaption", "By Starred or Not");
}
// The user sees "color", while the grouping itself goes by the background name stored in
// CardBkImgName.
QString TfrmGroupByCardBackgroundView::Caption() const
{
    return Tr("lngGroupByCardBgCaption", "By Card Color");
}
