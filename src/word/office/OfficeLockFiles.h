#pragma once

// LibreOffice's lock files (".~lock.<name>#" beside a document it has open for writing). A lock left
// behind by an office that has ended makes the next load ask "document in use", which a headless
// office can never answer; so before a document is opened such a lock is removed, but only when the
// process that wrote it is certainly gone.

#include <QString>

namespace OfficeLockFiles {

/// The lock file path of a document: its folder + ".~lock." + its name + "#".
QString LockFilePath(const QString& documentPath);

/// What a lock file says about its owner.
struct TLockOwner
{
    /// The system user that runs the office.
    QString UserName;
    QString HostName;
    QString Time;
    /// The owner's profile as a file URL.
    QString ProfileUrl;
};

/// Reads a lock file; false when it is missing or unreadable.
bool ReadLockFile(const QString& lockPath, TLockOwner& owner);

/// True when an office process of this user on this machine runs with the profile `profileUrl`.
bool IsProfileInUse(const QString& profileUrl);

/// Removes the document's lock file when it was written on this machine, by this user, by an office
/// that no longer runs. Answers true when a lock was removed.
bool ClearStaleLockFile(const QString& documentPath);

} // namespace OfficeLockFiles
