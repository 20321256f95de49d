#include "workspace/TabOfItsOwn.h"

#include "app/AppUtils.h"
#include "app/IMainTabs.h"

#include <QStringList>

namespace TabOfItsOwn {

bool Show(IMainTabs& aTabs, const QString& aPrjFolder, const QString& aPath, TFileViewMode aMode,
          TEditorActivationCause aCause)
{
    if (aPath.isEmpty())
        return false;
    QStringList shownAs{aPath};
    if (aMode == TFileViewMode::fvmDocContent)
        if (const QString real = TAppUtils::GetRealDocumentContentFilePath(aPath, true);
            !real.isEmpty() && real != aPath)
            shownAs << real;
    for (const QString& p : shownAs)
        if (aTabs.ActivateTabByFilePath(p, aCause, aMode, false))
            return false;
    // Shown by the active tab, or by a middle pane in a way the look-up by tab does not name: a
    // further tab would only say the document is open elsewhere, or show the project without it.
    for (const QString& p : shownAs)
        if (aTabs.GetTabHeaderByFilePath(p, aMode) || aTabs.IsFileOpened(p, aMode, true))
            return false;
    return aTabs.OpenProjectInTab(aPrjFolder, false, true, aPath, aMode) != nullptr;
}

} // namespace TabOfItsOwn
