#pragma once

// One running copy per user: a lock file in the user's private runtime folder, plus a local socket
// beside it on which a later start asks the running copy for a new window ("cmd_NewWin").

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

class TQzSingleInstance : public QObject
{
    Q_OBJECT
public:
    /// The one text a running copy acts on: open a further top-level window.
    static const QString NewWindowCommand;

    explicit TQzSingleInstance(const QString& name, QObject* parent = nullptr);
    ~TQzSingleInstance() override;

    /// Takes the per-user lock and starts listening; true when this process is the first copy.
    bool TryAcquire();
    /// Lets go of the lock and stops listening.
    void Release();
    bool IsPrimary() const { return FPrimary; }
    const QString& Name() const { return FName; }

    /// The lock file and socket of a name, inside the user's 0700 runtime folder; both carry the
    /// name and the user id.
    static QString LockFilePath(const QString& name);
    static QString ServerPath(const QString& name);
    /// Sends a text to the running copy and waits until it has handled it; true when it answered.
    static bool SendToPrimary(const QString& name, const QString& text, int timeoutMs = 5000);

signals:
    /// The running copy received "cmd_NewWin".
    void NewWindowRequested();

private:
    void onNewConnection();

    QString FName;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
    bool FPrimary = false;
};
