/*
 * Runs the project upgrade on real project folders and checks what it leaves on disk, in the
 * project database and in its result. Each test builds a Project, prepares files or stored rows,
 * then puts an Upgrade and a Dialogs over it and calls Run. Run hands the host, the database and
 * the cached project row to the upgrade and waits for the queued metadata writes. The checks that
 * follow compare the returned result, the recorded prompts and the stored rows. A second Run on
 * the same project shows what an already upgraded project does.
 */
#include "app/App.h"
#include "app/ProjectUpgrade.h"
#include "app/QzEventBus.h"
#include "foundation/QzThreadPool.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"

#include "AppProjectFixture.h"
#include "AppTestHost.h"

#include <QFile>

using QuireAppTest::Project;

namespace {

/// A host whose projects keep a style template copied from the program's own.
class TStyledApp : public TBaseAppImpl
{
public:
    TStyledApp(TQzEventBus& bus, TQzThreadPool& pool, QString defaultStyles)
        : TBaseAppImpl(bus, pool), FDefaultStyles(std::move(defaultStyles))
    {}
    // Keep this equal to the name Upgrade passes to SetGlobalStylesDocName; the tests look for the
    // copied template under it in the project folder.
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
    QString GetDefaultStyleTemplateFilePath() const override { return FDefaultStyles; }
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }

private:
    QString FDefaultStyles;
};

/// Records the prompts and toasts; questions get the scripted answer.
struct Dialogs
{
    // The default is No, so a test that sets nothing declines every question. The value is read at
    // each prompt, so it can be set after construction.
    bool answer = false;
    QList<QPair<TPromptKind, QString>> prompts;
    QStringList toasts;
    // Declared before installed, which is initialised from it; members are built in declaration
    // order.
    std::shared_ptr<QuireTest::TTestAppHost<>> host = std::make_shared<QuireTest::TTestAppHost<>>();
    QzAppHost::TScopedHost installed{host};
    Dialogs()
    {
        // The callbacks hold this, so a Dialogs has to stay where it was built: a copy would still
        // record into the first object.
        host->OnPrompt = [this](TPromptKind kind, const QString& text) {
            prompts.append({kind, text});
            return answer;
        };
        host->OnToast = [this](const QString& text, TNotificationType, int) { toasts << text; };
    }
};

/// A project opened the way the project tab opens it, upgraded by the styled host.
struct Upgrade
{
    // Only a reference, so the Project has to be declared before the Upgrade and outlive it.
    Project& p;
    // Has to stay above app: the initialiser of app writes the template into this folder, and the
    // folder must still exist while app is in use.
    QuireTest::TempDir programData;
    TStyledApp app;
    explicit Upgrade(Project& project)
        : p(project),
          app(*p.ctx->GlobalEventBus, *p.ctx->ThreadPool, programData.write("DefaultGlobalStyles.dotx", "styles"))
    {
        TFileSysObjEx::SetGlobalStylesDocName(QStringLiteral("Global-Styles.dotx"));
        app.AfterConstruction();
    }
    TProjectUpgradeResult Run(bool dialogs = true)
    {
        // Both results stay in locals for the whole call, because the upgrade takes references to
        // what they point at.
        auto db = p.ctx->ProjectDbMgr->GetProjectDb(p.prj, true);
        auto row = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, true);
        TWorkSpaceContext ws(p.prj, p.ctx->ProjectDbMgr.get());
        auto r =
            ProjectUpgrade::UpgradeProjectIfNeeded(app, *p.ctx, ws, p.prj, *db, *row, *p.ctx->MetadataDbMgr, dialogs);
        // Metadata is written through a queue. Without this wait a test could read a display order
        // before it was stored.
        p.ctx->MetadataDbMgr->WaitForQueuedWrites();
        return r;
    }
    // ASSERT_TRUE needs a void function and leaves only this helper when it fails. Closing the
    // database makes the next Run open it anew instead of using what was loaded before.
    void Reopen() { ASSERT_TRUE(p.ctx->ProjectDbMgr->CloseProjectDb(p.prj)); }
    // Returns an int, so it can only use EXPECT: a missing record is reported with its name and
    // the default order of an empty record comes back.
    int StoredOrder(const char* rel)
    {
        TSQLFileMeta rec;
        EXPECT_TRUE(p.Stored(p.P(rel), rec)) << rel;
        return rec.DisplayOrder;
    }
};

// Writes through a database object of its own rather than the manager's, so the later use in a
// test comes right after Reopen.
void WriteSchemaVersion(const QString& prj, int version)
{
    TProjectDb db;
    db.Open(prj + QStringLiteral("/project.metad"));
    db.WriteDbSchemaVersionNum(version);
}

} // namespace

TEST(ProjectUpgrade, OldProjectGetsItsCountsRedoneItsSiteRootRenamedAndNoMoveUnasked)
{
    Project p;
    p.Doc("Documents/Chapter 1.docx");
    const QString loose = p.Doc("loose.docx");
    WriteSchemaVersion(p.prj, 2);
    Upgrade u(p);
    Dialogs dialogs;
    const TProjectUpgradeResult r = u.Run(/*dialogs*/ false);
    EXPECT_TRUE(r.RenamedOldSiteRoot);
    EXPECT_TRUE(QFile::exists(p.P("Writings/Chapter 1.docx")));
    EXPECT_FALSE(QFileInfo::exists(p.P("Documents")));
    // Stops the test here if no toast came, as the next line indexes the list. The toast is
    // expected even though Run was told to show no dialogs.
    ASSERT_EQ(dialogs.toasts.size(), 1);
    EXPECT_TRUE(dialogs.toasts[0].contains("\"Writings\""));
    // Without dialogs the loose file of the old layout is neither moved nor asked about.
    EXPECT_FALSE(r.OfferedLooseFilesMove);
    EXPECT_TRUE(dialogs.prompts.isEmpty());
    EXPECT_TRUE(QFile::exists(loose));

    // Loaded into a fresh row, so the pending counts are proved to be saved and not just set in
    // memory.
    TSQLProjectData stored;
    ASSERT_TRUE(p.ctx->ProjectDbMgr->GetProjectDb(p.prj, true)->LoadProjectData(stored));
    EXPECT_TRUE(stored.PendingDocTypesToIndex.Contains(TDocPropType::dptCharCount));
    EXPECT_TRUE(stored.PendingDocTypesToIndex.Contains(TDocPropType::dptPageCount));

    // With dialogs an old project is asked in the old-format words.
    u.Reopen();
    // Sets an old version again for the second run. The loose file is still in the project root,
    // so there is something to ask about.
    WriteSchemaVersion(p.prj, 3);
    u.Run(true);
    // The scripted answer is No, so the question is followed by one more prompt; the first run
    // added none.
    ASSERT_EQ(dialogs.prompts.size(), 2);
    EXPECT_EQ(dialogs.prompts[0].first, TPromptKind::pkQuestion);
    EXPECT_TRUE(dialogs.prompts[0].second.startsWith("New version of Quirewright encourages"))
        << qPrintable(dialogs.prompts[0].second);
    EXPECT_FALSE(dialogs.prompts[0].second.contains("{{appName}}"));
}

TEST(ProjectUpgrade, NewProjectGetsTheSpecialEntriesInPlaceAndACompleteOneChangesNothing)
{
    Project p;
    Upgrade u(p);
    Dialogs dialogs;
    const TProjectUpgradeResult first = u.Run();
    EXPECT_TRUE(first.SavedDisplayOrders);
    EXPECT_FALSE(first.OfferedLooseFilesMove) << "nothing loose in an empty folder";
    // The template written by Upgrade holds the word "styles", which is 6 bytes.
    EXPECT_EQ(QFile(p.P("Global-Styles.dotx")).size(), 6) << "the program's own template, copied";
    // The position in this array is the expected display order, from 0 for Writings to 5 for
    // Trash.
    const char* order[] = {"Writings", "Research", "Templates", "Theme", "Global-Styles.dotx", "Trash"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(u.StoredOrder(order[i]), i) << order[i];

    // Everything present: nothing is made and no display order is written (the spaced-out
    // orders below would be renumbered by a save).
    for (int i = 0; i < 6; ++i) {
        auto row = p.Row(p.P(order[i]));
        // Gives 10, 20 and so on up to 60. A renumbering save would bring back 0 to 5, so the two
        // results cannot be confused.
        row->DisplayOrder = 10 * (i + 1);
        p.Save(row, p.P(order[i]));
    }
    u.Reopen();
    const TProjectUpgradeResult second = u.Run();
    EXPECT_TRUE(second.CreatedEntries.isEmpty());
    EXPECT_TRUE(second.ChangedFields.isEmpty());
    EXPECT_FALSE(second.SavedDisplayOrders);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(u.StoredOrder(order[i]), 10 * (i + 1)) << order[i];

    // A research folder the user deleted stays deleted; a deleted trash comes back, last.
    ASSERT_TRUE(QDir(p.P("Research")).removeRecursively());
    ASSERT_TRUE(QDir(p.P("Trash")).removeRecursively());
    u.Reopen();
    const TProjectUpgradeResult third = u.Run();
    EXPECT_EQ(third.CreatedEntries, QStringList{"Trash"});
    EXPECT_FALSE(QFileInfo::exists(p.P("Research")));
    EXPECT_TRUE(third.SavedDisplayOrders);
    // With Research gone the order closes up: Writings 0, Templates 1, Theme 2, Global-Styles.dotx
    // 3, Trash 4.
    EXPECT_EQ(u.StoredOrder("Trash"), 4);
    EXPECT_TRUE(dialogs.prompts.isEmpty());
}

TEST(ProjectUpgrade, NewProjectWithLooseFilesMovesThemOnlyWhenTheUserAgrees)
{
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        Project p;
        // This name is free in Writings, so it can move; clash.docx exists in both places, so its
        // move must fail.
        const QString loose = p.Doc("loose.docx");
        p.Doc("clash.docx");
        p.Doc("Writings/clash.docx");
        auto row = p.Row(loose);
        // A mark in the metadata, used below to see that the row follows the file to its new path.
        row->PageDescription = "loose synopsis";
        p.Save(row, loose);
        Upgrade u(p);
        Dialogs dialogs;
        dialogs.answer = yes;
        const TProjectUpgradeResult r = u.Run();
        EXPECT_TRUE(r.OfferedLooseFilesMove);
        // Either answer gives two prompts: the question, then an info text after No or the list of
        // failed files after Yes.
        ASSERT_EQ(dialogs.prompts.size(), 2);
        EXPECT_EQ(dialogs.prompts[0].first, TPromptKind::pkQuestion);
        EXPECT_TRUE(dialogs.prompts[0].second.startsWith("Quirewright encourages"))
            << qPrintable(dialogs.prompts[0].second);
        if (!yes) {
            EXPECT_EQ(dialogs.prompts[1].first, TPromptKind::pkInfo);
            EXPECT_TRUE(dialogs.prompts[1].second.contains("\"Writings\" subfolder yourself"));
            EXPECT_TRUE(QFile::exists(loose));
            EXPECT_FALSE(QFile::exists(p.P("Writings/loose.docx")));
            continue;
        }
        EXPECT_EQ(dialogs.prompts[1].first, TPromptKind::pkError);
        EXPECT_EQ(dialogs.prompts[1].second,
                  "Failed moving the following files to \"Writings\":\n\n" + p.P("clash.docx"));
        EXPECT_FALSE(QFile::exists(loose));
        TSQLFileMeta stored;
        ASSERT_TRUE(p.Stored(p.P("Writings/loose.docx"), stored));
        EXPECT_EQ(stored.PageDescription, "loose synopsis");
        // The special entries must not be taken for loose files, and the file that could not move
        // must still be in the root.
        for (const char* stays : {"Global-Styles.dotx", "Research", "Templates", "Theme", "Trash", "clash.docx"})
            EXPECT_TRUE(QFileInfo::exists(p.P(stays))) << stays;
    }
}

TEST(ProjectUpgrade, HomePageIsFilledOnlyWhenEmpty)
{
    Project p;
    p.Doc("Writings/Default.docx");
    Upgrade u(p);
    Dialogs dialogs;
    // Run asks for the cached row in the same way, and the checks below rely on the upgrade
    // changing this very row.
    auto row = p.ctx->ProjectDbMgr->GetCachedProjectData(p.prj, true);
    row->HomePageFile.clear();
    auto r = u.Run();
    EXPECT_EQ(row->HomePageFile, "Default.docx");
    EXPECT_EQ(r.ChangedFields, QStringList{"HomePageFile"});
    TSQLProjectData stored;
    ASSERT_TRUE(p.ctx->ProjectDbMgr->GetProjectDb(p.prj, true)->LoadProjectData(stored));
    EXPECT_EQ(stored.HomePageFile, "Default.docx");

    // No file of this name is made here: a value that is already set is kept without regard to
    // what is on disk.
    row->HomePageFile = "Index.docx";
    r = u.Run();
    EXPECT_EQ(row->HomePageFile, "Index.docx");
    EXPECT_TRUE(r.ChangedFields.isEmpty());
}
