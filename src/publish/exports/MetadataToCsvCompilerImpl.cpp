/*
 * Gathers a project's metadata rows in memory as CSV bytes and writes them to disk in one go at
 * the end. BeginOutput sets the target and starts FContent with the header, each WriteRow adds a
 * line to it, and EndOutput saves it; they have to run in that order. Register makes this export
 * and the Excel one known to the compiler and service providers.
 */
#include "publish/exports/MetadataToCsvCompilerImpl.h"

#include "foundation/QzFileUtils.h"
#include "publish/exports/MetadataToExcelCompilerImpl.h"
#include "publish/framework/PublishRegistries.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {
QString ProjectName(const QString& aProjectFolder)
{
    // QFileInfo gives an empty name for a path that ends in a slash, so the delimiters go first:
    // "/work/Novel/" gives "Novel".
    return QFileInfo(QzFileUtils::RemoveTrailingPathDelimiters(aProjectFolder)).fileName();
}
} // namespace

QByteArray TMetadataToCsvCompilerImpl::FileContent(const QStringList& aLines)
{
    // The three mark bytes are added here and not in AppendLine, so they stand once at the start.
    // A single line "a" gives 3 + 1 + 2 = 6 bytes.
    QByteArray out("\xEF\xBB\xBF");
    for (const QString& line : aLines)
        AppendLine(out, line);
    return out;
}

void TMetadataToCsvCompilerImpl::AppendLine(QByteArray& aContent, const QString& aLine)
{
    aContent += aLine.toUtf8();
    aContent += "\r\n";
}

QString TMetadataToCsvCompilerImpl::DefaultFileName(const QString& aProjectFolder) const
{
    return ProjectName(aProjectFolder) + QStringLiteral("-Metadata.csv");
}

bool TMetadataToCsvCompilerImpl::BeginOutput(const QString& aTarget)
{
    FTarget = aTarget;
    // The file's bytes grow as the rows come: a project's lines are kept once, as UTF-8.
    FContent = FileContent({MetadataExportColumns::HeaderLine()});
    return true;
}

void TMetadataToCsvCompilerImpl::WriteRow(const TMetadataExportRow& aRow)
{
    AppendLine(FContent,
               MetadataExportColumns::FormatLine(aRow, QStringLiteral(","), true, QStringLiteral(" "), Times()));
}

bool TMetadataToCsvCompilerImpl::EndOutput(bool)
{
    // The lines written so far are kept also for a cancelled walk; the file appears whole or not at all.
    QSaveFile f(FTarget);
    if (!f.open(QIODevice::WriteOnly))
        throw EAppBaseException(QStringLiteral("Could not write ") + FTarget + QStringLiteral(": ") + f.errorString());
    f.write(FContent); // a failed write makes the commit fail
    FContent.clear();
    if (!f.commit())
        throw EAppBaseException(QStringLiteral("Could not write ") + FTarget + QStringLiteral(": ") + f.errorString());
    return true;
}

// Has to give the same name as the compiler's DefaultFileName; a new suffix goes into both.
QString TMetadataToCsvPublishImpl::GetDefaultOutputFileName(const QString& aProjectFolder)
{
    return ProjectName(aProjectFolder) + QStringLiteral("-Metadata.csv");
}

namespace MetadataExportPublishing {
void Register()
{
    // The factory makes a new compiler on every call, so two exports never share FTarget or
    // FContent.
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptMetadataToCsv, [] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TMetadataToCsvCompilerImpl>());
    });
    TPublishServiceProvider::GetInst().RegisterPublishService(TPublishType::ptMetadataToCsv, [] {
        return std::shared_ptr<IPublishService>(std::make_shared<TMetadataToCsvPublishImpl>());
    });
    TProjectCompilerProvider::GetInst().RegisterProjectCompiler(TPublishType::ptMetadataToExcel, [] {
        return std::shared_ptr<IProjectCompiler>(std::make_shared<TMetadataToExcelCompilerImpl>());
    });
    TPublishServiceProvider::GetInst().RegisterPublishService(TPublishType::ptMetadataToExcel, [] {
        return std::shared_ptr<IPublishService>(std::make_shared<TMetadataToExcelPublishImpl>());
    });
}
} // namespace MetadataExportPublishing
