// The office edition's host object on real files.

#include "../office/DocxFixture.h"
#include "TestUtils.h"
#include "app/AppContext.h"
#include "app/QzEventBus.h"
#include "data/project/FileSysObjEx.h"
#include "ui/QzFormClassProvider.h"
#include "word/AppImplForMSWord.h"
#include "word/forms/PlotvellumOptions.h"
#include "word/forms/SettingsCheckView.h"
#include "office/OfficeWordOps.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

// Declared by hand rather than through a header, so the signature has to match the definition, and
// these tests link only together with the file that defines it.
TAppContext& SharedContext(); // WordEditorTest.cpp

namespace {
// `unzip -p` writes the bare content of one entry to its standard output. A missing tool, archive
// or entry, or a run longer than ten seconds, raises nothing here: the text comes back empty or
// cut short, and the caller's check on its content fails instead.
QString ZipEntry(const QString& zip, const QString& entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, entry});
    unzip.waitForFinished(10000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}
} // namespace

TEST(HostApp, NamesAndCopyDocumentArguments)
{
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    EXPECT_EQ(app.GetProjectStyleTemplateFileName(), "Global-Styles.dotx");
    EXPECT_TRUE(app.GetDefaultStyleTemplateFilePath().endsWith("/DefaultGlobalStyles.dotx"));
    EXPECT_EQ(app.GetMainDocFileExt(), ".docx");
    EXPECT_TRUE(app.GetAppIdentifier().endsWith("ForMSWord"));
    QuireTest::TempDir dir;
    const QString a = DocxFixture::Write(dir.file("a.docx"), {"a"});
    // A target with another extension is refused with false, whereas the next line's target, which
    // differs from the source only in letter case, has to throw. Callers need to handle both
    // outcomes.
    EXPECT_FALSE(app.CopyDocument(a, dir.file("notes.txt")));
    EXPECT_THROW(app.CopyDocument(a, dir.file("A.DOCX")), std::exception);
}

TEST(HostApp, CopyDocumentBringsTheTemplatesStyles)
{
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    QuireTest::TempDir dir;
    const QString tmpl = DocxFixture::WriteWithStyle(dir.file("styles.docx"), {"x"}, "Chapter Title");
    const QString doc = DocxFixture::Write(dir.file("doc.docx"), {"body"});
    // The source is an ordinary .docx that holds the style, and the target exists already. Only
    // the target's style part is read afterwards, so this test says nothing about its body text.
    ASSERT_TRUE(app.CopyDocument(tmpl, doc));
    EXPECT_TRUE(ZipEntry(doc, "word/styles.xml").contains("Chapter Title"));
}

TEST(HostApp, DocFilesBecomeDocxBesideAnExistingOneAndGoToTheTrash)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    QuireTest::TempDir dir;
    QDir().mkpath(dir.file("Book/Part"));
    const QString old = dir.file("Book/Part/Chapter.doc");
    {
        // The office itself has to write this file, since the old binary format is beyond the
        // .docx fixture. The inner scope destroys the document and then the instance before the
        // upgrade opens the same path.
        TOfficeInstance office;
        auto d = office.NewDocument();
        d->SetText("Old words");
        d->StoreTo(old, "MS Word 97");
    }
    // Takes the name the conversion would naturally choose, so the result has to land beside this
    // file under another name.
    DocxFixture::Write(dir.file("Book/Part/Chapter.docx"), {"already here"});
    int asked = 0;
    app.Confirm = [&](const QString&) {
        ++asked;
        return true;
    };
    ASSERT_TRUE(app.UpgradeDocFilesAsDocxFiles(dir.file("Book"), true));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(old));
    // The files are counted, not named, which leaves the choice of the free name to the code under
    // test: the one written above plus the converted one make two.
    const QStringList docx = QDir(dir.file("Book/Part")).entryList({"*.docx"}, QDir::Files);
    EXPECT_EQ(docx.size(), 2) << docx.join(',').toStdString();
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files";
    // The wildcard allows for the trash renaming a file when it already holds one called
    // Chapter.doc.
    EXPECT_FALSE(QDir(trash).entryList({"Chapter*.doc"}, QDir::Files).isEmpty());
    TOfficeInstance::ReleasePrivateInstance();

    // declined: nothing changes
    const QString other = dir.file("Book/Other.doc");
    // The trashed file serves again as a genuine .doc. With no match, value(0) is an empty entry,
    // the copy fails, and the last check of this test reports it.
    QFile::copy(QDir(trash).entryInfoList({"Chapter*.doc"}, QDir::Files).value(0).filePath(), other);
    app.Confirm = [](const QString&) { return false; };
    EXPECT_FALSE(app.UpgradeDocFilesAsDocxFiles(dir.file("Book"), true));
    EXPECT_TRUE(QFile::exists(other));
}

TEST(HostApp, TheLookForDocFilesLeavesTheWindowAnsweringAndFindsThemInEveryFolder)
{
    // A project's every folder is looked at when it opens: thousands of them. The window answers
    // meanwhile (its timer, due before the look began, fires during it), and what it finds is what
    // a walk of every folder finds: ".doc" in any case, hidden files too, no temporary or internal
    // file, no ".docx".
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    QuireTest::TempDir dir;
    // Numbers run from 0 to 2999, so the cases below fall in the first, a middle and the last
    // folder as well as in Part 7.
    for (int i = 0; i < 3000; ++i)
        dir.write(QStringLiteral("Book/Writings/Part %1/Scene.docx").arg(i), "s");
    int asked = 0;
    app.Confirm = [&](const QString&) {
        ++asked;
        return false; // nothing converted: the look is what is tested
    };
    bool answered = false;
    bool looking = true;
    // A zero timer fires only when events are processed. It stores the value of `looking` at that
    // moment, so a tick arriving after the call has returned would store false and could not pass
    // for an answer given during the look.
    QTimer::singleShot(0, [&] { answered = looking; });
    EXPECT_TRUE(app.UpgradeDocFilesAsDocxFiles(dir.file("Book"), true));
    looking = false;
    EXPECT_TRUE(answered) << "the window answered nothing while the project's folders were looked at";
    EXPECT_EQ(asked, 0);

    const struct
    {
        const char* Name;
        bool Found;
    } cases[] = {
        {"Part 2999/Old.DOC", true},   {"Part 0/.Hidden.doc", true},    {"Part 1500/Deep/Deeper/Chapter.doc", true},
        {"Part 7/~$Scene.doc", false}, {"Part 7/Notes.doc.tmp", false}, {"Part 7/Scene.doc.docx", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = dir.file(QStringLiteral("Book/Writings/") + QLatin1String(c.Name));
        dir.write(QStringLiteral("Book/Writings/") + QLatin1String(c.Name), "x");
        asked = 0;
        // Confirm declines, so a found file gives one question and a false result, while an
        // ignored one such as ~$Scene.doc gives no question and true.
        EXPECT_EQ(app.UpgradeDocFilesAsDocxFiles(dir.file("Book"), true), !c.Found);
        EXPECT_EQ(asked, c.Found ? 1 : 0);
        EXPECT_TRUE(QFile::exists(path));
        // Each case must start with no .doc in the tree: a leftover Old.DOC would make the later
        // cases that expect no question ask one.
        QFile::remove(path);
    }
}

TEST(HostApp, EachDocFileIsAnnouncedAndTheWindowKeepsAnsweringWhileItConverts)
{
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "LibreOffice is not installed";
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    QuireTest::TempDir dir;
    QDir().mkpath(dir.file("Book/Part"));
    {
        TOfficeInstance office;
        auto d = office.NewDocument();
        d->SetText("Old words");
        d->StoreTo(dir.file("Book/Part/Chapter.doc"), "MS Word 97");
    }
    app.Confirm = [](const QString&) { return true; };
    // The window's own ticks while the office converts: answered only when the UI thread serves them.
    bool converting = false;
    int ticksWhileConverting = 0;
    QTimer tick;
    tick.setInterval(1);
    // Ticks count only between the first announcement and the return of the call, so events served
    // during the search beforehand prove nothing here.
    QObject::connect(&tick, &QTimer::timeout, [&] { ticksWhileConverting += converting ? 1 : 0; });
    tick.start();
    QStringList shown;
    ASSERT_TRUE(app.UpgradeDocFilesAsDocxFiles(dir.file("Book"), true, [&](const QString& text) {
        shown << text;
        converting = true;
    }));
    converting = false;
    tick.stop();
    // The source is given relative to the project folder and the result by name alone. No
    // Chapter.docx exists this time, so the name stays plain.
    EXPECT_EQ(shown, QStringList{"Converting: Part/Chapter.doc -> Chapter.docx"});
    EXPECT_TRUE(QFile::exists(dir.file("Book/Part/Chapter.docx")));
    EXPECT_FALSE(QFile::exists(dir.file("Book/Part/Chapter.doc")));
    EXPECT_GT(ticksWhileConverting, 0) << "the window answered nothing while the office converted";
    TOfficeInstance::ReleasePrivateInstance();
}

TEST(HostApp, ProjectStylesGoToEveryListedDocumentAndFailuresAreListed)
{
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    QuireTest::TempDir dir;
    const QString styles = DocxFixture::WriteWithStyle(dir.file("Global-Styles.docx"), {"x"}, "Chapter Title");
    const QString good = DocxFixture::Write(dir.file("one.docx"), {"one"});
    const QString bad = dir.file("broken.docx");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a package");
    }
    TFileSysObjExList docs;
    for (const QString& p : {good, dir.file("gone.docx"), bad}) {
        auto* n = new TFileSysObjEx();
        n->SetFullPath(p);
        docs.Add(n);
    }
    const QDir temp(OfficeWordOps::PrivateTempFolder());
    // Compared as a before and after list because the folder may already hold other templates.
    const QStringList before = temp.entryList({"*.dotx"}, QDir::Files);
    QString errors;
    // the missing document is skipped, not counted; the broken one is counted and listed
    EXPECT_EQ(app.ApplyProjectStylesToDocs(styles, docs, nullptr, errors, false), 1);
    EXPECT_TRUE(errors.startsWith(bad + ": \n")) << errors.toStdString();
    EXPECT_FALSE(errors.contains("gone.docx"));
    EXPECT_TRUE(ZipEntry(good, "word/styles.xml").contains("Chapter Title"));
    // the style document was cloned as a template for the run, and the clone is gone again
    EXPECT_EQ(temp.entryList({"*.dotx"}, QDir::Files), before);

    // two failures: a blank line between their entries
    docs.Add([&] {
        // The same broken path goes in a second time, so the list is now good, missing, broken,
        // broken, and the expected count is 2.
        auto* n = new TFileSysObjEx();
        n->SetFullPath(bad);
        return n;
    }());
    EXPECT_EQ(app.ApplyProjectStylesToDocs(styles, docs, nullptr, errors, false), 2);
    // `errors` still held the first run's entry when passed in. Exactly two matches show that each
    // run starts its list afresh; appending would give three.
    EXPECT_EQ(errors.count(bad + ": \n"), 2);
    EXPECT_TRUE(errors.contains("\n\n" + bad));

    // a style file that is no document cannot become a template
    EXPECT_THROW(app.ApplyProjectStylesToDocs(bad, docs, nullptr, errors, false), std::exception);
}

TEST(HostApp, RegistersTheOutlineOptionsForm)
{
    WordForms::RegisterEditorForms();
    TAppImplForMSWord app(*SharedContext().GlobalEventBus, *SharedContext().ThreadPool);
    app.AfterConstruction();
    // The provider returns a factory, not a form. It is called with no parent, so the unique_ptr
    // below is the sole owner.
    const auto make = TQzFormClassProvider::GetInst().GetFormClassByName("outlineOptionsForm");
    ASSERT_TRUE(make);
    std::unique_ptr<QWidget> form(make(nullptr));
    auto* options = qobject_cast<TfrmPlotvellumOptions*>(form.get());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->btnAdjustColumns->parentWidget(), options->pnlButtons);
    EXPECT_EQ(options->btnAdjustColumns->text(), "Adjust Column Widths and Visibility");
    // The form is never shown, so isVisible() would be false whatever the button's own state;
    // isHidden() reads that state.
    EXPECT_TRUE(options->btnAdjustColumns->isHidden());
}
