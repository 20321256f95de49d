// The application's actions, the backup dialog and the error report dialog on the offscreen
// platform.

#include "TestUtils.h"
#include "app/AppContext.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/IssueUpload.h"
#include "app/ZipBackupMgr.h"
#include "app/forms/AppActions.h"
#include "app/forms/BackupForm.h"
#include "app/forms/IssueUploadForm.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "foundation/ParamManager.h"
#include "foundation/QzSysUtils.h"
#include "ui/QzUIScaleHelper.h"
#include "../AppTestHost.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>

#include <zip.h>

TEST(AppActions, EnabledStatesAndTheirWork)
{
    TParamManager store;
    // The context sits on the heap so that the test can end it at a chosen point, after which ctx
    // must not be used. The store is declared before it and so outlives it, as the context was
    // given its address.
    auto ownedCtx = std::make_unique<TAppContext>(QSize(1000, 700), &store);
    TAppContext& ctx = *ownedCtx;
    TdmAppActions actions;
    actions.SetAppCtx(&ctx);
    QStringList opened;
    actions.OpenUrl = [&](const QString& url) { opened << url; };

    // No window: the window actions do nothing.
    EXPECT_EQ(actions.ActiveMainTabs(), nullptr);
    actions.actCheckForUpdates->trigger();
    actions.actExitWorkspace->trigger();
    EXPECT_FALSE(actions.actChangeUIFontSize->isVisible());

    // The settings check shows exactly when one is registered.
    TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
    auto& provider = TDocTypeServiceProvider::GetInst();
    // An empty factory stands for "not registered". Setting it first gives a known start, whatever
    // was registered under this name before.
    provider.RegisterDocTypeService(QStringLiteral(".Virtual_SettingsCheck"), {});
    actions.UpdateActions();
    EXPECT_FALSE(actions.actCheckSettings->isVisible());
    EXPECT_FALSE(actions.actCheckSettings->isEnabled());
    // The factory returns a null service, and that is enough: the action's state follows from a
    // factory being registered, not from what it makes. UpdateActions runs after the change and
    // before the state is read.
    provider.RegisterDocTypeService(QStringLiteral(".Virtual_SettingsCheck"),
                                    [](const IDocTypeHostPtr&) { return IDocTypeServicePtr(); });
    actions.UpdateActions();
    EXPECT_TRUE(actions.actCheckSettings->isVisible());
    EXPECT_TRUE(actions.actCheckSettings->isEnabled());
    // The provider is reached through GetInst and outlives this test, so the registration is taken
    // back for the tests that follow.
    provider.RegisterDocTypeService(QStringLiteral(".Virtual_SettingsCheck"), {});

    // Submit System Information: No raises nothing; Yes raises the fake error with the user name.
    actions.Confirm = [](const QString&) { return false; };
    EXPECT_NO_THROW(actions.UploadSystemInfo());
    // Answers Yes only when the program's name has replaced the placeholder. A question still
    // holding "{{appName}}" gets a No, nothing is raised, and the test fails at ADD_FAILURE.
    actions.Confirm = [](const QString& text) { return !text.contains(QStringLiteral("{{appName}}")); };
    try {
        actions.UploadSystemInfo();
        ADD_FAILURE() << "nothing was raised";
    } catch (const EFakeExceptionGetSysInfo& e) {
        EXPECT_EQ(e.ClassName(), QStringLiteral("EFakeExceptionGetSysInfo"));
        EXPECT_EQ(e.Message(),
                  QStringLiteral("[%1] FAKE error for submitting system info").arg(QzSysUtils::GetWinUserName()));
    }
    ownedCtx.reset(); // shuts down and marks the program closing
}

// Follows Instance through the life of two action sets: null before, the first set while both
// live, null again once the block has destroyed them. AddAppItemsTo takes its actions from that
// instance, so its answer changes with it.
TEST(AppActions, TheMainMenusItemsAndTheSetThatServesThem)
{
    // No set made: a menu gets nothing.
    ASSERT_EQ(TdmAppActions::Instance(), nullptr);
    QMenu bare;
    EXPECT_FALSE(TdmAppActions::AddAppItemsTo(&bare));
    EXPECT_TRUE(bare.isEmpty());
    {
        TdmAppActions first;
        TdmAppActions second;
        EXPECT_EQ(TdmAppActions::Instance(), &first) << "the first set made serves while it lives";
        QMenu menu;
        ASSERT_TRUE(TdmAppActions::AddAppItemsTo(&menu));
        const QList<QAction*> top = menu.actions();
        // The help submenu counts as one entry here, between the update check and the settings.
        // Its own six entries below include the separator: two actions, the separator, then three
        // more.
        ASSERT_EQ(top.size(), 3);
        EXPECT_EQ(top[0], first.actCheckForUpdates);
        ASSERT_NE(top[1]->menu(), nullptr);
        EXPECT_EQ(top[1]->text(), QStringLiteral("&Help and Tools"));
        EXPECT_EQ(top[2], first.actGlobalSettings);
        const QList<QAction*> help = top[1]->menu()->actions();
        ASSERT_EQ(help.size(), 6);
        EXPECT_EQ(help[0], first.actUploadSystemInfo);
        EXPECT_EQ(help[1], first.actCheckSettings);
        EXPECT_TRUE(help[2]->isSeparator());
        EXPECT_EQ(help[3], first.actOnlineDocs);
        EXPECT_EQ(help[4], first.actVisitHomepage);
        EXPECT_EQ(help[5], first.actAbout);
        // findChildren searches the whole object tree below the set, so actions that are in
        // neither menu are checked as well.
        for (QAction* a : first.findChildren<QAction*>())
            EXPECT_TRUE(a->shortcut().isEmpty()) << qPrintable(a->text());
    }
    EXPECT_EQ(TdmAppActions::Instance(), nullptr) << "a set that is gone serves no menu";
}

TEST(AboutDialog, ShowsTheNameNeverThePlaceholder)
{
    TfrmAbout about(nullptr);
    EXPECT_FALSE(about.windowTitle().contains(QStringLiteral("{{")));
    EXPECT_TRUE(about.windowTitle().startsWith(QStringLiteral("About ")));
    EXPECT_EQ(about.lblName->text(), AppGlobals::AppDisplayName());
    EXPECT_EQ(about.lblVer->text(), AppGlobals::GetAppVersionText());
    // The year is passed in, not read from the clock, so the check gives the same result whenever
    // it runs.
    EXPECT_TRUE(AboutForm::CopyrightText(2031).contains(QStringLiteral("2031")));
}

TEST(BackupDialog, TakesTheWritersScale)
{
    // The scale helper is shared by the whole process: the test replaces it twice and puts this
    // copy back before checking, so later dialogs get the scale they had.
    const TQzUIScaleHelper saved = UIScaleHelper();
    // Builds a new dialog for each scale, as the helper is replaced between the calls and a
    // dialog's font and size are read right after its construction.
    const auto sized = [] {
        TfrmBackup dlg(QStringLiteral("/tmp/Novel"), QString(), QDateTime(QDate(2024, 5, 1), QTime(9, 30, 0)));
        return std::make_pair(dlg.font().pointSize(), dlg.size());
    };
    SetUIScaleHelper(TQzUIScaleHelper(9, 13, 1.0f));
    const auto [plainFont, plainSize] = sized();
    SetUIScaleHelper(TQzUIScaleHelper(9, 13, 1.5f));
    const auto [scaledFont, scaledSize] = sized();
    SetUIScaleHelper(saved);
    EXPECT_EQ(plainFont, 9);
    // 9 points times 1.5 is 13.5, which rounds up to 14.
    EXPECT_EQ(scaledFont, 14);
    // Only growth is checked, not a factor of 1.5, because pixel sizes also depend on the
    // platform's fonts and style.
    EXPECT_GT(scaledSize.width(), plainSize.width());
    EXPECT_GT(scaledSize.height(), plainSize.height());
}

TEST(BackupDialog, ProposesAndRunsInTheBackground)
{
    QuireTest::TempDir dir;
    const QString prj = dir.path() + QStringLiteral("/Novel");
    dir.write(QStringLiteral("Novel/a.docx"), "a");
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 30, 0));
    // The time is passed in, so the proposed name is predictable: 1 May 2024, 09:30:00 becomes
    // "2024-05-01_093000" after the folder's name.
    TfrmBackup fresh(prj, QString(), at);
    EXPECT_EQ(fresh.edtTargetFolder->text(), dir.path()) << "the project's parent when no target was used";
    EXPECT_EQ(fresh.edtZipFileName->text(), QStringLiteral("Novel-backup2024-05-01_093000.zip"));
    // A target used before wins over the project's parent, here with a trailing slash on the
    // project path. The "old" folder is never created, so the proposal does not depend on its
    // existence.
    TfrmBackup used(prj + u'/', dir.path() + QStringLiteral("/old"), at);
    EXPECT_EQ(used.edtTargetFolder->text(), dir.path() + QStringLiteral("/old"));

    fresh.memComments->setPlainText(QStringLiteral("note"));
    // The parameters are taken from the dialog after the comment was typed. They are held by
    // shared pointer because the backup runs on after StartBackup returns, and the test reads
    // ErrorMsg and ArchivePath style results from the same object.
    auto params = std::make_shared<TBackupParams>(fresh.Params());
    EXPECT_EQ(params->Remarks, QStringLiteral("note"));
    bool done = false, ok = false;
    BackupFormU::StartBackup(params, [&](const TBackupParams&, bool result) {
        done = true;
        ok = result;
    });
    ASSERT_TRUE(QuireTest::waitUntil([&] { return done; }, 60000));
    EXPECT_TRUE(ok) << qPrintable(params->ErrorMsg);
    // The archive lies beside the Novel folder, not in it, since the proposed target was the
    // project's parent.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/Novel-backup2024-05-01_093000.zip")));

    // The outcome as the user sees it.
    QStringList shown;
    // Toasts and prompts go into one list, so the comparison at the end checks their texts and
    // their order together, but not which of the two ways a text was shown.
    auto host = std::make_shared<QuireTest::TTestAppHost<>>();
    host->OnToast = [&](const QString& t, TNotificationType, int) { shown << t; };
    host->OnPrompt = [&](TPromptKind, const QString& t) {
        shown << t;
        return true;
    };
    // Held by pointer so that reset() can take the host out again before the comparison, without
    // waiting for the end of the test.
    auto installed = std::make_unique<QzAppHost::TScopedHost>(host);
    BackupFormU::ShowBackupOutcome(*params, true);
    TBackupParams failed;
    failed.ErrorCode = 101;
    BackupFormU::ShowBackupOutcome(failed, false);
    // This folder was never made, so RevealTarget has to report it missing, and the test opens no
    // folder window.
    fresh.edtTargetFolder->setText(dir.path() + QStringLiteral("/gone"));
    fresh.RevealTarget();
    installed.reset();
    EXPECT_EQ(
        shown,
        (QStringList{QStringLiteral("Backup is done!"), QStringLiteral("Backup failed! Error code: 101"),
                     QStringLiteral("The backup folder does NOT exist: ") + dir.path() + QStringLiteral("/gone")}));
}

TEST(BackupDialog, DocumentNamesWithControlCharactersGoInUnderTheirNames)
{
    // A BEL made the zip library refuse the whole archive; TAB, CR and LF it took. Each name goes
    // in with its bytes as on disk, its text beside it.
    QuireTest::TempDir dir;
    const QString prj = dir.path() + QStringLiteral("/Novel");
    // The names cover control characters at the end of a base name, two of them in a row (BEL and
    // 0x1F) after a non-ASCII letter in a subfolder, and a plain name for comparison.
    const QStringList names = {QStringLiteral("bell\a.docx"), QStringLiteral("Teil/Glocke ü\a\x1f.docx"),
                               QStringLiteral("tab\t.docx"),  QStringLiteral("cr\r.docx"),
                               QStringLiteral("lf\n.docx"),   QStringLiteral("plain.docx")};
    // Each file holds its own name as its text, so reading an entry back also shows whether name
    // and content still belong together.
    for (const QString& n : names)
        dir.write(QStringLiteral("Novel/") + n, n.toUtf8());
    TfrmBackup form(prj, dir.path(), QDateTime::currentDateTime());
    auto params = std::make_shared<TBackupParams>(form.Params());
    bool done = false, ok = false;
    BackupFormU::StartBackup(params, [&](const TBackupParams&, bool result) {
        done = true;
        ok = result;
    });
    ASSERT_TRUE(QuireTest::waitUntil([&] { return done; }, 60000));
    ASSERT_TRUE(ok) << params->ErrorCode << " " << qPrintable(params->ErrorMsg);

    int err = 0;
    // ZIP_CHECKCONS makes libzip apply stricter consistency checks on opening, so a damaged
    // archive fails here and not at some later entry.
    zip_t* z = zip_open(params->ArchivePath.toUtf8().constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    ASSERT_NE(z, nullptr) << err;
    QStringList stored;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        // ZIP_FL_ENC_RAW returns the stored bytes unconverted. Without it libzip may guess another
        // encoding and translate the name, which would hide what was really written.
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW));
        stored << name;
        // 256 bytes are ample for contents as short as these names; the buffer is then cut to the
        // number of bytes read.
        QByteArray text(256, 0);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        ASSERT_NE(f, nullptr);
        text.resize(qsizetype(zip_fread(f, text.data(), zip_uint64_t(text.size()))));
        zip_fclose(f);
        EXPECT_EQ(QString::fromUtf8(text), name);
    }
    // Closes the archive without writing anything back, which suits one opened only for reading.
    zip_discard(z);
    QStringList expected = names;
    // Both lists are sorted because the order of entries in the archive does not matter. The
    // comparison still demands exactly these six, so a separate entry for the folder "Teil" would
    // fail it.
    expected.sort();
    stored.sort();
    EXPECT_EQ(stored, expected);
}

TEST(IssueUploadDialog, EmailAndScreenshotChoices)
{
    TIssueUploadGlobalSettings::Init();
    TIssueUploadUtils::StoreEmail(QStringLiteral("kept@example.org"));
    struct Case
    {
        bool Screenshot;
        bool EmailOk;
        QString Typed;
        QString SentEmail;
        QString StoredAfter;
    };
    // The cases build on each other. In the first the typed address is accepted, sent and stored.
    // In the second the question is cancelled: the report goes without an address, and the stored
    // one is still that of the first case, so swapping them breaks the expectations.
    const Case cases[] = {
        {true, true, QStringLiteral("new@example.org"), QStringLiteral("new@example.org"),
         QStringLiteral("new@example.org")},
        {false, false, QStringLiteral("ignored"), QString(), QStringLiteral("new@example.org")},
    };
    for (const Case& c : cases) {
        auto bug = std::make_shared<TEndUserBug>(QStringLiteral("boom"), QString(), QStringLiteral("0.1.0.0"),
                                                 QStringLiteral("report text"));
        bug->ErrorMsg = QStringLiteral("boom");
        // Any text that is not empty would do, as only its presence or absence in the sent report
        // is checked.
        bug->ScreenshotPngBase64 = QStringLiteral("iVBOR");
        TfrmIssueUpload dlg(bug);
        EXPECT_EQ(dlg.memDetails->toPlainText(), QStringLiteral("report text"));
        EXPECT_TRUE(dlg.chkIncludeScreenshot->isChecked()) << "ticked at start";
        dlg.chkIncludeScreenshot->setChecked(c.Screenshot);
        QString offered;
        // Stands in for the email question. It receives the proposed address and writes the typed
        // one even when it answers false, so the dialog has to go by the answer and not by the
        // changed text.
        dlg.AskEmail = [&](QString& email) {
            offered = email;
            email = c.Typed;
            return c.EmailOk;
        };
        std::shared_ptr<TIssueUploadThread> started;
        // Keeps the prepared upload without starting it, so the test can look at the report it
        // carries and sends nothing. A cancelled email question must still get this far.
        dlg.StartUpload = [&](std::shared_ptr<TIssueUploadThread> t) { started = std::move(t); };
        dlg.Upload();
        ASSERT_TRUE(started);
        ASSERT_EQ(started->BugList.GetBugCount(), 1);
        const TEndUserBug& sent = *started->BugList.Items()[0];
        EXPECT_EQ(sent.UserEmail, c.SentEmail);
        EXPECT_EQ(sent.ScreenshotPngBase64.isEmpty(), !c.Screenshot);
        EXPECT_EQ(TIssueUploadUtils::ReadStoredEmail(), c.StoredAfter);
        EXPECT_FALSE(offered.isEmpty()) << "the stored address is offered";
    }
}

TEST(IssueUploadDialog, MaximisedOnlyWhenItDoesNotFitOnTheScreen)
{
    TIssueUploadGlobalSettings::Init();
    const QFont normal = QApplication::font();
    struct Case
    {
        const char* Name;
        int PointSize; ///< 0: the application's font as it is
        bool Maximised;
    };
    const Case cases[] = {{"fits", 0, false}, {"controls grow past the screen with a large font", 72, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The font has to be set before the dialog is built, since the controls take their size
        // from it. It is put back straight after construction, so neither the next case nor a
        // later test inherits 72 points.
        if (c.PointSize > 0) {
            QFont big = normal;
            big.setPointSize(c.PointSize);
            QApplication::setFont(big);
        }
        auto bug = std::make_shared<TEndUserBug>(QStringLiteral("boom"), QString(), QStringLiteral("0.1.0.0"),
                                                 QStringLiteral("report text"));
        TfrmIssueUpload dlg(bug);
        QApplication::setFont(normal);
        const QSize room = dlg.screen()->availableGeometry().size();
        // The dialog is never shown here: whether it is maximised must already be settled when its
        // constructor returns.
        EXPECT_EQ(dlg.isMaximized(), c.Maximised)
            << dlg.minimumSizeHint().width() << "x" << dlg.minimumSizeHint().height() << " on " << room.width() << "x"
            << room.height();
        // The size is compared with the screen only in the case that must fit; a maximised dialog
        // gets its size from the window system.
        if (!c.Maximised) {
            EXPECT_LE(dlg.width(), room.width());
            EXPECT_LE(dlg.height(), room.height());
        }
    }
}
