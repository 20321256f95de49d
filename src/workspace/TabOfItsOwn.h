#pragma once

// Showing an item in a tab of its own, as Open In New Tab does from the outline, a card, the quick
// switcher, a group-by list and the path bar.

#include "app/AppCommonTypes.h"

#include <QString>

class IMainTabs;

namespace TabOfItsOwn {
/// A tab that shows the item already (a project tab shows its middle pane's document; a folder
/// edited as content shows its default document) is brought to the front, also when it is the
/// active one, and nothing else happens. Otherwise a further tab of the project opens with the
/// item in its middle pane, and the other tabs keep what they show. True when a tab opened.
bool Show(IMainTabs& aTabs, const QString& aPrjFolder, const QString& aPath, TFileViewMode aMode,
          TEditorActivationCause aCause = TEditorActivationCause::eacUnknown);
} // namespace TabOfItsOwn
