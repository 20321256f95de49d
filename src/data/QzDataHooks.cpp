#include "data/QzDataHooks.h"

#include <QDir>
#include <QLoggingCategory>
#include <QReadWriteLock>

Q_LOGGING_CATEGORY(lcDataHooks, "quire.data")

namespace QzDataHooks {
namespace {
QReadWriteLock gLock;
TAsyncWriteFailureFn gFailureHook;
QString gMainDocExt = QStringLiteral(".docx");
} // namespace

void SetAsyncWriteFailureHook(TAsyncWriteFailureFn fn)
{
    QWriteLocker w(&gLock);
    gFailureHook = std::move(fn);
}

void ReportAsyncWriteFailure(const TAsyncWriteFailure& f)
{
    qCWarning(lcDataHooks).noquote() << "Queued database write failed:" << f.Operation << "of" << f.TableName
                                     << "id" << f.RecordId << "in" << f.DbFilePath << "-" << f.Message;
    TAsyncWriteFailureFn fn;
    {
        QReadLocker r(&gLock);
        fn = gFailureHook;
    }
    if (!fn)
        return;
    try {
        fn(f);
    } catch (const std::exception& e) {
        qCWarning(lcDataHooks) << "The write-failure receiver threw:" << e.what();
    } catch (...) {
        qCWarning(lcDataHooks) << "The write-failure receiver threw.";
    }
}

QString FolderDefaultDocName()
{
    QReadLocker r(&gLock);
    return QStringLiteral("Default") + gMainDocExt;
}

void SetMainDocFileExt(const QString& extWithDot)
{
    QWriteLocker w(&gLock);
    gMainDocExt = extWithDot;
}

QString GetProjectWebsiteRootFolder(const QString& projectFolder)
{
    QString f = projectFolder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f + QStringLiteral("/Writings");
}

} // namespace QzDataHooks
