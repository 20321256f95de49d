// What the settings tabs decide without a display: the transactional write of the project settings
// row, the global settings row, the auto-save toasts, and the site-root rule of the file choosers.

#include "AppProjectFixture.h"
#include "app/SettingsSaveUtils.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"

#include <gtest/gtest.h>

using namespace SettingsSaveUtils;

namespace {

// Loads just this field into a new row, so the answer comes from the database and not from the row
// a test has changed. If the load fails the text is empty, which does not match the expected
// "kept".
QString StoredNotes(TProjectDb& db)
{
    TSQLProjectData row;
    db.LoadProjectData(row, QStringLiteral("ProjectNotes"));
    return row.ProjectNotes;
}

} // namespace

TEST(SettingsSave, ProjectRowWriteCommitsOrRollsBack)
{
    QuireAppTest::Project p;
    std::shared_ptr<TProjectDb> db = p.ctx->ProjectDbMgr->EnsureProjectDbExist(p.prj);
    ASSERT_TRUE(db);
    TSQLProjectData row;
    // Starts from the stored record, which the updates below write back with new notes.
    ASSERT_TRUE(db->LoadProjectData(row));

    row.ProjectNotes = QStringLiteral("kept");
    // The bool returned by the callback decides the outcome: true commits, false rolls back.
    EXPECT_TRUE(SaveInTransaction(
        *db, [&](TQzSQLRestServerDB& d) { return d.UpdateSingleRecord(row, QStringLiteral("ProjectNotes")); }));
    EXPECT_EQ(StoredNotes(*db), QStringLiteral("kept"));

    // The write answers false after changing the row: nothing of it stays.
    row.ProjectNotes = QStringLiteral("dropped");
    EXPECT_FALSE(SaveInTransaction(*db, [&](TQzSQLRestServerDB& d) {
        // The result is ignored on purpose: the row has to be changed inside the transaction
        // before the refusal, or there would be nothing to roll back.
        d.UpdateSingleRecord(row, QStringLiteral("ProjectNotes"));
        return false;
    }));
    EXPECT_EQ(StoredNotes(*db), QStringLiteral("kept"));

    // An exception rolls back and reaches the caller.
    EXPECT_THROW(SaveInTransaction(*db,
                                   [&](TQzSQLRestServerDB& d) -> bool {
                                       // The return type is spelled out because a body that only
                                       // throws would be deduced as void, while the callback has
                                       // to give a bool.
                                       d.UpdateSingleRecord(row, QStringLiteral("ProjectNotes"));
                                       throw EAppBaseException(QStringLiteral("boom"));
                                   }),
                 EAppBaseException);
    EXPECT_EQ(StoredNotes(*db), QStringLiteral("kept"));
    // Checked after the exception, the path on which a transaction could most easily stay open.
    EXPECT_FALSE(db->InTransaction()) << "no transaction is left open";
}

TEST(SettingsSave, GlobalSettingsRowIsWrittenWhole)
{
    QuireTest::TempDir dir;
    {
        // This manager lives in a block of its own and is gone before the second one opens the
        // folder, so the values read later come from disk.
        TCentralDbMgr mgr(dir.path());
        auto rec = mgr.GlobalSettings();
        rec->ProxyServer = QStringLiteral("127.0.0.1");
        rec->ProxyPort = QStringLiteral("socks"); // stored as typed: the upload checks it
        EXPECT_TRUE(SaveGlobalSettings(mgr, *rec));
        EXPECT_TRUE(SaveGlobalSettings(mgr, *rec)) << "a second save writes the same values";
    }
    TCentralDbMgr again(dir.path());
    EXPECT_EQ(again.GlobalSettings()->ProxyServer, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(again.GlobalSettings()->ProxyPort, QStringLiteral("socks"));
}

TEST(SettingsSave, Toasts)
{
    struct Case
    {
        int From, To;
        // No value means no toast at all, which is different from a toast with empty text.
        std::optional<QString> Toast;
    };
    // A toast appears only when the interval changes: 15 to 15 and 0 to 0 give none. A new value
    // of 0 means disabled, and any other is named in the text, so 5 to 1 says 1 minute(s).
    const Case cases[] = {
        {0, 15, QStringLiteral("Will auto save the project every 15 minute(s)")},
        {15, 15, std::nullopt},
        {15, 0, QStringLiteral("Project auto-save disabled")},
        {0, 0, std::nullopt},
        {5, 1, QStringLiteral("Will auto save the project every 1 minute(s)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AutoSaveIntervalToast(c.From, c.To), c.Toast) << c.From << " -> " << c.To;
    EXPECT_EQ(SettingChangesToast(true), QStringLiteral("All project settings were saved!"));
    EXPECT_EQ(SettingChangesToast(false), QStringLiteral("Failed saving project settings!"));
}

TEST(SettingsSave, SiteRootChooserRule)
{
    const QString root = QStringLiteral("/home/u/Novel/Writings");
    struct Case
    {
        const char* Path;
        bool Inside;
        // The path as it is stored: relative to the root, with backslashes, and empty for a file
        // outside it.
        const char* Stored;
    };
    // Taking the root off "/home/u/Novel/Writings/img/fav.ico" leaves "img/fav.ico", stored with a
    // backslash. Writings2 begins with the same text but is another folder, the root itself is no
    // file inside it, and the path with ".." really leads to /home/u/Novel/secret.png.
    const Case cases[] = {
        {"/home/u/Novel/Writings/logo.png", true, "logo.png"},
        {"/home/u/Novel/Writings/img/fav.ico", true, "img\\fav.ico"},
        {"/home/u/Novel/writings/img/fav.ico", true, "img\\fav.ico"}, // case ignored, as always
        {"/home/u/Novel/Writings2/logo.png", false, ""},
        {"/home/u/Novel/Writings", false, ""},
        {"/home/u/Novel/Writings/../secret.png", false, ""},
        {"/home/u/Novel/logo.png", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFileUnderSiteRoot(root, QString::fromUtf8(c.Path)), c.Inside) << c.Path;
        EXPECT_EQ(SiteRelativePath(root, QString::fromUtf8(c.Path)), QString::fromUtf8(c.Stored)) << c.Path;
    }
    EXPECT_TRUE(IsFileUnderSiteRoot(root + u'/', QStringLiteral("/home/u/Novel/Writings/a.png")));
    // An empty root contains nothing. Matching it as a plain prefix would let every absolute path
    // in.
    EXPECT_FALSE(IsFileUnderSiteRoot(QString(), QStringLiteral("/a.png")));
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \t img\\a.png \r\n")), QStringLiteral("img\\a.png"));
}
