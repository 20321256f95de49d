#pragma once

// Path texts, file-name validity, unique names and folder walks. Paths are POSIX: "/" is the only
// delimiter and the root is "/". The walks list each folder once, depth first, and never follow a
// symbolic link into a folder. File facts and file operations of the same namespace are in
// QzFileOps.h.

#include "foundation/AppBaseException.h"

#include <QString>
#include <QStringList>
#include <functional>

class TStringList;

QUIRE_DECLARE_EXCEPTION(EFileUtilsError, EAppBaseException)
QUIRE_DECLARE_EXCEPTION(EArgumentError, EAppBaseException)

/// Entry attributes of a folder listing (the values of the classic attribute bits).
enum TFileAttr : int {
    faReadOnly = 0x1,   ///< the owner may not write it
    faHidden = 0x2,     ///< the name starts with "."
    faSysFile = 0x4,    ///< neither a regular file, a folder nor a link (device, pipe, socket)
    faDirectory = 0x10, ///< a real folder (a link to a folder is faSymLink only)
    faArchive = 0x20,
    faNormal = 0x80,
    faTemporary = 0x100,
    faSymLink = 0x400,
    faVirtual = 0x10000,
    faAnyFile = 0x1FF | faSymLink | faVirtual
};

/// One entry of a folder listing, read without following links.
struct TSearchRec
{
    QString Name;
    qint64 Size = 0;
    int Attr = 0;
    /// Last modification, seconds since the epoch (UTC).
    qint64 ModTimeSecs = 0;
};

namespace TSearchRecHelper {
inline bool IsHidden(const TSearchRec& r)
{
    return r.Attr & faHidden;
}
inline bool IsSymLink(const TSearchRec& r)
{
    return r.Attr & faSymLink;
}
inline bool IsVirtual(const TSearchRec& r)
{
    return r.Attr & faVirtual;
}
inline bool IsTemporary(const TSearchRec& r)
{
    return r.Attr & faTemporary;
}
inline bool IsDirectory(const TSearchRec& r)
{
    return r.Attr & faDirectory;
}
/// None of directory, hidden, link, virtual, temporary.
inline bool IsPlainFile(const TSearchRec& r)
{
    return !(r.Attr & (faDirectory | faHidden | faSymLink | faVirtual | faTemporary));
}
} // namespace TSearchRecHelper

enum class TSearchOption : int { soTopDirectoryOnly, soAllDirectories };

/// Receives the folder and one entry; answers True to go on.
using TFolderVisitor = std::function<bool(const QString& folder, const TSearchRec& entry)>;

namespace QzFileUtils {

constexpr QChar PathDelim = u'/';
/// The length (in characters) from which a path counts as too long: the limit of the systems the
/// projects are shared with and published to.
constexpr int MaxPathLength = 260;
/// The longest file name, in bytes of UTF-8, that Linux file systems take.
constexpr int MaxFileNameBytes = 255;

// ---- Path texts (no disk access)

/// The path ending with "/" (added when missing).
QString AddTrailingPathDelimiter(const QString& path);
/// The path without one trailing "/" (the root "/" stays).
QString RemoveTrailingPathDelimiter(const QString& path);
/// The path without one leading "/".
QString RemoveLeadingPathDelimiter(const QString& path);
/// True when the last character is "/"; False for an empty text.
bool EndsWithPathDelimiter(const QString& path);
/// Every "\" of a path written on Windows turned into "/".
QString NormalizePathDelimiters(const QString& path);
/// The path without any of its trailing "/" (the root stays "/"); nothing else changes. For paths
/// read from the disk, where "\" is an ordinary character of a name.
QString RemoveTrailingPathDelimiters(const QString& path);
/// `name` below `folder` with exactly one "/" between them, whatever separators either brings:
/// JoinPath("/a/", "/b.docx") is "/a/b.docx", JoinPath("/", "b") is "/b"; an empty folder gives the name.
QString JoinPath(const QString& folder, const QString& name);
/// The one spelling of a path that enters as text (stored lists, settings, paths written on Windows):
/// "\" read as "/", every trailing "/" removed (the root stays "/"), letter case exactly as given.
QString NormalizePath(const QString& path);
/// The key a project is known by everywhere (caches, secrets, run-time facts): its folder without
/// trailing "/", with "." and ".." elements and doubled "/" resolved, letter case exact. Computed once
/// where a project path enters a manager; empty for an empty path. The key is also the folder's path
/// on the disk, so a "\" stays a character of a name here.
QString ProjectKey(const QString& projectFolder);
/// True when `path` is `folder` itself or lies below it, matched at a "/" boundary after "." and
/// ".." are resolved (letter case exact).
bool IsPathInsideFolder(const QString& path, const QString& folder);
/// The last element: after one trailing "/" is removed, the text after the last "/".
QString GetLastPathElement(const QString& path);
/// The path up to and including the delimiter before its last element (without that delimiter on
/// request; the root stays "/"); the whole text when it has no delimiter.
QString GetPathWithoutLastElement(const QString& path, bool withoutTrailingDelimiter = false);
/// The path with its last element replaced.
QString ChangeLastPathElement(const QString& path, const QString& newName);
/// The folder part of the path (up to and including its last "/") followed by `name`.
QString GetSiblingPath(const QString& path, const QString& name);
/// The folder holding the path (a trailing delimiter ignored), with a trailing "/" on request.
QString GetParentFolder(const QString& path, bool withTrailingDelimiter = false);
/// The path without its first length(base) + 1 characters when the base (trailing "/" removed) is
/// shorter than the path; else the path. The path is not checked to start with the base.
QString CutBaseFolder(const QString& path, const QString& baseFolder);
/// The relative path from the base to the target in the "./" and "../" forms; the target unchanged
/// when either path is not absolute.
QString MakeRelativePath(const QString& target, const QString& base, bool targetIsFile = true,
                         bool baseIsFolder = true);
/// The base folder, "/" and the relative path (Windows delimiters accepted), with "." and ".."
/// resolved.
QString ExpandRelativePath(const QString& relativePath, const QString& baseFolder);
/// True when both are non-empty and equal after a trailing delimiter is removed from each.
bool PathsEqual(const QString& path1, const QString& path2, bool caseSensitive = true);
/// True when equal after a trailing delimiter is removed from each (two empty texts are equal).
/// Exact: names that differ in case are different files on Linux.
bool SamePathText(const QString& path1, const QString& path2);
/// The name without its extension (from the last "." of the last element).
QString RemoveFileExt(const QString& fileName);
/// The last element without its extension.
QString ExtractFileNameNoExt(const QString& path);
/// The one extension rule of the program: the last element's text from its last "." on, with the
/// dot and its letter case as written; empty when the last element has no ".". A leading dot
/// counts (".hidden" gives ".hidden", as the virtual kinds' ".Virtual_folder" does), "a.tar.gz"
/// gives ".gz", "a." gives ".", and a dot in a folder's name is not one ("dir.d/file" gives "").
/// RemoveFileExt(path) + ExtractFileExt(path) is the path. Where the extension decides a kind of
/// file, compare it ignoring case (`SameFileExt`).
QString ExtractFileExt(const QString& path);
/// The same, as a view into `path`.
QStringView ExtractFileExtView(QStringView path);
/// True when both have the same extension (`ExtractFileExt`), ignoring case: "a.DOCX" and "b.docx"
/// are of one kind, "a" and "b" too.
bool SameFileExt(const QString& path1, const QString& path2);
/// True for the root "/".
bool IsDriveRoot(const QString& text);
/// True for an absolute path below the root.
bool IsDriveOrUncPath(const QString& text);
/// True when the text holds a Windows drive ("X:\" or "X:/"), as paths written on Windows do.
bool ContainsDriveSpec(const QString& text);
/// False for a path starting with "/" (or with a Windows drive), else True; an empty text is relative.
bool IsRelativePath(const QString& path);
/// True when the path has at least MaxPathLength - reserve characters.
bool IsPathTooLong(const QString& path, int reserve = 20);

// ---- Names and validity

/// False for characters below U+0020 and for \ / * ? < > : | " (kept on Linux: projects travel to
/// Windows users and web servers).
bool IsValidFileNameChar(QChar c);
/// A file name made from a text: trimmed, invalid characters dropped or replaced (a run by one
/// replacement unless `alwaysReplace`), at most MaxFileNameBytes bytes, trimmed again on request.
/// A result of dots only (".", "..") is empty, as it would name this or the parent folder.
QString ToValidFileName(const QString& text, const QString& replacement = QString(), bool trimResult = true,
                        bool alwaysReplace = false);
/// True for an absolute path below the root whose every element is a valid name; with
/// `allowExisting` False also False when something exists at the path.
bool IsValidPath(const QString& path, bool allowExisting = true);
/// True when something is at the path, or beside it under the same name in another letter case.
bool PathOrCaseTwinExists(const QString& path);
/// Changes the path to a free name by appending 02, 03, ... 99, 100, ... before the extension; True
/// when it had to change it. A name that a sibling has in another letter case is not free: the
/// program never makes two entries whose names differ only in case.
bool MakeFileNameUnique(QString& path);
bool MakePathUnique(QString& path);
/// A free variant of the path.
QString GetUniqueFileName(const QString& path);
/// True for the 19 plain-text extensions (ignoring case).
bool IsPlainTextExt(const QString& path);

// ---- Existence

/// True when something (a file, a folder, a link) is at the path.
bool PathExists(const QString& path);
/// True when something is there and it is not a folder.
bool IsExistingFile(const QString& path);
/// True when a folder is there (a link to a folder counts).
bool IsExistingFolder(const QString& path);
/// True when the last element starts with ".".
bool IsHiddenPath(const QString& path);
/// True when the folder has no entries; raises EFileUtilsError (": " and the folder appended).
bool IsEmptyFolder(const QString& folder);
/// True when the folder does not exist or no file is in it or below it.
bool FolderHasNoFiles(const QString& folder);
/// True when the file exists and its folder holds exactly one regular visible file and no sub-folder.
bool IsOnlyFileInFolder(const QString& file);

// ---- Enumeration and counting

/// Regular file (not a folder, link, device, temporary or virtual entry), hidden ones only on request.
bool IsRegularFileEntry(const TSearchRec& entry, bool includeHidden);
bool IsHiddenEntry(const TSearchRec& entry);
bool IsReadOnlyEntry(const TSearchRec& entry);
/// Calls the visitor for every entry (depth first, an entry before its content); False when the
/// visitor stopped the walk. A missing folder has no entries.
bool IterateFolder(const QString& folder, const TFolderVisitor& visitor, bool recursive);
/// The entry `name` of `folder` as `IterateFolder` would give it, read on its own instead of by
/// listing the folder; false when there is no such entry ("." and ".." are none).
bool ReadFolderEntry(const QString& folder, const QString& name, TSearchRec& rec);
/// Adds the sizes and counts of the entries matching the mask (case ignored); the totals are reset
/// when `currentFolder` is `rootFolder`. Sub-folders are walked with "*".
void GetFolderStats(const QString& rootFolder, const QString& currentFolder, qint64& totalSize, int& fileCount,
                    int& folderCount, bool recursive, const QString& nameMask = QStringLiteral("*"));
/// Number of sub-folders, of the whole tree on request. Raises EArgumentError for a folder text that
/// cannot be a path.
int CountSubFolders(const QString& folder, bool recursive);
/// Number of regular visible files, of the whole tree on request.
int CountFiles(const QString& folder, bool recursive);
/// Adds the direct sub-folders: full paths or names.
void GetSubFolderList(const QString& folder, TStringList& list, bool fullPaths);
/// Full paths of the sub-folders whose names match the pattern; raises EFileUtilsError for a folder
/// that cannot be listed.
QStringList GetSubFolders(const QString& folder, TSearchOption option, const QString& pattern = QStringLiteral("*"));
TSearchOption ToSearchOption(bool recursive);
/// The first path under the folder, among entries that have every bit of `attrMask` and match the
/// mask, whose length reaches the limit; empty text when none.
QString FindFirstTooLongPath(const QString& folder, int attrMask, int lengthLimit, bool recursive,
                             const QString& nameMask = QStringLiteral("*"));
/// The folder FindFirstTooLongPath(folder, faDirectory, lengthLimit, true) answers (the first
/// folder below, at any depth, whose path's length reaches the limit; empty text when none), the
/// folders listed on a few threads at once.
QString FindFirstTooLongFolder(const QString& folder, int lengthLimit);

} // namespace QzFileUtils
