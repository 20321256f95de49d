#include "data/search/SearchResult.h"

TSearchResult::TSearchResult() = default;
TSearchResult::~TSearchResult() = default;

void TSearchResult::SetResultType(TSearchResultType t)
{
    FResultType = t;
    if (t == TSearchResultType::srtFile && !FChildMatches)
        FChildMatches = std::make_unique<TSearchResultList>();
}
