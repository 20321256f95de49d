#pragma once

// LibreOffice's lock files (".~lock.<name>#" beside a document it has open for writing). A lock left
// behind by an office that has ended makes the next load ask "document in use", which a headless
// office can never answer; so before a document is opened such a lock is removed, but only when the
// process that wrote it is certainly gone.

#include <QString>

namespace OfficeLockFiles {

/// The lock file path of a document: its folder + ".~lock." + its name + "#".
QString LockFilePath(const QString& documentPath);

/// Removes the document's lock file when it was written on this machine, by this user, by an office
/// that no longer runs. Answers true when a lock was removed.
bool ClearStaleLockFile(const QString& documentPath);

} // namespace OfficeLockFiles
