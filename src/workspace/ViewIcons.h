#pragma once

// The icons of the global image lists as QIcons for tree rows (empty when the lists are not made,
// as in tests that make no global data module).

#include <QIcon>
#include <QString>

namespace ViewIcons {
inline const QString cStandardList = QStringLiteral("Standard");
inline const QString cStatusList = QStringLiteral("Status");
inline const QString cLabelList = QStringLiteral("Label");
/// The icon `index` of the named list ("Standard", "Status", "Label"); null for a negative index.
QIcon Icon(const QString& aList, int aIndex);
/// The icon of a document's row in every finding view: the small icon of its kind (a folder that
/// stands for a document takes its default document's).
QIcon DocumentIcon(const QString& aPrjFolder, const QString& aPath, bool aIsDir);
} // namespace ViewIcons
