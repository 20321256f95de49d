/*
 * Counts a variant as assigned only when valid and non-null.
 */
#include "office/QzVariantUtils.h"

namespace QzVariantUtils {

bool IsVarAssigned(const QVariant& v)
{
    return v.isValid() && !v.isNull();
}

} // namespace QzVariantUtils
