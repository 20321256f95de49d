// The outline on a sample project: the left pane's one-column tree, the table layout with its
// metadata column, every column, the header's column menu and a name being edited in place.
#include "ShotRegistry.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "views/outline/FolderEditor.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineHoverButtons.h"
#include "views/outline/OutlineOptions.h"
#include "workspace/WorkspaceHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>

namespace {

// Only the first three members are ready after construction; sample() fills in Prj and Ws.
// Destruction runs in reverse, so Ws goes before Ctx, Ctx before the Store it points to, and the
// temporary folder goes last.
struct TSample
{
    QTemporaryDir Dir;
    TParamManager Store;
    TAppContext Ctx{QSize(1600, 900), &Store};
    std::unique_ptr<TWorkSpaceContext> Ws;
    QString Prj;
};

/// Statuses, labels, tags, stars, counts under and over their targets, a synopsis and notes.
TSample& sample()
{
    static TSample s;
    // The workspace is set only once the files exist, and it marks the sample as built, so later
    // shots get the same project and metadata.
    if (s.Ws)
        return s;
    WorkspaceHooks::Install();
    if (!TdmGlobal::Instance()) {
        auto* dm = new TdmGlobal(QCoreApplication::instance());
        dm->LoadIconFont();
    }
    s.Ctx.App = std::make_shared<TBaseAppImpl>(*s.Ctx.GlobalEventBus, *s.Ctx.ThreadPool);
    s.Prj = s.Dir.path() + QStringLiteral("/The Long Winter");
    struct TDoc
    {
        const char* Rel;
        int Status, Label, Words, Target;
        bool Star;
        const char* Tag;
        const char* Synopsis;
        const char* Notes;
    };
    // The counts cover the different cases of a target: 3200 of 3000 words is over, 1200 of 3000
    // is 40 percent, 0 of 2500 is not begun, and 800 with a target of 0 has nothing to be measured
    // against.
    const TDoc docs[] = {
        {"Writings/Part One/Chapter 1 - The First Snow.docx", 5, 2, 3200, 3000, true, "winter",
         "Anna sees the first snow from the kitchen window.", ""},
        {"Writings/Part One/Chapter 2 - The Pass.docx", 3, 0, 1200, 3000, false, "journey",
         "The road to town vanishes under the snow.", "check the map"},
        {"Writings/Part Two/Chapter 3 - Thaw.docx", 11, 5, 0, 2500, true, "", "", "write this next"},
        {"Writings/Epilogue.docx", 0, 0, 800, 0, false, "", "Spring, years later.", ""},
        {"Research/Notes on the valley.docx", 0, 0, 450, 0, false, "", "", ""},
    };
    for (const TDoc& d : docs) {
        const QString path = s.Prj + u'/' + QString::fromUtf8(d.Rel);
        QDir().mkpath(QFileInfo(path).path());
        TAppUtils::CreateBlankMainDocFile(path);
    }
    QDir().mkpath(s.Prj + QStringLiteral("/Trash"));
    // The angle brackets check that names are drawn as plain text. Windows doesn't allow them in
    // file names, so there the open fails and the tree simply lacks this entry.
    QFile txt(s.Prj + QStringLiteral("/Research/map <draft>.txt"));
    if (txt.open(QIODevice::WriteOnly))
        txt.write("x");
    // Closed now and not at the end of the function, so that the content is on disk before the
    // workspace reads the folder.
    txt.close();
    s.Ws = std::make_unique<TWorkSpaceContext>(s.Prj, s.Ctx.ProjectDbMgr.get());
    auto root = s.Ws->RootFso();
    auto db = s.Ctx.ProjectDbMgr->GetProjectDb(s.Prj, true);
    for (const TDoc& d : docs) {
        const QString path = s.Prj + u'/' + QString::fromUtf8(d.Rel);
        TFileSysObjEx* f = root ? root->FindByPath(path, true) : nullptr;
        auto meta = f ? f->MetaData() : nullptr;
        // A document missing from the tree, or without metadata, is passed over, and the rest are
        // still filled in.
        if (!meta)
            continue;
        meta->StatusId = d.Status;
        meta->LabelId = d.Label;
        meta->WordCount = d.Words;
        meta->TargetWordCount = d.Target;
        meta->IsStarred = d.Star;
        meta->PageDescription = QString::fromUtf8(d.Synopsis);
        meta->Notes = QString::fromUtf8(d.Notes);
        if (*d.Tag && db) {
            TSQLTag tag;
            // The last argument lets a tag that isn't in the database yet be added, so the first
            // use of a name creates it. The ID is then valid for the metadata.
            if (db->LoadTagByName(tag, QString::fromUtf8(d.Tag), true))
                meta->TryAddTag(tag.ID, tag.TagName);
        }
        // Saved after the fields and the tag are set, so that one update writes them together.
        s.Ctx.MetadataDbMgr->UpdateMetadata(*meta, path, QString(), false);
    }
    // The tags were added to the database above; the cells read them from the cache.
    if (db)
        db->LoadTagsIntoCache(true);
    // Marks the Writings folder as expanded in its metadata, for views that open with the stored
    // state.
    if (root)
        if (TFileSysObjEx* w = root->FindByPath(s.Prj + QStringLiteral("/Writings"), true))
            if (auto meta = w->MetaData())
                meta->Expanded = true;
    return s;
}

// Builds an outline of the given layout on the shared sample. An empty rootRel shows the whole
// project, otherwise the folder at that path. The order counts: rows exist only once the root is
// open, and the tree is expanded before Chapter 2 is selected, so that its row is in view. That
// chapter lies under both roots used here.
TfrmFolderTreeView* outline(TFolderViewType type, const QString& rootRel)
{
    TSample& s = sample();
    auto* v = TfrmBase::CreateForm<TfrmFolderTreeView>(type, nullptr, &s.Ctx, nullptr, s.Ws.get(),
                                                       TFileSelectorType::dstMainNavOutline, false, true, nullptr);
    auto root = s.Ws->RootFso();
    TFileSysObjEx* r = rootRel.isEmpty() ? root.get() : root->FindByPath(s.Prj + u'/' + rootRel, true);
    v->OpenRootFolder(r, QString(), false, false);
    v->FullExpandTreeView();
    v->SelectNodeByFilePath(s.Prj + QStringLiteral("/Writings/Part One/Chapter 2 - The Pass.docx"), false, true);
    return v;
}

} // namespace

QUIRE_SHOT(OutlineLeftPane, 300, 420)
{
    return outline(TFolderViewType::fvtSingleColumnTree, QString());
}

QUIRE_SHOT(OutlineTableView, 1000, 360)
{
    return outline(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
}

QUIRE_SHOT(OutlineAllColumns, 1400, 360)
{
    TfrmFolderTreeView* v = outline(TFolderViewType::fvtAllColumns, QStringLiteral("Writings"));
    // Passes true for every column except colMetadata, so the separate columns replace the
    // combined one.
    for (int c = 0; c < OutlineColumns::colCount; ++c)
        v->treeOutline->ShowHideColumn(c, c != OutlineColumns::colMetadata);
    v->treeOutline->ShowTreeviewHeader();
    return v;
}

QUIRE_SHOT(OutlineHeaderMenu, 0, 0)
{
    TfrmFolderTreeView* v = outline(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    QMenu* menu = v->BuildHeaderMenu(nullptr);
    // Otherwise closing the menu would delete it while the caller still holds the pointer.
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    // The menu is what gets pictured, but its actions work on the outline. As a child of the menu,
    // the outline lives as long as the menu does and is deleted with it.
    v->setParent(menu);
    v->hide();
    return menu;
}

QUIRE_SHOT(OutlineEditingName, 1000, 300)
{
    TfrmFolderTreeView* v = outline(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    v->resize(1000, 300);
    // An editor in a cell is placed by the row's rectangle, so the outline is sized, shown and
    // laid out before editing begins.
    v->show();
    QCoreApplication::processEvents();
    // The focused node is Chapter 2, which outline() selected.
    PVirtualNode n = v->treeOutline->FocusedNode();
    v->treeOutline->edit(v->treeOutline->IndexOf(n, OutlineColumns::colFileName));
    return v;
}

QUIRE_SHOT(OutlineContextMenu, 0, 0)
{
    TfrmFolderTreeView* v = outline(TFolderViewType::fvtSingleColumnTree, QString());
    QMenu* menu = v->BuildContextMenu(nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    // Ties the outline's life to the returned menu, as in the header menu shot.
    v->setParent(menu);
    v->hide();
    return menu;
}

QUIRE_SHOT(OutlineExpandLevelsMenu, 0, 0)
{
    TfrmFolderTreeView* v = outline(TFolderViewType::fvtSingleColumnTree, QString());
    // Brings the actions up to date with the expanded tree before they are shown in the menu.
    v->UpdateActions();
    auto* menu = new QMenu();
    // addActions shares the existing actions and doesn't copy them, so they must outlive this
    // menu's use of them. Making the outline a child of the menu below keeps them alive.
    menu->addActions(v->ExpandCollapseMenu()->actions());
    v->setParent(menu);
    v->hide();
    return menu;
}

QUIRE_SHOT(OutlineOptionsDropDown, 296, 162)
{
    TfrmFolderTreeView* v = outline(TFolderViewType::fvtMetadataAsOneColumn, QStringLiteral("Writings"));
    // The drop-down talks to the outline while it is shown; the outline stays alive, unseen.
    auto* form = TfrmBase::CreateForm<TfrmBaseOutlineOptions>(v, v->AppCtx(), v, v->GetWorkspaceCtx(), false);
    // Plain widget flags let the drop-down be drawn as an ordinary widget and not as a window of
    // its own.
    form->setWindowFlags(Qt::Widget);
    return form;
}

QUIRE_SHOT(OutlineFolderTab, 1000, 380)
{
    TSample& s = sample();
    auto* tab = TfrmBase::CreateForm<TfrmFolderEditor>(nullptr, &s.Ctx, nullptr, s.Ws.get(), nullptr);
    tab->OpenFile(s.Prj + QStringLiteral("/Writings"), s.Prj, false, false, QString(),
                  TFileViewMode::fvmMajorColOutliner);
    // The tab's own outline has rows to expand only after OpenFile has loaded the folder.
    tab->Outline()->FullExpandTreeView();
    return tab;
}

QUIRE_SHOT(OutlineHoverButtons, 300, 300)
{
    TfrmFolderTreeView* v = outline(TFolderViewType::fvtSingleColumnTree, QString());
    v->resize(300, 300);
    v->show();
    QCoreApplication::processEvents();
    // The buttons are placed for a row found by its path, without a mouse. The row needs its final
    // position first, hence the show and the event pass above.
    v->HoverButtons->ShowFor(sample().Prj + QStringLiteral("/Writings/Part One/Chapter 1 - The First Snow.docx"));
    return v;
}
