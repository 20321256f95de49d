#pragma once

// The hits of a search: a file hit per matching document, holding its snippet hits (the matching
// passages as HTML). One class for the search, the views that list its hits and the editors that
// jump to them.

#include "data/DocPropTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum class TSearchResultType : int { srtUndefined, srtFile, srtSnippet };

class TFileSysObj;
class TSearchResultList;

class TSearchResult
{
public:
    TSearchResult();
    ~TSearchResult();
    TSearchResult(const TSearchResult&) = delete;
    TSearchResult& operator=(const TSearchResult&) = delete;

    TSearchResultType ResultType() const { return FResultType; }
    /// Setting `srtFile` creates the owned list of snippet hits.
    void SetResultType(TSearchResultType t);

    QString FilePath;
    qint64 MetaId = 0; ///< the document's metadata row (file hits)
    TDocPropType MatchDocProp = TDocPropType::dptUndefined;
    int MatchStart = 0; ///< UTF-16 position of the match in the document text
    int MatchLen = 0;
    int TermIdx = 0;
    int Idx = 0; ///< number of the snippet within its file, from 0
    QString ExactMatchingStr;
    QString SnippetText;               ///< HTML: the text escaped, the match in <b>
    TFileSysObj* FileSysObj = nullptr; ///< not owned; found in the workspace's tree when needed
    /// The snippet hits of a file hit (null for other kinds).
    TSearchResultList* ChildMatches() const { return FChildMatches.get(); }
    int GetChildMatchesCount() const;
    /// The caption of the hit: a snippet's text (HTML or plain); a file hit's file name, or the
    /// folder's name when the file is the default document of a folder other than the site root
    /// (asked of the rule installed with `SetIsNonSiteRootDefaultFileFn`). A file hit's caption is
    /// plain text either way: whoever puts it into HTML escapes it.
    QString GetDisplayCaption(const QString& projectFolder, bool asHtml) const;

    /// Whether a path is the default document of a folder other than the project's website root.
    using TIsNonSiteRootDefaultFileFn = std::function<bool(const QString& filePath, const QString& projectFolder)>;
    static void SetIsNonSiteRootDefaultFileFn(TIsNonSiteRootDefaultFileFn fn);
    /// Asks the installed rule; false while none is installed.
    static bool IsNonSiteRootDefaultFile(const QString& filePath, const QString& projectFolder);

private:
    TSearchResultType FResultType = TSearchResultType::srtUndefined;
    std::unique_ptr<TSearchResultList> FChildMatches;
};

class TSearchResultList
{
public:
    int Count() const { return int(FItems.size()); }
    TSearchResult* Items(int i) const { return FItems[size_t(i)].get(); }
    TSearchResult* GetItem(int i) const { return Items(i); }
    TSearchResult* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    TSearchResult* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    TSearchResult* Add(std::unique_ptr<TSearchResult> r)
    {
        FItems.push_back(std::move(r));
        return FItems.back().get();
    }
    /// Takes the item out of the list without freeing it; null when it is not in the list.
    std::unique_ptr<TSearchResult> Extract(TSearchResult* item);
    void Clear() { FItems.clear(); }
    /// Exchanges the items of the two lists.
    void Swap(TSearchResultList& other) noexcept { FItems.swap(other.FItems); }

private:
    std::vector<std::unique_ptr<TSearchResult>> FItems;
};
