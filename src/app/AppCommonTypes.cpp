/*
 * Turns the shared enumerations into enumeration names, display texts and icon indexes, and
 * answers two questions about file paths. A display text is made in two steps: the ordinal picks a
 * name from a fixed table, and that name goes to `TranslateText` as the key. Nothing is stored
 * here; the default-file rule is kept by `TSearchResult`.
 */
#include "app/AppCommonTypes.h"

#include "foundation/QzAppHooks.h"

#include <QFileInfo>

#include <algorithm>
#include <mutex>

using QzAppHooks::TranslateText;

QString TNavViewTypeObject::ToString() const
{
    return AppCommonTypes::GetNavViewTypeDisplayName(FViewType);
}

namespace AppCommonTypes {

bool IsVirtualFile(const QString& path)
{
    // Both separators count, so a dot in a folder name is not taken for an extension: in
    // "C:\v1.2\notes" the last dot is at 5 and the last slash at 7, which gives false.
    const int slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const int dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return false;
    // Only the last extension is tested: "x.virtual_1" passes, while "x.Virtual_1.docx" is judged
    // by ".docx" and fails.
    return path.mid(dot).startsWith(QLatin1String(".Virtual_"), Qt::CaseInsensitive);
}

TNodeInsertMode AttachModeToNodeInsertMode(TVTNodeAttachMode mode)
{
    switch (mode) {
    case TVTNodeAttachMode::amInsertBefore: return TNodeInsertMode::nimInsertAbove;
    case TVTNodeAttachMode::amInsertAfter: return TNodeInsertMode::nimInsertBelow;
    case TVTNodeAttachMode::amAddChildLast: return TNodeInsertMode::nimInsertAsLastChild;
    // Any other attach mode has no insert position, so callers must expect `nimUndefined`.
    default: return TNodeInsertMode::nimUndefined;
    }
}

QString FileViewModeName(TFileViewMode mode)
{
    // Indexed by ordinal, so the entries must stand in the order of the enumeration. A new
    // enumerator needs an entry here and a higher bound below; until then its name is empty.
    static const char* const names[] = {"fvmUndefined", "fvmDocContent", "fvmMajorColOutliner", "fvmAllColOutliner",
                                        "fvmCorkboard"};
    const int i = static_cast<int>(mode);
    return i >= 0 && i < 5 ? QString::fromLatin1(names[i]) : QString();
}

QString NavViewTypeName(TNavViewType type)
{
    static const char* const names[] = {
        "nvtUndefined",    "nvtSearch",     "nvtGroupByStar",          "nvtGroupByStatus",
        "nvtGroupByLabel", "nvtGroupByTag", "nvtGroupByCardBackground"};
    const int i = static_cast<int>(type);
    // `nvtGroupByCardBackground` is ordinal 6, the last one accepted; 7 or a negative value gives
    // an empty string.
    return i >= 0 && i < 7 ? QString::fromLatin1(names[i]) : QString();
}

QString DocBreakTypeName(TDocBreakType type)
{
    static const char* const names[] = {"dbtNoBreak", "dbtPageBreak", "dbtSectionBreakNextPage",
                                        "dbtSectioinBreakContinuous"};
    const int i = static_cast<int>(type);
    return i >= 0 && i < 4 ? QString::fromLatin1(names[i]) : QString();
}

QString GetFileViewModeDisplayName(TFileViewMode mode)
{
    switch (mode) {
    case TFileViewMode::fvmDocContent:
        return TranslateText(QStringLiteral("lngDocContentViewModeBtnCaption"), QStringLiteral("Content"));
    case TFileViewMode::fvmMajorColOutliner:
        return TranslateText(QStringLiteral("lngMajorColOutlinerViewModeBtnCaption"), QStringLiteral("Outliner"));
    case TFileViewMode::fvmAllColOutliner:
        return TranslateText(QStringLiteral("lngAllColOutlinerViewModeBtnCaption"), QStringLiteral("Table"));
    case TFileViewMode::fvmCorkboard:
        return TranslateText(QStringLiteral("lngCorkboardViewModeBtnCaption"), QStringLiteral("Corkboard"));
    default: {
        // `fvmUndefined` has no caption of its own, so its name serves as both key and default
        // text.
        const QString name = FileViewModeName(mode);
        return TranslateText(name, name);
    }
    }
}

QString GetNavViewTypeDisplayName(TNavViewType type)
{
    const QString name = NavViewTypeName(type);
    return TranslateText(name, name);
}

int GetNavViewTypeImageIndex(TNavViewType type)
{
    // These are positions in an image list and hold only while that list keeps its order.
    switch (type) {
    case TNavViewType::nvtSearch: return 53;
    case TNavViewType::nvtGroupByStar: return 19;
    case TNavViewType::nvtGroupByStatus: return 201;
    case TNavViewType::nvtGroupByLabel: return 203;
    case TNavViewType::nvtGroupByTag: return 24;
    case TNavViewType::nvtGroupByCardBackground: return 75;
    default: return -1;
    }
}

QString GetDocBreakTypeDisplayName(TDocBreakType type)
{
    const QString name = DocBreakTypeName(type);
    return TranslateText(name, name);
}

bool IsNonSiteRootDefaultFile(const QString& filePath, const QString& projectFolder)
{
    return TSearchResult::IsNonSiteRootDefaultFile(filePath, projectFolder);
}

void SetIsNonSiteRootDefaultFileFn(TIsNonSiteRootDefaultFileFn fn)
{
    // This replaces the rule for the search hits as well, since they share the one copy.
    TSearchResult::SetIsNonSiteRootDefaultFileFn(std::move(fn));
}

} // namespace AppCommonTypes
