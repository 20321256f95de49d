/*
 * Decides which outline cells can be edited, supplies the text an editor starts with and stores
 * what comes back. An accepted text takes one of two routes: a new name goes to RenameFso, which
 * changes the disk, while the other columns go to SaveCellTextToMetadata, which changes one field
 * of the metadata record. CanEditFso is the question to ask before opening an editor; the two
 * storing functions do not call it themselves. Reading and storing cover more columns than
 * CanEditColumn admits, for example notes and synopsis.
 */
#include "views/outline/OutlineCellEditing.h"

#include "app/AppContext.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "views/outline/FolderTreeView.h"

namespace OutlineCellEditing {

using namespace OutlineColumns;

bool CanEditColumn(int aColumn)
{
    return aColumn == colFileName || aColumn == colWords || aColumn == colPageTitle || aColumn == colHtmlFileName
        || aColumn == colMenuCaption;
}

bool CanEditFso(const QString& aPrjFolder, TFileSysObjEx* aFso, int aColumn, bool aShowMsg)
{
    if (!aFso || !CanEditColumn(aColumn))
        return false;
    QString msg;
    // Asked for every column, not just the name: an item that cannot be renamed has no editable
    // cell at all. The reason in msg is dropped, so this refusal is silent even with aShowMsg set.
    if (!TAppUtils::CanRenameFso(aPrjFolder, aFso, msg))
        return false;
    if (aColumn == colWords && !TAppUtils::CanEditTargetWordsChars(aFso, aShowMsg))
        return false;
    return true;
}

QString GetCellEditText(TFileSysObjEx* aFso, int aColumn)
{
    if (!aFso)
        return QString();
    // Answered before the metadata is fetched, so an item without a metadata record still gives
    // its name.
    if (aColumn == colFileName)
        return aFso->FileName();
    auto meta = aFso->MetaData();
    if (!meta)
        return QString();
    switch (aColumn) {
    // Plain digits without group separators, the form toInt reads back when the cell is stored:
    // 1500 becomes "1500".
    case colWords: return QString::number(meta->TargetWordCount);
    case colChars: return QString::number(meta->TargetCharCount);
    case colPages: return QString::number(meta->TargetPageCount);
    case colNotes: return meta->Notes;
    case colSynopsis: return meta->PageDescription;
    case colPageTitle: return meta->PageTitle;
    case colHtmlFileName: return meta->PageFileName;
    case colMenuCaption: return meta->MenuCaption;
    default: return QString();
    }
}

// Has to stay in step with the switch in SaveCellTextToMetadata: a column added only here is
// refused there by the default case. The name column gives an empty string because a name is not
// stored through this route.
QString FieldNameOfColumn(int aColumn)
{
    switch (aColumn) {
    case colWords: return QStringLiteral("TargetWordCount");
    case colChars: return QStringLiteral("TargetCharCount");
    case colPages: return QStringLiteral("TargetPageCount");
    case colNotes: return QStringLiteral("Notes");
    case colSynopsis: return QStringLiteral("PageDescription");
    case colPageTitle: return QStringLiteral("PageTitle");
    case colHtmlFileName: return QStringLiteral("PageFileName");
    case colMenuCaption: return QStringLiteral("MenuCaption");
    default: return QString();
    }
}

bool IsValidItemName(const QString& aName)
{
    // The dot tests compare the whole name, so they refuse ".." but not "a..b".
    if (aName.isEmpty() || aName == QLatin1String(".") || aName == QLatin1String(".."))
        return false;
    for (const QChar c : aName)
        if (!QzFileUtils::IsValidFileNameChar(c))
            return false;
    return true;
}

bool IsValidPageFileName(const QString& aText)
{
    // Unlike an item's name, a page file name may be empty, which lets the user clear the cell.
    return aText.isEmpty() || IsValidItemName(aText);
}

bool SaveCellTextToMetadata(TAppContext& aCtx, const QString& aPrjFolder, TFileSysObjEx* aFso, TSQLFileMeta* aMeta,
                            int aColumn, const QString& aText, const void* aSender)
{
    if (!aFso || !aMeta)
        return false;
    const QString field = FieldNameOfColumn(aColumn);
    if (field.isEmpty())
        return false;
    bool changed = false;
    // Spaces around the number are ignored, so " 1500 " stores 1500. An empty text, "abc", "1,500"
    // or a number too large for int all store 0, and when the target is already 0 they count as no
    // change.
    auto setInt = [&](int& target) {
        bool ok = false;
        int v = aText.trimmed().toInt(&ok);
        if (!ok)
            v = 0;
        if (v != target) {
            target = v;
            changed = true;
        }
    };
    // Compares and stores the text exactly as typed, so a difference in spaces or letter case is a
    // change.
    auto setText = [&](QString& target) {
        if (aText != target) {
            target = aText;
            changed = true;
        }
    };
    switch (aColumn) {
    case colWords: setInt(aMeta->TargetWordCount); break;
    case colChars: setInt(aMeta->TargetCharCount); break;
    case colPages: setInt(aMeta->TargetPageCount); break;
    case colNotes: setText(aMeta->Notes); break;
    case colSynopsis: setText(aMeta->PageDescription); break;
    case colPageTitle: setText(aMeta->PageTitle); break;
    case colHtmlFileName:
        // The website writes the page under this name: a folder part or ".." would put it outside
        // the output folder.
        if (!IsValidPageFileName(aText)) {
            TAppUtils::ShowToast(QzAppHooks::Tr("lngInvalidFileFolderName", "Invalid file/folder name!"),
                                 TNotificationType::ntInfo, 5000);
            return false;
        }
        setText(aMeta->PageFileName);
        break;
    case colMenuCaption: setText(aMeta->MenuCaption); break;
    default: return false;
    }
    // False here means there was nothing to save, and the user sees no message; the false at the
    // end follows a failed save and a message.
    if (!changed)
        return false;
    if (TAppUtils::SaveFileMetadata(aCtx, aPrjFolder, aFso->FullPath(), aMeta, field, true, true, true, aSender))
        return true;
    TAppUtils::TellMetadataNotSaved(aFso->FullPath());
    return false;
}

QString RenameFso(TAppContext& aCtx, TWorkSpaceContext* aWs, const QString& aPrjFolder, TFileSysObjEx* aFso,
                  const QString& aNewName, QString& aErr, const void* aSender)
{
    // Cleared first, so an empty result with an empty aErr can only mean that no item was given.
    aErr.clear();
    if (!aFso)
        return QString();
    if (!IsValidItemName(aNewName)) {
        aErr = QzAppHooks::Tr("lngInvalidFileFolderName", "Invalid file/folder name!");
        TAppUtils::ShowToast(aErr, TNotificationType::ntInfo, 5000);
        return QString();
    }
    const QString oldPath = aFso->FullPath();
    const QString folder = QzFileUtils::GetParentFolder(oldPath);
    const bool isDir = aFso->IsDirectory();
    // The editor leaves the extension out, so it is put back for a document: "Report" on a ".docx"
    // item becomes "Report.docx". A folder takes the name as typed, dots included.
    const QString newPath = QzFileUtils::JoinPath(folder, isDir ? aNewName : aNewName + aFso->FileExt());
    // Checked on the full new path before anything on disk or in the records is touched.
    if (QzFileUtils::IsPathTooLong(newPath, 20)) {
        aErr = QzAppHooks::Tr("lngCouldntRenameFileWillExceedMaxLen",
                              "Couldn't rename, the new file path will exceed system max. allowed length");
        QzAppHooks::MsgBoxErr(aErr);
        return QString();
    }
    // An unchanged name returns the old path and not an empty string, because callers read empty
    // as a failure.
    if (newPath == oldPath)
        return oldPath;
    // The one rename of the program: the tab showing the item lets it go, a clash is refused with
    // its message, and the project's records (home page, text and file records) follow the name.
    const bool renamed = isDir ? TAppUtils::HandleRenameDir(aPrjFolder, oldPath, aFso, aNewName, aCtx, aWs, aSender)
                               : TAppUtils::HandleRenameFile(aPrjFolder, oldPath, aFso, aNewName, aCtx, aWs, aSender);
    // Success needs both the handler's word and the item now reporting the expected path, so an
    // item that ended up under any other name is treated as not renamed.
    if (!renamed || aFso->FullPath() != newPath) {
        aErr = QzAppHooks::Tr("lngCouldntRenameFile", "Couldn't rename the file or folder");
        return QString();
    }
    return newPath;
}

} // namespace OutlineCellEditing
