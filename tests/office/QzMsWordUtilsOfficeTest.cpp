/*
 * Exercises the document layer over two backings: the native engine, which reads files inside the
 * test process, and an office application that runs as a process of its own. A typical test writes
 * a .docx fixture into a temporary folder, opens it through the application, changes and saves it,
 * then reads the saved file back through the native engine, so the two backings check each other.
 * Code that needs the office comes after REQUIRE_OFFICE(), while the checks on formats, versions
 * and variants before it do without. A test that creates an application ends it with Quit(), after
 * its documents are closed. The sweep for leftover offices is tested with plain shell processes
 * instead of a real office.
 */
#include "DocxFixture.h"
#include "office/OfficeInstance.h"
#include "OfficeTestSupport.h"
#include "office/OfficeWordApplication.h"
#include "office/OfficeWordOps.h"
#include "office/QzMsOfficeUtilsU.h"
#include "office/QzMsWordUtils.h"
#include "office/QzOLEUtils.h"
#include "TestUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>

TEST(QzMsWordUtilsOffice, SaveFormatsAndConverters)
{
    // Extensions are given with their dot. The two spellings of .docx share format 12, so letter
    // case must not matter, and an extension with no format gives -1, not a default format.
    const struct
    {
        const char* ext;
        int format;
    } cases[] = {
        {".docx", 12}, {".DOCX", 12}, {".doc", 0},  {".RTF", 6},  {".txt", 7},  {".html", 10},
        {".htm", 10},  {".dotx", 14}, {".odt", 23}, {".pdf", 17}, {".xyz", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQzMsWordUtils::GetWordAPISaveAsFormat_ByFileExt(c.ext), c.format) << c.ext;
    // the converter walk drops dots and ignores case; PDF is written, never read
    EXPECT_TRUE(TQzMsWordUtils::CanWordOpenFileType(nullptr, "HTML"));
    EXPECT_TRUE(TQzMsWordUtils::CanWordSaveFileType(nullptr, ".pdf"));
    EXPECT_FALSE(TQzMsWordUtils::CanWordOpenFileType(nullptr, ".pdf"));
    // The native engine counts as Word 2016, so the format for its version is 12, the same number
    // that .docx maps to above.
    EXPECT_EQ(TQzMsWordUtils::GetWordAPISaveAsFormat_ByCurrWordVer(TQzMsWordUtils::NativeApplication()), 12);
}

TEST(QzMsWordUtilsOffice, VersionFacts)
{
    EXPECT_FLOAT_EQ(TQzMsWordUtils::ParseWordVerNumber("16.0"), 16.0f);
    EXPECT_FLOAT_EQ(TQzMsWordUtils::ParseWordVerNumber("16,0"), -1.0f);
    EXPECT_FLOAT_EQ(TQzMsWordUtils::ParseWordVerNumber("7.4.7.2"), -1.0f);
    EXPECT_EQ(TQzMsWordUtils::VersionNumToVersionName(12), "Word 2007");
    // A number without a name of its own falls through to the last label and is shown in brackets.
    // The -1 of a failed parse takes the same way and still yields a name, so a caller that cares
    // has to test for -1 first.
    EXPECT_EQ(TQzMsWordUtils::VersionNumToVersionName(13), "Word 2019 or Above (13)");
    EXPECT_EQ(TQzMsWordUtils::VersionNumToVersionName(-1), "Word 2019 or Above (-1)");
    // Together the two loops fix both ends of the range: 11 is the lowest version that has the
    // option and 14 still has it, while 10 and 15 lie just outside.
    for (float v : {11.0f, 12.0f, 14.0f})
        EXPECT_TRUE(TQzMsWordUtils::IsWordVersionSupport_ShowAllWinInTaskBar_Option(v)) << v;
    for (float v : {10.0f, 15.0f})
        EXPECT_FALSE(TQzMsWordUtils::IsWordVersionSupport_ShowAllWinInTaskBar_Option(v)) << v;
    // The last argument decides whether the dot belongs to the result: true gives ".docx", false
    // gives "dotx".
    EXPECT_EQ(TQzMsWordUtils::GetWordDocDefaultExt(nullptr, true), ".docx");
    EXPECT_EQ(TQzMsWordUtils::GetWordTemplateFileDefaultExt(nullptr, false), "dotx");
    EXPECT_EQ(TQzMsWordUtils::WordMainWindowClassName(), "none");
    QStringList addins;
    TQzMsWordUtils::GetInstalledComAddinNames(TQzMsWordUtils::NativeApplication(), addins);
    EXPECT_TRUE(addins.isEmpty());

    // an application's version against Word's numbering: both engines read and write Word 2016's formats
    const IWordApplicationPtr native = TQzMsWordUtils::NativeApplication();
    EXPECT_EQ(TQzMsWordUtils::GetWordReadableVersion(native), "Word 2016");
    EXPECT_TRUE(TQzMsWordUtils::IsWord2007OrAbove(native));
    EXPECT_TRUE(TQzMsWordUtils::IsGreaterThanWord2013(native));
    EXPECT_FALSE(TQzMsWordUtils::IsWord2007(native));
    EXPECT_FALSE(TQzMsWordUtils::IsWordVersionSupport_ShowAllWinInTaskBar_Option(native));
    EXPECT_TRUE(TQzMsWordUtils::GetWordSupportedFileTypeList(native).isEmpty());

    // applications and documents travel in variants
    IWordDocumentPtr doc;
    // An empty variant and one that holds an application are both refused, and after either
    // refusal the out parameter is still null.
    EXPECT_FALSE(TQzMsWordUtils::OleVariantToWordDoc(QVariant(), doc));
    EXPECT_FALSE(TQzMsWordUtils::OleVariantToWordDoc(TQzMsWordUtils::WordAppToOleVariant(native), doc));
    EXPECT_FALSE(doc);
    // The round trip must return the same object and not merely an equal one, because application
    // pointers are compared by identity.
    EXPECT_EQ(TQzMsWordUtils::OleVariantToWordApp(TQzMsWordUtils::WordAppToOleVariant(native)), native);
    EXPECT_FALSE(TQzMsWordUtils::IsObjectValid(TQzMsWordUtils::WordAppToOleVariant(nullptr)));
    QuireTest::TempDir dir;
    const IWordDocumentPtr opened =
        native->Documents()->Open(TWordOpenArgs{DocxFixture::Write(dir.file("v.docx"), {"v"})});
    // The variant carries the shared pointer, so doc and opened are one document and the single
    // Close below ends it for both.
    EXPECT_TRUE(TQzMsWordUtils::OleVariantToWordDoc(QVariant::fromValue(opened), doc));
    EXPECT_EQ(doc, opened);
    opened->Close(false);

    // With false as the last argument a failed connection raises an exception instead of returning
    // quietly, and app stays null.
    IWordApplicationPtr app;
    EXPECT_THROW(TQzMsOfficeUtils::TryConnectToOfficeAppComObject("Word.Application", app, false), EOfficeError);
    EXPECT_FALSE(app);

    REQUIRE_OFFICE();
    // the format level, as the office application reports it, so that "12 or later" holds
    EXPECT_FLOAT_EQ(TQzMsWordUtils::GetInstalledMsWordVersion(), 16.0f);
    EXPECT_TRUE(TQzMsWordUtils::WordInstallationInfoInited());
    EXPECT_TRUE(TQzMsWordUtils::InstalledComAddinNames().isEmpty());
    EXPECT_TRUE(TQzMsWordUtils::GetInstalledWordVersionName().startsWith("LibreOffice "));
    // The expected bitness is that of the test program itself: pointers of 8 bytes mean 64-Bit, so
    // the office must have the same width as this build.
    EXPECT_EQ(TQzMsOfficeUtils::GetInstalledOfficeAppBitnessName(TOfficeAppType::oatWord),
              sizeof(void*) == 8 ? "64-Bit" : "32-Bit");
}

// One object model, two backings: the same calls on a document the native engine reads and on one
// open in LibreOffice.
TEST(QzMsWordUtilsOffice, ObjectModelBackedByTheOffice)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("four.docx"), 4);
    const IWordApplicationPtr office = TQzMsWordUtils::CreateRealStandaloneWordApp();
    TQzMsWordUtils::DisableAllPossibleWordDialogBoxes(office, true);

    // the fixture stores no page count: the native engine says so, the office lays it out
    const IWordDocumentPtr native = TQzMsWordUtils::NativeApplication()->Documents()->Open(TWordOpenArgs{src});
    EXPECT_FALSE(TQzMsWordUtils::GetPageCount(native).has_value());
    // This member exists on the native document and is missing on the office's one, as the end of
    // the test shows. Code that may meet either backing can ask for a member before using it.
    EXPECT_TRUE(QzOLEUtils::OleObjectHasMember(native, "Bibliography"));
    // The text is kept before the native document closes, because it is the yardstick for the
    // office's reading further down.
    const QString nativeText = TQzMsWordUtils::GetDocumentContentAsPlainText(native, false);
    native->Close(false);
    EXPECT_EQ(TQzMsWordUtils::GetLayoutPageCount(src, office), 4);

    // The fixture must open although a dummy password is passed along with it.
    const IWordDocumentPtr doc = TQzMsWordUtils::OpenDocAsInterface(
        office, src, QString::fromLatin1(OfficeWordOps::DummyDocPassword), false, false, false, 6, 500);
    ASSERT_TRUE(doc);
    EXPECT_EQ(TQzMsWordUtils::GetPageCount(doc), 4);
    // the same text, but for the page-break characters: the office keeps page breaks as paragraph
    // properties, not as characters
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QString(nativeText).remove(QLatin1Char(0x0C)));
    // Each of the four pages holds 14 words, 56 in all, so neither the page breaks nor the
    // paragraph marks may count as words.
    EXPECT_EQ(TQzMsWordUtils::GetWordCount(doc), 4 * 14);
    IWordDocumentPtr found;
    // The lookup goes by file path and hands back the document object that is already open, not a
    // second one for the same file.
    EXPECT_TRUE(TQzMsWordUtils::IsDocumentOpened(office, src, found));
    EXPECT_EQ(found, doc);
    EXPECT_TRUE(TQzMsWordUtils::IsActiveWordDocumentValid(office));
    // Counting pages and words and reading the text must not mark the document as changed. Only
    // the replacement below turns Saved() to false.
    EXPECT_TRUE(doc->Saved());

    // "\r" ends a paragraph and "\v" breaks a line inside one, so this is two paragraphs, the
    // second with two lines. The last "\r" closes the second paragraph and must not leave an empty
    // third one behind.
    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, "Replaced\rSecond\vline\r");
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), "Replaced\rSecond\vline\r");
    EXPECT_FALSE(doc->Saved());
    TWordSaveAsArgs as;
    as.FileName = dir.file("replaced.docx");
    as.FileFormat = WordSaveFormat::Docx;
    doc->SaveAs(as);
    // SaveAs moves the open document to the new file, so from here on doc stands for replaced.docx
    // and the source file is no longer the open one.
    EXPECT_EQ(doc->FullName(), dir.file("replaced.docx"));
    doc->Close(false);
    EXPECT_FALSE(TQzMsWordUtils::IsDocumentOpened(office, src, found));
    // what the office wrote, the native engine reads
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(dir.file("replaced.docx")), "Replaced\rSecond\vline\r");
    // The office-backed document raises an error for its sections instead of returning a null
    // pointer.
    EXPECT_THROW(doc->Sections(), EOleSysError);
    EXPECT_FALSE(QzOLEUtils::OleObjectHasMember(doc, "Bibliography"));

    // The process id has to be read before Quit(), while the instance still has a process.
    const long long pid = std::dynamic_pointer_cast<TOfficeWordApplication>(office)->Instance()->ProcessId();
    office->Quit();
    // Signal 0 delivers nothing and only asks whether the process exists. A child that has ended
    // but was not waited for would still answer 0, so Quit() must also have collected it by the
    // time it returns.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}

TEST(QzMsWordUtilsOffice, ConvertAndExtractThroughTheOffice)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::Write(dir.file("tale.docx"), {"Once upon a time", "The end"});
    const IWordApplicationPtr office = TQzMsWordUtils::CreateRealStandaloneWordApp();
    // The conversion is asserted because the next step reads the file it makes.
    ASSERT_TRUE(TQzMsWordUtils::ConvertFile(src, dir.file("tale.doc"), QStringLiteral(".doc"), office, false, QString(),
                                            false));
    // a format only the office reads: the text comes through the office's document
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(dir.file("tale.doc"), office),
              "Once upon a time\rThe end\r");

    // a new empty document file written by the office, readable by the native engine
    const QString fresh = dir.file("fresh.docx");
    EXPECT_TRUE(TQzMsWordUtils::CreateEmptyDocFileInDisk(office, fresh));
    // The file made by the first call is now in the way, and the second call reports false instead
    // of writing over it.
    EXPECT_FALSE(TQzMsWordUtils::CreateEmptyDocFileInDisk(office, fresh));
    // Even an empty document has a paragraph mark, so the text is trimmed before it is tested for
    // emptiness.
    EXPECT_TRUE(TQzMsWordUtils::ExtractPlainTextFromWordFile(fresh).trimmed().isEmpty());

    // without an application the process-wide private instance converts (ended at program exit)
    ASSERT_TRUE(TQzMsWordUtils::ConvertFile(src, dir.file("tale.rtf"), QStringLiteral(".rtf"), nullptr, false,
                                            QString(), false));
    EXPECT_FALSE(TQzMsWordUtils::GetOfficeProfileFolder().isEmpty());

    // The error names the source file and the source's extension, .docx, not the .html that was
    // asked for.
    const QString missing = dir.file("nothing.docx");
    try {
        TQzMsWordUtils::ConvertFile(missing, dir.file("nothing.html"), QStringLiteral(".html"), office, false,
                                    QString(), false);
        FAIL() << "converted a missing file";
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), "File does NOT exist: " + missing + "; File extension in context:.docx");
    }
    office->Quit();
}

TEST(QzMsWordUtilsOffice, EndsOnlyOfficesOfOursThatLostTheirProgram)
{
    // a program that has ended: its pid is free
    QProcess gone;
    // The id is read between start and finish because QProcess reports 0 once the process has
    // ended. Waiting for the finish also collects the child, which is what makes its id free.
    gone.start("true", {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());

    // a private folder of this test alone, so that the sweep other test programs make when they start
    // their office does not take our leftover first
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(appName + QStringLiteral("-sweep-%1").arg(QCoreApplication::applicationPid()));
    // The folder is asked for after the renaming, since it depends on the application's name.
    const QString folder = OfficeWordOps::PrivateTempFolder();
    // The guard removes the parent of the private folder with everything in it. It is declared
    // before the two long-running processes, so on an early return they are destroyed, and with
    // that killed, before their folders go.
    const auto restore = qScopeGuard([&] {
        QDir(QFileInfo(folder).absolutePath()).removeRecursively();
        QCoreApplication::setApplicationName(appName);
    });

    // what it left behind: a profile, and a process running with it (a stand-in for soffice.bin)
    const QString leftover = folder + QStringLiteral("/lo-profile-%1-1").arg(deadPid);
    QDir().mkpath(leftover);
    const QString mineProfile = folder + QStringLiteral("/lo-profile-%1-99").arg(QCoreApplication::applicationPid());
    QDir().mkpath(mineProfile);
    // After -c and its script, sh takes the next word as its own name and the rest as arguments,
    // so the command line shows soffice.bin and the profile's URL. The ":" after the sleep keeps
    // the shell from replacing itself with sleep, which would lose that command line.
    QProcess orphan;
    orphan.start(
        "sh",
        {"-c", "sleep 60; :", "soffice.bin", "-env:UserInstallation=" + QUrl::fromLocalFile(leftover).toString()});
    QProcess live;
    live.start(
        "sh",
        {"-c", "sleep 60; :", "soffice.bin", "-env:UserInstallation=" + QUrl::fromLocalFile(mineProfile).toString()});
    ASSERT_TRUE(orphan.waitForStarted() && live.waitForStarted());

    // The sweep returns true when it ended something. The second call below finds only the living
    // program's office and returns false.
    EXPECT_TRUE(TQzMsWordUtils::TryKillHangMsWordInstancesIfNeeded(false, false));
    EXPECT_TRUE(orphan.waitForFinished(5000));
    EXPECT_FALSE(QDir(leftover).exists());
    // this program's own office and profile are left alone
    EXPECT_EQ(live.state(), QProcess::Running);
    EXPECT_TRUE(QDir(mineProfile).exists());
    EXPECT_FALSE(TQzMsWordUtils::TryKillHangMsWordInstancesIfNeeded(false, false));
    live.kill();
    live.waitForFinished();
    QDir(mineProfile).removeRecursively();
}

// What the combined-document compiler does: documents appended one after the other, each after a break.
TEST(QzMsWordUtilsOffice, AppendingDocumentsWithBreaks)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString a = DocxFixture::Write(dir.file("a.docx"), {"Alpha one", "Alpha two"});
    const QString b = DocxFixture::Write(dir.file("b.docx"), {"Beta"});
    const QString c = DocxFixture::Write(dir.file("c.docx"), {"Gamma"});
    const IWordApplicationPtr office = TQzMsWordUtils::CreateRealStandaloneWordApp();
    const IWordDocumentPtr target = office->Documents()->Add();
    // One range serves all the insertions. It starts collapsed at the end of the empty document,
    // and every insertion must leave it behind the new content, or the parts would come out in
    // another order.
    const IWordRangePtr range = target->Content();
    range->Collapse(WordCollapseEnd);
    range->InsertFile(a);
    range->InsertBreak(WordBreak::Page);
    range->InsertFile(b);
    range->InsertBreak(WordBreak::SectionNextPage);
    range->InsertFile(c);
    range->InsertBreak(WordBreak::SectionContinuous);
    range->SetText("Omega");

    // The page break starts page 2 with Beta, the next-page section starts page 3 with Gamma, and
    // the continuous section keeps Omega on page 3, so three breaks make only three pages.
    EXPECT_EQ(TQzMsWordUtils::GetPageCount(target), 3);
    const QString text = TQzMsWordUtils::GetDocumentContentAsPlainText(target, false);
    // The gaps in the pattern leave room for characters that the breaks themselves may add to the
    // text. What is fixed is the order of the parts and that Omega's paragraph is the last.
    EXPECT_TRUE(text.contains(QRegularExpression("Alpha one\rAlpha two\r.*Beta\r.*Gamma\r.*Omega\r$")))
        << text.toStdString();

    TWordSaveAsArgs as;
    as.FileName = dir.file("combined.docx");
    as.FileFormat = WordSaveFormat::Docx;
    target->SaveAs(as);
    target->Close(false);
    // the native engine sees the section that began on a new page
    const IWordDocumentPtr saved =
        TQzMsWordUtils::NativeApplication()->Documents()->Open(TWordOpenArgs{dir.file("combined.docx")});
    // Only the next-page section is counted on here, so a lower bound of 2 is enough whether or
    // not the continuous break comes back as a third section.
    EXPECT_GE(saved->Sections()->Count(), 2);
    EXPECT_TRUE(saved->Content()->Text().contains("Gamma"));
    saved->Close(false);
    office->Quit();
}

TEST(QzMsWordUtilsOffice, StylesFromAWordTemplate)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    // The style is written into the template only, so finding it in the saved document proves that
    // it was copied.
    const QString tmpl = DocxFixture::WriteWithStyle(dir.file("template.docx"), {"sample"}, "Brand Body");
    const QString src = DocxFixture::Write(dir.file("plain.docx"), {"Text"});
    const IWordApplicationPtr office = TQzMsWordUtils::CreateRealStandaloneWordApp();
    const IWordDocumentPtr doc = TQzMsWordUtils::OpenDoc(office, src, QString(), false, false, false, 6, 500);
    doc->CopyStylesFromTemplate(tmpl);
    TWordSaveAsArgs as;
    as.FileName = dir.file("styled.docx");
    as.FileFormat = WordSaveFormat::Docx;
    doc->SaveAs(as);
    doc->Close(false);
    office->Quit();
    EXPECT_TRUE(QDir(OfficeWordOps::PrivateTempFolder()).entryList({"TEMP_*"}).isEmpty())
        << "the converted template was left behind";

    const IWordDocumentPtr saved =
        TQzMsWordUtils::NativeApplication()->Documents()->Open(TWordOpenArgs{dir.file("styled.docx")});
    QStringList names;
    const IWordStylesPtr styles = saved->Styles();
    // The collection counts from 1, so the loop includes Count() itself.
    for (int i = 1; i <= styles->Count(); ++i)
        names << styles->Item(i)->NameLocal();
    saved->Close(false);
    EXPECT_TRUE(names.contains("Brand Body")) << names.join(", ").toStdString();
}
