/*
 * Tests the base part of the project compiler: choosing and refusing output folders, finding the
 * source root, caching metadata, cancelling, and removing old output. CompileProject comes first
 * in most tests because it gives the compiler its run, its databases, its cancel signal and the
 * result object, which the later calls work with. The project folder is a real one on disk, and
 * the tests check again and again that nothing is written or deleted in it. Metadata and project
 * settings are read into the compiler's own copies, so the tests also compare those with the rows
 * the managers hold.
 */
#include "publish/framework/BaseProjectCompiler.h"

#include "data/QzDataHooks.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzThreadUtilsU.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// One message sent by the compiler, with the state that tells warnings and cancellation from plain
// progress.
struct Report
{
    QString Text;
    int State;
};

/// Opens the protected steps for the tests and records every report.
class TTestCompiler : public TBaseProjectCompiler
{
public:
    // The handler also checks, for every report in every test, that it belongs to the compile
    // stage and is not meant for the log alone.
    TTestCompiler()
    {
        SetOnStateChange([this](TPublishStage stage, const QString& text, qint32 state, bool logOnly, const QString&,
                                TSQLPublishProcess*, const void*) {
            EXPECT_EQ(stage, TPublishStage::psCompile);
            EXPECT_FALSE(logOnly);
            FReports.push_back({text, state});
        });
    }
    using TBaseProjectCompiler::CheckCancelled;
    using TBaseProjectCompiler::GetDocFileMask;
    using TBaseProjectCompiler::IsIncludedInPublishing;
    using TBaseProjectCompiler::LoadLastCompileData;
    using TBaseProjectCompiler::PrepareSourceRootFolder;
    using TBaseProjectCompiler::RemoveGeneratedOutput;
    using TBaseProjectCompiler::SaveLastCompileData;
    std::vector<Report> FReports;
};

struct Project
{
    // Dir must stay the first member, because the initialisers of Folder and Out use it and
    // members are initialised in the order of their declaration. The output folder is only named
    // here, not made.
    QuireTest::TempDir Dir;
    QString Folder = Dir.path() + "/My Book";
    QString Out = Dir.path() + "/site";
    Project() { QDir().mkpath(Folder + "/Writings/Part One"); }
};

} // namespace

TEST(BaseProjectCompiler, OutputFolderRefusals)
{
    Project p;
    // The link gives the project folder a second path that shares no spelling with the first.
    ASSERT_TRUE(QFile::link(p.Folder, p.Dir.path() + "/link-to-book"));
    TTestCompiler c;
    TPublishSettings s;
    QString msg;

    struct Case
    {
        QString out;
        const char* wantStart;
    };
    // The same folder is tried under several spellings: a closing slash, other letter case, a
    // link, and a path that climbs out with ".." and comes back. Comparing the raw strings would
    // let these pass. Letter case is ignored even where the disk would tell the two names apart.
    const Case refused[] = {
        {"", "Please set the local output folder"},
        {"  ", "Please set the local output folder"},
        {p.Folder, "The target folder CANNOT be the same as the source folder!"},
        {p.Folder + "/", "The target folder CANNOT be the same as the source folder!"},
        {p.Dir.path() + "/my book", "The target folder CANNOT be the same as the source folder!"},
        {p.Dir.path() + "/link-to-book", "The target folder CANNOT be the same as the source folder!"},
        {p.Folder + "/Writings", "The target folder CANNOT be inside the project folder!"},
        {p.Folder + "/Writings/part one/out", "The target folder CANNOT be inside the project folder!"},
        {p.Folder + "/../My Book/x", "The target folder CANNOT be inside the project folder!"},
        {p.Dir.path(), "The target folder CANNOT contain the project folder!"},
        {"/", "The target folder CANNOT contain the project folder!"},
    };
    for (const Case& r : refused) {
        // Creation is asked for with the last argument, so the refusal has to come before any
        // folder is made.
        EXPECT_FALSE(c.ValidateOutputFolder(r.out, s, p.Folder, msg, true)) << r.out.toStdString();
        EXPECT_TRUE(msg.startsWith(r.wantStart)) << r.out.toStdString() << ": " << msg.toStdString();
    }
    EXPECT_FALSE(QDir(p.Folder + "/Writings/part one/out").exists()); // nothing made among the sources

    // Neither "site" nor "site/a" exists yet, so the missing parent is made too. The message still
    // held the last refusal and must come back empty.
    EXPECT_TRUE(c.ValidateOutputFolder(p.Out + "/a", s, p.Folder, msg, true)) << msg.toStdString();
    EXPECT_TRUE(msg.isEmpty());
    EXPECT_TRUE(QDir(p.Out + "/a").exists());
    // "My Book 2" begins with the project's name but is a neighbour, not a sub-folder. Whole
    // folder names have to be compared, since a plain prefix test would refuse it.
    EXPECT_TRUE(c.ValidateOutputFolder(p.Dir.path() + "/My Book 2", s, p.Folder, msg, false));

    // The settings route uses the temporary folder when no folder is set.
    s.SetTempLocalTargetFolder(p.Folder + "/tmp");
    EXPECT_FALSE(c.ValidateSettings(s, p.Folder, msg, {}));
    // The temporary folder inside the project is still set, yet the settings now pass, so the
    // local target folder goes first when both are set.
    s.SetLocalTargetFolder(p.Out);
    EXPECT_TRUE(c.ValidateSettings(s, p.Folder, msg, {}));
}

TEST(BaseProjectCompiler, CompileBasePartAndSourceRoot)
{
    Project p;
    TSQLPublishProcess run;
    run.ProjectFolder = p.Folder;
    TPublishResult result;

    {
        TTestCompiler c;
        // The empty destination is tried twice: once for the exception class, once to read the
        // message.
        EXPECT_THROW(c.CompileProject(&run, nullptr, nullptr, "", {}, &result), EAppBaseException);
        try {
            c.CompileProject(&run, nullptr, nullptr, "", {}, &result);
        } catch (const EAppBaseException& e) {
            EXPECT_EQ(e.Message(), "TBaseProjectCompiler.CompileProject: aDestRootFolder is not provided!");
        }
        // Even without the request check a run never writes into the project.
        EXPECT_THROW(c.CompileProject(&run, nullptr, nullptr, p.Folder + "/Writings/out", {}, &result),
                     EAppBaseException);
        EXPECT_FALSE(QDir(p.Folder + "/Writings/out").exists());
    }
    {
        TTestCompiler c;
        // An empty context is enough here: this part of a compile works without any of the
        // databases. Both missing levels of the target are made.
        ASSERT_TRUE(c.CompileProject(&run, nullptr, nullptr, p.Out + "/deep/er", {}, &result));
        EXPECT_TRUE(QDir(p.Out + "/deep/er").exists());
        EXPECT_EQ(c.SourceRootFolder(), p.Folder + "/Writings");
        // A compile without warnings sends three reports: the source root, the target root and a
        // blank line. The count is asserted because the checks below index into the list.
        ASSERT_EQ(c.FReports.size(), 3u);
        EXPECT_EQ(c.FReports[0].Text, "Source Root Folder: " + p.Folder + "/Writings");
        EXPECT_EQ(c.FReports[1].Text, "Target Root Folder: " + p.Out + "/deep/er");
        EXPECT_EQ(c.FReports[2].Text, "&nbsp;");
        EXPECT_EQ(c.FReports[2].State, 0);
    }
    {
        // A missing sub-folder is a warning; the site root stays. One that leads out of the project too.
        for (const QString& sub : {QString("Writings/Nope"), QString("../My Book 2")}) {
            // The neighbour folder really exists, so the second path is turned down for leaving
            // the project and not for being absent. The warning has the same wording in both
            // cases.
            QDir().mkpath(p.Dir.path() + "/My Book 2");
            // The run is shared by all the blocks of this test, so this setting stays in force
            // until a later block changes it.
            run.Settings.SetSubFolderToCompile(sub);
            TTestCompiler c;
            c.CompileProject(&run, nullptr, nullptr, p.Out, {}, &result);
            EXPECT_EQ(c.SourceRootFolder(), p.Folder + "/Writings");
            ASSERT_FALSE(c.FReports.empty());
            // The warning is the first report, ahead of the line that names the source root.
            EXPECT_EQ(c.FReports[0].State, PublishState::NonFatalError);
            EXPECT_EQ(c.FReports[0].Text, "Will ignore subfolder which does not exist: " + p.Folder + "/" + sub);
        }
        run.Settings.SetSubFolderToCompile("Writings/Part One");
        TTestCompiler c;
        c.CompileProject(&run, nullptr, nullptr, p.Out, {}, &result);
        EXPECT_EQ(c.SourceRootFolder(), p.Folder + "/Writings/Part One");
    }
    {
        // Without "Writings" the project folder itself is compiled.
        QDir(p.Folder + "/Writings").removeRecursively();
        // The sub-folder set before was deleted along with "Writings", so it is cleared here.
        // Otherwise this compile would begin with a warning.
        run.Settings.SetSubFolderToCompile("");
        TTestCompiler c;
        c.CompileProject(&run, nullptr, nullptr, p.Out, {}, &result);
        EXPECT_EQ(c.SourceRootFolder(), p.Folder);
        EXPECT_EQ(c.GetDocFileMask(), "*.docx");
        // The extension is the project's one fact, read where it lives.
        QzDataHooks::SetMainDocFileExt(".odt");
        // The same compiler object gives the new mask at once, so the extension is looked up on
        // each call and not stored. The hook is shared by the whole process and is set back
        // afterwards for the other tests.
        EXPECT_EQ(c.GetDocFileMask(), "*.odt");
        QzDataHooks::SetMainDocFileExt(".docx");
    }
}

TEST(BaseProjectCompiler, MetadataCacheKeysAndRows)
{
    Project p;
    const QString site = p.Folder + "/Writings";
    TMetadataDbMgr meta(nullptr);
    // The helper takes a path relative to the temporary folder, so that folder's path and one
    // slash are cut off the front: ".../My Book/Writings/Default.docx" is written as "My
    // Book/Writings/Default.docx". Each document then gets its metadata row.
    for (const QString& doc : {site + "/Part One/Default.docx", site + "/Default.docx", site + "/Part One/Intro.docx"})
        ASSERT_NE(meta.GetCachedFileMetadata(p.Folder, p.Dir.write(doc.mid(p.Dir.path().size() + 1), "x"), true, true),
                  nullptr);
    // The title is first set on the cached row and then stored by the update, which names the one
    // field to save. This has to happen before the compiler reads the folder's row.
    meta.GetCachedFileMetadata(p.Folder, site + "/Part One", true, true)->PageTitle = "the folder";
    meta.UpdateMetadata(*meta.GetCachedFileMetadata(p.Folder, site + "/Part One", true), site + "/Part One",
                        "PageTitle", false);

    TPublishContext ctx;
    ctx.MetadataDbMgr = &meta;
    TSQLPublishProcess run;
    run.ProjectFolder = p.Folder;
    TPublishResult result;
    TTestCompiler c;
    c.CompileProject(&run, nullptr, nullptr, p.Out, ctx, &result);

    // The default document of a sub-folder takes the key of its folder: "Part One/Default.docx"
    // becomes "part one". With true the key is in lower case, and with false only the closing
    // slash goes. The default document of the site root is not folded into its folder and keeps
    // its file name.
    EXPECT_EQ(c.GetMetadataCacheKey(site + "/Part One/Default.docx", true), (site + "/part one").toLower());
    EXPECT_EQ(c.GetMetadataCacheKey(site + "/Part One/", false), site + "/Part One");
    EXPECT_EQ(c.GetMetadataCacheKey(site + "/Default.docx", true), (site + "/default.docx").toLower());

    // A sub-folder's default document and the sub-folder share one row of the compile's own cache;
    // the default document of the site root keeps its own; the same row comes back every time.
    auto folderRow = c.GetCachedFileMetadata(site + "/Part One", true, false, false);
    ASSERT_NE(folderRow, nullptr);
    EXPECT_EQ(folderRow->PageTitle, "the folder");
    // The shared row carries the folder's path, even when it is asked for through the default
    // document.
    EXPECT_EQ(folderRow->RTFullPath, site + "/Part One");
    EXPECT_NE(folderRow, meta.GetCachedFileMetadata(p.Folder, site + "/Part One", true)); // not the editors' row
    EXPECT_EQ(c.GetCachedFileMetadata(site + "/Part One/Default.docx", true, false, false), folderRow);
    EXPECT_EQ(c.GetCachedFileMetadata(site + "/Part One/", true, false, false), folderRow);
    // A name in another letter case is another entry's: "part one" is not there.
    EXPECT_EQ(c.GetCachedFileMetadata(site + "/part one/", true, false, false), nullptr);
    auto rootDefault = c.GetCachedFileMetadata(site + "/Default.docx", true, false, false);
    ASSERT_NE(rootDefault, nullptr);
    EXPECT_NE(rootDefault, folderRow);
    EXPECT_EQ(c.GetCachedFileMetadata(site + "/Default.docx", true, false, false), rootDefault);
    // In lower case this name and "Default.docx" make the same key, so the key alone cannot tell
    // them apart. The null shows that the exact spelling counts as well, even with the other row
    // already in the cache.
    EXPECT_EQ(c.GetCachedFileMetadata(site + "/DEFAULT.docx", true, false, false), nullptr);
    EXPECT_EQ(c.GetCachedFileMetadata(site + "/None.docx", true, false, false), nullptr);

    // Edits made while a compile runs are not seen by it.
    auto intro = meta.GetCachedFileMetadata(p.Folder, site + "/Part One/Intro.docx", true);
    // The compiler's copy is taken before the title changes. Fetched afterwards, it could hold the
    // new title and the check would prove nothing.
    const auto compiled = c.GetCachedFileMetadata(site + "/Part One/Intro.docx", true, false, false);
    intro->PageTitle = "changed";
    meta.UpdateMetadata(*intro, site + "/Part One/Intro.docx", "PageTitle", false);
    EXPECT_EQ(compiled->PageTitle, "");
}

TEST(BaseProjectCompiler, CancellationErrorsAndLastCompileRow)
{
    QuireTest::TempDir out;
    TPublishHistoryDbMgr history;
    TPublishContext ctx;
    ctx.PublishHistoryDbMgr = &history;
    auto signal = std::make_shared<TQzSignal>();
    TSQLPublishProcess run;
    run.ProjectFolder = out.path() + "/prj";
    TPublishResult result;
    TTestCompiler c;
    // The call hands over the signal, the history and the result, which the checks below then use.
    c.CompileProject(&run, nullptr, signal, out.path() + "/site", ctx, &result);

    EXPECT_FALSE(c.CheckCancelled());
    signal->Signal();
    // The compile above has left its own reports, so the list is emptied to count only the one
    // about cancelling.
    c.FReports.clear();
    EXPECT_TRUE(c.CheckCancelled());
    ASSERT_EQ(c.FReports.size(), 1u);
    EXPECT_EQ(c.FReports[0].State, PublishState::Cancelled);
    EXPECT_EQ(c.FReports[0].Text, "Cancelling compilation...");

    EXPECT_EQ(c.GetErrorSummaryHtml(), "");
    // The compiler keeps the pointer it was given, so a count changed after the compile shows up
    // in the summary. The result object therefore has to outlive the compiler, and here it is
    // declared first.
    result.FErrorCount = 3;
    EXPECT_EQ(c.GetErrorSummaryHtml(),
              "<strong style=\"color: red\">3</strong> errors (check the log file in the output folder).&nbsp;");

    // The history holds nothing for this folder yet, and loading succeeds all the same with a
    // first row whose ID is 1.
    ASSERT_TRUE(c.LoadLastCompileData(out.path() + "/site"));
    EXPECT_EQ(c.LastCompileData().ID, 1);
    // The accessor gives the compiler's own row to write to. The change reaches the history only
    // with the save below.
    c.LastCompileData().LastWebsiteMainMenuContextJson = "[1,2]";
    ASSERT_TRUE(c.SaveLastCompileData(out.path() + "/site"));
    // A second compiler shares nothing with the first but the history, so the text it loads must
    // have been stored there. It gets no signal, since the first one is already set.
    TTestCompiler again;
    again.CompileProject(&run, nullptr, nullptr, out.path() + "/site", ctx, &result);
    ASSERT_TRUE(again.LoadLastCompileData(out.path() + "/site"));
    EXPECT_EQ(again.LastCompileData().LastWebsiteMainMenuContextJson, "[1,2]");
}

TEST(BaseProjectCompiler, IncludedInPublishing)
{
    Project p;
    const QString site = p.Folder + "/Writings";
    const QString a = p.Dir.write("My Book/Writings/Part One/A.docx", "x");
    const QString b = p.Dir.write("My Book/Writings/Part Two/Deep/B.docx", "x");
    p.Dir.write("My Book/Writings/Part Two/notes.txt", "x");
    TMetadataDbMgr meta(nullptr);
    // Each call changes one field of one document's row and stores just that field, the way an
    // editor would.
    const auto setIncluded = [&](const QString& path, bool included) {
        auto row = meta.GetCachedFileMetadata(p.Folder, path, true, true);
        row->IncludedInPublishing = included;
        ASSERT_TRUE(meta.UpdateMetadata(*row, path, "IncludedInPublishing", false));
    };
    setIncluded(a, false);
    setIncluded(b, false);
    TPublishContext ctx;
    ctx.MetadataDbMgr = &meta;
    TSQLPublishProcess run;
    run.ProjectFolder = p.Folder;
    TPublishResult result;
    TTestCompiler c;
    c.CompileProject(&run, nullptr, nullptr, p.Out, ctx, &result);
    EXPECT_FALSE(c.IsIncludedInPublishing(a, false));
    // A folder counts as included only when some document below it does. Both documents are out,
    // and notes.txt must not tip the balance although it has no metadata, because it does not
    // match the document mask.
    EXPECT_FALSE(c.IsIncludedInPublishing(site, true));
    EXPECT_TRUE(c.IsIncludedInPublishing(site + "/Unknown.docx", false)); // no metadata: included

    setIncluded(b, true);
    TTestCompiler fresh; // a compile reads each document's metadata once
    fresh.CompileProject(&run, nullptr, nullptr, p.Out, ctx, &result);
    // B.docx lies two levels down in "Part Two/Deep", so the search has to go through all levels.
    // "Part One" stays out because its only document is still excluded.
    EXPECT_TRUE(fresh.IsIncludedInPublishing(site, true));
    EXPECT_FALSE(fresh.IsIncludedInPublishing(site + "/Part One", true));
    EXPECT_TRUE(fresh.IsIncludedInPublishing(site + "/Part Two", true));
}

TEST(BaseProjectCompiler, RemovesOnlyOutputTheHistoryKnows)
{
    Project p;
    TPublishHistoryDbMgr history;
    TPublishContext ctx;
    ctx.PublishHistoryDbMgr = &history;
    TSQLPublishProcess run;
    run.ProjectFolder = p.Folder;
    TPublishResult result;
    TTestCompiler c;
    ASSERT_TRUE(c.CompileProject(&run, nullptr, nullptr, p.Out, ctx, &result));

    // The helper's paths start at the temporary folder, so "site/..." lies inside the output
    // folder.
    const QString made = p.Dir.write("site/old-part/page.html", "x");
    const QString mine = p.Dir.write("site/old-part/sub/deep.html", "x");
    const QString users = p.Dir.write("site/old-part/sub/my-notes.txt", "keep");
    const QString alone = p.Dir.write("site/gone/a.html", "x");
    // A link inside the old output leads straight to the sources, so a removal that followed it
    // would go into the project.
    ASSERT_TRUE(QFile::link(p.Folder, p.Out + "/old-part/link"));
    TSQLHtmlFileGenHist row;
    // With true as its last argument the call adds a row for a file the history does not know yet.
    // The user's notes are left out, and that is all that sets them apart from the generated
    // pages.
    for (const QString& path : {made, mine, alone})
        ASSERT_TRUE(history.LoadHtmlFileGenHist(p.Out, path, row, QString(), true));

    // The result counts removed files, not folders: page.html and sub/deep.html. The sub-folder
    // has to stay because the notes are still in it.
    EXPECT_EQ(c.RemoveGeneratedOutput(p.Out + "/old-part"), 2);
    EXPECT_FALSE(QFile::exists(made));
    EXPECT_FALSE(QFile::exists(mine));
    EXPECT_TRUE(QFile::exists(users));
    EXPECT_TRUE(QDir(p.Folder + "/Writings").exists()); // the link was not followed
    EXPECT_EQ(c.RemoveGeneratedOutput(p.Out + "/gone"), 1);
    // Nothing but generated output was in this folder, so the emptied folder goes as well, though
    // the count above was 1.
    EXPECT_FALSE(QDir(p.Out + "/gone").exists());
    // A single file may be named too, but one that the history does not know is left alone and
    // gives 0.
    EXPECT_EQ(c.RemoveGeneratedOutput(users), 0);

    // Refused are the output root itself, a path that starts inside it and climbs out with "..",
    // the source folder and a relative path. They raise an exception instead of returning 0, so a
    // wrong path cannot be mistaken for an empty one.
    for (const QString& outside : {p.Out, p.Out + "/../My Book/Writings", p.Folder + "/Writings", QString("relative")})
        EXPECT_THROW(c.RemoveGeneratedOutput(outside), EAppBaseException) << outside.toStdString();
}

TEST(BaseProjectCompiler, ReadsTheOpenProjectsSettingsRowAnew)
{
    Project p;
    TMetadataDbMgr meta(nullptr);
    // The project manager holds a pointer to the metadata manager, which is declared first and so
    // is destroyed last.
    TProjectDbMgr projects(nullptr, &meta);
    const auto db = projects.GetProjectDb(p.Folder, true);
    ASSERT_NE(db, nullptr);
    TSQLProjectData data;
    ASSERT_TRUE(db->LoadProjectData(data));
    data.SiteName = "My Site";
    // Only the named field is written to the project's database, from where the compile has to
    // pick it up.
    ASSERT_TRUE(db->UpdateSingleRecord(data, "SiteName"));

    TPublishContext ctx;
    ctx.ProjectDbMgr = &projects;
    TSQLPublishProcess run;
    run.ProjectFolder = p.Folder;
    TPublishResult result;
    TTestCompiler c;
    ASSERT_TRUE(c.CompileProject(&run, nullptr, nullptr, p.Out, ctx, &result));
    EXPECT_EQ(c.ProjectData()->SiteName, "My Site");
    // The values agree but the objects differ, so a later change to the manager's cached row does
    // not reach a compile that is under way.
    EXPECT_NE(c.ProjectData(), projects.GetCachedProjectData(p.Folder, false).get()); // the compile's own copy
}
