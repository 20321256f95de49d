// The Word document service on small documents made by the native engine in the test.

#include "../DataTestUtils.h"
#include "TestUtils.h"
#include "data/MetadataDb.h"
#include "data/doctype/MsWordDocTypeServiceImpl.h"
#include "data/project/ProjectDb.h"
#include "office/QzMsWordUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

/// A host whose per-user data folder is the test's own.
class TTestHost : public IDocTypeHost
{
public:
    explicit TTestHost(QString dataFolder) : FData(std::move(dataFolder)) {}
    // Blank documents are stored below this folder, so a test starts without prepared ones and the
    // user's real data folder is not used.
    QString GetAppLocalDataFolder() const override { return FData; }

private:
    QString FData;
};

// Returns the path it was given, so a call can stand where a path is expected.
QString makeDoc(const QString& path, const QString& text)
{
    const IWordDocumentPtr doc = TQzMsWordUtils::NativeApplication()->Documents()->Add();
    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, text);
    TWordSaveAsArgs args;
    args.FileName = path;
    doc->SaveAs(args);
    doc->Close(false);
    return path;
}

// A file that can't be opened gives an empty array, just as an empty file does. Comparing two
// results therefore proves something only when one of the files is known to have content.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

IWordDocumentPtr openDoc(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    args.ReadOnly = true;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

// Ctx plays the application's part: the paths the service wants released land in Released and its
// progress texts in Progress. The tests read both as a log of the preparation work.
struct WordService : ::testing::Test
{
    // Declared first and so destroyed last, after the host and the service that work with paths
    // inside it.
    QuireTest::TempDir Dir;
    std::shared_ptr<TTestHost> Host;
    std::unique_ptr<TMsWordDocTypeServiceImpl> Svc;
    TNewDocContext Ctx;
    QStringList Released;
    QStringList Progress;

    void SetUp() override
    {
        // The cache of blank documents is static and outlives a service object. Without this call
        // a test could be served a blank document prepared in another test's folder.
        TMsWordDocTypeServiceImpl::ClearBlankDocCache();
        Host = std::make_shared<TTestHost>(Dir.file(QStringLiteral("appdata")));
        Svc = std::make_unique<TMsWordDocTypeServiceImpl>(Host);
        Ctx.EnsureFileIsNotLocked = [this](const QString& p) { Released << p; };
        Ctx.ShowProgress = [this](const QString& t) { Progress << t; };
    }
    void TearDown() override { TMsWordDocTypeServiceImpl::ClearBlankDocCache(); }
};

} // namespace

TEST_F(WordService, NewDocumentsComeFromTheBlankDocumentOfTheirProjectsTemplate)
{
    const QString prjA = Dir.file(QStringLiteral("A"));
    const QString prjB = Dir.file(QStringLiteral("B"));
    QDir().mkpath(prjA);
    QDir().mkpath(prjB);
    makeDoc(prjA + QStringLiteral("/Global-Styles.dotx"), QStringLiteral("styles of A"));

    // An empty name gives New Document. This first call for A also prepares the blank document,
    // which shows in the three progress texts and the one released path.
    const QString first = Svc->CreateNewDoc(prjA, prjA, QString(), Ctx);
    EXPECT_EQ(QFileInfo(first).fileName(), QStringLiteral("New Document.docx"));
    EXPECT_EQ(Progress.size(), 3);
    EXPECT_EQ(Progress.last(), QStringLiteral("One-time initialization: Apply global styles for the  blank document."));
    EXPECT_EQ(Released, QStringList{prjA + QStringLiteral("/Global-Styles.dotx")});
    const QString blankA = Svc->GetBlankDocTemplatePath(prjA + QStringLiteral("/Global-Styles.dotx"));
    EXPECT_TRUE(QFileInfo(blankA).isFile());
    // Just the start is compared, because the rest of the file name varies with the style
    // template's path.
    EXPECT_TRUE(blankA.startsWith(Dir.file(QStringLiteral("appdata/DocContentTemplates/BlankWordDoc16_"))));

    // The second one is a byte copy, made without any preparation.
    Progress.clear();
    const QString second = Svc->CreateNewDoc(prjA, prjA, QString(), Ctx);
    EXPECT_EQ(QFileInfo(second).fileName(), QStringLiteral("New Document02.docx"));
    EXPECT_TRUE(Progress.isEmpty());
    EXPECT_EQ(bytesOf(second), bytesOf(blankA));
    // A document without text still holds one paragraph mark, which is read back as "\r". The same
    // mark ends the texts expected in the tests below.
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(second), QStringLiteral("\r"));

    // Project B has no style template: it gets a blank document of its own, not A's.
    const QString inB = Svc->CreateNewDoc(prjB, prjB, QStringLiteral("Chapter.txt"), Ctx);
    EXPECT_EQ(QFileInfo(inB).fileName(), QStringLiteral("Chapter.docx"));
    const QString blankB = Svc->GetBlankDocTemplatePath(prjB + QStringLiteral("/Global-Styles.dotx"));
    // The blank document's path is derived from the style template's path, even when no such
    // template exists, as in B. That keeps the styles of A out of the documents of B.
    EXPECT_NE(blankA, blankB);
    EXPECT_TRUE(QFileInfo(blankB).isFile());

    // A later run loads the blank document from its file.
    TMsWordDocTypeServiceImpl::ClearBlankDocCache();
    Progress.clear();
    // The copy in memory is gone, so an empty Progress shows that the blank document was read back
    // from disk and not prepared a second time.
    const QString third = Svc->CreateNewDoc(prjA, prjA, QStringLiteral("Three"), Ctx);
    EXPECT_TRUE(Progress.isEmpty());
    EXPECT_EQ(bytesOf(third), bytesOf(blankA));
}

// The constructor accepts a null application, and the refusal comes when a document is to be
// created. A context without callbacks is refused in the same place, even though the host is
// valid.
TEST_F(WordService, NewDocumentNeedsTheApplicationAndTheEventBus)
{
    TMsWordDocTypeServiceImpl noApp(nullptr);
    try {
        noApp.CreateNewDoc(Dir.path(), Dir.path(), QString(), Ctx);
        FAIL();
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The \"aApp: IApp\" parameter must be provided!"));
    }
    try {
        Svc->CreateNewDoc(Dir.path(), Dir.path(), QString(), TNewDocContext());
        FAIL();
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The aEventBus parameter must be provided!"));
    }
}

TEST_F(WordService, PropertiesListOnlyWhatChanged)
{
    // The first paragraph has 22 words and more than 100 characters, the second has 2 words. That
    // gives the word count of 24 and forces the description to be cut.
    const QString text = QStringLiteral("Once upon a time there was a long synopsis that keeps going well past one "
                                        "hundred characters, so it must be cut.\rSecond paragraph.");
    const QString path = makeDoc(Dir.file(QStringLiteral("a.docx")), text);
    TSQLProjectData prj;
    TSQLFileMeta meta;
    TDocPropsResult r;
    const TDocPropTypes all{TDocPropType::dptAllProps};

    EXPECT_TRUE(
        Svc->RetrieveDocProperties(path, openDoc(path), &prj, meta, r, TFileOperationType::fotSaveFile, true, all));
    // The file states no page count and this service has no worker to ask the office's layout: the
    // document has the one page every document has.
    EXPECT_EQ(
        r.MetaChangedFields,
        QStringLiteral("FileModTimeUtc, WordCount, CharCount, PageCount, PageDescription, SynopsisWasAutoExtracted"));
    EXPECT_EQ(meta.WordCount, 24);
    EXPECT_EQ(meta.PageCount, 1);
    // The exact place of the cut is left open: at most 100 characters, taken from the start of the
    // text.
    EXPECT_LE(meta.PageDescription.size(), 100);
    EXPECT_TRUE(text.startsWith(meta.PageDescription));
    EXPECT_TRUE(meta.SynopsisWasAutoExtracted);
    EXPECT_EQ(r.PlainText, text + u'\r');
    // On a save the row gets a time still ahead of the clock, not that of the file, which was
    // written earlier. The next save lists FileModTimeUtc again, although the document is
    // unchanged.
    EXPECT_GT(meta.FileModTimeUtc, QDateTime::currentDateTimeUtc());

    // Saved again unchanged: only the time.
    EXPECT_TRUE(
        Svc->RetrieveDocProperties(path, openDoc(path), &prj, meta, r, TFileOperationType::fotSaveFile, true, all));
    EXPECT_EQ(r.MetaChangedFields, QStringLiteral("FileModTimeUtc"));

    // Blanks count when the project says so.
    prj.CountSpacesAsCharacters = true;
    const int without = meta.CharCount;
    // The text has 22 blanks between its words, so the count must grow once they are included.
    // With the time already set, asking for this one property on an open lists nothing else.
    Svc->RetrieveDocProperties(path, openDoc(path), &prj, meta, r, TFileOperationType::fotOpenFile, true,
                               {TDocPropType::dptCharCount});
    EXPECT_EQ(r.MetaChangedFields, QStringLiteral("CharCount"));
    EXPECT_GT(meta.CharCount, without);

    // A synopsis the user typed is never replaced.
    meta.PageDescription = QStringLiteral("Mine");
    // With the flag off, the description counts as the user's: a request for all properties keeps
    // "Mine" and leaves the field out of the list.
    meta.SynopsisWasAutoExtracted = false;
    Svc->RetrieveDocProperties(path, openDoc(path), &prj, meta, r, TFileOperationType::fotOpenFile, true, all);
    EXPECT_EQ(meta.PageDescription, QStringLiteral("Mine"));
    EXPECT_FALSE(r.MetaChangedFields.contains(QStringLiteral("PageDescription")));
}

// The extension decides, whatever its case, and not the content: both copies hold the same bytes,
// yet report.DOC is read while template.dotx is refused and its row keeps the default count.
TEST_F(WordService, PropertiesFromFileOnlyForWordDocuments)
{
    const QString docx = makeDoc(Dir.file(QStringLiteral("a.docx")), QStringLiteral("one two three"));
    QFile::copy(docx, Dir.file(QStringLiteral("report.DOC")));
    QFile::copy(docx, Dir.file(QStringLiteral("template.dotx")));
    TSQLFileMeta meta;
    TDocPropsResult r;
    EXPECT_TRUE(Svc->RetrieveDocPropertiesFromFile(Dir.file(QStringLiteral("report.DOC")), nullptr, meta, r,
                                                   TFileOperationType::fotOpenFile, nullptr, true,
                                                   {TDocPropType::dptAllProps}));
    EXPECT_EQ(meta.WordCount, 3);
    TSQLFileMeta other;
    EXPECT_FALSE(Svc->RetrieveDocPropertiesFromFile(Dir.file(QStringLiteral("template.dotx")), nullptr, other, r,
                                                    TFileOperationType::fotOpenFile, nullptr, true,
                                                    {TDocPropType::dptAllProps}));
    EXPECT_EQ(other.WordCount, 0);
    // r comes from the successful call before, so a refusal has to clear its text as well.
    EXPECT_TRUE(r.PlainText.isEmpty());
}

// The outcomes differ by kind of failure: a protected document gives empty text, a broken one
// raises.
TEST_F(WordService, TextOfProtectedBrokenAndNormalDocuments)
{
    const QString ok = makeDoc(Dir.file(QStringLiteral("ok.docx")), QStringLiteral("plain"));
    EXPECT_EQ(Svc->ExtractText(ok, QString()), QStringLiteral("plain\r"));

    QByteArray cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    cfb += QByteArray(512, '\0');
    // The length is in bytes: 16 characters of two bytes each. Without it the copy would stop at
    // the first NUL byte.
    cfb += QByteArray(reinterpret_cast<const char*>(u"EncryptedPackage"), 32);
    const QString locked = Dir.write(QStringLiteral("locked.docx"), cfb);
    EXPECT_EQ(Svc->ExtractText(locked, QString()), QString());

    const QString broken = Dir.write(QStringLiteral("broken.docx"), "not a package");
    try {
        Svc->ExtractText(broken, QString());
        FAIL();
    } catch (const EAppBaseException& e) {
        // The message ends with the path of the file, and just that part is compared.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(": File:") + broken)) << e.Message().toStdString();
    }
}

// The last argument asks to write only into an empty document. When it is true and there is text,
// the call returns false and the file stays the same byte for byte. When it is false, the old text
// is replaced.
TEST_F(WordService, SettingTheTextRespectsOnlyIfEmpty)
{
    const QString full = makeDoc(Dir.file(QStringLiteral("full.docx")), QStringLiteral("kept"));
    const QByteArray before = bytesOf(full);
    EXPECT_FALSE(Svc->SetDocContentAsPlainText(full, QStringLiteral("new"), true));
    EXPECT_EQ(bytesOf(full), before);
    EXPECT_TRUE(Svc->SetDocContentAsPlainText(full, QStringLiteral("new"), false));
    EXPECT_EQ(Svc->ExtractText(full, QString()), QStringLiteral("new\r"));
    // A document made without text counts as empty, so the write goes ahead even with the
    // restriction on.
    const QString empty = makeDoc(Dir.file(QStringLiteral("empty.docx")), QString());
    EXPECT_TRUE(Svc->SetDocContentAsPlainText(empty, QStringLiteral("filled"), true));
    EXPECT_EQ(Svc->ExtractText(empty, QString()), QStringLiteral("filled\r"));
    // A missing file is answered with false, not with an exception.
    EXPECT_FALSE(Svc->SetDocContentAsPlainText(Dir.file(QStringLiteral("missing.docx")), QStringLiteral("x"), false));
}

TEST_F(WordService, KindAnswers)
{
    EXPECT_EQ(Svc->GetDefaultFileExt(), QStringLiteral(".docx"));
    EXPECT_EQ(Svc->GetDocTypeDisplayName(), QStringLiteral("MS Word Document (.docx)"));
    EXPECT_TRUE(Svc->IsAvailable());
    EXPECT_TRUE(Svc->SupportsHtmlOutput());
    EXPECT_TRUE(Svc->OpensInExternalWindow());
    EXPECT_EQ(Svc->GetEditorFormClass(QString(), QString(), TFileViewMode::fvmDocContent),
              QString::fromLatin1(EditorForms::TfrmWordEditor));
    // The corkboard mode takes precedence over the Word editor, as it does over the image viewer.
    EXPECT_EQ(Svc->GetEditorFormClass(QString(), QString(), TFileViewMode::fvmCorkboard),
              QString::fromLatin1(EditorForms::TfrmCorkboardEditor));
    Svc->Finalize(); // no office was started: nothing to quit
}
