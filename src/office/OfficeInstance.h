#pragma once

// A private LibreOffice process driven through UNO: headless, with its own profile and its own pipe,
// started on first use, reused for every later call, and started again after it died or was ended
// because a call hung. Every call into it runs under a time bound.

#include <QString>
#include <QStringList>
#include <memory>

class TOfficeDocument;

/// How a document is opened in an office instance.
struct TOfficeLoadOptions
{
    bool ReadOnly = false;
    /// Hidden unless it is to be shown (only the shared visible instance shows documents).
    bool Hidden = true;
    /// Passed as the document password, so that a protected document fails instead of asking.
    QString Password;
    /// Only the document, without a frame or a view: what a conversion needs. A view lays the
    /// document out and makes the windows of its comments while the office is idle, and an office
    /// installed without Writer's user interface ends on those; the layout's page count needs one.
    bool WithoutView = false;
};

class TOfficeInstance
{
public:
    /// Time bounds of the calls (ms).
    struct Options
    {
        /// A single call (load, store, count); a call still running after it ends the instance.
        int CallTimeoutMs = 180000;
        /// Start-up until the instance answers on its pipe.
        int StartTimeoutMs = 90000;
        /// A headless office (every private instance). Without it the office shows its windows on the
        /// X display through its plain X11 plug-in, which is what embedding its frames needs.
        bool Headless = true;
        /// Keeps the office's own recovery of unsaved documents after it crashed or was ended (the
        /// shared visible instance, in which the user types); private instances start clean.
        bool Restore = false;
    };

    TOfficeInstance();
    explicit TOfficeInstance(const Options& options);
    /// Ends the instance (orderly, then by force) and removes its profile. A call that still holds
    /// it on another thread is waited for `cEndWaitForCallMs`, then its office is ended at once.
    /// Never throws.
    ~TOfficeInstance();
    static const int cEndWaitForCallMs;
    /// How long the end of a process-wide instance (`ReleasePrivateInstance`,
    /// `ReleaseSharedVisibleInstance`) waits for its office to go after it agreed to quit.
    static const int cEndWaitForExitMs;
    TOfficeInstance(const TOfficeInstance&) = delete;
    TOfficeInstance& operator=(const TOfficeInstance&) = delete;

    /// The process-wide private instance that conversions use when they are given none; made on first
    /// use and kept (and restarted as needed) until `ReleasePrivateInstance`.
    static std::shared_ptr<TOfficeInstance> PrivateInstance();
    /// Ends the process-wide private instance and its office, also when others still hold it (at
    /// program end); the next `PrivateInstance` makes a new one.
    static void ReleasePrivateInstance();
    /// Ends the offices that a run of this program started and left behind when it crashed (their
    /// profile lies in our private folder and names a program that is gone: no process has its id,
    /// or the one that has it started later), and removes such profiles. Never touches an office of
    /// a running program or of anyone else. True when one was ended.
    static bool EndLeftoverInstances();
    /// `EndLeftoverInstances` once in the process: at the program's start, and at the latest before
    /// the first office starts (which waits for a sweep that runs). Never throws.
    static void EndLeftoverInstancesOnce();

    /// Starts the instance unless it runs; starts it again when it has died. Raises
    /// `EOfficeNotInstalled`, or `EOleSysError` with the exit status when it does not come up.
    void EnsureStarted();
    /// True while the office process of this instance is alive and connected.
    bool IsRunning() const;
    /// At once, from any thread, even while a start or call holds the instance: true from a start
    /// until the instance was stopped or its office dropped the connection (ended, crashed).
    bool SeemsRunning() const;
    /// The process id of the launcher (the leader of the instance's process group); 0 when not running.
    long long ProcessId() const;
    /// The profile folder the instance runs with (empty before the first start).
    QString ProfileFolder() const;
    /// How often the office process was started (a restart after a crash counts).
    int StartCount() const;

    int CallTimeoutMs() const;
    void SetCallTimeoutMs(int ms);

    /// Asks the office to quit, ends it by force when it does not, and removes its profile.
    void Terminate();
    /// Ends the office process at once (what happens to a hung instance); the next call starts it again.
    void Kill();

    /// Opens a document (its stale lock file cleared first). Raises on failure. `timeoutMs` bounds the
    /// load instead of CallTimeoutMs when given (above 0).
    std::shared_ptr<TOfficeDocument> LoadDocument(const QString& path, const TOfficeLoadOptions& options,
                                                  int timeoutMs = 0);
    /// Opens a document in a frame of its own that is a child window of `parentWindow` (an X11 window of
    /// ours), at (0, 0) with the given size, with the office's menus and toolbars. Needs a visible
    /// instance (`Options::Headless` false) on the same X display. Raises on failure. Without
    /// `inputEnabled` the document's window takes no keys or clicks from the end of the load until
    /// `TOfficeDocument::SetInputEnabled` turns them on (what is typed meanwhile is dropped).
    std::shared_ptr<TOfficeDocument> LoadDocumentInWindow(const QString& path, unsigned long long parentWindow,
                                                          int width, int height, bool inputEnabled = true);
    /// Opens a document in a top-level window of the office's own (where ours cannot hold it), with its
    /// events relayed like those of a document in a window of ours. Needs a visible instance. Raises on
    /// failure.
    std::shared_ptr<TOfficeDocument> LoadDocumentInOwnWindow(const QString& path);
    /// The process-wide visible instance in which the user edits (embedded in the program's tabs);
    /// made on first use, started on demand and again after it died.
    static std::shared_ptr<TOfficeInstance> SharedVisibleInstance();
    /// Ends the shared visible instance and its office, also when others still hold it (at program
    /// end).
    static void ReleaseSharedVisibleInstance();
    /// A new empty text document (not on disk until stored).
    std::shared_ptr<TOfficeDocument> NewDocument();
    /// The paths of the documents this instance has open (documents not on disk are left out).
    QStringList OpenDocumentPaths();

    struct Impl;

private:
    friend class TOfficeDocument;
    std::shared_ptr<Impl> d;
};
