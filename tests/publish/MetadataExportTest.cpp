/*
 * Runs the CSV and Excel metadata exports over throw-away projects and reads the files back,
 * partly through Python, so that the result is judged by a reader that shares no code with the
 * writer. The fixture builds a project folder, the database managers and the publish context. A
 * test then adds documents and metadata, runs a compiler into the output folder, and checks both
 * the files there and the collected status reports. The tests of the column helpers call the
 * formatting functions directly, without a full export.
 */
#include "publish/exports/MetadataToCsvCompilerImpl.h"
#include "publish/exports/MetadataToExcelCompilerImpl.h"

#include "app/MetadataExportColumns.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzThreadUtilsU.h"
#include "publish/framework/PublishHistoryDb.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <time.h>

namespace {

// The order of the members matters: they are built from top to bottom, so the two paths need the
// temporary folder first and the project manager needs the metadata manager. Destruction goes the
// other way round, so the folder outlives the managers that work in it.
struct Project
{
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Out = Dir.path() + "/out";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    // Holds the addresses of the managers above, so a copied or moved fixture would still point
    // into the old one.
    TPublishContext Ctx;
    // One entry per report, the state number first, as in "104 Merged 3 documents!". It is not
    // cleared between runs, so last() is the outcome of the latest one.
    QStringList Reports;

    // gtest's ASSERT macros cannot be used in a constructor, so a project that fails to open is
    // recorded as a failure and the test goes on.
    Project()
    {
        QDir().mkpath(Prj + "/Writings");
        QDir().mkpath(Out);
        EXPECT_NE(Projects.GetProjectDb(Prj, true), nullptr);
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
    }
    // The content is just the word "doc", not a real Word document; these exports work from the
    // file's presence and its metadata.
    QString Doc(const QString& rel) { return Dir.write("Book/Writings/" + rel, "doc"); }
    // Callers change the returned object in place and Save() looks it up again, so the edits
    // arrive only because repeated calls for a path give the same cached object.
    std::shared_ptr<TSQLFileMeta> Row(const QString& path)
    {
        return Meta.GetCachedFileMetadata(Prj, path, true, true, false);
    }
    // The fields are a comma-separated list without blanks. Name each field that was changed on
    // the row.
    void Save(const QString& path, const char* fields)
    {
        EXPECT_TRUE(Meta.UpdateMetadata(*Row(path), path, fields, false));
    }

    /// The run; `onReport` sees each report as it comes.
    bool Run(IProjectCompiler& c, const QString& fileName, std::shared_ptr<TQzSignal> signal = nullptr,
             std::function<void(const QString&)> onReport = {})
    {
        // The callback captures this fixture, so the compiler must not report once the fixture is
        // gone. It runs onReport in the middle of the export, after the text has been stored,
        // which lets a test raise its cancel signal at an exact point of the run.
        c.SetOnStateChange([this, onReport](TPublishStage, const QString& t, qint32 s, bool, const QString&,
                                            TSQLPublishProcess*, const void*) {
            Reports << QString::number(s) + " " + t;
            if (onReport)
                onReport(t);
        });
        TSQLPublishProcess proc;
        proc.ProjectFolder = Prj;
        proc.Settings.SetLocalTargetFolder(Out);
        proc.Settings.SetLocalTargetFileName(fileName);
        TPublishResult result;
        return c.CompileProject(&proc, nullptr, signal, Out, Ctx, &result);
    }

    /// Three documents, the first with metadata a spreadsheet would trip over.
    QStringList MakeHostileProject()
    {
        // The returned order is the order in which the tests expect the rows: docs[0] is row 1,
        // right below the header.
        const QString a = Doc("A chapter.docx");
        const QString b = Doc("Part One/B.docx");
        const QString c = Doc("Part One/C.docx");
        auto r = Row(a);
        // Holds the three kinds of line break (CR LF, LF, CR), a comma, quotes and characters
        // outside ASCII, each of which can break a CSV row or its encoding.
        r->Notes = QString::fromUtf8("first, line\r\nsecond \"quoted\"\nthird\rend Grüße ✓");
        // PageDescription is what the Synopsis column, index 6, shows. A leading '=' would make a
        // spreadsheet evaluate the text.
        r->PageDescription = "=HYPERLINK(\"http://x\")";
        r->TagIdList = QStringList{"987654"}; // no such tag
        r->WordCount = 1234;
        r->TargetWordCount = 5000;
        r->IsStarred = true;
        Save(a, "Notes,PageDescription,TagIdList,WordCount,TargetWordCount,IsStarred");
        Row(b)->PageDescription = "@cmd, -2";
        // A quote that opens a field and never closes would make a CSV reader swallow the
        // following columns and lines.
        Row(b)->Notes = "\"never closed, a";
        Save(b, "PageDescription,Notes");
        Row(c)->IncludedInPublishing = true;
        Save(c, "IncludedInPublishing");
        return {a, b, c};
    }
};

/// The system's Python, whose modules come from Debian's packages.
QString PythonExe()
{
    return QFileInfo::exists("/usr/bin/python3") ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
}

/// Runs a Python snippet on a file; its standard output as JSON.
QJsonDocument Python(const QString& script, const QString& file)
{
    QProcess p;
    // With -c, Python puts the file at sys.argv[1], which is where the snippets read it.
    p.start(PythonExe(), {"-c", script, file});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Output that is not JSON gives a null document, whose array() is empty, so callers see a
    // wrong size instead of a crash.
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

} // namespace

TEST(MetadataExportColumns, HeaderAndLineCleaning)
{
    EXPECT_EQ(MetadataExportColumns::HeaderLine(),
              "Full Path,File Name,Starred,Status,Label,Tags,Synopsis,Notes,Word Count,Target Word Count,Char Count,"
              "Target Char Count,Page Count, Target Page Count,Modified,Created,Publish,Break Type");
    EXPECT_EQ(MetadataExportColumns::HeaderNames().size(), 18);
    // The header line has a blank before this name and the list of names has none. The CSV test
    // therefore expects " Target Page Count" and the Excel test "Target Page Count".
    EXPECT_EQ(MetadataExportColumns::HeaderNames()[13], "Target Page Count");

    struct Case
    {
        QString synopsis;
        QString want;
    };
    // CR LF counts as one break and becomes one blank. A text that starts with '=', '+', '-', '@'
    // or a quote gets an apostrophe in front. In ",=lead" the comma turns into a blank, so the '='
    // is not the first character and no apostrophe is added.
    const Case cases[] = {
        {"a,b\r\nc", "a b c"},
        {"line\nbreak\rcr", "line break cr"},
        {"=1+1", "'=1+1"},
        {"+x", "'+x"},
        {"-x", "'-x"},
        {"@x", "'@x"},
        {",=lead", " =lead"},
        {"plain", "plain"},
        {"", ""},
        {"\"open, x", "'\"open  x"},
    };
    for (const Case& c : cases) {
        TMetadataExportRow row;
        row.FullPath = "/p/x.docx";
        row.FileName = "x.docx";
        row.Synopsis = c.synopsis;
        row.Tags = "one, two";
        row.BreakType = "Page, Break";
        row.Modified = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        const QString line = MetadataExportColumns::FormatLine(row, ",", true, " ");
        // A plain split is enough only because cleaned values hold no comma; one left in any
        // column would give more than 18 parts and stop the test here.
        const QStringList f = line.split(',');
        ASSERT_EQ(f.size(), 18) << line.toStdString();
        EXPECT_EQ(f[6], c.want) << c.synopsis.toStdString();
        EXPECT_EQ(f[5], "one  two"); // the tags' separators read as two blanks
        EXPECT_EQ(f[2], "False");
        // Publish is not set on the row above, so this is the default: a document counts as
        // published until told otherwise.
        EXPECT_EQ(f[16], "True");
        EXPECT_EQ(f[8], "0");
        EXPECT_EQ(f[17], "Page  Break"); // a translated name with a comma keeps the columns too
    }
    // Uncleaned, nothing changes.
    TMetadataExportRow raw;
    raw.FullPath = "/p";
    raw.Notes = "a,b\n=c";
    EXPECT_TRUE(MetadataExportColumns::FormatLine(raw, ",", false, " ").contains("a,b\n=c"));

    // Midnight shows the date alone; a missing file the zero date.
    EXPECT_EQ(MetadataExportColumns::DateTimeText(QDateTime(QDate(2024, 1, 2), QTime(0, 0))),
              QLocale::system().toString(QDate(2024, 1, 2), QLocale::ShortFormat));
    EXPECT_EQ(MetadataExportColumns::DateTimeText(QDateTime()),
              QLocale::system().toString(QDate(1899, 12, 30), QLocale::ShortFormat));
}

// Compares the formatter with Qt's own toLocalTime() and with DateTimeText(), for moments where a
// remembered offset or text could go wrong.
TEST(MetadataExportColumns, ExportFormatterGivesTheSameLocalTimesAndTexts)
{
    // A zone with summer time, so that the offsets change inside the table; the process's own
    // zone comes back at the end.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    // The zone belongs to the whole process, and the C library takes up the new value at tzset().
    // The formatter is created after that, so nothing it remembers can stem from the old zone.
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    MetadataExportColumns::TDateTimeFormatter f;
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    // Berlin goes from 01:59:59 to 03:00 at 01:00 UTC on 31 March 2024, which the first two
    // entries straddle. On 27 October, 00:30 and 01:30 UTC both read 02:30 on the clock there,
    // first in summer time, then in winter time.
    const QDateTime cases[] = {utc(2024, 3, 31, 0, 59, 59),
                               utc(2024, 3, 31, 1, 0, 0),
                               utc(2024, 10, 27, 0, 30, 0),
                               utc(2024, 10, 27, 1, 30, 0),
                               utc(2024, 1, 1, 23, 0, 0), // local midnight: the date alone
                               utc(2000, 2, 29, 12, 0, 0, 123),
                               utc(1970, 1, 1, 0, 0, 0),
                               utc(2038, 6, 1, 8, 0, 0),
                               utc(1969, 12, 31, 22, 0, 0),
                               QDateTime()};
    for (const QDateTime& t : cases) {
        const QDateTime want = t.toLocalTime();
        const QDateTime got = f.ToLocal(t);
        const std::string at = t.toString(Qt::ISODateWithMs).toStdString();
        ASSERT_EQ(got.isValid(), want.isValid()) << at;
        EXPECT_EQ(got.date(), want.date()) << at;
        EXPECT_EQ(got.time(), want.time()) << at;
        // Date and time alone cannot tell the two 02:30 readings of October apart; the instant
        // can.
        EXPECT_EQ(got.toMSecsSinceEpoch(), want.toMSecsSinceEpoch()) << at;
        EXPECT_EQ(f.Text(got), MetadataExportColumns::DateTimeText(want)) << at;
        EXPECT_EQ(f.Text(got), f.Text(want)) << at; // the second time from the memo
    }
    // An unset TZ and an empty one mean different things, so the variable is removed again if it
    // was not there before.
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    ::tzset();
}

TEST(MetadataExportColumns, FutureFileTimeIsNowMinusAMinute)
{
    Project p;
    const QString doc = p.Doc("Future.docx");
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Qt sets a file time only on an open file, hence the open() before it.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(3), QFileDevice::FileModificationTime));
    f.close();
    const auto row = MetadataExportColumns::BuildRow(p.Prj, doc, *p.Row(doc), nullptr);
    // The stamp lies three days ahead, so a row that passed it on would give a large negative
    // number. The window around 60 seconds leaves room for rounding and a slow machine.
    const qint64 secs = row.Modified.secsTo(QDateTime::currentDateTime());
    EXPECT_GE(secs, 55);
    EXPECT_LE(secs, 70);
}

TEST(MetadataCsvExport, HostileMetadataReadsBackWithEighteenFields)
{
    Project p;
    const QStringList docs = p.MakeHostileProject();
    TMetadataToCsvCompilerImpl c;
    ASSERT_TRUE(p.Run(c, "meta.csv")) << p.Reports.join('\n').toStdString();
    QFile f(p.Out + "/meta.csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The literal is split after the byte order mark because a hex escape takes in all hex digits
    // that follow, and the 'F' of "Full" is one.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "Full Path,File Name,"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    // The header and three documents make four lines, the last one ended too.
    EXPECT_EQ(bytes.count("\r\n"), 4);
    EXPECT_EQ(bytes.count('\n'), 4); // no bare line break inside a value
    EXPECT_TRUE(p.Reports.last().startsWith("104 Merged 3 documents!")) << p.Reports.last().toStdString();

    // newline='' hands the line breaks to the csv module unchanged, and utf-8-sig drops the byte
    // order mark, which would otherwise stick to the first header name.
    const QJsonDocument rows = Python("import csv,json,sys\n"
                                      "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                      "    print(json.dumps(list(csv.reader(f))))\n",
                                      p.Out + "/meta.csv");
    const QJsonArray all = rows.array();
    ASSERT_EQ(all.size(), 4);
    for (const auto& r : all)
        EXPECT_EQ(r.toArray().size(), 18);
    EXPECT_EQ(all[0].toArray()[13].toString(), " Target Page Count");
    const QJsonArray a = all[1].toArray();
    EXPECT_EQ(a[0].toString(), docs[0]);
    EXPECT_EQ(a[2].toString(), "True");
    EXPECT_EQ(a[5].toString(), ""); // the unknown tag is left out
    EXPECT_EQ(a[6].toString(), "'=HYPERLINK(\"http://x\")");
    // The comma and the blank after it make two blanks, each line break makes one, and the quotes
    // inside the text stay.
    EXPECT_EQ(a[7].toString(), QString::fromUtf8("first  line second \"quoted\" third end Grüße ✓"));
    EXPECT_EQ(a[8].toString(), "1234");
    EXPECT_EQ(all[2].toArray()[6].toString(), "'@cmd  -2");
    // The apostrophe moves the quote away from the start of the field, where the reader takes it
    // as an ordinary character.
    EXPECT_EQ(all[2].toArray()[7].toString(), "'\"never closed  a");
}

TEST(MetadataCsvExport, EmptyProjectAndExistingTarget)
{
    Project p;
    // The old content must be gone afterwards: the test compares the whole file, not just its
    // beginning.
    p.Dir.write("out/Book-Metadata.csv", "old");
    TMetadataToCsvCompilerImpl c;
    // No name: the default one beside, never the output folder itself.
    ASSERT_TRUE(p.Run(c, ""));
    QFile f(p.Out + "/Book-Metadata.csv");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "\xEF\xBB\xBF" + MetadataExportColumns::HeaderLine().toUtf8() + "\r\n");
    EXPECT_TRUE(QFileInfo(p.Out).isDir());
    EXPECT_TRUE(p.Reports.last().startsWith("104 No documents were changed since last generation. Right click"))
        << p.Reports.last().toStdString();

    TMetadataToCsvCompilerImpl bad;
    // A file name that leads out of the output folder ends in an exception, and nothing is written
    // at that place.
    EXPECT_THROW(p.Run(bad, "../escape.csv"), EAppBaseException);
    EXPECT_FALSE(QFileInfo::exists(p.Dir.path() + "/escape.csv"));
}

TEST(MetadataExcelExport, TypedCellsReadBackByOpenpyxl)
{
    // execute() also gives a non-zero value if Python itself cannot be started, so that case skips
    // the test as well.
    if (QProcess::execute(PythonExe(), {"-c", "import openpyxl"}) != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    Project p;
    const QStringList docs = p.MakeHostileProject();
    TMetadataToExcelCompilerImpl c;
    ASSERT_TRUE(p.Run(c, "meta.xlsx")) << p.Reports.join('\n').toStdString();
    // The hidden files are listed too, so a leftover whose name starts with a dot would be found.
    EXPECT_TRUE(QDir(p.Out).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
    // The user's workbook, readable as any new file of theirs (not the private bits of a temporary file).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // The expected bits follow the mask of this process: with 022 both read bits are set, with 077
    // neither.
    EXPECT_EQ(int(QFileInfo(p.Out + "/meta.xlsx").permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)),
              int(((mask & 040) ? 0 : QFileDevice::ReadGroup) | ((mask & 04) ? 0 : QFileDevice::ReadOther)));
    // Each cell comes back as a pair of type name and value, so that the number 1234 and the text
    // "1234" can be told apart. Dates go out as ISO text because JSON has no type for them.
    const QJsonDocument doc =
        Python("import json,sys,openpyxl,datetime\n"
               "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
               "out = []\n"
               "for row in ws.iter_rows(values_only=True):\n"
               "    out.append([[type(v).__name__, v if not isinstance(v, datetime.datetime) else v.isoformat()]"
               " for v in row])\n"
               "print(json.dumps(out))\n",
               p.Out + "/meta.xlsx");
    const QJsonArray rows = doc.array();
    ASSERT_EQ(rows.size(), 4);
    // Both indexes start at 0 and row 0 is the header; in the result, [0] is the type and [1] the
    // value.
    const auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
    EXPECT_EQ(cell(0, 13)[1].toString(), "Target Page Count");
    EXPECT_EQ(cell(1, 0)[1].toString(), docs[0]);
    EXPECT_EQ(cell(1, 2)[0].toString(), "bool");
    EXPECT_TRUE(cell(1, 2)[1].toBool());
    EXPECT_EQ(cell(1, 8)[0].toString(), "int");
    EXPECT_EQ(cell(1, 8)[1].toInt(), 1234);
    EXPECT_EQ(cell(1, 14)[0].toString(), "datetime");
    EXPECT_EQ(cell(1, 16)[0].toString(), "bool");
    EXPECT_EQ(cell(1, 6)[1].toString(), "=HYPERLINK(\"http://x\")"); // a string cell, never a formula
    EXPECT_EQ(cell(1, 6)[0].toString(), "str");
    // Unlike in the CSV, the comma and the breaks stay, but all three kinds of break read back as
    // a plain newline.
    EXPECT_TRUE(cell(1, 7)[1].toString().contains("first, line\nsecond \"quoted\"\nthird\nend"))
        << cell(1, 7)[1].toString().toStdString();
}

TEST(MetadataExcelExport, CancelledRunLeavesNothing)
{
    Project p;
    p.MakeHostileProject();
    auto signal = std::make_shared<TQzSignal>();
    // Raised before the run starts, so no row is ever written and no workbook may appear. A cancel
    // in the middle of the walk, tested below, keeps the file.
    signal->Signal();
    TMetadataToExcelCompilerImpl c;
    EXPECT_FALSE(p.Run(c, "meta.xlsx", signal));
    EXPECT_FALSE(QFileInfo::exists(p.Out + "/meta.xlsx"));
    EXPECT_TRUE(QDir(p.Out).entryList({"*.part", "*.xlsx"}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(p.Reports.last().startsWith("101 User cancelled")) << p.Reports.last().toStdString();
}

TEST(MetadataExport, ACancelDuringTheWalkKeepsTheRowsWrittenSoFar)
{
    // The writer cancels while the first document is being written: its row and the header stay.
    const auto rowsOf = [](const QString& file) {
        // Counts the line ends of the CSV or the row elements in the sheet's XML, the header
        // included. This needs only Python's standard library, so the Excel case runs without
        // openpyxl.
        const QJsonDocument doc = Python("import json,sys,zipfile,re\n"
                                         "if sys.argv[1].endswith('.csv'):\n"
                                         "    n = open(sys.argv[1], 'rb').read().count(b'\\r\\n')\n"
                                         "else:\n"
                                         "    xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')\n"
                                         "    n = len(re.findall(rb'<row ', xml))\n"
                                         "print(json.dumps([n]))\n",
                                         file);
        return doc.array().isEmpty() ? -1 : doc.array()[0].toInt();
    };
    const struct
    {
        const char* Name;
        std::function<std::unique_ptr<IProjectCompiler>()> Make;
        const char* File;
    } cases[] = {
        {"CSV", [] { return std::unique_ptr<IProjectCompiler>(new TMetadataToCsvCompilerImpl); }, "meta.csv"},
        {"Excel", [] { return std::unique_ptr<IProjectCompiler>(new TMetadataToExcelCompilerImpl); }, "meta.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Project p;
        p.MakeHostileProject();
        auto signal = std::make_shared<TQzSignal>();
        std::unique_ptr<IProjectCompiler> compiler = c.Make();
        // The signal comes with the first "Processing" report. That document is still finished,
        // and the run stops before the second of the three.
        EXPECT_FALSE(p.Run(*compiler, c.File, signal, [&](const QString& text) {
            if (text.startsWith("Processing"))
                signal->Signal();
        }));
        EXPECT_TRUE(p.Reports.last().startsWith("101 User cancelled")) << p.Reports.last().toStdString();
        const QString target = p.Out + "/" + c.File;
        ASSERT_TRUE(QFileInfo::exists(target));
        // The header and the first document.
        EXPECT_EQ(rowsOf(target), 2);
        EXPECT_TRUE(QDir(p.Out).entryList({"*.part"}, QDir::Files | QDir::Hidden).isEmpty());
    }
}
