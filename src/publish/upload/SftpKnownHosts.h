#pragma once

// The program's own record of SFTP servers' host keys (trust on first use): one line per server,
// "host:port key-type SHA256:fingerprint", in a file of the user's configuration folder readable by
// the user alone. A key is recorded only when the user accepts its fingerprint; a server whose key
// differs from the recorded one is refused.

#include <QString>
#include <optional>

struct TSftpHostKey
{
    QString KeyType;     ///< "ssh-rsa", "ecdsa", "ssh-ed25519"...
    QString Fingerprint; ///< "SHA256:" + unpadded Base64 of the key's SHA-256, as OpenSSH shows it
};

namespace SftpKnownHosts {
/// The fingerprint of a raw host key blob.
QString FingerprintOf(const QByteArray& aKeyBlob);
/// The recorded key of the server; none when it was never accepted.
std::optional<TSftpHostKey> Find(const QString& aHost, int aPort);
/// Records (or replaces) the server's key. Raises `EAppBaseException` when the file cannot be written.
void Store(const QString& aHost, int aPort, const TSftpHostKey& aKey);
/// Forgets the server's key (the user knows it changed).
void Remove(const QString& aHost, int aPort);
/// The user's configuration folder + "/known_hosts".
QString FilePath();
} // namespace SftpKnownHosts
