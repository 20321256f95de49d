/*
 * Turns images of the global data module into icons, addressed as "/ImageList/<list>/<index>". A
 * missing module, a negative index or a null pixmap gives a null icon, so callers need no check of
 * their own.
 */
#include "workspace/ViewIcons.h"

#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"

#include <QPixmap>

namespace ViewIcons {

QIcon Icon(const QString& aList, int aIndex)
{
    TdmGlobal* dm = TdmGlobal::Instance();
    if (!dm || aIndex < 0)
        return {};
    const QPixmap pm = dm->IconPixmap(QStringLiteral("/ImageList/%1/%2").arg(aList).arg(aIndex));
    return pm.isNull() ? QIcon() : QIcon(pm);
}

QIcon DocumentIcon(const QString& aPrjFolder, const QString& aPath, bool aIsDir)
{
    return Icon(cStandardList, TAppUtils::GetImageIndexAndListForFilePath(aPrjFolder, aPath, aIsDir));
}

} // namespace ViewIcons
