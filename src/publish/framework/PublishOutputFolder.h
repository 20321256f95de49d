#pragma once

// The one rule every compiler keeps when it writes or deletes generated output: nothing outside the
// output folder is touched.

#include <QString>

namespace PublishOutputFolder {

/// Raises `EAppBaseException` unless `aPath` is absolute and lies strictly below `aOutputRoot`.
void CheckPathInside(const QString& aPath, const QString& aOutputRoot);

} // namespace PublishOutputFolder
