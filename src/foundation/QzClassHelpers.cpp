/*
 * Joins the lines of a string list into one text.
 */
#include "foundation/QzClassHelpers.h"

#include "foundation/QzStrUtils.h"
#include "foundation/StringList.h"

namespace QzClassHelpers {

QString JoinStrings(const TStringList& list, const QString& separator)
{
    QString r;
    for (int i = 0; i < list.Count(); ++i)
        r += list[i] + separator;
    // Lines "a" and "b" with "-" build "a-b-", returned as "a-b".
    return QzStrUtils::RemoveSuffix(r, separator);
}

} // namespace QzClassHelpers
