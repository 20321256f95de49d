#pragma once

// One running copy per user: a kernel lock on a file in the user's private runtime folder, plus a local socket
// beside it on which a later start asks the running copy for a new window ("cmd_NewWin"). Without a
// runtime folder of the session ($XDG_RUNTIME_DIR, mode 0700, the user's own) both live in a private
// 0700 folder of the user's data folder; never in a shared folder.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>
#include <memory>

class QSocketNotifier;

class TQzSingleInstance : public QObject
{
    Q_OBJECT
public:
    /// The one text a running copy acts on: open a further top-level window.
    static const QString NewWindowCommand;

    explicit TQzSingleInstance(const QString& name, QObject* parent = nullptr);
    ~TQzSingleInstance() override;

    /// Takes the per-user lock and starts listening; true when this process is the first copy. Raises
    /// EFileOpError when no private folder can be had for the lock, or its file cannot be opened.
    bool TryAcquire();
    /// Lets go of the lock and stops listening.
    void Release();
    bool IsPrimary() const { return FPrimary; }
    const QString& Name() const { return FName; }

    /// The lock file and socket of a name, inside the user's private runtime folder (created when it
    /// is the fallback); both carry the name and the user id.
    static QString LockFilePath(const QString& name);
    static QString ServerPath(const QString& name);
    /// Sends a text to the running copy and waits until it has handled it; true when it answered.
    static bool SendToPrimary(const QString& name, const QString& text, int timeoutMs = 5000);

signals:
    /// The running copy received "cmd_NewWin".
    void NewWindowRequested();

private:
    /// One connected sender: its socket, its watcher and what it has sent so far.
    struct TPeer
    {
        QSocketNotifier* Notifier = nullptr;
        QByteArray Received;
    };

    bool listen(const QString& path);
    void onNewConnection();
    void onPeerReadable(int fd);
    void closePeer(int fd);

    QString FName;
    int FLockFd = -1;
    int FListenFd = -1;
    QString FListenPath;
    QSocketNotifier* FListenNotifier = nullptr;
    std::map<int, TPeer> FPeers;
    bool FPrimary = false;
};
