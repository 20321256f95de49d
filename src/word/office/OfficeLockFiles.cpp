#include "OfficeLockFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <pwd.h>
#include <unistd.h>

namespace OfficeLockFiles {

namespace {

// Fields are separated by "," and end with ";"; the office escapes "," ";" and "\" inside a field
// with a backslash.
QStringList SplitLockFields(const QString& text)
{
    QStringList fields;
    QString field;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            field += text.at(++i);
        } else if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            fields << field;
            field.clear();
            if (c == QLatin1Char(';'))
                break;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty())
        fields << field;
    return fields;
}

QString NormalUrl(const QString& url)
{
    QString local = QUrl(url).toLocalFile();
    if (local.isEmpty())
        return url;
    while (local.size() > 1 && local.endsWith(QLatin1Char('/')))
        local.chop(1);
    return local;
}

// The login name the office writes into its locks.
QString CurrentUserName()
{
    if (const passwd* pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// The profile an office started without -env:UserInstallation uses.
QString DefaultProfile()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/libreoffice/4");
}

} // namespace

QString LockFilePath(const QString& documentPath)
{
    const QFileInfo fi(documentPath);
    return fi.absolutePath() + QStringLiteral("/.~lock.") + fi.fileName() + QLatin1Char('#');
}

bool ReadLockFile(const QString& lockPath, TLockOwner& owner)
{
    QFile f(lockPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QStringList fields = SplitLockFields(QString::fromUtf8(f.read(64 * 1024)));
    if (fields.size() < 5)
        return false;
    owner.UserName = fields.at(1);
    owner.HostName = fields.at(2);
    owner.Time = fields.at(3);
    owner.ProfileUrl = fields.at(4);
    return true;
}

bool IsProfileInUse(const QString& profileUrl)
{
    const QString wanted = NormalUrl(profileUrl);
    const QByteArray marker("-env:UserInstallation=");
    const QFileInfoList procs = QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& proc : procs) {
        bool isPid = false;
        proc.fileName().toLongLong(&isPid);
        if (!isPid || proc.ownerId() != ::getuid())
            continue;
        QFile cmd(proc.absoluteFilePath() + QStringLiteral("/cmdline"));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmd.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("soffice.bin"))
            continue;
        QString profile = DefaultProfile();
        for (const QByteArray& arg : args)
            if (arg.startsWith(marker))
                profile = NormalUrl(QString::fromUtf8(arg.mid(marker.size())));
        if (profile == wanted)
            return true;
    }
    return false;
}

bool ClearStaleLockFile(const QString& documentPath)
{
    const QString lockPath = LockFilePath(documentPath);
    if (!QFileInfo::exists(lockPath))
        return false;
    TLockOwner owner;
    if (!ReadLockFile(lockPath, owner))
        return false; // not a lock we understand: leave it
    // Only a lock of this user on this machine can be checked: another user's office (on a shared
    // folder) does not show among our processes, nor does one on another machine.
    if (owner.HostName != QSysInfo::machineHostName() || owner.UserName != CurrentUserName() ||
        IsProfileInUse(owner.ProfileUrl))
        return false;
    return QFile::remove(lockPath);
}

} // namespace OfficeLockFiles
