#pragma once

// Tests on the QVariants in which callers keep values of an unknown kind.

#include <QVariant>

namespace QzVariantUtils {

/// True when the variant holds a value: it is neither invalid (never assigned) nor null.
bool IsVarAssigned(const QVariant& v);

} // namespace QzVariantUtils
