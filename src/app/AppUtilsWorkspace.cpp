// Selection inside an open project: one operation makes a node the workspace's selection and tells
// the project's bus, the previous/next walk in outline order, and the project-relative path.

#include "app/AppUtils.h"

#include "app/AppCommonTypes.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/QzEventBus.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileUtils.h"

#include <chrono>

// Null comes back for a null workspace, so callers test the result before they post.
TQzEventBus* TAppUtils::WorkspaceBusOf(TWorkSpaceContext* ws)
{
    return ws ? AppHost::Get()->WorkspaceBusOf(ws) : nullptr;
}

// Milliseconds of a clock that does not follow changes to the system time, cut to 32 bits. The
// value starts again from 0 after 4,294,967,296 ms, about 49.7 days, so a later tick can be the
// smaller one. A tick of 0 is turned into 1, so a stamp made here is never 0.
quint32 TAppUtils::StructChangeTick()
{
    const auto tick = quint32(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    return tick == 0 ? 1 : tick;
}

void TAppUtils::NoteOutlineStructChange(TAppContext& ctx, const QString& prjFolder, bool siteDataChanged)
{
    if (!ctx.ProjectDbMgr)
        return;
    const auto data = ctx.ProjectDbMgr->GetCachedProjectData(prjFolder, false);
    // Without project data both steps are skipped, the site's modification time included.
    if (!data)
        return;
    data->LastStructChangeTime = StructChangeTick();
    // Every page's menu lists the documents: one added, removed, renamed or moved makes all pages
    // out of date for the next generation and upload, not only its own.
    if (siteDataChanged)
        UpdateProjectSiteGenRelatedDataLastModTime(prjFolder, ctx, true);
}

// The event carries the project folder and no node pointers, so the outline can change without
// leaving it pointing at a deleted node.
void TAppUtils::PostBeforeOutlineStructChange(TWorkSpaceContext& ws, const void* sender)
{
    if (TQzEventBus* bus = WorkspaceBusOf(&ws))
        bus->Post(std::make_unique<TEventBeforeOutlineStructChange>(sender, ws.ProjectFolder()));
}

// The workspace keeps the selection as a path, and a null node sets the empty path. The result is
// true when the event was posted, which with forceReSelect can happen without a change of
// selection.
bool TAppUtils::SelectFSOInWorkspace(TWorkSpaceContext& ws, TFileSysObjEx* fso, const void* sender,
                                     TFileSelectorType selectorType, bool focusEditorIfOpenDoc, bool forceReSelect,
                                     TFileViewMode preferredOpenMode)
{
    const QString path = fso ? fso->FullPath() : QString();
    // Stored before the event is posted, so that a receiver asking the workspace finds the new
    // selection.
    const bool changed = ws.SetSingleSelectedPath(path);
    if (!changed && !forceReSelect)
        return false;
    if (TQzEventBus* bus = WorkspaceBusOf(&ws)) {
        bus->Post(
            std::make_unique<TEventDocSelected>(sender, selectorType, focusEditorIfOpenDoc, preferredOpenMode, false));
        return true;
    }
    // The path is already stored at this point; false means here that there was no bus to tell.
    return false;
}

// Finds the node and hands it to the overload above, without forcing. An empty or unknown path is
// refused and leaves the selection as it was, whereas a null node there sets the empty path.
bool TAppUtils::SelectFSOInWorkspace(TWorkSpaceContext& ws, const QString& fsoPath, const void* sender,
                                     TFileSelectorType selectorType, bool focusEditorIfOpenDoc)
{
    const auto root = ws.RootFso();
    if (!root || fsoPath.isEmpty())
        return false;
    TFileSysObjEx* node = root->FullPath() == fsoPath ? root.get() : root->FindByPath(fsoPath, true);
    if (!node)
        return false;
    return SelectFSOInWorkspace(ws, node, sender, selectorType, focusEditorIfOpenDoc, false,
                                TFileViewMode::fvmUndefined);
}

// Walks parents before children. With A holding A1 and A2, followed by B, the order is A, A1, A2,
// B.
TFileSysObjEx* TAppUtils::NextNodeInOutline(TFileSysObjEx* node)
{
    if (!node)
        return nullptr;
    if (auto* first = node->GetFirstChild())
        return static_cast<TFileSysObjEx*>(first);
    // Starts at the node itself, then climbs to the nearest ancestor with a following sibling: A2
    // has none, its parent A has B. Running out of ancestors means the end of the outline.
    for (TQzTreeNode* n = node; n; n = n->Parent())
        if (auto* next = n->GetNextSibing())
            return static_cast<TFileSysObjEx*>(next);
    return nullptr;
}

// The reverse of NextNodeInOutline: B leads to A2, the deepest last descendant of its previous
// sibling A, and A1, with no sibling before it, leads to its parent A.
TFileSysObjEx* TAppUtils::PrevNodeInOutline(TFileSysObjEx* node)
{
    if (!node)
        return nullptr;
    if (TQzTreeNode* prev = node->GetPrevSibing()) {
        while (TQzTreeNode* last = prev->GetLastChild())
            prev = last;
        return static_cast<TFileSysObjEx*>(prev);
    }
    return static_cast<TFileSysObjEx*>(node->Parent());
}

namespace {
// Starts from the workspace's current selection and does not wrap round: with no selection, or at
// either end of the outline, it returns false and selects nothing.
bool selectNeighbour(TWorkSpaceContext& ws, const void* sender, TFileViewMode mode, bool next)
{
    TFileSysObjEx* cur = ws.SingleSelectedFso();
    if (!cur)
        return false;
    TFileSysObjEx* to = next ? TAppUtils::NextNodeInOutline(cur) : TAppUtils::PrevNodeInOutline(cur);
    if (!to)
        return false;
    return TAppUtils::SelectFSOInWorkspace(ws, to, sender, TFileSelectorType::dstNextPrevButtons, false, false, mode);
}
} // namespace

bool TAppUtils::SelectNextDocInWorkspace(TAppContext&, TWorkSpaceContext& ws, const void* sender,
                                         TFileViewMode fileViewMode)
{
    return selectNeighbour(ws, sender, fileViewMode, true);
}

bool TAppUtils::SelectPrevDocInWorkspace(TAppContext&, TWorkSpaceContext& ws, const void* sender,
                                         TFileViewMode fileViewMode)
{
    return selectNeighbour(ws, sender, fileViewMode, false);
}

// Gives the nearest ancestor that is still in the workspace's tree. The node itself is not looked
// for there, so it may already be out of the tree, but it and its ancestors must still exist
// because their parent links are read.
TFileSysObjEx* TAppUtils::FindValidParentFso(TWorkSpaceContext& ws, TFileSysObjEx* fso)
{
    const auto root = ws.RootFso();
    if (!root || !fso)
        return nullptr;
    for (TQzTreeNode* n = fso->Parent(); n; n = n->Parent())
        if (n == root.get() || root->Contains(n, true))
            return static_cast<TFileSysObjEx*>(n);
    return nullptr;
}

void TAppUtils::FindFileSysObjsForSearchResults(TWorkSpaceContext& ws, TSearchResultList& results)
{
    const auto root = ws.RootFso();
    for (int i = 0; i < results.Count(); ++i) {
        TSearchResult* r = results.GetItem(i);
        // Results of other kinds keep their pointer as it is. With no root the pointer becomes
        // null, so no file result goes on pointing into an earlier tree.
        if (r && r->ResultType() == TSearchResultType::srtFile)
            r->FileSysObj = root ? root->FindByPath(r->FilePath, true) : nullptr;
    }
}

// Gives an empty string for the project folder itself and the unchanged path for one outside it.
// For project "/w/Book", "/w/Book/ch/1.txt" gives "ch/1.txt", while "/w/Book2/1.txt" comes back
// whole because it does not start with "/w/Book/".
QString TAppUtils::CalcPathRelativeToProject(const QString& path, const QString& prjFolder)
{
    const QString prj = QzFileUtils::RemoveTrailingPathDelimiter(prjFolder);
    if (path.compare(prj, Qt::CaseInsensitive) == 0 || path.compare(prjFolder, Qt::CaseInsensitive) == 0)
        return QString();
    // Only a leading prefix that ends at a separator: an absolute path may occur again further on.
    const QString prefix = prj + QLatin1Char('/');
    // An empty project folder would make the prefix "/", and every absolute path would lose its
    // first slash.
    if (!prj.isEmpty() && path.startsWith(prefix, Qt::CaseInsensitive))
        return path.mid(prefix.size());
    return path;
}

// The trailing separator goes first, so "/w/Book/" and "/w/Book" both give "Book".
QString TAppUtils::ExtractProjectNameFromProjectPath(const QString& prjFolder)
{
    return QzFileUtils::GetLastPathElement(QzFileUtils::RemoveTrailingPathDelimiter(prjFolder));
}
