#include "office/OfficeWordOps.h"

#include "office/OfficeDocument.h"
#include "office/OfficeFileConverters.h"
#include "office/OfficeInstance.h"
#include "office/OfficeLockFiles.h"
#include "foundation/QzFileUtils.h"
#include "office/QzOLEUtils.h"
#include "foundation/QzUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace OfficeWordOps {

namespace {

// Failures that another attempt cannot mend: a hung office was already ended once, a missing office
// stays missing.
void StopOnHopelessFailure(const std::exception& error, int, bool& reRaise, bool& goOnRetrying)
{
    if (dynamic_cast<const EOfficeTimeout*>(&error) || dynamic_cast<const EOfficeNotInstalled*>(&error)) {
        reRaise = true;
        goOnRetrying = false;
    }
}

/// The longest a conversion's load or store may take.
constexpr int kConversionCallTimeoutMs = 60000;

QString Extension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// Removes a temporary copy of a user's document however the conversion ends.
class TTempCopy
{
public:
    ~TTempCopy()
    {
        if (!FPath.isEmpty())
            QFile::remove(FPath);
    }
    void Set(const QString& path) { FPath = path; }

private:
    QString FPath;
};

} // namespace

QString PrivateTempFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/quirewright");
    const QString folder = base + QStringLiteral("/Temp");
    QDir().mkpath(folder);
    // Office profiles and copies of the user's documents go here: the folder must be a real folder
    // of ours that no one else can enter (a link or someone else's folder is refused).
    const QByteArray f = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(f.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw EOfficeError(QStringLiteral("The office's temporary folder is not a private folder: ") + folder);
    if ((st.st_mode & 07777) != 0700 && ::chmod(f.constData(), 0700) != 0)
        throw EOfficeError(QStringLiteral("The office's temporary folder cannot be made private: ") + folder);
    return folder;
}

QString MakeTempCopyPath(const QString& folder, const QString& srcFile)
{
    QString path = folder + QStringLiteral("/TEMP_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm")) + Extension(srcFile);
    QzFileUtils::MakeFileNameUnique(path);
    return path;
}

int GetSaveFormatByFileExt(const QString& fileExt)
{
    const QString ext = fileExt.toLower();
    if (ext == QLatin1String(".docx"))
        return 12;
    if (ext == QLatin1String(".doc"))
        return 0;
    if (ext == QLatin1String(".rtf"))
        return 6;
    if (ext == QLatin1String(".txt"))
        return 7;
    const TOfficeFileConverter* converter = OfficeFileConverters::FindByExtension(ext, true);
    return converter ? converter->SaveFormat : -1;
}

std::shared_ptr<TOfficeDocument> OpenDoc(TOfficeInstance& office, const QString& filePath, const QString& docPassword,
                                         bool showWindow, bool readOnly, int totalRetry, int sleepMs)
{
    std::shared_ptr<TOfficeDocument> doc;
    TOfficeLoadOptions options;
    options.Hidden = !showWindow;
    options.ReadOnly = readOnly;
    options.Password = docPassword;
    TQzRetryExec::RetryExec([&] { doc = office.LoadDocument(filePath, options); }, StopOnHopelessFailure, totalRetry,
                            sleepMs, QStringLiteral("; "));
    return doc;
}

bool IsDocumentOpened(TOfficeInstance& office, const QString& fileFullPath)
{
    try {
        if (!office.IsRunning())
            return false;
        const QString wanted = QFileInfo(fileFullPath).absoluteFilePath();
        for (const QString& open : office.OpenDocumentPaths())
            if (QzFileUtils::SamePathText(open, wanted))
                return true;
    } catch (const std::exception&) {
        // an office that cannot answer has nothing open for us
    }
    return false;
}

bool ConvertFile(const QString& srcFile, const QString& targetFile, std::optional<int> targetFileFormat,
                 const std::shared_ptr<TOfficeInstance>& office, bool forceToCopySrcFileFirst,
                 const QString& docPassword, bool useTargetFolderForTempFile, int totalRetry, int sleepMs)
{
    const std::shared_ptr<TOfficeInstance> instance = office ? office : TOfficeInstance::PrivateInstance();
    const QString source = QFileInfo(srcFile).absoluteFilePath();
    const QString target = QFileInfo(targetFile).absoluteFilePath();

    // A document the office (or another office) has open is converted from a copy, so that it is
    // neither opened twice nor held while the user works on it; a lock whose owner has ended goes.
    OfficeLockFiles::ClearStaleLockFile(source);
    TTempCopy tempCopy;
    QString fileToOpen = source;
    if (forceToCopySrcFileFirst || IsDocumentOpened(*instance, source)
        || QFileInfo::exists(OfficeLockFiles::LockFilePath(source))) {
        const QString folder = useTargetFolderForTempFile ? QFileInfo(target).absolutePath() : PrivateTempFolder();
        fileToOpen = MakeTempCopyPath(folder, source);
        QFile in(source);
        if (!in.copy(fileToOpen))
            throw EOfficeError(in.errorString() + QStringLiteral(": ") + source);
        tempCopy.Set(fileToOpen);
    }

    try {
        if (!QFileInfo(fileToOpen).isFile())
            throw EOfficeError(QStringLiteral("File does NOT exist: ") + fileToOpen);
        const int format = targetFileFormat.value_or(6);
        const TOfficeFileConverter* converter = OfficeFileConverters::ForSaveFormat(format);
        // no attempt can save in a format that no converter writes
        if (!converter)
            throw EOfficeError(QStringLiteral("No file converter saves format %1").arg(format));
        // The source is only read, so it is opened read-only (the office then leaves no lock beside
        // it), and without a view unless the format draws pages: a view lays the document out and
        // makes its comments' windows while the office is idle, which a conversion to text needs
        // not and which ends an office installed without Writer's user interface.
        TOfficeLoadOptions options;
        options.ReadOnly = true;
        options.Password = docPassword;
        options.WithoutView = !converter->NeedsLayout;
        std::shared_ptr<TOfficeDocument> doc;
        // A conversion that hangs is ended well before a caller waiting on it gives up.
        const int bound = std::min(instance->CallTimeoutMs(), kConversionCallTimeoutMs);
        int crashes = 0;
        const auto onError = [&](const std::exception& error, int attempt, bool& reRaise, bool& goOnRetrying) {
            StopOnHopelessFailure(error, attempt, reRaise, goOnRetrying);
            // An office that went down under the document is started anew with the next attempt,
            // once: a document that ends the office each time is not tried again and again.
            if (doc && !doc->IsOpen() && ++crashes >= 2) {
                reRaise = true;
                goOnRetrying = false;
            }
        };
        TQzRetryExec::RetryExec(
            [&] {
                if (!doc || !doc->IsOpen())
                    doc = instance->LoadDocument(fileToOpen, options, bound);
                doc->StoreTo(target, converter->FilterName, converter->FilterOptions, QString(), bound);
            },
            onError, totalRetry, sleepMs, QStringLiteral("; "));
        if (doc->IsOpen())
            doc->Close();
        return QFileInfo(target).isFile();
    } catch (const std::exception& e) {
        QzOLEUtils::RaiseWithMessage(std::current_exception(),
                                     QzUtils::ExceptionMessage(e) + QStringLiteral("; File extension in context:")
                                         + Extension(source) + QzOLEUtils::OleErrorDetails(e));
    }
}

bool ConvertFile(const QString& srcFile, const QString& targetFile, const QString& targetFileExt,
                 const std::shared_ptr<TOfficeInstance>& office, bool forceToCopySrcFileFirst,
                 const QString& docPassword, bool useTargetFolderForTempFile)
{
    return ConvertFile(srcFile, targetFile, GetSaveFormatByFileExt(targetFileExt), office, forceToCopySrcFileFirst,
                       docPassword, useTargetFolderForTempFile, 6, 500);
}

int GetLayoutPageCount(const QString& filePath, const std::shared_ptr<TOfficeInstance>& office)
{
    const std::shared_ptr<TOfficeInstance> instance = office ? office : TOfficeInstance::PrivateInstance();
    std::shared_ptr<TOfficeDocument> doc =
        OpenDoc(*instance, filePath, QString::fromLatin1(DummyDocPassword), false, true);
    const int pages = doc->PageCount();
    doc->Close();
    return pages;
}

} // namespace OfficeWordOps
