/*
 * Finds heading elements in a libxml2 tree and reads their level from the last character of the
 * tag name.
 */
#include "publish/website/QzHtmlParserExUtilsU.h"

#include <libxml/tree.h>

#include <cstring>

namespace QzHtmlParserExUtilsU {

int GetHeadingLevel(const _xmlNode* aHeading)
{
    if (!aHeading || !aHeading->name)
        return -1;
    const char* name = reinterpret_cast<const char*>(aHeading->name);
    const size_t len = std::strlen(name);
    if (len == 0)
        return -1;
    // "h2" gives 2 and "hr" gives -1; the first letter isn't looked at, so that is the caller's
    // part.
    const char last = name[len - 1];
    return (last >= '0' && last <= '9') ? last - '0' : -1;
}

void CollectHeadingElements(_xmlNode* aRoot, std::vector<_xmlNode*>& aHeadings, int aLowest, int aHighest)
{
    if (!aRoot)
        return;
    for (xmlNode* child = aRoot->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char* name = reinterpret_cast<const char*>(child->name);
        // The length test keeps out a name like "h10", whose last digit alone would read as level
        // 0.
        if (name && std::strlen(name) == 2 && (name[0] == 'h' || name[0] == 'H')) {
            const int level = GetHeadingLevel(child);
            if (level >= aLowest && level <= aHighest && level >= 0)
                aHeadings.push_back(child);
        }
        CollectHeadingElements(child, aHeadings, aLowest, aHighest);
    }
}

} // namespace QzHtmlParserExUtilsU
