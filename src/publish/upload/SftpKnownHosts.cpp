/*
 * Keeps the accepted SSH host keys in a small text file and answers lookups from it. Nothing is
 * cached: a lookup reads the file anew, and a change reads it, filters out the server's old lines
 * and writes the whole list back. One mutex is held from the read to the write, so two threads
 * cannot undo each other's change.
 */
#include "publish/upload/SftpKnownHosts.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzFileOps.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <mutex>

namespace {

std::mutex gLock;

// The host is lowered, so "Example.org" and "example.org" on port 22 share the key
// "example.org:22".
QString HostKey(const QString& aHost, int aPort)
{
    return aHost.toLower() + u':' + QString::number(aPort);
}

QStringList ReadLines()
{
    QFile f(SftpKnownHosts::FilePath());
    // A file that cannot be opened, as before the first Store, counts as an empty list.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void WriteLines(const QStringList& aLines)
{
    QByteArray text = aLines.join(u'\n').toUtf8();
    if (!text.isEmpty())
        text += '\n';
    QDir().mkpath(QFileInfo(SftpKnownHosts::FilePath()).path());
    QzFileUtils::WriteFileReplacing(SftpKnownHosts::FilePath(), text, 0600);
}

} // namespace

namespace SftpKnownHosts {

QString FilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/known_hosts");
}

QString FingerprintOf(const QByteArray& aKeyBlob)
{
    const QByteArray hash = QCryptographicHash::hash(aKeyBlob, QCryptographicHash::Sha256);
    return QStringLiteral("SHA256:")
        + QString::fromLatin1(hash.toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

std::optional<TSftpHostKey> Find(const QString& aHost, int aPort)
{
    std::lock_guard lock(gLock);
    const QString key = HostKey(aHost, aPort);
    for (const QString& line : ReadLines()) {
        const QStringList parts = line.split(u' ', Qt::SkipEmptyParts);
        // A line without exactly three fields is passed over, not reported.
        if (parts.size() == 3 && parts.at(0) == key)
            return TSftpHostKey{parts.at(1), parts.at(2)};
    }
    return std::nullopt;
}

void Store(const QString& aHost, int aPort, const TSftpHostKey& aKey)
{
    std::lock_guard lock(gLock);
    const QString key = HostKey(aHost, aPort);
    QStringList lines;
    // The space after the key is needed: without it "host:22" would also drop the line of
    // "host:2222".
    for (const QString& line : ReadLines())
        if (!line.startsWith(key + u' '))
            lines << line;
    lines << key + u' ' + aKey.KeyType + u' ' + aKey.Fingerprint;
    WriteLines(lines);
}

void Remove(const QString& aHost, int aPort)
{
    std::lock_guard lock(gLock);
    const QString key = HostKey(aHost, aPort);
    QStringList lines;
    for (const QString& line : ReadLines())
        if (!line.startsWith(key + u' '))
            lines << line;
    WriteLines(lines);
}

} // namespace SftpKnownHosts
