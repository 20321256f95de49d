#pragma once

// File facts (sizes, times, checksums, the text and lock tests), file operations (folders,
// deletion, copies, moves that never overwrite, private temporary copies) and the user's special
// folders. The path-text helpers of the same namespace live in QzFileUtils.h.

#include "foundation/AppBaseException.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
enum class TBinaryBitness : int;

/// A file-system call failed; the message is the system's text for the error.
QUIRE_DECLARE_EXCEPTION(EFileOpError, EAppBaseException)

namespace QzFileUtils {

// ---- File facts -------------------------------------------------------------------------------

/// Size in bytes; -1 when nothing can be read at the path.
qint64 GetFileSizeByName(const QString& path);
/// Short size text: "0B", "1023B", "1.5KB", "2MB", "1.2GB" with one decimal at most, the bounds
/// belonging to the smaller unit (1024 bytes give "1024B"). Uses the locale's decimal separator.
QString FormatFileSize(qint64 size, const QLocale& locale);
QString FormatFileSize(qint64 size);

/// A file-system time stamp (seconds and nanoseconds since the epoch, UTC) as a local date-time.
QDateTime FileTimeToLocalDateTime(qint64 secsSinceEpoch, qint64 nsec = 0);
/// Local creation (birth) time, the modification time where the file system keeps no birth time;
/// an invalid date-time when nothing exists at the path. With `clampFuture` a time after now reads
/// as now minus 60 seconds. Throws EFileOpError when an existing path cannot be examined.
QDateTime GetFileCreationTime(const QString& path, bool clampFuture = false);
/// Local last-write time; otherwise as GetFileCreationTime.
QDateTime GetFileModificationTime(const QString& path, bool clampFuture = false);
/// The creation time in UTC, taken from the file system directly; invalid when missing or unreadable.
QDateTime GetFileCreationTimeUtc(const QString& path, bool clampFuture = false);
/// The last-write time in UTC; invalid when missing or unreadable.
QDateTime GetFileModificationTimeUtc(const QString& path, bool clampFuture = false);
/// The three UTC times of a file; false when it cannot be examined.
bool GetFileTimes(const QString& path, QDateTime& creation, QDateTime& lastAccess, QDateTime& lastWrite);
/// True when file 1 was modified more than one second after file 2 (future times clamped).
bool IsFileNewerThan(const QString& file1, const QString& file2);

/// "major.minor.release.build" of the program itself for an empty path. Other files carry no
/// version on Linux: throws EFileOpError.
QString GetFileVersionStr(const QString& path = QString());

/// The class of an executable (the running program for an empty path): 32 or 64 bits for an
/// ELF program, unknown for anything else.
TBinaryBitness GetExeBitness(const QString& path = QString());

/// The standard CRC-32C (Castagnoli) of the bytes, continuing from `crc` (0 to start).
quint32 Crc32c(const char* data, qsizetype size, quint32 crc = 0);
/// CRC-32C of the whole file, read in chunks. Throws EFileOpError when the file cannot be read
/// (an unreadable file must never look like a file with a known checksum).
quint32 GetFileCrc32c(const QString& path);

/// Text test on the first 512 bytes: not text as soon as an aligned pair of bytes is two zeros;
/// false when the file does not exist.
bool IsTextFile(const QString& path);

/// The name of LibreOffice's lock file that stands beside an open document (".~lock.<name>#").
QString OfficeLockFileName(const QString& path);
/// What a LibreOffice lock file says about the office that holds the document.
struct TOfficeLockInfo
{
    /// The user's display name (often empty).
    QString UserName;
    /// The login name of the user who runs the office.
    QString SystemUserName;
    QString HostName;
    QString Date;
    /// The user-profile URL of the office that wrote the lock.
    QString ProfileUrl;
};
/// Reads a lock file (one line: display name, login, host, date, profile URL, ended by ";");
/// false when it is missing, unreadable or not such a line.
bool ReadOfficeLockFile(const QString& lockPath, TOfficeLockInfo& info);
/// True when an office process on this machine runs with the profile `profileUrl` (an office
/// started without a profile argument uses the user's default one). True as well when the process
/// list cannot be read: a lock that cannot be judged stale counts as held.
bool IsOfficeProfileInUse(const QString& profileUrl);
/// True when the document is in use: LibreOffice's lock file beside it is live (held by a running
/// office on this machine, or written by another machine), or this program has it open in an
/// editor. False when the file does not exist.
bool IsFileLocked(const QString& path);
/// Waits until the file is not locked: false at once when it does not exist, false after
/// `timeoutMs` (0: no limit), else true. Pauses `pauseMs` between looks.
bool WaitForFileAccess(const QString& path, int timeoutMs, int pauseMs);

/// The program's own registry of documents open in its editors; the lock test consults it.
/// Registrations are counted, so two editors of one document need two unregistrations.
void RegisterOpenDocument(const QString& path);
void UnregisterOpenDocument(const QString& path);
bool IsDocumentOpenInEditor(const QString& path);

// ---- File operations --------------------------------------------------------------------------

/// Creates the folder with all missing parents; true on success. A failure is thrown as
/// EFileOpError with " :" and the folder appended.
bool ForceFolder(const QString& folder);
/// Deletes one file; true when deleted. With `silent` failures give false, else they throw.
bool TryDeleteFile(const QString& path, bool silent = true);
/// Deletes each file with TryDeleteFile; the number deleted.
int DeleteFiles(const QStringList& paths, bool silent = true);
/// Remembers a file for deletion when the program ends (each path once; safe from any thread).
void DeleteFileAtExit(const QString& path);
/// Deletes, silently, every file remembered by DeleteFileAtExit and forgets them. Runs by itself
/// when the program ends; the application may call it earlier during an orderly shutdown.
int DeleteFilesRegisteredForExit();
/// The files DeleteFileAtExit remembers, sorted.
QStringList FilesRegisteredForExit();
/// Deletes a file or a whole folder (symbolic links are removed, never followed), to the trash on
/// request. True on success; `errorText` receives the reason of a failure. Without `silent` a
/// failure is shown in an error box.
bool ShellDelete(const QString& path, QString& errorText, bool toRecycleBin = false, bool silent = true);
/// Copies a file or folder: into `target` when that is an existing folder, else to `target` as the
/// new name. Existing files are overwritten; links are copied as links. Failures show an error box
/// unless `silent` or `noErrorDisplay`.
bool ShellCopy(const QString& source, const QString& target, bool silent = true, bool noErrorDisplay = true);
/// The same for a caller that names the window the copy belongs to (the error box is the
/// application's own here).
bool ShellCopy(QObject* owner, const QString& source, const QString& target, bool silent = true,
               bool noErrorDisplay = true);
/// Replaces the file at `path` (or creates it) with `bytes` so that afterwards the disk holds
/// either the old content or the whole new one: the bytes go to a new file beside it, every write
/// and the flush to the disk are checked, and only then is it renamed over the old one. Any
/// failure (a full disk included) throws EFileOpError and leaves the old file as it was. `mode`
/// gives the new file's access bits; -1 keeps those of the file replaced (0666 less the umask for
/// a new file). A symbolic link is followed: the file it names is replaced, the link stays.
void WriteFileReplacing(const QString& path, const QByteArray& bytes, int mode = -1);
/// Gives a file the access bits a newly created file would have (0666 less the umask): for an
/// output written under a private temporary name (those are made 0600) before it is renamed into
/// place for the user. False when the bits could not be set.
bool GiveNewFilePermissions(const QString& path);
/// Moves a file or folder without ever replacing an existing target: a rename when both are on one
/// file system, else a copy then deletion of the source. A failed move leaves both sides as they
/// were. Throws EFileOpError (with the system's reason, "target exists" included).
void MoveNoReplace(const QString& source, const QString& target);
/// Moves a file with retries: false at once, touching nothing, when the target exists; else true
/// after a successful attempt. The last failure is thrown after `tries` attempts.
bool RetryMoveFile(const QString& source, const QString& target, int tries = 6, int pauseMs = 200);
/// "TEMP_" + local "yyyyMMddhhmm" [+ "_" + a new GUID without braces].
QString GenerateTempName(bool withUniqueId = false);
/// Copies the file into the private temporary folder as prefix + GenerateTempName() + its
/// extension, made unique and created exclusively; the new path. Throws EFileOpError on failure.
QString CopyToTempFile(const QString& source, const QString& prefix = QString());

// ---- Special folders --------------------------------------------------------------------------

/// Numbers of the special folders that have a place in the user's desktop folders (the Windows
/// numbering the callers pass).
enum : int {
    CSIDL_PERSONAL = 0x05,
    CSIDL_MYMUSIC = 0x0D,
    CSIDL_MYVIDEO = 0x0E,
    CSIDL_DESKTOPDIRECTORY = 0x10,
    CSIDL_APPDATA = 0x1A,
    CSIDL_LOCAL_APPDATA = 0x1C,
    CSIDL_INTERNET_CACHE = 0x20,
    CSIDL_MYPICTURES = 0x27,
    CSIDL_PROFILE = 0x28,
};
/// The path of a special folder by its number (flags in the high bits are ignored); empty for a
/// folder that has no place on this system.
QString GetSpecialFolder(int csidl);
/// The user's documents folder.
QString GetMyDocumentsFolder();
/// The user's local application-data folder (XDG data home).
QString GetLocalAppDataFolder();
/// The program's private per-user temporary folder (mode 0700, created when missing), with a
/// trailing "/" on request. Throws EFileOpError when it cannot be made private.
QString GetTempFolder(bool withTrailingDelimiter = false);
/// Creates `folder` when missing and makes sure it is a real folder (not a link) of this user that no
/// one else can enter (mode 0700, set when it was wider); raises EFileOpError otherwise.
void ForcePrivateFolder(const QString& folder);
/// The system drive: "/" on Linux.
QString GetSystemDrive();
/// The system drive's root: "/".
QString GetSystemDriveRoot();
/// The running executable's path.
QString GetOwnModuleName();
/// The personal Dropbox folder from "~/.dropbox/info.json"; empty when there is none.
QString GetDropboxFolder();
/// OneDrive has no folder of its own on Linux: empty.
QString GetOneDriveFolder();

// ---- Dialog helpers ---------------------------------------------------------------------------

/// What a folder picker is asked to show.
struct TFolderDialogRequest
{
    /// The form the dialog belongs to (a widget, for the user-interface kit); may be null.
    QObject* Owner = nullptr;
    /// The given folder when it exists, else its folder part.
    QString StartFolder;
    /// The text the caller gave, for the picker's name box.
    QString FileNameText;
    QString Caption;
    /// The label of the confirming button (translated "Select").
    QString OkButtonText;
    /// The older picker that lets the user make a new folder.
    bool UseOlderDialog = false;
};

/// Lets the user pick a folder through the program's host (IQzAppHost::ChooseFolder: a folder
/// dialog needs widgets; without one nothing is chosen); true when an existing folder was chosen (then `folder` holds it).
/// An empty caption becomes "Please Select a Folder:". A chosen folder that does not exist is
/// reported in an error box and answers false. `owner` is the form the dialog belongs to.
bool SelectFolderDlg(QString& folder, QObject* owner, const QString& caption = QString(), bool useOlderDialog = false);
bool SelectFolderDlg(QString& folder, const QString& caption = QString(), bool useOlderDialog = false);
/// A file-dialog filter: "desc (*.ext)" and, on request, ";;All Files (*)"; empty for an empty extension.
QString MakeFileDialogFilter(const QString& description, const QString& extension, bool addAllFiles = true);

} // namespace QzFileUtils
