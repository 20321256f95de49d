/*
 * Keeps the main document extension as process-wide state behind a read-write lock and derives the
 * default document name and the name tests from it, so a change made by SetMainDocFileExt shows in
 * their next call. Failed queued writes are logged first and then passed to the host, so the log
 * line exists even when the receiver throws.
 */
#include "data/QzDataHooks.h"
#include "data/DataHost.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QLoggingCategory>
#include <QReadWriteLock>

Q_LOGGING_CATEGORY(lcDataHooks, "quire.data")

namespace QzDataHooks {
namespace {
QReadWriteLock gLock;
QString gMainDocExt = cMainDocFileExt;
} // namespace

void ReportAsyncWriteFailure(const TAsyncWriteFailure& f)
{
    qCWarning(lcDataHooks).noquote() << "Queued database write failed:" << f.Operation << "of" << f.TableName << "id"
                                     << f.RecordId << "in" << f.DbFilePath << "-" << f.Message;
    try {
        // The cast gives null when there is no host or it is not an IDataHost; the failure is then
        // just logged.
        if (auto host = std::dynamic_pointer_cast<IDataHost>(QzAppHost::Get()))
            host->AsyncWriteFailed(f);
    } catch (const std::exception& e) {
        qCWarning(lcDataHooks) << "The write-failure receiver threw:" << e.what();
    } catch (...) {
        qCWarning(lcDataHooks) << "The write-failure receiver threw.";
    }
}

QString MainDocFileExt()
{
    QReadLocker r(&gLock);
    return gMainDocExt;
}

QString FolderDefaultDocName()
{
    QReadLocker r(&gLock);
    return QStringLiteral("Default") + gMainDocExt;
}

bool IsFolderDefaultDocName(QStringView name)
{
    const QLatin1String stem("Default");
    if (!name.startsWith(stem, Qt::CaseInsensitive))
        return false;
    // The stem is tested before locking, so unrelated names never touch the lock. With ".docx" a
    // match needs 7 + 5 = 12 characters: "default.DOCX" passes, "Default1.docx" fails on length.
    QReadLocker r(&gLock);
    return name.size() == stem.size() + gMainDocExt.size()
        && name.mid(stem.size()).compare(gMainDocExt, Qt::CaseInsensitive) == 0;
}

bool IsMainDocFileExt(const QString& ext)
{
    return !ext.isEmpty() && ext.compare(MainDocFileExt(), Qt::CaseInsensitive) == 0;
}

void SetMainDocFileExt(const QString& extWithDot)
{
    QWriteLocker w(&gLock);
    gMainDocExt = extWithDot;
}

QString SiteRootFolderName()
{
    return QStringLiteral("Writings");
}

QString GetProjectWebsiteRootFolder(const QString& projectFolder)
{
    return QzFileUtils::JoinPath(projectFolder, SiteRootFolderName());
}

} // namespace QzDataHooks
