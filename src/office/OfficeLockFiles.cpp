#include "office/OfficeLockFiles.h"

#include "foundation/QzFileOps.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace OfficeLockFiles {

namespace {

// The login name the office writes into its locks.
QString CurrentUserName()
{
    if (const passwd* pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

QString LockFilePath(const QString& documentPath)
{
    return QzFileUtils::OfficeLockFileName(documentPath);
}

bool ClearStaleLockFile(const QString& documentPath)
{
    const QString lockPath = LockFilePath(documentPath);
    if (!QFileInfo::exists(lockPath))
        return false;
    QzFileUtils::TOfficeLockInfo owner;
    if (!QzFileUtils::ReadOfficeLockFile(lockPath, owner))
        return false; // not a lock we understand: leave it
    // Only a lock of this user on this machine can be checked: another user's office (on a shared
    // folder) does not show among our processes, nor does one on another machine.
    if (owner.HostName != QSysInfo::machineHostName() || owner.SystemUserName != CurrentUserName()
        || QzFileUtils::IsOfficeProfileInUse(owner.ProfileUrl))
        return false;
    return QFile::remove(lockPath);
}

} // namespace OfficeLockFiles
