#pragma once

// The small vocabulary that views, editors and events share: how a document is shown, which pane or
// navigation view is active, search hits, selection sources, break kinds, and the application's
// exception classes. Ordinals are stored (break type, view modes), so every enumeration keeps its
// order. Document property types, view modes and the outline options live with the data layer
// that stores them and are reused here.

#include "data/DocPropTypes.h"
#include "data/MetadataDb.h"
#include "data/project/CentralDb.h"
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
enum class TSearchResultType : int { srtFile, srtSnippet };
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

class TSearchResultList;

/// One search hit: a file, or a snippet inside a file.
class TSearchResult
{
public:
    TSearchResult();
    ~TSearchResult();
    TSearchResult(const TSearchResult&) = delete;
    TSearchResult& operator=(const TSearchResult&) = delete;

    QString FilePath;
    QString SnippetText;      ///< HTML of the snippet
    QString ExactMatchingStr; ///< the snippet as plain text
    qint32 Idx = 0;
    TDocPropType MatchDocProp = TDocPropType::dptUndefined;
    qint32 MatchStart = 0;
    qint32 MatchLen = 0;
    qint32 TermIdx = 0;
    std::unique_ptr<TSearchResultList> ChildMatches; ///< owned; made when the type is set to a file hit
    TFileSysObj* FileSysObj = nullptr;               ///< not owned

    TSearchResultType ResultType() const { return FResultType; }
    /// Setting a file hit makes an empty child list when there is none.
    void SetResultType(TSearchResultType value);
    int GetChildMatchesCount() const;
    /// The caption of the hit. A file hit that is the default document of a folder other than the
    /// site root shows that folder's name; `isNonSiteRootDefaultFile` answers that rule.
    QString GetDisplayCaption(const QString& projectFolder, bool asHtml) const;

private:
    TSearchResultType FResultType = TSearchResultType::srtFile;
};

/// An owning list of search hits.
class TSearchResultList
{
public:
    int Count() const { return int(FItems.size()); }
    TSearchResult* GetItem(int i) const { return FItems[size_t(i)].get(); }
    void SetItem(int i, std::unique_ptr<TSearchResult> item) { FItems[size_t(i)] = std::move(item); }
    TSearchResult* Add(std::unique_ptr<TSearchResult> item);
    TSearchResult* First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    TSearchResult* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    /// Takes the item out of the list without freeing it.
    std::unique_ptr<TSearchResult> Extract(TSearchResult* item);

private:
    std::vector<std::unique_ptr<TSearchResult>> FItems;
};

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
/// Installed by the project rules once they exist; until then no file is one.
using TIsNonSiteRootDefaultFileFn = std::function<bool(const QString& filePath, const QString& projectFolder)>;
void SetIsNonSiteRootDefaultFileFn(TIsNonSiteRootDefaultFileFn fn);
/// Asks the installed rule; false while none is installed.
bool IsNonSiteRootDefaultFile(const QString& filePath, const QString& projectFolder);

} // namespace AppCommonTypes
