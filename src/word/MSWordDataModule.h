#pragma once

// The shared, long-lived word processor in which the user edits the project's documents: one visible
// LibreOffice, started on demand and again after it ended, whose documents show inside the program's
// tabs. Its document events reach the application's bus on the UI thread.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <future>
#include <memory>

class TAppContext;
class TOfficeDocument;
class TOfficeInstance;

class TdmMSWord : public QObject
{
    Q_OBJECT
public:
    /// `instance` null: the process-wide shared visible office.
    explicit TdmMSWord(QObject* parent = nullptr, std::shared_ptr<TOfficeInstance> instance = nullptr);
    ~TdmMSWord() override;

    /// Not owned; null: the office's events are ignored.
    TAppContext* AppCtx = nullptr;

    /// Starts the office unless it runs (a dead one is started again). False when it cannot be
    /// started; the failure is posted as the known "msword" problem.
    bool EnsureConnectedToWordApp();
    /// `EnsureConnectedToWordApp` on a worker, for the program's start: the first window does not wait
    /// for the office. A document opened meanwhile waits for this start (the office's own lock)
    /// rather than making a second one; the module waits for it when it goes.
    void StartInBackground();
    /// True from `StartInBackground` until that start has ended.
    bool StartingInBackground() const { return FStarting.load(); }
    bool IsConnected() const;
    /// Ends the office (nothing when it does not run).
    void CloseWordApp();
    /// Drops the office process and starts a new one.
    void RecreateWordApplicationOleObject();

    /// Opens `path` inside the native window `parentWindow` and relays its events. Raises on failure.
    /// Without `inputEnabled` the document takes no keys until its input is turned on.
    std::shared_ptr<TOfficeDocument> OpenDocumentInWindow(const QString& path, unsigned long long parentWindow,
                                                          int width, int height, bool inputEnabled = true);
    /// Opens `path` in a window of the office's own (where the program cannot hold the office's
    /// window) and relays its events. Raises on failure.
    std::shared_ptr<TOfficeDocument> OpenDocumentInOwnWindow(const QString& path);
    std::shared_ptr<TOfficeInstance> Instance() const { return FInstance; }

    // The office's events, on the UI thread.
    void WordAppDocumentBeforeClose(const QString& docFullName);
    /// After a save is complete: asks for the saved file's properties (counts, synopsis, text). A
    /// save told twice (by the program that made it, then by the office) is read once.
    void WordAppDocumentAfterSave(const QString& docFullName);
    /// A save the program made itself has returned, the file complete: it is read now, while its
    /// project is surely open. The office's word of it comes later, when a close of the window
    /// that saved it may have ended the program and closed the project first.
    void DocumentSavedHere(const QString& docFullName);

private:
    /// Hands the document's close and save events to the bus on the UI thread.
    void RelayEvents(const std::shared_ptr<TOfficeDocument>& doc);
    std::shared_ptr<TOfficeInstance> FInstance;
    /// Of each document, the file as it was when its properties were last asked for after a save.
    QHash<QString, QByteArray> FReadSaves;
    std::atomic<bool> FStarting{false};
    std::future<void> FBackgroundStart;
};

/// The module of the running program; null before the host object's start and after its end.
extern TdmMSWord* dmMSWord;
