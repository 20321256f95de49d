#pragma once

// Backing up a project into one zip file: the whole project folder, its paths relative to it,
// deflated at level 3, without temporary files ("*.tmp"), Word owner files ("~*.docx", "~*.doc"),
// hidden entries (dot names) and empty folders, with a comment that tells what the archive holds.
//
// The project's SQLite databases ("*.metad") may be written while the backup runs: each goes into
// the archive as a consistent snapshot taken through SQLite's online backup (so commits still in a
// write-ahead log are included and nothing is torn), under its own relative name; their journal
// files stay out. A database with a journal left by a crash goes in as it stands once that journal
// is rolled back (done on a private copy); when no such copy can be made the backup fails and names
// the database. A ".metad" file that is no SQLite database goes in as it is. Symbolic links are not followed. The archive is written under a temporary name in
// the target folder and renamed when it is complete and has been read back, so a failed backup
// leaves no partial .zip behind.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TBackupParams
{
    QString ProjectFolder;
    QString Remarks;
    QString DestZipFileName;
    QString BackupTarget;
    int ErrorCode = 0;
    QString ErrorMsg;
    /// The archive written (set on success).
    QString ArchivePath;
};

struct TRevision
{
    QString Remarks;
    QDateTime RevTime;
};
using TRevisionList = std::vector<std::unique_ptr<TRevision>>;

class TBackupMgrBase
{
public:
    explicit TBackupMgrBase(QString aTargetFile) : FTargetFile(std::move(aTargetFile)) {}
    virtual ~TBackupMgrBase() = default;
    /// Keeps the parameters; the base answers false.
    virtual bool ExecuteBackup(TBackupParams& aBakParams)
    {
        FParams = &aBakParams;
        return false;
    }
    virtual bool RestoreProject(const TRevision&, const QString&) { return false; }
    virtual void DeleteRevision(const QString&) {}
    virtual QString GetDefaultRevName() { return QString(); }
    virtual TRevisionList GetRevionList() { return {}; }
    const QString& TargetFile() const { return FTargetFile; }

protected:
    QString FTargetFile;
    TBackupParams* FParams = nullptr;
};

class TZipBackupMgr : public TBackupMgrBase
{
public:
    /// The error codes of failures that are not the zip library's own (its codes are below 100).
    enum : int {
        ErrTargetFolderMissing = 101,
        ErrProjectFolderMissing = 102,
        ErrArchiveExists = 103,
        ErrVerifyFailed = 104,
        ErrRenameFailed = 105,
        ErrDatabaseSnapshot = 106, ///< a database of which no consistent copy could be taken
    };

    using TBackupMgrBase::TBackupMgrBase;
    /// Writes the archive; fills `ErrorCode` and `ErrorMsg` in every case (0 and empty on success).
    bool ExecuteBackup(TBackupParams& aBakParams) override;
    /// The last error text the zip library reported.
    const QString& LastErrorText() const { return FLastErrorText; }

    /// "<folder name>-backup<yyyy-MM-dd_HHmmss>.zip".
    static QString ProposeZipFileName(const QString& aProjectFolder, const QDateTime& aLocalNow);
    /// The target folder with a trailing "/", plus the name made a valid file name (each invalid
    /// character a blank) with its extension replaced by ".zip".
    static QString ArchivePath(const QString& aBackupTarget, const QString& aDestZipFileName);
    /// The archive comment's lines, CR LF between them, cut to the zip limit of 65535 bytes.
    static QByteArray BuildComment(const QString& aProjectFolder, const QString& aRemarks, const QDateTime& aLocalNow);
    /// Files the backup leaves out by their name: "*.tmp", "~*.docx", "~*.doc", dot names, and the
    /// journals of the databases.
    static bool IsExcludedName(const QString& aFileName);
    /// The files to archive, relative to the root, sorted; `aSkipPath` (an archive inside the
    /// project) is left out.
    static QStringList CollectFiles(const QString& aRoot, const QString& aSkipPath = QString());
    /// Copies a SQLite database consistently into `aTarget`; false with the reason on failure.
    static bool SnapshotDatabase(const QString& aSource, const QString& aTarget, QString& aError);
    /// The same for a database whose journal was left by a crash: the database and the journal are
    /// copied into `aWorkFolder`, the journal is rolled back there, and that copy goes to `aTarget`.
    static bool SnapshotAfterRollback(const QString& aSource, const QString& aWorkFolder, const QString& aTarget,
                                      QString& aError);
    /// True when the file begins as a SQLite database does.
    static bool IsSqliteFile(const QString& aPath);

private:
    bool Fail(TBackupParams& p, int code, const QString& msg);
    QString FLastErrorText;
};
