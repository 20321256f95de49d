/*
 * Throws before output code can write or delete at a path that is relative, outside the root, or
 * the root itself.
 */
#include "publish/framework/PublishOutputFolder.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzFileUtils.h"

#include <QDir>

namespace PublishOutputFolder {

void CheckPathInside(const QString& aPath, const QString& aOutputRoot)
{
    // cleanPath makes "/out/" and "/out/a/.." equal "/out".
    if (!QDir::isAbsolutePath(aPath) || !QzFileUtils::IsPathInsideFolder(aPath, aOutputRoot)
        || QDir::cleanPath(aPath) == QDir::cleanPath(aOutputRoot))
        throw EAppBaseException(
            QStringLiteral("The path lies outside the output folder; nothing was written or deleted: ") + aPath);
}

} // namespace PublishOutputFolder
