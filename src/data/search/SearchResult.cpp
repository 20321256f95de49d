/*
 * Captions search hits and manages a file hit's children, asking one process-wide, mutex-guarded
 * rule whether a file goes by its folder's name.
 */
#include "data/search/SearchResult.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>

namespace {
std::mutex gNonSiteRootLock;
TSearchResult::TIsNonSiteRootDefaultFileFn gIsNonSiteRootDefaultFile;
} // namespace

TSearchResult::TSearchResult() = default;
TSearchResult::~TSearchResult() = default;

void TSearchResult::SetResultType(TSearchResultType t)
{
    FResultType = t;
    // An existing list is kept with its hits, and a later change to another type does not drop it.
    if (t == TSearchResultType::srtFile && !FChildMatches)
        FChildMatches = std::make_unique<TSearchResultList>();
}

int TSearchResult::GetChildMatchesCount() const
{
    return FChildMatches ? FChildMatches->Count() : 0;
}

QString TSearchResult::GetDisplayCaption(const QString& projectFolder, bool asHtml) const
{
    if (FResultType == TSearchResultType::srtSnippet)
        return asHtml ? SnippetText : ExactMatchingStr;
    const QFileInfo info(FilePath);
    // If the rule accepts `/site/news/index.html`, `info.path()` is `/site/news` and the caption
    // is `news`.
    if (IsNonSiteRootDefaultFile(FilePath, projectFolder))
        return QFileInfo(info.path()).fileName();
    return info.fileName();
}

void TSearchResult::SetIsNonSiteRootDefaultFileFn(TIsNonSiteRootDefaultFileFn fn)
{
    std::lock_guard lock(gNonSiteRootLock);
    gIsNonSiteRootDefaultFile = std::move(fn);
}

bool TSearchResult::IsNonSiteRootDefaultFile(const QString& filePath, const QString& projectFolder)
{
    TIsNonSiteRootDefaultFileFn fn;
    {
        // Only the copy is made under the lock: a rule that itself installs another would
        // otherwise deadlock on this non-recursive mutex.
        std::lock_guard lock(gNonSiteRootLock);
        fn = gIsNonSiteRootDefaultFile;
    }
    return fn && fn(filePath, projectFolder);
}

std::unique_ptr<TSearchResult> TSearchResultList::Extract(TSearchResult* item)
{
    auto it = std::find_if(FItems.begin(), FItems.end(), [item](const auto& p) { return p.get() == item; });
    if (it == FItems.end())
        return nullptr;
    // Ownership moves out first, so the erase destroys just an empty pointer and `item` stays
    // valid while the caller keeps the result.
    std::unique_ptr<TSearchResult> out = std::move(*it);
    FItems.erase(it);
    return out;
}
