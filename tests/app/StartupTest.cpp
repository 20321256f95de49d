/*
 * Checks decisions made around program start: what a command line leads to, how shared helpers
 * name files and search results, and how crash reports are written, collected and compared. The
 * command line and naming tests work on values in memory. One crash test needs a real process
 * death: a forked child installs the reporter and raises a signal, and the parent waits for it
 * before collecting the report from the shared folder. The other two feed the reporter fixed text
 * or exception objects.
 */
#include "app/AppCommonTypes.h"
#include "app/MainController.h"
#include "app/QzCrashReporter.h"

#include "TestUtils.h"

#include <QDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(CommandLine, OnlyTheHelpSwitchIsTakenAnythingElseShowsTheUsage)
{
    const QString prog = QStringLiteral("quirewright");
    // The first argument is the program name, so a list holding just that is a start without
    // arguments.
    EXPECT_TRUE(ParseAppCommandLine({prog}).Continue);
    // The help itself, an option the program does not know (the version among them) and a file
    // name: each ends the program with the usage text, the errors with what was wrong first.
    struct
    {
        // Arguments after the program name. The last case puts a file name before -h, and the file
        // name is still reported as an error instead of plain help being shown.
        QStringList Args;
        const char* ErrorPart; ///< nullptr: no error line
    } const cases[] = {
        {{QStringLiteral("--help")}, nullptr},
        {{QStringLiteral("-h")}, nullptr},
        {{QStringLiteral("--frobnicate")}, "frobnicate"},
        {{QStringLiteral("-x")}, "x"},
        {{QStringLiteral("--version")}, "version"},
        {{QStringLiteral("notes.txt")}, "notes.txt"},
        {{QStringLiteral("/tmp/a b.Virtual_Prj"), QStringLiteral("-h")}, "/tmp/a b.Virtual_Prj"},
    };
    for (const auto& c : cases) {
        const QString shown = c.Args.join(u' ');
        const TCommandLineResult r = ParseAppCommandLine(QStringList{prog} + c.Args);
        EXPECT_FALSE(r.Continue) << qPrintable(shown);
        EXPECT_TRUE(r.ShowUsage) << qPrintable(shown);
        EXPECT_TRUE(r.UsageText.contains(QStringLiteral("Quirewright command line options:\n\n"))) << qPrintable(shown);
        EXPECT_TRUE(r.UsageText.contains(QStringLiteral("  -h, --help     Show this usage text.\n")))
            << qPrintable(shown);
        // This also holds for the --version case, so its error line must name the option without
        // the dashes; the expected parts in the table are written that way too.
        EXPECT_FALSE(r.UsageText.contains(QStringLiteral("--version"))) << "the only switch is the help";
        EXPECT_TRUE(r.UsageText.endsWith(u'\n')) << qPrintable(shown);
        if (c.ErrorPart) {
            EXPECT_FALSE(r.UsageText.startsWith(QStringLiteral("Quirewright command line options:")))
                << qPrintable(shown);
            // Section 0 to 0 is the text before the first line break, so the error has to stand on
            // the first line, ahead of the options heading.
            EXPECT_TRUE(r.UsageText.section(u'\n', 0, 0).contains(QLatin1String(c.ErrorPart)))
                << qPrintable(r.UsageText);
        } else {
            EXPECT_TRUE(r.UsageText.startsWith(QStringLiteral("Quirewright command line options:")))
                << qPrintable(shown);
        }
    }
}

TEST(CommonTypes, VirtualFilesNamesAndSearchResults)
{
    using namespace AppCommonTypes;
    // The extension decides, in any letter case, and only that of the last path part: the folder
    // a.Virtual_dir below does not make notes.docx virtual.
    EXPECT_TRUE(IsVirtualFile(QStringLiteral("/p/Settings.virtual_folder")));
    EXPECT_TRUE(IsVirtualFile(QStringLiteral("/p/x.VIRTUAL_SettingsCheck")));
    EXPECT_FALSE(IsVirtualFile(QStringLiteral("/p/a.Virtual_dir/notes.docx")));
    EXPECT_FALSE(IsVirtualFile(QStringLiteral("/p/plain")));
    EXPECT_EQ(GetNavViewTypeDisplayName(TNavViewType::nvtGroupByCardBackground),
              QStringLiteral("nvtGroupByCardBackground"))
        << "without the app's translate hook the key itself is the default";
    EXPECT_EQ(DocBreakTypeName(TDocBreakType::dbtSectioinBreakContinuous),
              QStringLiteral("dbtSectioinBreakContinuous"));
    EXPECT_EQ(GetNavViewTypeImageIndex(TNavViewType::nvtUndefined), -1);
    EXPECT_EQ(GetNavViewTypeImageIndex(TNavViewType::nvtGroupByStatus), 201);
    EXPECT_EQ(AttachModeToNodeInsertMode(TVTNodeAttachMode::amAddChildLast), TNodeInsertMode::nimInsertAsLastChild);
    EXPECT_EQ(AttachModeToNodeInsertMode(TVTNodeAttachMode::amAddChildFirst), TNodeInsertMode::nimUndefined);

    TSearchResult r;
    // A new result has no child list, yet the count answers 0 instead of failing.
    EXPECT_EQ(r.GetChildMatchesCount(), 0);
    EXPECT_FALSE(r.ChildMatches());
    r.SetResultType(TSearchResultType::srtFile);
    // Setting the file type created the child list. The count is 0 with or without a list, so only
    // the pointer tells the two states apart.
    ASSERT_TRUE(r.ChildMatches());
    EXPECT_EQ(r.GetChildMatchesCount(), 0);
    r.FilePath = QStringLiteral("/prj/Writings/Part One/Default.docx");
    EXPECT_EQ(r.GetDisplayCaption(QStringLiteral("/prj"), false), QStringLiteral("Default.docx"));
    // The hook decides which files stand for their folder. With it, /prj/Writings/Part
    // One/Default.docx is captioned "Part One"; without it, the caption is the file name.
    SetIsNonSiteRootDefaultFileFn(
        [](const QString& f, const QString&) { return f.endsWith(QStringLiteral("/Default.docx")); });
    EXPECT_EQ(r.GetDisplayCaption(QStringLiteral("/prj"), false), QStringLiteral("Part One"));
    // The hook is not tied to this result object, so it is cleared here to keep it from changing
    // captions in later tests.
    SetIsNonSiteRootDefaultFileFn({});
    r.SetResultType(TSearchResultType::srtSnippet);
    r.SnippetText = QStringLiteral("<b>hit</b>");
    r.ExactMatchingStr = QStringLiteral("hit");
    // For a snippet the flag picks the text: true gives the snippet with its markup, false the
    // plain matching string.
    EXPECT_EQ(r.GetDisplayCaption(QString(), true), QStringLiteral("<b>hit</b>"));
    EXPECT_EQ(r.GetDisplayCaption(QString(), false), QStringLiteral("hit"));
}

TEST(CrashReporter, AFatalSignalLeavesAReportForTheNextStart)
{
    QuireTest::TempDir dir;
    const pid_t child = ::fork();
    // A failed fork gives -1 and stops the test; the child passes with 0.
    ASSERT_GE(child, 0);
    // The reporter is installed only in the child, so the test process keeps its own signal
    // handling. The child must not leave this block: if the signal did not end it, _exit closes it
    // with code 3 without running the rest of the tests twice.
    if (child == 0) {
        QzCrashReporter::Install(dir.path());
        ::raise(SIGABRT);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Writing the report must not swallow the signal: the child still has to die from it rather
    // than exit normally. The wait above also means the report is finished before it is collected.
    EXPECT_TRUE(WIFSIGNALED(status));
    auto reports = QzCrashReporter::CollectPendingReports(dir.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].ExceptionClassName, QStringLiteral("SIGABRT"));
    EXPECT_EQ(reports[0].ExceptionMsg, QStringLiteral("fatal signal 6"));
    EXPECT_TRUE(reports[0].FilePath.endsWith(QStringLiteral(".txt")));
    // Collecting leaves the file in place, so its path can still be used after the call.
    EXPECT_TRUE(QFile::exists(reports[0].FilePath));
    EXPECT_TRUE(QzCrashReporter::CollectPendingReports(dir.path()).empty()) << "offered once";
}

TEST(CrashReporter, ChecksumsIgnoreLibraryAddresses)
{
    const QString a = QStringLiteral("Version: 1.2.3.4\nClass: SIGSEGV\nMessage: fatal signal 11\nThread: worker\n"
                                     "frame ext 0x00007f0000001000\nframe exe+0x0000000000001234\n"
                                     "frame exe+0x0000000000005678\n");
    QString b = a;
    // Changes only the ext frame, as when a library is loaded at another address in the next run.
    // The exe frames are offsets and stay equal.
    b.replace(QStringLiteral("0x00007f0000001000"), QStringLiteral("0x00007f9999991000"));
    const TCrashReport ra = QzCrashReporter::ParseReport(a), rb = QzCrashReporter::ParseReport(b);
    EXPECT_EQ(ra.ProdVerDigits, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(ra.ExceptionClassName, QStringLiteral("SIGSEGV"));
    // Both checksums have to match across the two reports, so that the same crash is recognised in
    // different runs.
    EXPECT_EQ(ra.CallStackCrc, rb.CallStackCrc);
    EXPECT_EQ(ra.ExceptionLocationCrc, rb.ExceptionLocationCrc);
    // The two checksums must not be the same value under two names.
    EXPECT_NE(ra.ExceptionLocationCrc, ra.CallStackCrc);
}

TEST(CrashReporter, ExceptionsAreDescribedByClassAndMessage)
{
    const TCrashReport a = QzCrashReporter::DescribeException(std::make_exception_ptr(std::runtime_error("disk gone")),
                                                              QStringLiteral("worker"));
    // The readable class name with its namespace is expected, not the mangled form that typeid
    // gives with GCC or Clang.
    EXPECT_EQ(a.ExceptionClassName, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(a.ExceptionMsg, QStringLiteral("disk gone"));
    const TCrashReport b = QzCrashReporter::DescribeException(
        std::make_exception_ptr(EDbFileNotExist(QStringLiteral("no file"))), QStringLiteral("worker"));
    EXPECT_EQ(b.ExceptionClassName, QStringLiteral("EDbFileNotExist"));
    EXPECT_EQ(b.ExceptionMsg, QStringLiteral("no file"));
    // Both use the same thread name, so the difference has to come from the exceptions themselves.
    EXPECT_NE(a.ExceptionLocationCrc, b.ExceptionLocationCrc);
}
