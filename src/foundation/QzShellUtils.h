#pragma once

// Hands files and links to the desktop: opening with the registered program, showing a file in
// the file manager, and icon indexes by file type. Nothing here goes through a shell command text.

#include <QString>
#include <functional>

class QObject;

namespace QzShellUtils {

/// Results of ShellOpen: above 32 means success (the values callers already test against).
enum : int { ShellOpenOk = 42, ShellOpenFileNotFound = 2, ShellOpenNoAssociation = 31, ShellOpenRefused = 5 };

/// Opens a file (an absolute path or "file:" URL the user asked to open) or an http, https or
/// mailto link with its program. Answers a code above 32 on success, else a code of 32 or less;
/// with `raiseOnError` a failure throws "ShellExecute error: %d; URL: %s". Any other kind of URL
/// is refused.
int ShellOpen(const QString& fileOrUrl, bool busyCursor = false, bool raiseOnError = false);

/// Shows the file or folder selected in the file manager (D-Bus FileManager1.ShowItems), else
/// opens the folder that holds it. Never reports a failure.
void ShowInExplorer(const QString& path, bool busyCursor = false);
/// The same for a caller that names the window it is shown for (the file manager opens its own
/// window on Linux, so the owner only documents the caller's intent).
void ShowInExplorer(const QString& path, const QObject* owner, bool busyCursor = false);

/// Index of the file's icon (by its content and name) in the program's icon-name table; 0 when
/// the path gives nothing. Small and large icons share one index: the size is chosen when drawn.
int GetIconIndex(const QString& path, bool small = true);
int GetSmallIconIndex(const QString& path);
int GetLargeIconIndex(const QString& path);
/// Index of the icon of the file type of a name, without touching the disk; -1 when unknown.
int GetFileTypeIconIndex(const QString& fileName);
/// The theme icon name an index stands for (the UI kit turns it into an icon); empty when unknown.
QString IconNameByIndex(int index);
/// The name of the program's table of file icons at small or large size (what a tree node hands
/// out as its image list); the indexes above point into it.
QString GetSmallSystemImageList();
QString GetLargeSystemImageList();

} // namespace QzShellUtils
