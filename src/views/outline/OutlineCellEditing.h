#pragma once

// What the outline's in-place editors may edit and how an accepted text is stored: the name (a
// rename on disk and in the metadata) and the typed metadata fields. No widgets here, so the rules
// are tested without a display.

#include <QString>

class TAppContext;
class TFileSysObjEx;
class TSQLFileMeta;
class TWorkSpaceContext;

namespace OutlineCellEditing {

/// The name, Words/Target, Page Title, HTML File Name and Menu Caption columns.
bool CanEditColumn(int aColumn);
/// Whether the item's cell may be edited: special items never; targets belong to documents.
bool CanEditFso(const QString& aPrjFolder, TFileSysObjEx* aFso, int aColumn, bool aShowMsg);
/// The text an editor starts with (the name without its extension for column 1).
QString GetCellEditText(TFileSysObjEx* aFso, int aColumn);
/// The metadata field a column stores into; empty for a column that stores none.
QString FieldNameOfColumn(int aColumn);
/// Stores the text into the column's field (numbers: 0 when not a number) when it differs, saving
/// only that field and announcing it. False when nothing was saved.
bool SaveCellTextToMetadata(TAppContext& aCtx, const QString& aPrjFolder, TFileSysObjEx* aFso, TSQLFileMeta* aMeta,
                            int aColumn, const QString& aText, const void* aSender);
/// A page file name is one plain file name: no folder part, no "." or "..", no character a file
/// name may not hold. The website writes its page under that name.
bool IsValidPageFileName(const QString& aText);
/// A name the user typed is a valid name for a file or folder (the portable rule: none of
/// \ / * ? < > : | " and no control characters, not "." or "..").
bool IsValidItemName(const QString& aName);
/// Renames the item on disk and in the project's records through the program's one rename (a
/// document keeps its extension). The new path, or the old one when nothing had to change; empty
/// with `aErr` set when refused or failed (the user has been told). A name taken by a sibling (in
/// any letter case but the item's own) is refused.
QString RenameFso(TAppContext& aCtx, TWorkSpaceContext* aWs, const QString& aPrjFolder, TFileSysObjEx* aFso,
                  const QString& aNewName, QString& aErr, const void* aSender);

} // namespace OutlineCellEditing
