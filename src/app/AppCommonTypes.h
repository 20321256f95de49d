#pragma once

// The small vocabulary that views, editors and events share: how a document is shown, which pane or
// navigation view is active, search hits, selection sources, break kinds, and the application's
// exception classes. Ordinals are stored (break type, view modes), so every enumeration keeps its
// order. Document property types, view modes and the outline options live with the data layer
// that stores them and are reused here.

#include "data/DocPropTypes.h"
#include "data/MetadataDb.h"
#include "data/project/CentralDb.h"
#include "data/search/SearchResult.h"
#include "foundation/QzUtils.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzTreeU.h"
#include "ui/QzUiTypes.h"

#include <QString>

#include <memory>
#include <vector>

class TFileSysObj;

enum class TMainToolbarButton : int { mtbPreview, mtbContact, mtbViewTypeButtons };
enum class TEditorActivationCause : int { eacUnknown, eacTabHeaderClick, eacOpenFile, eacGoToFileSwitcher };
enum class TLeftPaneView : int { lpvUndefined, lpvProjectOutline, lpvFind };
enum class TNavViewType : int {
    nvtUndefined,
    nvtSearch,
    nvtGroupByStar,
    nvtGroupByStatus,
    nvtGroupByLabel,
    nvtGroupByTag,
    nvtGroupByCardBackground
};
enum class TFileSelectorType : int {
    dstUndefined,
    dstMainNavOutline,
    dstCorkboardView,
    dstProjectWorkspaceTab,
    dstNextPrevButtons,
    dstMajorColOutliner,
    dstSearchResultList,
    dstGroupByStarView,
    dstGroupByStatusView,
    dstGroupByLabelView,
    dstGroupByTagView,
    dstGroupByCardBackgroundView,
    dstFileSwitcher
};
// TDocBreakType (data/MetadataDb.h) keeps the spelling "dbtSectioinBreakContinuous": its name is
// also the key of its display text.
enum class TFtsIndexStatus : int { fisStarted, fisEnded };

struct TMsWordSelectionInfo
{
    QString FilePath;
    qint32 SelectionStart = 0;
    qint32 SelectionEnd = 0;
    bool operator==(const TMsWordSelectionInfo&) const = default;
};

QUIRE_DECLARE_EXCEPTION(EFakeExceptionGetSysInfo, EAppBaseException)
QUIRE_DECLARE_EXCEPTION(EDbFileNotExist, EAppBaseException)
QUIRE_DECLARE_EXCEPTION(ECantGetOfficeDocWindowHandle, EAppBaseException)

/// A navigation view type kept in lists; its text is the view type's display name.
class TNavViewTypeObject
{
public:
    TNavViewType FViewType = TNavViewType::nvtUndefined;
    QString ToString() const;
};

namespace AppCommonTypes {

/// True when the extension (from the last dot of the name) starts with ".Virtual_", ignoring case.
bool IsVirtualFile(const QString& path);
TNodeInsertMode AttachModeToNodeInsertMode(TVTNodeAttachMode mode);

/// The enumeration names, which are also text keys.
QString FileViewModeName(TFileViewMode mode);
QString NavViewTypeName(TNavViewType type);
QString DocBreakTypeName(TDocBreakType type);

QString GetFileViewModeDisplayName(TFileViewMode mode);
QString GetNavViewTypeDisplayName(TNavViewType type);
/// The icon of the view type in the normal image list; -1 when it has none.
int GetNavViewTypeImageIndex(TNavViewType type);
QString GetDocBreakTypeDisplayName(TDocBreakType type);

/// Whether a path is the default document of a folder other than the project's website root.
/// Installed by the project rules once they exist; until then no file is one. The search hits'
/// captions ask the same rule.
using TIsNonSiteRootDefaultFileFn = TSearchResult::TIsNonSiteRootDefaultFileFn;
void SetIsNonSiteRootDefaultFileFn(TIsNonSiteRootDefaultFileFn fn);
/// Asks the installed rule; false while none is installed.
bool IsNonSiteRootDefaultFile(const QString& filePath, const QString& projectFolder);

} // namespace AppCommonTypes
