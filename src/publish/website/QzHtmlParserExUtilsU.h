#pragma once

// Small helpers over the HTML document tree (libxml2's HTML parser and tree).

#include <vector>

struct _xmlNode;

namespace QzHtmlParserExUtilsU {

/// Appends every descendant element of `aRoot`, depth first in document order, whose tag name is
/// "h" or "H" followed by one digit from `aLowest` to `aHighest`; the walk also enters matched
/// elements.
void CollectHeadingElements(_xmlNode* aRoot, std::vector<_xmlNode*>& aHeadings, int aLowest, int aHighest);
/// The digit at the end of a heading's tag name; -1 when it is no digit.
int GetHeadingLevel(const _xmlNode* aHeading);

} // namespace QzHtmlParserExUtilsU
