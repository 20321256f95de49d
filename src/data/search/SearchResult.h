#pragma once

// The hits of a search: a file hit per matching document, holding its snippet hits (the matching
// passages as HTML).

#include "data/DocPropTypes.h"

#include <QString>

#include <memory>
#include <vector>

enum class TSearchResultType : int { srtUndefined, srtFile, srtSnippet };

class TSearchResultList;

class TSearchResult
{
public:
    TSearchResult();
    ~TSearchResult();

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
    QString SnippetText; ///< HTML: the text escaped, the match in <b>
    /// The snippet hits of a file hit (null for other kinds).
    TSearchResultList* ChildMatches() const { return FChildMatches.get(); }

private:
    TSearchResultType FResultType = TSearchResultType::srtUndefined;
    std::unique_ptr<TSearchResultList> FChildMatches;
};

class TSearchResultList
{
public:
    int Count() const { return int(FItems.size()); }
    TSearchResult* Items(int i) const { return FItems[size_t(i)].get(); }
    TSearchResult* Add(std::unique_ptr<TSearchResult> r)
    {
        FItems.push_back(std::move(r));
        return FItems.back().get();
    }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TSearchResult>> FItems;
};
