// The settings tabs on the offscreen platform over real databases: the global settings page's
// trimming and save, the project settings pages' dirty rules, transactional save and toasts, the
// website page's stored forms and chooser rule, and the version check tab's prefetched notes.

#include "../workspace/ToastHost.h"
#include "TestUtils.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "app/forms/VersionCheckForm.h"
#include "data/project/CentralDb.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "views/GlobalSettingsTab.h"
#include "views/ProjectSettingsEditor.h"
#include "views/VersionCheckTab.h"
#include "views/WebsiteSettingsPages.h"
#include "workspace/WorkspaceHooks.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QTextDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

using QuireTest::TToastHost;

namespace {

class TTestApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
};

// Members are destroyed in reverse order of declaration, and this order leans on that: the context
// is given the address of store, and the workspace a raw pointer to the context's database
// manager. A new member that points at another one belongs below it.
struct SettingsFixture : ::testing::Test
{
    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    QString prj;
    std::unique_ptr<TWorkSpaceContext> ws;
    QStringList toasts;

    // The toast host comes first, so a message raised while the context or the workspace is made
    // already lands in toasts. The application takes references from the context and so can't be
    // built before it.
    void SetUp() override
    {
        WorkspaceHooks::Install(std::make_shared<TToastHost>(toasts));
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TTestApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        prj = dir.path() + QStringLiteral("/Novel");
        QDir().mkpath(prj + QStringLiteral("/Writings"));
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
    }
    // The workspace goes first, while the database manager it was given still lives. The
    // application, built on the context's bus and pool, goes after the shutdown but before the
    // context, which dies with the fixture.
    void TearDown() override
    {
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>()); // no toast into a fixture gone
        ws.reset();
        ctx->Shutdown(5000, 5);
        ctx->App.reset();
    }
    /// The settings row as the file holds it.
    std::unique_ptr<TSQLProjectData> Stored()
    {
        // Loads into a new row instead of handing out the shared one from GetCachedProjectData, so
        // a value that was set in memory but not saved can't pass for a stored one.
        auto row = std::make_unique<TSQLProjectData>();
        ctx->ProjectDbMgr->GetProjectDb(prj, true)->LoadProjectData(*row);
        return row;
    }
};

/// A General page whose write fails, as a full disk or a broken database would.
class TFailingGeneralPage : public TfrmProjectSettingsGeneral
{
public:
    using TfrmProjectSettingsGeneral::TfrmProjectSettingsGeneral;
    // Runs the real write on the given database, ignores its result and reports failure. The save
    // that called it then has a true change to undo, which a bare return of false would not give
    // it.
    bool WriteProjectData(TQzSQLRestServerDB& db) override
    {
        TfrmProjectSettingsGeneral::WriteProjectData(db); // the change is made, then must be rolled back
        return false;
    }
};

} // namespace

TEST_F(SettingsFixture, GlobalSettingsTrimAndKeepAPortAsTyped)
{
    std::unique_ptr<TfrmGlobalSettingsTab> tab(
        TfrmBase::CreateForm<TfrmGlobalSettingsTab>(nullptr, ctx.get(), nullptr, nullptr, nullptr));
    auto* page = qobject_cast<TfrmConnectionGlobalSettings*>(tab->Client->PageForm(0));
    ASSERT_TRUE(page) << "the first page is made with the tab";
    page->edtProxyServer->setText(QStringLiteral("  10.0.0.1\t"));
    page->edtProxyPort->setText(QStringLiteral(" 10eighty "));
    EXPECT_TRUE(tab->Save());
    EXPECT_TRUE(toasts.isEmpty()) << "a successful save says nothing";
    EXPECT_EQ(tab->GetUrlForAddressBar(), QStringLiteral(".Virtual_GlobalSettings"));

    // Read back from the file, not from the shared row.
    TCentralDbMgr again(ctx->App->GetCentralDbMgr().DbFilePath().section(u'/', 0, -2));
    // The path's last part is cut off to get the folder for the second manager: with
    // "/d/app/x.db", the section from 0 to -2 leaves "/d/app". Nothing is shared with the first
    // manager's row, so the values must have reached the file.
    EXPECT_EQ(again.GlobalSettings()->ProxyServer, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(again.GlobalSettings()->ProxyPort, QStringLiteral("10eighty"));
}

TEST_F(SettingsFixture, GeneralPageDirtyRulesAndIntervalToasts)
{
    std::unique_ptr<TfrmProjectSettingsEditor> tab(
        TfrmBase::CreateForm<TfrmProjectSettingsEditor>(nullptr, ctx.get(), nullptr, ws.get(), nullptr));
    tab->OpenFile(TfrmProjectSettingsEditor::AddressOf(prj), prj, false, false, QString(),
                  TFileViewMode::fvmDocContent);
    tab->show();
    auto* page = qobject_cast<TfrmProjectSettingsGeneral*>(tab->PageForm(0));
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->IsDirty()) << "loading never marks the page dirty";
    page->edtAutoSaveInterval->setValue(15);
    EXPECT_FALSE(page->IsDirty()) << "the interval alone does not";

    // The tab saves every page it made, dirty or not.
    EXPECT_TRUE(tab->SaveSettingChanges(true));
    EXPECT_EQ(toasts,
              (QStringList{QStringLiteral("Will auto save the project every 15 minute(s)"),
                           QStringLiteral("All project settings were saved!")}));
    EXPECT_EQ(Stored()->AutoSaveInterval, 15);

    toasts.clear();
    page->memNotes->setPlainText(QStringLiteral("remember the dog"));
    EXPECT_TRUE(page->IsDirty());
    EXPECT_TRUE(tab->SaveSettingChanges(false));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("All project settings were saved!")})
        << "15 -> 15: no auto-save toast";
    EXPECT_FALSE(page->IsDirty());
    EXPECT_EQ(Stored()->ProjectNotes, QStringLiteral("remember the dog"));

    toasts.clear();
    // Zero means no auto-save. The change from 15 to 0 doesn't mark the page dirty, so the save
    // below passes true to have it written anyway.
    page->edtAutoSaveInterval->setValue(0);
    EXPECT_TRUE(tab->SaveSettingChanges(true));
    EXPECT_EQ(toasts.value(0), QStringLiteral("Project auto-save disabled"));

    toasts.clear();
    EXPECT_TRUE(tab->SaveSettingChanges(false)) << "nothing dirty: nothing to save";
    EXPECT_EQ(toasts, QStringList{QStringLiteral("All project settings were saved!")});
}

TEST_F(SettingsFixture, FailedWriteRollsBackStaysDirtyAndAnnouncesNoInterval)
{
    std::unique_ptr<TFailingGeneralPage> page(
        TfrmBase::CreateForm<TFailingGeneralPage>(true, nullptr, ctx.get(), nullptr, ws.get(), nullptr));
    page->show();
    page->memNotes->setPlainText(QStringLiteral("lost?"));
    page->edtAutoSaveInterval->setValue(30);
    EXPECT_FALSE(page->SaveProjectSettings(true));
    EXPECT_TRUE(page->IsDirty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("Failed saving project settings!")})
        << "no auto-save toast for an interval that was never stored";
    const auto stored = Stored();
    // The base write had put 30 and "lost?" into the row before the failure was reported, so
    // finding 0 and an empty text shows that the transaction was undone.
    EXPECT_EQ(stored->AutoSaveInterval, 0);
    EXPECT_EQ(stored->ProjectNotes, QString());
}

TEST_F(SettingsFixture, WebsitePageStoresAsTheRulesSayAndChoosesInsideTheRootOnly)
{
    // The page fills its edits from this shared row, so values set on it before the page is made
    // appear there without a trip to the file.
    auto row = ctx->ProjectDbMgr->GetCachedProjectData(prj, true);
    row->SiteName = QStringLiteral("Site");
    row->ActivatedTheme.clear();
    std::unique_ptr<TfrmProjectSettingsWebsiteGen> page(
        TfrmBase::CreateForm<TfrmProjectSettingsWebsiteGen>(true, nullptr, ctx.get(), nullptr, ws.get(), nullptr));
    page->show();
    EXPECT_EQ(page->edtSiteName->text(), QStringLiteral("Site"));
    EXPECT_FALSE(page->IsDirty());
    EXPECT_TRUE(page->lblThemeName->text().contains(QStringLiteral("No theme is selected")));
    EXPECT_TRUE(page->lblThemeName->text().contains(QStringLiteral("#ChangeWebsiteTheme")));

    page->edtSiteLogo->setText(QStringLiteral("  img\\logo.png \t"));
    EXPECT_TRUE(page->IsDirty()) << "one keystroke marks it";
    page->edtFavicon->setText(QStringLiteral(" fav.ico"));
    page->edtHomePageFile->setText(QStringLiteral("Home.docx  "));
    page->edtGAId->setText(QStringLiteral(" UA-1 "));
    page->memPageFooterCopyrightText->setPlainText(QStringLiteral(" (c) me \nline 2 "));
    page->chkIncludeBacklink->click();
    ASSERT_TRUE(page->SaveProjectSettings(false));
    const auto s = Stored();
    EXPECT_EQ(s->SiteLogo, QStringLiteral("img\\logo.png"));
    EXPECT_EQ(s->Favicon, QStringLiteral("fav.ico"));
    EXPECT_EQ(s->HomePageFile, QStringLiteral("Home.docx"));
    // The three file fields are trimmed, but the analytics id and the footer text are not; in the
    // footer, the line break and the blanks around it are content.
    EXPECT_EQ(s->GoogleAnalyticsId, QStringLiteral(" UA-1 ")) << "as entered";
    EXPECT_EQ(s->CopyrightDescription, QStringLiteral(" (c) me \nline 2 "));
    EXPECT_FALSE(s->IncludeBackLink);

    // A theme activated elsewhere in the project: the link follows at once.
    row->ActivatedTheme = QStringLiteral("Alpha");
    // The row is changed before the event is posted, because the event carries the project folder
    // but not the theme's name. The label is checked right after Post with no waiting, so the page
    // has to handle the event before the call returns.
    TAppUtils::WorkspaceBusOf(ws.get())->Post(std::make_unique<TEventThemeActivated>(nullptr, prj));
    EXPECT_TRUE(page->lblThemeName->text().contains(QStringLiteral(">Alpha</a>")))
        << qPrintable(page->lblThemeName->text());
    EXPECT_FALSE(page->IsDirty()) << "the link is not an edit";

    // Being inside the root means more than starting with its text: if the root were "/p/Web",
    // then "/p/Web2/logo.png" begins the same way yet lies in another folder. The last path is in
    // the project but not under the root.
    const QString root = page->GetWebsiteRootFolder();
    EXPECT_TRUE(page->AcceptChosenFile(root + QStringLiteral("/img/logo.png")));
    EXPECT_FALSE(page->AcceptChosenFile(root + QStringLiteral("2/logo.png"))) << "a sibling that shares the prefix";
    EXPECT_FALSE(page->AcceptChosenFile(prj + QStringLiteral("/logo.png")));
}

TEST_F(SettingsFixture, VersionCheckTabShowsPrefetchedNotesOnceThenDownloads)
{
    std::unique_ptr<TfrmVersionCheckTab> tab(
        TfrmBase::CreateForm<TfrmVersionCheckTab>(nullptr, ctx.get(), nullptr, nullptr, nullptr));
    tab->OpenFile(QStringLiteral("VersionCheck.Virtual_Unclassified"), QString(), false, false,
                  QStringLiteral("<h2>Version 9</h2>"), TFileViewMode::fvmDocContent);
    EXPECT_EQ(tab->pnlBrowser->toPlainText(), QStringLiteral("Version 9"));
    EXPECT_FALSE(tab->pnlBrowser->IsLoading()) << "prefetched notes are not downloaded again";
    tab->LoadReleaseNotes(); // "Reload"
    EXPECT_TRUE(tab->pnlBrowser->IsLoading());
    EXPECT_FALSE(tab->pnlBrowser->LoadAsync()) << "one download at a time";
    // Waits for the download to end either way; whether it succeeded isn't checked, so the result
    // doesn't depend on a reachable server. The wait also keeps the tab alive until the load is
    // over.
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !tab->pnlBrowser->IsLoading(); }, 60000));
}

TEST(ReleaseNotesPanel, OpensOnlyWebAndMailLinks)
{
    struct Case
    {
        const char* Url;
        bool Opens;
    };
    const Case cases[] = {{"https://example.org/notes", true}, {"http://example.org", true},
                          {"mailto:a@example.org", true},      {"file:///etc/passwd", false},
                          {"smb://host/share", false},         {"javascript:alert(1)", false},
                          {"https:///nohost", false}};
    for (const Case& c : cases)
        EXPECT_EQ(TReleaseNotesPanel::IsOpenableLink(QUrl(QString::fromLatin1(c.Url))), c.Opens) << c.Url;
}

TEST(ReleaseNotesPanel, NotesLoadNothingFromTheDiskOrTheNetwork)
{
    QuireTest::TempDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = dir.path() + QStringLiteral("/pic.png");
    ASSERT_TRUE(picture.save(png));
    const QString css = dir.path() + QStringLiteral("/notes.css");
    {
        // The inner block destroys f, which flushes and closes it, so the text is on disk before
        // the panel gets the notes.
        QFile f(css);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("p { color: red; }");
    }
    TReleaseNotesPanel panel;
    panel.SetSource(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("1.0"), QStringLiteral("prod"));
    const QString pngUrl = QUrl::fromLocalFile(png).toString();
    // The same picture is named twice, as a file URL and as a bare path, since the two spellings
    // may be resolved in different ways. Reading /dev/zero would never reach an end, so a panel
    // that tried to read it whole would hang here.
    panel.ShowHtml(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1\" /></head><body><p>Notes</p><img "
                                  "src=\"%2\"><img src=\"%3\"><img src=\"file:///dev/zero\"></body></html>")
                       .arg(QUrl::fromLocalFile(css).toString(), pngUrl, png));
    panel.resize(400, 300);
    panel.document()->adjustSize(); // lays the notes out, as showing them does
    EXPECT_TRUE(panel.toPlainText().contains(QStringLiteral("Notes"))) << qPrintable(panel.toPlainText());
    for (const QString& name : {pngUrl, png, QStringLiteral("file:///dev/zero")}) {
        const QVariant v = panel.document()->resource(QTextDocument::ImageResource, QUrl(name));
        const QImage got = v.value<QImage>();
        // A resource may come back as raw bytes or as an image, so both forms are checked: bytes
        // must be empty, and an image must not have the real picture's 40 by 30. A null image has
        // size 0 by 0 and passes.
        EXPECT_TRUE(v.typeId() != QMetaType::QByteArray || v.toByteArray().isEmpty()) << qPrintable(name);
        EXPECT_NE(got.size(), picture.size()) << qPrintable(name);
    }
    const QVariant sheet = panel.document()->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(css));
    EXPECT_FALSE(sheet.toString().contains(QStringLiteral("color"))) << "the style sheet is not read";
}

TEST_F(SettingsFixture, ComingBackToAPageKeepsWhatWasTypedAndReloadsTheRest)
{
    auto row = ctx->ProjectDbMgr->GetCachedProjectData(prj, true);
    row->SiteName = QStringLiteral("Site");
    row->ProjectNotes = QStringLiteral("stored notes");
    row->AutoSaveInterval = 5;
    std::unique_ptr<TfrmProjectSettingsWebsiteGen> site(
        TfrmBase::CreateForm<TfrmProjectSettingsWebsiteGen>(true, nullptr, ctx.get(), nullptr, ws.get(), nullptr));
    site->show();
    site->edtSiteName->setText(QStringLiteral("Typed"));
    site->hide(); // another settings page
    site->show();
    EXPECT_EQ(site->edtSiteName->text(), QStringLiteral("Typed"));
    EXPECT_TRUE(site->IsDirty());
    // Saving ends the claim of the typed text: the page is clean again, so the next show takes the
    // name from the row, changed there in the meantime.
    ASSERT_TRUE(site->SaveProjectSettings(false));
    row->SiteName = QStringLiteral("Changed elsewhere");
    site->hide();
    site->show();
    EXPECT_EQ(site->edtSiteName->text(), QStringLiteral("Changed elsewhere")) << "saved: the stored row shows";

    std::unique_ptr<TfrmProjectSettingsGeneral> general(
        TfrmBase::CreateForm<TfrmProjectSettingsGeneral>(true, nullptr, ctx.get(), nullptr, ws.get(), nullptr));
    general->show();
    ASSERT_EQ(general->memNotes->toPlainText(), QStringLiteral("stored notes"));
    general->memNotes->setPlainText(QStringLiteral("typed notes"));
    general->hide();
    row->AutoSaveInterval = 7; // no edit of its own: the stored value shows
    general->show();
    EXPECT_EQ(general->memNotes->toPlainText(), QStringLiteral("typed notes"));
    // The page is dirty through its notes, yet the interval is still refreshed, from 5 to 7. So
    // the choice is made for each of the two fields and not for the page as a whole.
    EXPECT_EQ(general->edtAutoSaveInterval->value(), 7);
    general->edtAutoSaveInterval->setValue(20);
    general->hide();
    general->show();
    // Now the interval was typed, so 20 stays although the row says 7. An interval doesn't count
    // for IsDirty, so the dirty mark alone can't decide what to keep.
    EXPECT_EQ(general->edtAutoSaveInterval->value(), 20);
}
