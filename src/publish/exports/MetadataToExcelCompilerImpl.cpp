/*
 * Streams metadata rows into a temporary workbook and gives it the target's name once it is closed
 * without error. BeginOutput opens the workbook, WriteRow fills one row per call, and EndOutput
 * closes and renames it. FWorkbook and FTempFile record what is still open or on disk; Discard
 * clears both and serves cancelling, failure and the destructor.
 */
#include "publish/exports/MetadataToExcelCompilerImpl.h"
#include "publish/exports/XlsxWriterLoader.h"
#include "foundation/QzFileOps.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzFileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

namespace {
// A cell holds at most this many characters.
constexpr int kMaxCellText = 32767;

// A line break in a cell is a line feed, as spreadsheets write it; a carriage return would be
// stored escaped and shown as such by readers other than Excel.
QByteArray CellText(const QString& aText)
{
    QString t = aText;
    // The pairs go first: the other way round, one CR LF would become two line feeds. The length
    // is measured afterwards, so 32768 units with one CR LF in them come to 32767 and nothing is
    // cut.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return (t.size() > kMaxCellText ? t.left(kMaxCellText) : t).toUtf8();
}
} // namespace

TMetadataToExcelCompilerImpl::~TMetadataToExcelCompilerImpl()
{
    // Covers an export that never reached EndOutput; after a finished one there is nothing left to
    // discard.
    Discard();
}

QString TMetadataToExcelCompilerImpl::DefaultFileName(const QString& aProjectFolder) const
{
    return QFileInfo(QzFileUtils::RemoveTrailingPathDelimiters(aProjectFolder)).fileName()
        + QStringLiteral("-Metadata.Xlsx");
}

bool TMetadataToExcelCompilerImpl::BeginOutput(const QString& aTarget)
{
    FTarget = aTarget;
    std::string why;
    // Asked before any file is made, so a library that cannot be used leaves nothing behind.
    if (!XlsxWriterLoader::Available(&why)) {
        qWarning("Excel export: %s", why.c_str());
        return false;
    }
    const QFileInfo fi(aTarget);
    // A name of our own beside the target, made exclusively: the rename at the end stays on one
    // file system, and nothing of the user's is overwritten meanwhile.
    QTemporaryFile tmp(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX.part"));
    // The file has to outlive this local object, which would otherwise delete it on return.
    tmp.setAutoRemove(false);
    if (!tmp.open())
        return false;
    FTempFile = tmp.fileName();
    tmp.close();

    lxw_workbook_options options{};
    // Each row is flushed when the next one begins, so rows must be written in rising order and a
    // finished row cannot be changed.
    options.constant_memory = LXW_TRUE;
    const QByteArray path = QFile::encodeName(FTempFile);
    FWorkbook = workbook_new_opt(path.constData(), &options);
    if (!FWorkbook) {
        QFile::remove(FTempFile);
        FTempFile.clear();
        return false;
    }
    FSheet = workbook_add_worksheet(FWorkbook, nullptr);
    // Both formats belong to the workbook and are freed with it; they must not be used after
    // workbook_close.
    FDateFormat = workbook_add_format(FWorkbook);
    format_set_num_format(FDateFormat, "yyyy-mm-dd hh:mm:ss");
    FWrapFormat = workbook_add_format(FWorkbook);
    format_set_text_wrap(FWrapFormat);
    const QStringList names = MetadataExportColumns::HeaderNames();
    for (int c = 0; c < names.size(); ++c)
        worksheet_write_string(FSheet, 0, lxw_col_t(c), names[c].toUtf8().constData(), nullptr);
    // Row numbers count from 0 here: the header took row 0, and the first document goes to row 1,
    // which a spreadsheet shows as row 2.
    FRow = 1;
    return FSheet != nullptr;
}

// Writes one document into the next row. The column numbers 0 to 17 have to follow the order of
// MetadataExportColumns::HeaderNames, which BeginOutput wrote above them.
void TMetadataToExcelCompilerImpl::WriteRow(const TMetadataExportRow& aRow)
{
    if (!FSheet)
        return;
    const lxw_row_t row = FRow++;
    const auto text = [&](lxw_col_t col, const QString& value) {
        // An empty text writes no cell at all.
        if (value.isEmpty())
            return;
        const QByteArray bytes = CellText(value);
        // Looks at the text before CellText changes it, so a lone carriage return has to count as
        // a line break too.
        lxw_format* fmt = value.contains(u'\n') || value.contains(u'\r') ? FWrapFormat : nullptr;
        worksheet_write_string(FSheet, row, col, bytes.constData(), fmt);
    };
    const auto number = [&](lxw_col_t col, int value) { worksheet_write_number(FSheet, row, col, value, nullptr); };
    const auto date = [&](lxw_col_t col, const QDateTime& value) {
        if (!value.isValid()) {
            // No file: the zero date as text, as a spreadsheet would keep it.
            text(col, MetadataExportColumns::DateTimeText(value));
            return;
        }
        lxw_datetime dt{};
        dt.year = value.date().year();
        dt.month = value.date().month();
        dt.day = value.date().day();
        dt.hour = value.time().hour();
        dt.min = value.time().minute();
        dt.sec = value.time().second();
        // The date is stored as a serial number; without FDateFormat the cell would show that
        // number.
        worksheet_write_datetime(FSheet, row, col, &dt, FDateFormat);
    };
    text(0, aRow.FullPath);
    text(1, aRow.FileName);
    worksheet_write_boolean(FSheet, row, 2, aRow.Starred, nullptr);
    text(3, aRow.Status);
    text(4, aRow.Label);
    text(5, aRow.Tags);
    text(6, aRow.Synopsis);
    text(7, aRow.Notes);
    number(8, aRow.WordCount);
    number(9, aRow.TargetWordCount);
    number(10, aRow.CharCount);
    number(11, aRow.TargetCharCount);
    number(12, aRow.PageCount);
    number(13, aRow.TargetPageCount);
    date(14, aRow.Modified);
    date(15, aRow.Created);
    worksheet_write_boolean(FSheet, row, 16, aRow.Publish, nullptr);
    text(17, aRow.BreakType);
}

bool TMetadataToExcelCompilerImpl::EndOutput(bool aKeep)
{
    if (!FWorkbook)
        return false;
    const lxw_error err = workbook_close(FWorkbook);
    // Closing frees the workbook and its sheet even when it reports an error, so the pointers are
    // cleared before Discard could close them again.
    FWorkbook = nullptr;
    FSheet = nullptr;
    // A cancelled walk returns false quietly, but a close error throws whether or not the output
    // was to be kept.
    if (!aKeep || err != LXW_NO_ERROR) {
        Discard();
        if (err != LXW_NO_ERROR)
            throw EAppBaseException(QStringLiteral("Could not write the workbook: ")
                                    + QString::fromUtf8(lxw_strerror(err)) + QStringLiteral(": ") + FTarget);
        return false;
    }
    QzFileUtils::GiveNewFilePermissions(FTempFile); // the user's workbook, not a private file
    // An existing target is never replaced: the export then fails and its temporary file is
    // removed.
    if (QFileInfo::exists(FTarget) || !QFile::rename(FTempFile, FTarget)) {
        Discard();
        throw EAppBaseException(QStringLiteral("Could not write the workbook: ") + FTarget);
    }
    FTempFile.clear();
    return true;
}

// Can be called at any time and more than once. The workbook is closed first because closing
// writes the file; removed earlier, it would come back.
void TMetadataToExcelCompilerImpl::Discard()
{
    if (FWorkbook) {
        workbook_close(FWorkbook);
        FWorkbook = nullptr;
        FSheet = nullptr;
    }
    if (!FTempFile.isEmpty()) {
        QFile::remove(FTempFile);
        FTempFile.clear();
    }
}

QString TMetadataToExcelPublishImpl::GetDefaultOutputFileName(const QString& aProjectFolder)
{
    return QFileInfo(QzFileUtils::RemoveTrailingPathDelimiters(aProjectFolder)).fileName()
        + QStringLiteral("-Metadata.Xlsx");
}
