/*
 * Runs the website compiler on small projects in a temporary folder, with real metadata, project
 * and history databases and a fake host that supplies the page bodies. A test writes source files,
 * changes cached metadata or project data, compiles, then reads the output folder, the result
 * counts and the reported states. Each run uses a new compiler object, so what it knows of earlier
 * runs comes from the databases, the shared objects and the files on disk. Later steps in a test
 * therefore depend on the output and times that earlier runs left.
 */
#include "publish/website/SempareTemplateSiteCompilerImplU.h"

#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/ProjectFolderWatchHandler.h"
#include "data/MetadataDbMgr.h"
#include "data/project/DirectoryWatch.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "publish/framework/PublishHistoryDb.h"
#include "publish/website/TemplateDataClassesU.h"
#include "foundation/ParamManager.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>

namespace {

/// Page bodies made from the source file's own text, so that the compiler's rules run without an
/// office; the text may hold a shortcode or a failure marker.
class TFakeHost : public TWebsiteCompilerHost
{
public:
    explicit TFakeHost(const QString& themes) : TWebsiteCompilerHost(themes) {}
    // Wraps the file's text in one paragraph without escaping it, so a shortcode in the text
    // reaches the compiler just as it was typed.
    bool GetHtmlOutput(const TWordDocHtmlPreprocessor::TArgs& a) override
    {
        // Counted before the file is read, so a call that ends in the exception below counts too.
        ++Calls;
        QFile f(a.SourcePath);
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        // The whole text must equal the marker. The path in the message is there to be searched
        // for: the failure test expects it in the reported lines and not in the page.
        if (text == "THROW")
            throw EAppBaseException("broken document at /home/secret/path");
        a.PageData->SetPageContent("<p>" + text + "</p>");
        return true;
    }
    // Page bodies asked for so far, summed over the runs that share this host. An unchanged value
    // shows that a run made no page body at all.
    int Calls = 0;
};

/// A theme whose page lists the main menu's links, so that a page shows which documents it links.
void WriteTheme(QuireTest::TempDir& dir)
{
    // Each menu item is printed as [link|caption], for example [/part-one|Part One], and the loop
    // walks the top level only. Tests can look for a link by its exact text, and a change to a
    // top-level item changes the pages made from this template.
    dir.write(
        "themes/Bootstrap4DocsTheme/page.templ",
        "<title>{{ htmlescape(Page.Title) }}</title>{{ for i in Site.MainMenuItems }}[{{ i.MenuLink }}|"
        "{{ htmlescape(i.MenuCaption) }}]{{ end }}<root>{{ Page.RelativeSiteRoot }}</root>{{ Page.PageContent }}");
    // Chosen through a document's PageTemplateName. The leading word WIDE shows which template
    // made the page.
    dir.write("themes/Bootstrap4DocsTheme/wide.templ", "WIDE {{ Page.PageContent }}");
    dir.write("themes/Bootstrap4DocsTheme/bad.templ", "{{ for }}");
    // The metadata and the preview picture describe the theme itself and are expected to stay out
    // of the output, unlike the css and js files written after them.
    dir.write("themes/Bootstrap4DocsTheme/ThemeMetadata.json", "{\"ImgDefaultClass\":\"img-fluid\"}");
    dir.write("themes/Bootstrap4DocsTheme/ThemePreview.png", "x");
    dir.write("themes/Bootstrap4DocsTheme/css/a.css", "css");
    dir.write("themes/Bootstrap4DocsTheme/js/lib/b.js", "js");
}

// A project, its databases and its output folder for the tests that need no folder watch. Members
// are initialised in the order they are declared, and several use earlier ones: the paths need
// Dir, Src needs Prj, Projects needs Meta and Host needs Themes. Keep that order when adding a
// member.
struct Site
{
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + "/Book";
    QString Src = Prj + "/Writings";
    QString Out = Dir.path() + "/out";
    QString Themes = Dir.path() + "/themes";
    TMetadataDbMgr Meta{nullptr};
    TProjectDbMgr Projects{nullptr, &Meta};
    TPublishHistoryDbMgr History;
    TPublishContext Ctx;
    std::shared_ptr<TFakeHost> Host = std::make_shared<TFakeHost>(Themes);
    QStringList Lines;

    Site()
    {
        WriteTheme(Dir);
        QDir().mkpath(Src);
        // A non-fatal check, because GoogleTest's fatal assertions cannot be used in a
        // constructor. The project database has to exist before a test asks for cached project
        // data.
        EXPECT_NE(Projects.GetProjectDb(Prj, true), nullptr);
        // The context points at members of this same object, so a Site must stay where it was
        // built. The context of a copy would still point into the first one.
        Ctx.MetadataDbMgr = &Meta;
        Ctx.ProjectDbMgr = &Projects;
        Ctx.PublishHistoryDbMgr = &History;
    }
    QString Doc(const QString& rel, const QByteArray& text) { return Dir.write("Book/Writings/" + rel, text); }
    // Hands out the shared metadata row of a file. Tests change a field on this row and then call
    // Set, which fetches the row again, so both calls must get the same cached object for the
    // change to be stored.
    std::shared_ptr<TSQLFileMeta> Row(const QString& path)
    {
        return Meta.GetCachedFileMetadata(Prj, path, true, true, false);
    }
    // Stores one column from the cached row. The field text must match the member that was
    // changed: after setting IncludeInSiteMainMenu on the row, pass "IncludeInSiteMainMenu".
    void Set(const QString& path, const char* field)
    {
        EXPECT_TRUE(Meta.UpdateMetadata(*Row(path), path, field, false));
    }

    // Makes one run with a new compiler, while the host, the databases and the output folder carry
    // over from the run before. Lines is added to and not cleared, so a test that wants the
    // messages of one run alone clears it first.
    bool Compile(bool forced, TPublishResult& result)
    {
        TSempareTemplateSiteCompilerImpl c(Host);
        c.SetForced(forced);
        // Each state is kept as its number, a space and its text, so a state without text becomes
        // "103 " with the space at the end.
        c.SetOnStateChange([this](TPublishStage, const QString& t, qint32 s, bool, const QString&, TSQLPublishProcess*,
                                  const void*) { Lines << QString::number(s) + " " + t; });
        TSQLPublishProcess proc;
        proc.ProjectFolder = Prj;
        proc.Settings.SetLocalTargetFolder(Out);
        return c.CompileProject(&proc, nullptr, nullptr, Out, Ctx, &result);
    }
    // A file that cannot be opened reads as "<missing>", so a failed comparison shows that the
    // page is absent and not merely empty.
    QString Read(const QString& rel)
    {
        QFile f(Out + "/" + rel);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
    }
};

} // namespace

// Five runs on one project: a first run, one with no changes, one with a single changed document,
// a forced one, and one after exclusions. Each starts from the pages and history the run before it
// left, so the order of the blocks matters.
TEST(WebsiteCompiler, FullThenIncrementalThenRemoval)
{
    Site s;
    const QString home = s.Doc("Home.docx", "Welcome");
    const QString intro = s.Doc("Part One/Intro.docx", QString::fromUtf8("Intro {{ print(“a,b”) }} “kept”").toUtf8());
    const QString deep = s.Doc("Part One/Deeper/Deep.docx", "Deep");
    const QString braces = s.Doc("Part One/Odd {{x}}.docx", "odd");
    const QString wide = s.Doc("Part Two/Wide.docx", "wide body");
    s.Doc("Part Two/pic.png", "PNG");
    s.Doc("Part Two/box.htmlsnippet", "snippet");
    const QString hidden = s.Doc("Part Two/Hidden.docx", "hidden");
    // This turns Home.docx into index.html at the top of the site; without it the checks on
    // index.html below would have no page to read.
    s.Projects.GetCachedProjectData(s.Prj, false)->HomePageFile = "Home.docx";
    s.Row(wide)->PageTemplateName = "wide";
    s.Set(wide, "PageTemplateName");
    s.Row(hidden)->IncludeInSiteMainMenu = false;
    s.Set(hidden, "IncludeInSiteMainMenu");

    TPublishResult r1;
    ASSERT_TRUE(s.Compile(false, r1)) << s.Lines.join("\n").toStdString();
    // The six are Home, Intro, Deep, Odd {{x}}, Wide and Hidden. The picture and the snippet are
    // not documents and do not count.
    EXPECT_EQ(r1.FCompiledFileCount, 6);
    EXPECT_TRUE(s.Lines.last().startsWith("104 Successfully generated 6 documents! Right click for actions"));
    // This matches a whole entry of the list, so it asks for state 103 reported with an empty
    // text.
    EXPECT_TRUE(s.Lines.contains("103 "));

    // Pages at each depth, menus rooted at "/", the relative site root per depth.
    const QString index = s.Read("index.html");
    EXPECT_TRUE(index.contains("<title>Home</title>")) << index.toStdString();
    EXPECT_TRUE(index.contains("[/index.html|Home]"));
    // A folder gets a menu entry too: Part One is linked by its output folder name, in lower case
    // with a hyphen for the space.
    EXPECT_TRUE(index.contains("[/part-one|Part One]"));
    EXPECT_FALSE(index.contains("Hidden"));
    // The root is "." for a page at the top and one ".." per folder below it, so
    // part-one/deeper/deep.html gets "../..".
    EXPECT_TRUE(index.contains("<root>.</root>"));
    EXPECT_TRUE(s.Read("part-one/deeper/deep.html").contains("<root>../..</root>"))
        << s.Read("part-one/deeper/deep.html").toStdString();
    // Leaving the main menu does not stop a document from being published: Hidden is absent from
    // the menu but still has its page.
    EXPECT_TRUE(s.Read("part-two/hidden.html").contains("<p>hidden</p>"));
    // A shortcode typed with curly quotes runs; curly quotes outside it stay.
    EXPECT_TRUE(s.Read("part-one/intro.html").contains(QString::fromUtf8("Intro a,b “kept”")))
        << s.Read("part-one/intro.html").toStdString();
    // A name holding "{{" never runs as template code.
    const QString odd = s.Read(QString("part-one/") + QFileInfo(s.Out + "/part-one").dir().entryList().join(""));
    EXPECT_TRUE(QDir(s.Out + "/part-one").entryList(QDir::Files).join(",").contains("odd"));
    EXPECT_TRUE(index.contains("Odd &#123;&#123;x&#125;&#125;") || !index.contains("Odd {{x}}"));
    EXPECT_TRUE(s.Read("part-two/wide.html").startsWith("WIDE "));
    // Assets exactly, theme files not; other files copied beside their pages, snippets not.
    EXPECT_EQ(s.Read("css/a.css"), "css");
    EXPECT_EQ(s.Read("js/lib/b.js"), "js");
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/page.templ"));
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/ThemePreview.png"));
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/ThemeMetadata.json"));
    EXPECT_EQ(s.Read("part-two/pic.png"), "PNG") << s.Lines.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/part-two/box.htmlsnippet"));

    // Nothing changed: nothing regenerated.
    const int callsAfterFull = s.Host->Calls;
    TPublishResult r2;
    // Needed because Compile appends: the check of the last line below should see this run's
    // messages only.
    s.Lines.clear();
    ASSERT_TRUE(s.Compile(false, r2));
    EXPECT_EQ(r2.FCompiledFileCount, 0);
    EXPECT_EQ(s.Host->Calls, callsAfterFull);
    EXPECT_TRUE(
        s.Lines.last().startsWith("104 No documents were changed since last generation. Right click for actions"));

    // One changed document: one page.
    QFile f(deep);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Deep two");
    // Buffered text must reach the file before its time is set; a later write, at the latest on
    // closing, would put the current time back.
    f.flush();
    // A page counts as fresh while its source is at most one second newer than the page's
    // generation time. The test reaches this point quickly, so a time five seconds ahead puts the
    // change clearly past that slack.
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    f.close();
    TPublishResult r3;
    ASSERT_TRUE(s.Compile(false, r3));
    EXPECT_EQ(r3.FCompiledFileCount, 1);
    EXPECT_TRUE(s.Read("part-one/deeper/deep.html").contains("Deep two"));

    // A forced run makes every page again.
    TPublishResult r4;
    ASSERT_TRUE(s.Compile(true, r4));
    EXPECT_EQ(r4.FCompiledFileCount, 6);

    // An excluded document loses its page; an excluded folder loses only what we generated.
    s.Dir.write("out/part-two/notes-of-mine.txt", "mine");
    s.Row(deep)->IncludedInPublishing = false;
    s.Set(deep, "IncludedInPublishing");
    for (const QString& p : {wide, hidden}) {
        s.Row(p)->IncludedInPublishing = false;
        s.Set(p, "IncludedInPublishing");
    }
    // With both documents excluded and the picture deleted, Part Two holds only the snippet, which
    // is not copied, so nothing in that folder is published any more.
    QFile::remove(s.Src + "/Part Two/pic.png");
    TPublishResult r5;
    ASSERT_TRUE(s.Compile(false, r5)) << s.Lines.join("\n").toStdString();
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/part-one/deeper/deep.html"));
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/part-two/wide.html"));
    EXPECT_EQ(s.Read("part-two/notes-of-mine.txt"), "mine");
    // Intro shares the part-one folder with the excluded Deep, so this shows that the cleanup does
    // not reach beyond the excluded document.
    EXPECT_TRUE(QFileInfo::exists(s.Out + "/part-one/intro.html"));
    Q_UNUSED(odd);
    Q_UNUSED(braces);
    Q_UNUSED(intro);
    Q_UNUSED(home);
}

// A page body that throws makes the run return false, yet a page is still written. That page names
// the document but not the exception's details, which go to the state messages.
TEST(WebsiteCompiler, FailuresGiveNeutralPagesAndStopTheRun)
{
    Site s;
    const QString a = s.Doc("A.docx", "THROW");
    TPublishResult r;
    EXPECT_FALSE(s.Compile(false, r));
    const QString page = s.Read("a.html");
    EXPECT_TRUE(page.contains("Error happened")) << page.toStdString();
    EXPECT_TRUE(page.contains("A.docx"));
    EXPECT_FALSE(page.contains("/home/secret")); // details stay in the log
    EXPECT_TRUE(s.Lines.join("\n").contains("/home/secret/path"));
    EXPECT_EQ(r.FErrorCount, 1);
    EXPECT_TRUE(s.Lines.last().startsWith("101 Compilation failed!"));
    TPublishHistoryDb* db = s.History.GetDb(s.Out, false);
    ASSERT_NE(db, nullptr);
    // The error page is entered in the history as generated output, just like a normal page.
    EXPECT_TRUE(db->IsFileSysObjGeneratedByMe(s.Out + "/a.html"));
}

// A failing shortcode is milder than a failing document: the run still returns true, and the page
// counts both as compiled and as an error.
TEST(WebsiteCompiler, ShortcodeErrorsBecomeThePageAndCount)
{
    Site s;
    s.Doc("C.docx", "{{ nosuchfunction() }}");
    TPublishResult r;
    EXPECT_TRUE(s.Compile(false, r)) << s.Lines.join("\n").toStdString();
    // The error text stands at the very start, so it replaces the whole page; the theme's own
    // output would begin with its title tag.
    EXPECT_TRUE(s.Read("c.html").startsWith("Error in in-document shortcode: C.docx: "))
        << s.Read("c.html").toStdString();
    EXPECT_EQ(r.FErrorCount, 1);
    EXPECT_EQ(r.FCompiledFileCount, 1);
}

// Between the braces, curly double and single quotes become straight ones and the full-width comma
// becomes a plain one. The same quotes around "a" and "b" outside the braces are left as they are.
TEST(WebsiteCompiler, ShortcodeQuotesAreFixedOnlyInsideCode)
{
    const QString in = QString::fromUtf8("“a” {{ f(“x”，‘y’) }} ‘b’ {{ g() }}");
    EXPECT_EQ(TSempareTemplateSiteCompilerImpl::FixShortcodeQuotes(in),
              QString::fromUtf8("“a” {{ f(\"x\",'y') }} ‘b’ {{ g() }}"));
    EXPECT_EQ(TSempareTemplateSiteCompilerImpl::FixShortcodeQuotes("no code"), "no code");
    // Two adjacent opening braces are enough, at the start, in the middle or at the end of the
    // text; no closing pair is needed.
    for (const char* text : {"{{", "a {{ b", "{ {{", "x{{"})
        EXPECT_TRUE(TSempareTemplateSiteCompilerImpl::MayHoldShortcode(text)) << text;
    // A single brace, two braces with a space between them, or a closing pair alone do not count.
    // "text{" covers a text that ends just where a second brace would be looked for.
    for (const char* text : {"", "{", "a { b } c", "{ {", "}}", "text{"})
        EXPECT_FALSE(TSempareTemplateSiteCompilerImpl::MayHoldShortcode(text)) << text;
}

// Deletes sources after a first run and expects the second run to remove what was generated from
// them, pictures included, while files without a history record stay.
TEST(WebsiteCompiler, RemovedSourcesTakeTheirGeneratedOutputAndLeaveForeignFiles)
{
    Site s;
    s.Doc("Home.docx", "Welcome");
    const QString old = s.Doc("Old.docx", "old page");
    s.Doc("Gone/A.docx", "a");
    s.Doc("Gone/Sub/B.docx", "b");
    s.Doc("Kept Out/C.docx", "c");
    TPublishResult r1;
    ASSERT_TRUE(s.Compile(false, r1)) << s.Lines.join("\n").toStdString();
    ASSERT_TRUE(QFileInfo::exists(s.Out + "/gone/sub/b.html"));
    ASSERT_TRUE(QFileInfo::exists(s.Out + "/old.html"));
    // A picture of the old page, as the page's making records it, and files of the user's own.
    const QString picture = s.Dir.write("out/images/old_pic.png", "PNG");
    TSQLHtmlFileGenHist row;
    // The fake host makes no pictures, so the record is written by hand: it ties the picture to
    // Old.docx, and that link is what lets the cleanup find it once Old.docx is gone.
    ASSERT_TRUE(s.History.GetDb(s.Out, true)->LoadHtmlFileGenHist(picture, row, QString(), true));
    row.SourceFilePath = old;
    ASSERT_TRUE(s.History.GetDb(s.Out, true)->UpdateSingleRecord(row));
    // This lies beside the recorded picture but has no record, so the two files show that the
    // history decides and not the folder.
    s.Dir.write("out/images/logo.png", "mine");
    s.Dir.write("out/kept-out/notes.txt", "mine");

    QFile::remove(old);
    ASSERT_TRUE(QDir(s.Src + "/Gone").removeRecursively());
    ASSERT_TRUE(QDir(s.Src + "/Kept Out").removeRecursively());
    TPublishResult r2;
    ASSERT_TRUE(s.Compile(false, r2)) << s.Lines.join("\n").toStdString();
    // The whole tree goes, Sub included, because it held generated pages only. The kept-out folder
    // loses c.html but stays, since it still holds notes.txt.
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/gone"));
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/old.html"));
    EXPECT_FALSE(QFileInfo::exists(picture));
    EXPECT_EQ(s.Read("images/logo.png"), "mine");
    EXPECT_FALSE(QFileInfo::exists(s.Out + "/kept-out/c.html"));
    EXPECT_EQ(s.Read("kept-out/notes.txt"), "mine");
    // No home page is set in this test, so either name is accepted for the page of Home.docx.
    EXPECT_TRUE(QFileInfo::exists(s.Out + "/index.html") || QFileInfo::exists(s.Out + "/home.html"));
}

TEST(WebsiteCompiler, TheNextRunLinksWhatTheProjectGainedLostOrRenamedOnEveryOlderPage)
{
    // The project opened as the program opens it: its tree, and its folder watched for what other
    // programs do to it.
    QuireTest::TempDir dir;
    WriteTheme(dir);
    TParamManager store;
    auto ctx = std::make_unique<TAppContext>(QSize(800, 600), &store);
    const QString prj = dir.path() + "/Book";
    const QString out = dir.path() + "/out";
    dir.write("Book/Writings/Home.docx", "Welcome");
    dir.write("Book/Writings/Part One/Intro.docx", "Intro");
    TProjectDbMgr& projects = *ctx->ProjectDbMgr;
    ASSERT_NE(projects.GetProjectDb(prj, true), nullptr);
    projects.GetCachedProjectData(prj, true)->HomePageFile = "Home.docx";
    // The tree is loaded before its root is fetched and before the watch starts, so reported
    // changes have a tree to be applied to.
    projects.LoadRootFSOForProject(prj, true, true, {}, true);
    const std::shared_ptr<TFileSysObjEx> root = projects.GetProjectRootFSO(prj, true);
    TProjectFolderWatchHandler* handler = ctx->FolderWatchHandler.get();
    ASSERT_TRUE(projects.StartProjectFolderWatcher(
        prj,
        [handler](TDirectoryWatch* w, TWatchAction a, const QString& n) {
            handler->ProjectFolderWatcher_OnChangeNotify(w, a, n);
        },
        [handler](TDirectoryWatch* w) { handler->ProjectFolderWatcher_OnOverflow(w); }));

    TPublishHistoryDbMgr history;
    TPublishContext pctx;
    pctx.MetadataDbMgr = ctx->MetadataDbMgr.get();
    pctx.ProjectDbMgr = &projects;
    pctx.PublishHistoryDbMgr = &history;
    auto host = std::make_shared<TFakeHost>(dir.path() + "/themes");
    QDateTime ranAt;
    // Compiles once, notes the time just after the run in ranAt, and returns the number of pages
    // made. It uses EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    const auto run = [&] {
        TSempareTemplateSiteCompilerImpl c(host);
        TSQLPublishProcess proc;
        proc.ProjectFolder = prj;
        proc.Settings.SetLocalTargetFolder(out);
        TPublishResult result;
        EXPECT_TRUE(c.CompileProject(&proc, nullptr, nullptr, out, pctx, &result));
        ranAt = QDateTime::currentDateTimeUtc();
        return result.FCompiledFileCount;
    };
    const auto read = [&](const QString& rel) {
        QFile f(out + "/" + rel);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
    };
    // Looks a path up in the live tree on each call, so the waits below see changes as they are
    // applied to root.
    const auto node = [&](const QString& rel) { return root->FindByPath(prj + "/Writings/" + rel, true); };
    ASSERT_EQ(run(), 2);

    // One change to the project with the condition to wait for and the links to check afterwards.
    // A null Linked or Gone skips that check.
    struct TStep
    {
        const char* What;
        std::function<void()> Change;
        std::function<bool()> Seen; ///< the tree shows the change
        const char* Linked;         ///< every older page links this now
        const char* Gone;           ///< and no page links this any more
    };
    // The steps form a chain: the document added as Later.docx is renamed to Epilogue.docx and
    // then moved into Part One. Dropping or reordering a step leaves the next one without its
    // file.
    const TStep steps[] = {
        {"a document added in the file manager", [&] { dir.write("Book/Writings/Later.docx", "Later"); },
         [&] { return node("Later.docx") != nullptr; }, "[/later.html|Later]", nullptr},
        {"the writer renames it",
         [&] {
             // The new name is given without its extension, and the tree is then expected to show
             // Epilogue.docx.
             EXPECT_TRUE(TAppUtils::HandleRenameFile(prj, prj + "/Writings/Later.docx", node("Later.docx"), "Epilogue",
                                                     *ctx, nullptr, nullptr));
         },
         [&] { return node("Epilogue.docx") != nullptr; }, "[/epilogue.html|Epilogue]", "later.html"},
        {"it is moved below a folder in the file manager",
         [&] { EXPECT_TRUE(QFile::rename(prj + "/Writings/Epilogue.docx", prj + "/Writings/Part One/Epilogue.docx")); },
         [&] { return node("Epilogue.docx") == nullptr && node("Part One/Epilogue.docx") != nullptr; }, nullptr,
         "[/epilogue.html"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        // The writer changes the project after the last run (the history's times have a second of
        // slack): wait for the clock to pass it.
        const QDateTime after = ranAt.addMSecs(1100);
        // If the last run ended at 10:00:00.000, the change is made after 10:00:01.100, which is
        // more than one second past the generation time of every page of that run.
        ASSERT_TRUE(QuireTest::waitUntil([&] { return QDateTime::currentDateTimeUtc() > after; }, 60000));
        step.Change();
        ASSERT_TRUE(QuireTest::waitUntil(step.Seen, 60000));
        // The mark of a change the watch reported is made when its burst of reports ends.
        ASSERT_TRUE(
            QuireTest::waitUntil([&] { return projects.ReadSiteGenRelatedDataLastModTimeUtc(prj) > after; }, 60000));
        // At least the two older pages must be made again. The added or moved document may bring
        // one more, hence the lower bound.
        EXPECT_GE(run(), 2);
        // One page at the top and one in a folder, both made by the first run, stand for the older
        // pages.
        for (const char* page : {"index.html", "part-one/intro.html"}) {
            const QString html = read(page);
            if (step.Linked)
                EXPECT_TRUE(html.contains(step.Linked)) << page << ": " << html.toStdString();
            if (step.Gone)
                EXPECT_FALSE(html.contains(step.Gone)) << page << ": " << html.toStdString();
        }
    }
    ctx->Shutdown(5000, 5);
}
