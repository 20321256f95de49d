// The document-type services of files, folders and views, and their registry and cache.

#include "../DataTestUtils.h"
#include "TestUtils.h"
#include "data/MetadataDb.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/doctype/FileDocTypeServices.h"
#include "data/doctype/MsWordDocTypeServiceImpl.h"
#include "data/doctype/VirtualDocTypeServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using M = TFileViewMode;

// GetEditorFormClass answers a QString, so the editor names are converted once here and the checks
// compare text with text.
const QString kAny = QString::fromLatin1(EditorForms::TfrmAnyFileEditor);
const QString kFolder = QString::fromLatin1(EditorForms::TfrmFolderEditor);
const QString kCork = QString::fromLatin1(EditorForms::TfrmCorkboardEditor);
const QString kText = QString::fromLatin1(EditorForms::TfrmTextEditor);

// Makes a new host on each call. A test that compares hosts, or gives one host to several
// services, must keep the result of a single call.
IDocTypeHostPtr host()
{
    return std::make_shared<IDocTypeHost>();
}

/// The registry with the standard table, made fresh for each test.
struct Registry : ::testing::Test
{
    // The provider is process-wide and InitInst keeps the host it already has, so an instance left
    // by an earlier test must go first. GetInst raises until InitInst has run, hence registration
    // comes last.
    void SetUp() override
    {
        TDocTypeServiceProvider::FreeInst();
        TDocTypeServiceProvider::InitInst(host());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
    }
    // Drops the registrations a test has added, replaced or removed, so they don't reach the next
    // test in the same process.
    void TearDown() override { TDocTypeServiceProvider::FreeInst(); }
};

/// Counts Initialize and Finalize calls.
class TCountingService : public TBaseDocTypeServiceImpl
{
public:
    using TBaseDocTypeServiceImpl::TBaseDocTypeServiceImpl;
    // The base version is not called. Counting is the whole effect, so the two numbers show how
    // often the cache makes each call.
    void Initialize() override { ++Inits; }
    void Finalize() override { ++Finals; }
    int Inits = 0;
    int Finals = 0;
};

} // namespace

// With both paths empty, the view mode alone can pick the editor. The all-column and content modes
// both give the any-file editor, and HasOwnEditor is false alongside.
TEST(DocTypeBase, EditorByViewModeAndOwnEditor)
{
    TBaseDocTypeServiceImpl base(host());
    EXPECT_EQ(base.GetEditorFormClass(QString(), QString(), M::fvmMajorColOutliner), kFolder);
    EXPECT_EQ(base.GetEditorFormClass(QString(), QString(), M::fvmAllColOutliner), kAny);
    EXPECT_EQ(base.GetEditorFormClass(QString(), QString(), M::fvmCorkboard), kCork);
    EXPECT_EQ(base.GetEditorFormClass(QString(), QString(), M::fvmDocContent), kAny);
    EXPECT_FALSE(base.HasOwnEditor(QString(), QString()));
    EXPECT_TRUE(base.IsAvailable());
    EXPECT_TRUE(base.IsDocSupportTextExtracting());
    EXPECT_TRUE(base.CanIndexInBackgroundThread());
}

// The service's own extension replaces the one passed in: Chapter.docx becomes Chapter.txt. Once
// that file exists, a two-digit counter starting at 02 goes before the extension.
TEST(DocTypeBase, NewDocPathReplacesTheExtensionAndCounts)
{
    QuireTest::TempDir dir;
    TPlainTextDocTypeServiceImpl txt(host());
    EXPECT_EQ(txt.GetNewDocFilePath(dir.path(), QStringLiteral("Chapter.docx")),
              dir.file(QStringLiteral("Chapter.txt")));
    dir.write(QStringLiteral("Chapter.txt"), "x");
    EXPECT_EQ(txt.GetNewDocFilePath(dir.path(), QStringLiteral("Chapter")), dir.file(QStringLiteral("Chapter02.txt")));
    // A folder given with a trailing slash leads to the same path, without a doubled separator.
    EXPECT_EQ(txt.GetNewDocFilePath(dir.path() + u'/', QStringLiteral("Chapter.docx")),
              dir.file(QStringLiteral("Chapter02.txt")));
}

TEST(DocTypeBase, PropertyReaderRefreshesTheModificationTime)
{
    QuireTest::TempDir dir;
    const QString f = dir.write(QStringLiteral("a.bin"), "abc");
    TBaseDocTypeServiceImpl base(host());
    TSQLFileMeta meta;
    TDocPropsResult r;

    // An empty set and a row whose time is set: nothing happens.
    meta.FileModTimeUtc = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    EXPECT_FALSE(base.RetrieveDocProperties(f, nullptr, nullptr, meta, r, TFileOperationType::fotOpenFile, false, {}));
    // One second after the epoch can't be the time of a file written a moment ago, so finding it
    // again proves that the row was left alone.
    EXPECT_EQ(meta.FileModTimeUtc.toMSecsSinceEpoch(), 1000);
    EXPECT_TRUE(r.MetaChangedFields.isEmpty());

    // A row whose time is unset is always filled.
    meta.FileModTimeUtc = QDateTime();
    // The result stays false although the row is filled. A caller learns of the new time from
    // MetaChangedFields, not from the return value.
    EXPECT_FALSE(base.RetrieveDocProperties(f, nullptr, nullptr, meta, r, TFileOperationType::fotOpenFile, false, {}));
    EXPECT_EQ(meta.FileModTimeUtc, QFileInfo(f).lastModified().toUTC());
    EXPECT_EQ(r.MetaChangedFields, QStringLiteral("FileModTimeUtc"));

    // Asked again for an unchanged file: nothing to report.
    EXPECT_FALSE(base.RetrieveDocProperties(f, nullptr, nullptr, meta, r, TFileOperationType::fotOpenFile, false,
                                            {TDocPropType::dptAllProps}));
    // r still held FileModTimeUtc from the call before, so the empty list also shows that a call
    // resets it.
    EXPECT_TRUE(r.MetaChangedFields.isEmpty());
}

TEST(FileDocTypes, AnyFileEditorFollowsTheContent)
{
    QuireTest::TempDir dir;
    TAnyFileDocTypeServiceImpl any(host());
    // The lengths are needed because QByteArray otherwise stops at the first NUL: "ab\0\0cd" would
    // be stored as the two bytes of ab.
    const QString md = dir.write(QStringLiteral("notes.md"), QByteArray("\0\0\0\0", 4));
    const QString bin = dir.write(QStringLiteral("data.xyz"), QByteArray("ab\0\0cd", 6));
    const QString empty = dir.write(QStringLiteral("empty.xyz"), QByteArray());
    // The mode makes no difference here, unlike in the base service, where the corkboard mode
    // gives the corkboard. The .md file opens as text although it holds nothing but NUL bytes. Of
    // the two .xyz files, the one with NUL bytes gets the any-file editor and the empty one counts
    // as text.
    for (M mode : {M::fvmUndefined, M::fvmDocContent, M::fvmCorkboard}) {
        EXPECT_EQ(any.GetEditorFormClass(QString(), md, mode), kText);
        EXPECT_EQ(any.GetEditorFormClass(QString(), bin, mode), kAny);
        EXPECT_EQ(any.GetEditorFormClass(QString(), empty, mode), kText);
    }
    // HasOwnEditor agrees with the editor choice above: true where the text editor shows the file,
    // false where the any-file editor is what remains.
    EXPECT_TRUE(any.HasOwnEditor(QString(), md));
    EXPECT_FALSE(any.HasOwnEditor(QString(), bin));
    EXPECT_EQ(any.GetDocTypeDisplayName(), QStringLiteral("Unsupported File"));
}

TEST(FileDocTypes, FoldersAndTextFilesAreCreated)
{
    QuireTest::TempDir dir;
    TFolderDocTypeServiceImpl folder(host());
    // The name passed in has no effect on folders: the first becomes New Folder and the second,
    // finding that name taken, New Folder02.
    const QString f1 = folder.CreateNewDoc(dir.path(), dir.path(), QStringLiteral("ignored"), {});
    const QString f2 = folder.CreateNewDoc(dir.path(), dir.path(), QStringLiteral("ignored"), {});
    EXPECT_EQ(QFileInfo(f1).fileName(), QStringLiteral("New Folder"));
    EXPECT_EQ(QFileInfo(f2).fileName(), QStringLiteral("New Folder02"));
    EXPECT_TRUE(QFileInfo(f2).isDir());
    // No directory can be made below /proc, so this forces a failure. It is reported as an empty
    // path and not as an exception, so a caller has to test the result.
    EXPECT_EQ(folder.CreateNewDoc(dir.path(), QStringLiteral("/proc/no/such"), QString(), {}), QString());

    TPlainTextDocTypeServiceImpl txt(host());
    dir.write(QStringLiteral("Chapter.txt"), "taken");
    const QString t = txt.CreateNewDoc(dir.path(), dir.path(), QStringLiteral("Chapter"), {});
    EXPECT_EQ(QFileInfo(t).fileName(), QStringLiteral("Chapter02.txt"));
    // Size 0 tells the new file from the one already there, which holds five bytes.
    EXPECT_EQ(QFileInfo(t).size(), 0);
}

// The test creates nothing under /p/Book, so the answers rest on the text of the paths. THEME/ is
// recognised in spite of its case and its trailing slash, and it wins over the corkboard mode.
TEST(FileDocTypes, FolderEditorAndTheThemeFolder)
{
    TFolderDocTypeServiceImpl folder(host());
    const QString prj = QStringLiteral("/p/Book");
    EXPECT_EQ(folder.GetEditorFormClass(prj, QStringLiteral("/p/Book/THEME/"), M::fvmCorkboard),
              QString::fromLatin1(EditorForms::TfrmThemeTopLevelFolderEditor));
    EXPECT_EQ(folder.GetEditorFormClass(prj, QStringLiteral("/p/Book/Writings"), M::fvmAllColOutliner), kAny);
    // For an ordinary folder the mode decides, but the content mode gives the folder editor where
    // the base service gives the any-file editor.
    EXPECT_EQ(folder.GetEditorFormClass(prj, QStringLiteral("/p/Book/Writings"), M::fvmDocContent), kFolder);
    EXPECT_EQ(folder.GetEditorFormClass(prj, QStringLiteral("/p/Book/Writings"), M::fvmCorkboard), kCork);
    EXPECT_TRUE(folder.IsFolder());
    EXPECT_TRUE(folder.IsContainer());
    EXPECT_FALSE(folder.IsDocSupportTextExtracting());
}

// A leading mark picks the decoder and is not part of the text. Without a mark, each byte is one
// Windows-1252 character: C3 A9, the UTF-8 form of a single accented letter, comes out as two
// characters, and 80 and 96 become the euro sign and the en dash.
TEST(FileDocTypes, TextDecodingByByteOrderMark)
{
    struct Case
    {
        const char* Name;
        QByteArray Bytes;
        QString Expected;
    };
    // The literals are split after the mark because a hex escape swallows the hex digits that
    // follow it: \xFE joined to "a" would read as \xFEa. The UTF-16 bytes also need their length
    // of 6, since they contain NULs.
    const Case cases[] = {
        {"UTF-16LE",
         QByteArray("\xFF\xFE"
                    "a\0\xE9\0",
                    6),
         QStringLiteral("a\u00E9")},
        {"UTF-8 with mark",
         QByteArray("\xEF\xBB\xBF"
                    "caf\xC3\xA9"),
         QStringLiteral("caf\u00E9")},
        {"no mark: Windows-1252, also for UTF-8 bytes", QByteArray("caf\xC3\xA9 \x80\x96"),
         QStringLiteral("caf\u00C3\u00A9 \u20AC\u2013")},
        {"empty", QByteArray(), QString()},
    };
    QuireTest::TempDir dir;
    TPlainTextDocTypeServiceImpl txt(host());
    for (const Case& c : cases) {
        // One file name serves the whole table, so the service has to read the file anew for each
        // case. Text remembered by path would fail the second one.
        const QString f = dir.write(QStringLiteral("t.txt"), c.Bytes);
        EXPECT_EQ(txt.ExtractText(f, QString()), c.Expected) << c.Name;
    }
    // A missing file gives the same empty text as an empty file, so the result can't tell the two
    // apart.
    EXPECT_EQ(txt.ExtractText(dir.file(QStringLiteral("missing.txt")), QString()), QString());
}

TEST(FileDocTypes, TextPropertiesDeliverTextOnlyWhenAsked)
{
    QuireTest::TempDir dir;
    const QString f = dir.write(QStringLiteral("t.txt"), "plain words");
    TPlainTextDocTypeServiceImpl txt(host());
    TSQLFileMeta meta;
    TDocPropsResult r;
    // Returns true along with the text. Further down, where just the word count is asked for, the
    // same service returns false.
    EXPECT_TRUE(txt.RetrieveDocProperties(f, nullptr, nullptr, meta, r, TFileOperationType::fotOpenFile, false,
                                          {TDocPropType::dptAllProps}));
    EXPECT_EQ(r.PlainText, QStringLiteral("plain words"));
    // The base service lists FileModTimeUtc after filling an unset time. The text service fills it
    // too, but leaves it out of the list.
    EXPECT_TRUE(r.MetaChangedFields.isEmpty());
    EXPECT_TRUE(meta.FileModTimeUtc.isValid()); // the row itself was refreshed
    EXPECT_FALSE(txt.RetrieveDocProperties(f, nullptr, nullptr, meta, r, TFileOperationType::fotOpenFile, false,
                                           {TDocPropType::dptWordCount}));
    // The text of the first call must not linger in the reused r, or it would pass for the answer
    // to this request.
    EXPECT_TRUE(r.PlainText.isEmpty());

    TPdfDocTypeServiceImpl pdf(host());
    // Unset again, so that the PDF service meets the state in which the base service fills the
    // time and lists it. Here the list stays empty.
    meta.FileModTimeUtc = QDateTime();
    EXPECT_FALSE(pdf.RetrieveDocProperties(f, nullptr, nullptr, meta, r, TFileOperationType::fotOpenFile, false,
                                           {TDocPropType::dptAllProps}));
    EXPECT_TRUE(r.MetaChangedFields.isEmpty());
}

TEST(FileDocTypes, KindsAnswerTheirTable)
{
    auto h = host();
    TGifDocTypeServiceImpl gif(h);
    TSvgDocTypeServiceImpl svg(h);
    TPdfDocTypeServiceImpl pdf(h);
    TDotxDocTypeServiceImpl dotx(h);
    EXPECT_EQ(gif.GetEditorFormClass(QString(), QString(), M::fvmDocContent),
              QString::fromLatin1(EditorForms::TfrmImageViewer));
    // The corkboard mode takes precedence over the viewer of the kind.
    EXPECT_EQ(gif.GetEditorFormClass(QString(), QString(), M::fvmCorkboard), kCork);
    // An empty name is a valid answer. The dialog filters then have nothing before the bar, as in
    // |*.png.
    EXPECT_TRUE(gif.GetDocTypeDisplayName().isEmpty());
    EXPECT_FALSE(gif.IsDocSupportTextExtracting());
    EXPECT_EQ(svg.GetEditorFormClass(QString(), QString(), M::fvmUndefined),
              QString::fromLatin1(EditorForms::TfrmSvgViewer));
    EXPECT_EQ(pdf.GetEditorFormClass(QString(), QString(), M::fvmDocContent),
              QString::fromLatin1(EditorForms::TfrmPdfViewer));
    EXPECT_EQ(pdf.GetDefaultFileExt(), QStringLiteral(".pdf"));
    EXPECT_EQ(dotx.GetEditorFormClass(QString(), QString(), M::fvmDocContent),
              QString::fromLatin1(EditorForms::TfrmWordEditor));
    // Opening in an external window doesn't exclude having an own editor: both answers are true
    // together.
    EXPECT_TRUE(dotx.OpensInExternalWindow());
    EXPECT_TRUE(dotx.HasOwnEditor(QString(), QString()));
}

// These kinds differ in how far the view mode counts. The corkboard view follows it, the publish
// view yields to the corkboard mode, and the settings and project kinds keep their own editor even
// there.
TEST(VirtualDocTypes, EditorsByKindAndMode)
{
    auto h = host();
    TCorkboardViewVirtualDocTypeServiceImpl cork(h);
    TProjectPublishVirtualDocTypeServiceImpl publish(h);
    TUnclassifiedVirtualDocTypeServiceImpl unclassified(h);
    TProjectVirtualDocTypeServiceImpl project(h);
    TGlobalSettingsViewVirtualDocTypeServiceImpl settings(h);
    EXPECT_EQ(cork.GetEditorFormClass(QString(), QString(), M::fvmDocContent), kCork);
    EXPECT_EQ(cork.GetEditorFormClass(QString(), QString(), M::fvmMajorColOutliner), kFolder);
    EXPECT_EQ(cork.GetEditorFormClass(QString(), QString(), M::fvmAllColOutliner), kAny);
    EXPECT_EQ(publish.GetEditorFormClass(QString(), QString(), M::fvmCorkboard), kCork);
    EXPECT_EQ(publish.GetEditorFormClass(QString(), QString(), M::fvmDocContent),
              QString::fromLatin1(EditorForms::TfrmProjectPublishEditor));
    EXPECT_EQ(settings.GetEditorFormClass(QString(), QString(), M::fvmCorkboard),
              QString::fromLatin1(EditorForms::TfrmGlobalSettingsTab));
    EXPECT_EQ(project.GetEditorFormClass(QString(), QString(), M::fvmCorkboard),
              QString::fromLatin1(EditorForms::TfrmProjectWorkSpace));
    // The name in front of the extension picks the editor. With an unknown name there is none, not
    // even the any-file editor: the result is empty and HasOwnEditor is false.
    EXPECT_EQ(unclassified.GetEditorFormClass(QString(), QStringLiteral("versioncheck.VIRTUAL_Unclassified"),
                                              M::fvmDocContent),
              QString::fromLatin1(EditorForms::TfrmVersionCheckTab));
    EXPECT_EQ(
        unclassified.GetEditorFormClass(QString(), QStringLiteral("Other.Virtual_Unclassified"), M::fvmDocContent),
        QString());
    EXPECT_FALSE(unclassified.HasOwnEditor(QString(), QStringLiteral("Other.Virtual_Unclassified")));
    EXPECT_TRUE(cork.IsVirtualDoc());
    EXPECT_TRUE(unclassified.IsVirtualDoc());
    // A project does not count as a virtual document, and unlike the corkboard view it supports
    // text extraction.
    EXPECT_FALSE(project.IsVirtualDoc());
    EXPECT_TRUE(project.IsContainer());
    EXPECT_TRUE(project.IsDocSupportTextExtracting());
    EXPECT_FALSE(cork.IsDocSupportTextExtracting());
}

TEST_F(Registry, ExtensionsMapToTheirKinds)
{
    TDocTypeServiceProvider& p = TDocTypeServiceProvider::GetInst();
    // The provider creates a service per call, so the raw pointers given to dynamic_cast would
    // dangle once the lambda returns. This vector owns the services until the test ends.
    std::vector<IDocTypeServicePtr> keep;
    auto kind = [&](const QString& ext) {
        keep.push_back(p.GetDocTypeService(ext));
        return keep.back().get();
    };
    // No extension means a folder, and the lookup ignores case. An extension without an entry,
    // such as .xyz, falls back to the any-file service. So does .doc, which IsFileTypeSupported
    // therefore denies.
    EXPECT_NE(dynamic_cast<TFolderDocTypeServiceImpl*>(kind(QString())), nullptr);
    EXPECT_NE(dynamic_cast<TFolderDocTypeServiceImpl*>(kind(QStringLiteral(".VIRTUAL_FOLDER"))), nullptr);
    EXPECT_NE(dynamic_cast<TSvgDocTypeServiceImpl*>(kind(QStringLiteral(".SVG"))), nullptr);
    EXPECT_NE(dynamic_cast<TAnyFileDocTypeServiceImpl*>(kind(QStringLiteral(".xyz"))), nullptr);
    EXPECT_NE(dynamic_cast<TAnyFileDocTypeServiceImpl*>(kind(QStringLiteral(".doc"))), nullptr);
    EXPECT_NE(dynamic_cast<TMsWordDocTypeServiceImpl*>(kind(QStringLiteral(".DocX"))), nullptr);
    EXPECT_NE(dynamic_cast<TJpgDocTypeServiceImpl*>(kind(QStringLiteral(".jpeg"))), nullptr);
    EXPECT_TRUE(p.IsFileTypeSupported(QStringLiteral(".Svg")));
    EXPECT_FALSE(p.IsFileTypeSupported(QStringLiteral(".doc")));

    QuireTest::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("Part.One")));
    // An existing directory is a folder even with a dot in its name, so Part.One does not give
    // .One. README is not on disk, and having no extension it is taken for a folder too. In
    // a.b/c.txt the dot of the parent folder is ignored.
    EXPECT_EQ(TDocTypeServiceProvider::GetFileExtByFullPath(dir.file(QStringLiteral("Part.One"))),
              QStringLiteral(".Virtual_folder"));
    EXPECT_EQ(TDocTypeServiceProvider::GetFileExtByFullPath(dir.file(QStringLiteral("README"))),
              QStringLiteral(".Virtual_folder"));
    EXPECT_EQ(TDocTypeServiceProvider::GetFileExtByFullPath(dir.file(QStringLiteral("a.b/c.txt"))),
              QStringLiteral(".txt"));

    // Re-registering replaces, an empty factory removes.
    p.RegisterDocTypeService(QStringLiteral(".txt"),
                             [](const IDocTypeHostPtr& a) { return std::make_shared<TPdfDocTypeServiceImpl>(a); });
    EXPECT_NE(dynamic_cast<TPdfDocTypeServiceImpl*>(kind(QStringLiteral(".txt"))), nullptr);
    // Keys are matched without regard to case, so the empty factory for .TXT takes away the .txt
    // entry that was replaced above.
    p.RegisterDocTypeService(QStringLiteral(".TXT"), {});
    EXPECT_FALSE(p.IsFileTypeSupported(QStringLiteral(".txt")));
}

TEST_F(Registry, MasksAndFilters)
{
    TDocTypeServiceProvider& p = TDocTypeServiceProvider::GetInst();
    const QString masks = p.GetAllSupportedFileExtAsFileMasks();
    EXPECT_TRUE(masks.contains(QStringLiteral("*.docx")));
    EXPECT_TRUE(masks.contains(QStringLiteral("*.svg")));
    // Virtual kinds stay out of the plain masks, while the dialog filters below do offer the
    // virtual corkboard and publish kinds.
    EXPECT_FALSE(masks.contains(QStringLiteral("virtual"), Qt::CaseInsensitive));
    const QString multi = p.GetAllSupportedFileExtAsFileOpenDialogMultiFilters();
    EXPECT_TRUE(multi.contains(QStringLiteral("Corkboard|*.virtual_corkboard")));
    EXPECT_TRUE(multi.contains(QStringLiteral("Plain Text|*.txt")));
    EXPECT_TRUE(multi.contains(QStringLiteral("|*.png"))); // images have no display name
    EXPECT_FALSE(multi.contains(QStringLiteral("virtual_folder")));
    const QString single = p.GetAllSupportedFileExtAsFileOpenDialogSingleFilter(QStringLiteral("Documents"));
    EXPECT_TRUE(single.startsWith(QStringLiteral("Documents|*.")));
    EXPECT_TRUE(single.contains(QStringLiteral("*.virtual_publish")));
    EXPECT_FALSE(p.GetAllSupportedFileExts().contains(QStringLiteral("virtual_folder")));
    // The input alternates captions and masks between bars, with semicolons inside a mask list. Qt
    // wants the masks in brackets, parted by blanks, and two semicolons between entries, so the
    // four pieces here become two entries.
    EXPECT_EQ(TDocTypeServiceProvider::ToQtFileDialogFilter(QStringLiteral("Docs|*.docx;*.txt|Text|*.txt")),
              QStringLiteral("Docs (*.docx *.txt);;Text (*.txt)"));
}

TEST_F(Registry, OwnEditorDecidesWhatGoesToTheDesktop)
{
    TDocTypeServiceProvider& p = TDocTypeServiceProvider::GetInst();
    QuireTest::TempDir dir;
    struct Case
    {
        const char* name;
        QByteArray content;
        bool own;
    };
    // Registered kinds answer by extension: a.docx holds just "x" and still has an editor. The
    // others depend on content: h.odt and i.doc contain NUL bytes and get none, while g.md and
    // j.sh hold text.
    const Case cases[] = {
        {"a.docx", "x", true},
        {"b.DOTX", "x", true},
        {"c.pdf", "%PDF", true},
        {"d.PNG", "x", true},
        {"e.svg", "<svg/>", true},
        {"f.txt", "x", true},
        {"g.md", "# notes\n", true}, // no kind of its own, but text: the text editor shows it
        {"h.odt", QByteArray("PK\x03\x04\0\0\0", 7), false},
        {"i.doc", QByteArray("\xD0\xCF\x11\xE0\0\0\0\0", 8), false},
        {"j.sh", "#!/bin/sh\n", true}, // a script is text; the desktop never gets it from here
    };
    for (const Case& c : cases) {
        const QString path = dir.write(QString::fromLatin1(c.name), c.content);
        EXPECT_EQ(p.HasOwnEditor(dir.path(), path), c.own) << c.name;
    }
    EXPECT_TRUE(p.HasOwnEditor(dir.path(), dir.path())) << "a folder shows in the folder view";
}

TEST(DocTypeRegistry, GetInstBeforeInitInstRaisesAndInitInstKeepsTheFirst)
{
    // There is no fixture here, so the test clears a leftover instance itself and frees its own at
    // the end.
    TDocTypeServiceProvider::FreeInst();
    try {
        TDocTypeServiceProvider::GetInst();
        // Reached if GetInst returns instead of raising. Without it the test would pass when no
        // exception comes.
        FAIL() << "no exception";
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Call TDocTypeServiceProvider.InitInst first!"));
    }
    auto first = host();
    TDocTypeServiceProvider::InitInst(first);
    // The second host is ignored without an error, so changing the host takes a FreeInst first.
    // The check compares pointers: App must be the very object passed first.
    TDocTypeServiceProvider::InitInst(host());
    EXPECT_EQ(TDocTypeServiceProvider::GetInst().App(), first);
    TDocTypeServiceProvider::FreeInst();
}

TEST_F(Registry, CacheKeepsOneInitialisedServicePerExtension)
{
    TDocTypeServiceProvider& p = TDocTypeServiceProvider::GetInst();
    p.RegisterDocTypeService(QStringLiteral(".cnt"),
                             [](const IDocTypeHostPtr& a) { return std::make_shared<TCountingService>(a); });
    // The provider itself caches nothing. Both temporaries live until the comparison is over, so
    // two services can't share an address by chance.
    EXPECT_NE(p.GetDocTypeService(QStringLiteral(".cnt")), p.GetDocTypeService(QStringLiteral(".cnt")));
    // Declared outside the block so that the service outlives the cache: the last check reads
    // Finals after the cache has been destroyed.
    std::shared_ptr<TCountingService> svc;
    {
        TDocTypeServiceCacher cache;
        const IDocTypeServicePtr a = cache.GetCachedOrCreateDocTypeService(QStringLiteral(".cnt"));
        const IDocTypeServicePtr b = cache.GetCachedOrCreateDocTypeService(QStringLiteral(".CNT"));
        EXPECT_EQ(a, b);
        svc = std::dynamic_pointer_cast<TCountingService>(a);
        ASSERT_TRUE(svc);
        // Two lookups, .cnt and .CNT, led to one service that was initialised once.
        EXPECT_EQ(svc->Inits, 1);
        EXPECT_EQ(svc->Finals, 0);

        QuireTest::TempDir dir;
        const QString txt = dir.write(QStringLiteral("a.txt"), "hello");
        EXPECT_EQ(cache.ExtractText(txt), QStringLiteral("hello"));
        // A path without an extension resolves to the folder kind, which has no text to extract.
        EXPECT_EQ(cache.ExtractText(dir.file(QStringLiteral("noext"))), QString());
        EXPECT_FALSE(cache.IsDocSupportTextExtracting(dir.file(QStringLiteral("noext"))));
        // Neither p.png nor x.docx exists on disk. The extension is enough to answer these
        // questions.
        EXPECT_FALSE(cache.IsDocSupportTextExtracting(dir.file(QStringLiteral("p.png"))));
        EXPECT_TRUE(cache.IsDocSupportTextExtracting(dir.file(QStringLiteral("x.docx"))));
        EXPECT_TRUE(cache.CanIndexInBackgroundThread(dir.file(QStringLiteral("x.docx"))));
    }
    // Destroying the cache finalizes the service, once, to match its single Initialize.
    EXPECT_EQ(svc->Finals, 1);
}
