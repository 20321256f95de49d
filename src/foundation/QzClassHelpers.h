#pragma once

#include <QString>

class TStringList;

namespace QzClassHelpers {

/// Every line followed by the separator, then one trailing separator removed; empty for no lines.
QString JoinStrings(const TStringList& list, const QString& separator);

} // namespace QzClassHelpers
