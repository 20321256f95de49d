// The publish tab, its target pages and the theme forms on the offscreen platform over real
// project databases: which page sees which run, the validation of every target, the stored tab
// index, and the theme list's badge, selection and activation.

#include "../../workspace/ToastHost.h"
#include "TestUtils.h"
#include "app/App.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/PublishTargetGlobalsU.h"
#include "app/QzEventBus.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "publish/forms/BaseWebsitePublish.h"
#include "publish/forms/MetadataToExcelPublish.h"
#include "publish/forms/ProjectPublishEditor.h"
#include "publish/forms/PublishForms.h"
#include "publish/forms/SingleWordDocPublish.h"
#include "publish/forms/ThemeForms.h"
#include "publish/website/WebsiteThemeMgrU.h"
#include "foundation/QzFileUtils.h"
#include "ui/NavPathLabel.h"
#include "ui/QzStringTree.h"
#include "views/Views.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "views/ProjectSettingsEditor.h"
#include "workspace/WorkspaceHooks.h"

#include <QFile>
#include <QImage>
#include <QLayout>
#include <QCoreApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

using QuireTest::TToastHost;

namespace {

// Stands in for the program's application object: fixed document and style template names, and a
// themes root the test chooses, so theme code works on a folder under the test's temporary
// directory. It is built on the context's bus and thread pool, so the fixture makes it after the
// context and drops it once the context is shut down.
class TTestApp : public TBaseAppImpl
{
public:
    TTestApp(TQzEventBus& bus, TQzThreadPool& pool, QString themes)
        : TBaseAppImpl(bus, pool), FThemes(std::move(themes))
    {}
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
    QString GetGlobalThemesRootFolder() const override { return FThemes; }

private:
    QString FThemes;
};

// Gives each test a real project "Novel" in its own temporary folder, with a context, a workspace
// and a host that collects toasts. Members are destroyed in reverse order of declaration, so the
// folder and the parameter store outlive the context that uses them.
struct PublishFormsFixture : ::testing::Test
{
    QuireTest::TempDir dir;
    // The context is given this store's address, so it has to stay declared before `ctx`.
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    QString prj;
    std::unique_ptr<TWorkSpaceContext> ws;
    // Filled by the host installed in `SetUp`. A test that checks the toasts of one call clears
    // the list first, since building forms can add to it.
    QStringList toasts;

    void SetUp() override
    {
        // Installed before anything else is built, so a toast raised during setup lands in the
        // list too.
        WorkspaceHooks::Install(std::make_shared<TToastHost>(toasts));
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        // The lambda captures nothing, so it can stay set on the class after this fixture has
        // gone; each `SetUp` sets it again.
        TBaseAppImpl::SetWebsiteThemesMgrFactory(
            [](const QString& root) { return std::make_shared<TGlobalWebsiteThemesMgr>(root); });
        // The themes folder is only named here, not made. Theme tests create it by writing files
        // into it, and the test of the missing root relies on its absence.
        ctx->App = std::make_shared<TTestApp>(*ctx->GlobalEventBus, *ctx->ThreadPool, dir.path() + "/themes");
        prj = dir.path() + QStringLiteral("/Novel");
        QDir().mkpath(prj + QStringLiteral("/Writings"));
        ctx->ProjectDbMgr->GetProjectDb(prj, true);
        // The workspace keeps to the context's own project manager, passed as a raw pointer, so it
        // must be released before the context; `TearDown` does so.
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        PublishForms::RegisterForms();
    }
    // Takes things down against the order of `SetUp`: the workspace goes before the context is
    // shut down, and the application object, built on the context's bus and pool, goes last. Forms
    // are locals of the test body, so they are already deleted by now.
    void TearDown() override
    {
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>()); // no toast into a fixture gone
        ws.reset();
        ctx->Shutdown(5000, 5);
        ctx->App.reset();
    }
    template <class T>
    std::unique_ptr<T> Make(TWorkSpaceContext* aWs)
    {
        // The unique_ptr deletes the form at the end of the test body, while the workspace and the
        // context it was given still exist.
        return std::unique_ptr<T>(TfrmBase::CreateForm<T>(nullptr, ctx.get(), nullptr, aWs, nullptr));
    }
    // Plays one step of a publish run without running anything: a state change carrying `text`,
    // then a log event with "debug " before the same text. Each call makes a new record, so two
    // calls belong together only by `initiator`, which is what a page has to go by.
    void Report(const void* initiator, const QString& text, qint32 state)
    {
        auto rec = std::make_shared<TSQLPublishProcess>();
        rec->PublishInitiator = initiator;
        auto step = std::make_unique<TPublishStep>(TPublishStage::psCompile);
        step->SetStatus(state);
        step->SetLastReceivedStatusText(text);
        rec->Steps.Add(std::move(step));
        ctx->GlobalEventBus->Post(
            std::make_unique<TEventPublishProcessStateChanged>(nullptr, rec, state, TPublishStage::psCompile));
        ctx->GlobalEventBus->Post(std::make_unique<TEventPublishProcessLog>(nullptr, rec, 5, "debug " + text));
        // The second pass gives a turn to whatever the handlers queued during the first, so the
        // page's log is up to date when `Report` returns.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

// Two pages share one bus and one workspace, so every report reaches a place where both could take
// it; only the page named as initiator may log it.
TEST_F(PublishFormsFixture, PagesShowOnlyTheirOwnRunsAndPostTheirTarget)
{
    auto a = Make<TfrmLocalFolderWebsitePublish>(ws.get());
    auto b = Make<TfrmMetadataToExcelPublish>(ws.get());
    // A page asks for its run through the bus, as its target.
    std::vector<TEvenNeedPublishProject> posted;
    // Declared after `posted`, so the subscription ends before the vector its handler writes to is
    // destroyed.
    TQzSubscriptions subs;
    // With `Posting` the handler runs inside the post itself, which is why `posted` can be checked
    // right after `Publish` without running the event loop.
    subs += ctx->GlobalEventBus->Subscribe<TEvenNeedPublishProject>(
        this, [&posted](TEvenNeedPublishProject& e) { posted.push_back(e); }, TThreadMode::Posting);
    // A folder target without a folder does not pass validation, so one is set before the page is
    // asked to publish.
    a->GetPublishSettings()->SetLocalTargetFolder(dir.path() + "/site");
    a->Publish(true);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].Sender, a.get());
    EXPECT_EQ(posted[0].PublishType, TPublishType::ptWebsite);
    EXPECT_EQ(posted[0].Actions, TPublishStages{TPublishStage::psCompile});
    EXPECT_TRUE(posted[0].ForceRecompile);
    // The test never sets a subfolder; the value comes from the page's own settings.
    EXPECT_EQ(a->GetPublishSettings()->SubFolderToCompile(), "Writings");

    // The count is taken rather than assumed to be zero, so lines the other page may already hold
    // do not matter.
    const int before = int(b->RunLog().Lines().size());
    Report(a.get(), "Compiling <b onclick=x>", PublishState::Working);
    Report(a.get(), "Compiling <b onclick=x>", PublishState::Working); // unchanged text: no line
    Report(a.get(), "Half done", PublishState::NonFatalError);
    EXPECT_EQ(a->RunLog().Lines().size(), 3); // the date line, two reports, no debug line
    EXPECT_TRUE(a->RunLog().Lines()[1].contains("&lt;b onclick=x&gt;"));
    // The colour comes from the NonFatalError state; the text of the report carries none.
    EXPECT_TRUE(a->RunLog().Lines()[2].contains("#ff9f1c"));
    EXPECT_TRUE(a->pnlLogs->toPlainText().contains("Half done"));
    EXPECT_EQ(int(b->RunLog().Lines().size()), before);
}

// Runs a table of settings through each page's validation and checks both the answer and the first
// toast. Every row starts from fresh settings, so rows can be added or reordered freely.
TEST_F(PublishFormsFixture, ValidationOfEveryTarget)
{
    auto local = Make<TfrmLocalFolderWebsitePublish>(ws.get());
    auto sftp = Make<TfrmSftpWebsitePublish>(ws.get());
    auto ftp = Make<TfrmFtpWebsitePublish>(ws.get());
    auto excel = Make<TfrmMetadataToExcelPublish>(ws.get());
    // `set` edits newly made settings, `ok` is the expected answer, and `toast` is the expected
    // first message, empty where the settings pass.
    struct Case
    {
        TfrmBasePublishForm* form;
        std::function<void(TPublishSettings&)> set;
        bool ok;
        const char* toast;
    };
    // A complete server setup. The failing upload rows call it and then blank one field, so each
    // of them shows that this one field is required.
    const auto server = [](TPublishSettings& s) {
        s.SetServerAddress("example.org");
        s.SetUserName("me");
        s.SetPassword("pw");
        s.SetServerPortNum(22);
    };
    // Some rows are near misses: a temporary folder alone does not count as the local target, and
    // the Excel target with a folder still fails until it has a file name as well.
    const Case cases[] = {
        {local.get(), [](TPublishSettings&) {}, false, "Please select the target folder!"},
        {local.get(), [](TPublishSettings& s) { s.SetTempLocalTargetFolder("/tmp/x"); }, false,
         "Please select the target folder!"},
        {local.get(), [](TPublishSettings& s) { s.SetLocalTargetFolder("/tmp/x"); }, true, ""},
        {sftp.get(),
         [&](TPublishSettings& s) {
             server(s);
             s.SetPassword("");
         },
         false, "Upload settings for the remote server is not set!"},
        {sftp.get(),
         [&](TPublishSettings& s) {
             server(s);
             s.SetServerPortNum(0);
         },
         false, "Upload settings for the remote server is not set!"},
        {sftp.get(), server, true, ""},
        {ftp.get(),
         [&](TPublishSettings& s) {
             server(s);
             s.SetUserName("");
         },
         false, "Upload settings for the remote server is not set!"},
        {excel.get(), [](TPublishSettings& s) { s.SetLocalTargetFolder("/tmp/x"); }, false,
         "Please setup the local output folder and filename!"},
        {excel.get(),
         [](TPublishSettings& s) {
             s.SetLocalTargetFolder("/tmp/x");
             s.SetLocalTargetFileName("m.xlsx");
         },
         true, ""},
    };
    for (const Case& c : cases) {
        // Type and protocol are taken from the page, so the settings are of the kind that page
        // supports.
        TPublishSettings s(c.form->GetSupportedPublishType(), c.form->GetSupportedFileServerProtocol());
        c.set(s);
        toasts.clear();
        EXPECT_EQ(c.form->ValidateSettings(s, true), c.ok) << c.form->metaObject()->className();
        // `value(0)` of an empty list is an empty string, which matches the "" of the passing rows
        // without a special case.
        EXPECT_EQ(toasts.value(0), QString::fromLatin1(c.toast)) << c.form->metaObject()->className();
    }
    // The local target's folder becomes the upload targets' at their next validation.
    local->GetPublishSettings()->SetLocalTargetFolder(dir.path() + "/site");
    // A reference to the page's own settings, because the validation writes the folder into the
    // object it is given.
    TPublishSettings& up = *sftp->GetPublishSettings();
    // No server is set up on this page, so the answer is not looked at; the point is that the
    // folder is taken over regardless.
    sftp->ValidateSettings(up, false);
    EXPECT_EQ(up.LocalTargetFolder(), dir.path() + "/site");
}

// The Apply methods answer true when the choice differs from what is set, and false when it is the
// same apart from case.
TEST_F(PublishFormsFixture, DestinationChoicesStoreOnlyChanges)
{
    auto local = Make<TfrmLocalFolderWebsitePublish>(ws.get());
    EXPECT_TRUE(local->ApplyChosenFolder(dir.path() + "/Site"));
    EXPECT_FALSE(local->ApplyChosenFolder(dir.path() + "/site")); // the same folder, ignoring case
    // The refused second choice leaves the first spelling on show: "/Site", not "/site".
    EXPECT_TRUE(local->lblDestinationValue->text().contains("/Site"));

    auto excel = Make<TfrmMetadataToExcelPublish>(ws.get());
    EXPECT_EQ(TfrmMetadataToExcelPublish::ForceXlsxExtension("meta.csv"), "meta.xlsx");
    EXPECT_EQ(TfrmMetadataToExcelPublish::ForceXlsxExtension("meta"), "meta.xlsx");
    // The extension is replaced before the name is kept: "Book.XLS" becomes "Book.xlsx".
    EXPECT_TRUE(excel->ApplyChosenFile(dir.path() + "/out", "Book.XLS"));
    EXPECT_EQ(excel->GetPublishSettings()->LocalTargetFileName(), "Book.xlsx");
    // "book.xls" becomes "book.xlsx", which equals the stored "Book.xlsx" once case is ignored, as
    // "/OUT" equals "/out", so nothing has changed.
    EXPECT_FALSE(excel->ApplyChosenFile(dir.path() + "/OUT", "book.xls"));
    // Stored in the project's file.
    TSQLProjectData row;
    // Read back through the project's database into a fresh row, so the check does not rest on
    // what the page holds in memory.
    ctx->ProjectDbMgr->GetProjectDb(prj, true)->LoadProjectData(row);
    ASSERT_NE(
        row.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptMetadataToExcel, TFileServerProtocol::fspNone),
        nullptr);
    EXPECT_EQ(
        row.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptMetadataToExcel, TFileServerProtocol::fspNone)
            ->LocalTargetFileName(),
        "Book.xlsx");
    // A name from the settings is shown as text, never as markup.
    EXPECT_EQ(TfrmBasePublishForm::MakeLinkOrNotSetHtml("<b>", "/a\"b"), "<a href=\"/a&quot;b\">&lt;b&gt;<a>");
    // With neither text nor link, the red notice takes the place of the link.
    EXPECT_EQ(TfrmBasePublishForm::MakeLinkOrNotSetHtml("", ""), "<span style=\"color: red\">Value not set<span>");
}

// Takes the page through its whole use: refused while nothing is set, a destination chosen, the
// same one chosen again, then the subfolder typed and cleared.
TEST_F(PublishFormsFixture, CombinedDocumentPageChoosesADocxAndASubfolder)
{
    auto page = Make<TfrmSingleWordDocPublish>(ws.get());
    ASSERT_NE(page->GetPublishSettings(), nullptr);
    // No run without both the folder and the name.
    EXPECT_FALSE(page->ValidateSettings(*page->GetPublishSettings(), true));
    // Folder and name are both missing, yet the writer gets a single toast.
    EXPECT_EQ(toasts.size(), 1);

    // The chosen name becomes a .docx; the same choice again stores nothing.
    int asked = 0;
    // The chooser below captures these by reference, so changing `name` later changes what the
    // next choice answers.
    QString folder = dir.path() + "/out", name = "Book.doc";
    // Takes the place of the file dialog: it fills in both arguments and answers true for a choice
    // made. `asked` counts the calls.
    page->SetFileChooser([&](QString& f, QString& n) {
        ++asked;
        f = folder;
        n = name;
        return true;
    });
    page->EditDestination(QString());
    EXPECT_EQ(page->GetPublishSettings()->LocalTargetFileName(), "Book.docx");
    EXPECT_TRUE(page->ValidateSettings(*page->GetPublishSettings(), true));
    // Makes memory and database differ on purpose. The next choice equals the value in memory, so
    // if the page stored it anyway, the database would no longer say "Book.docx".
    page->GetPublishSettings()->SetLocalTargetFileName("changed only in memory.docx");
    name = "changed only in memory.docx";
    page->EditDestination(QString()); // equal to what is set: nothing is stored
    // Shows that the second edit did reach the chooser, so the unchanged database is due to the
    // comparison and not to a dialog that never opened.
    EXPECT_EQ(asked, 2);
    TSQLProjectData row;
    ctx->ProjectDbMgr->GetProjectDb(prj, true)->LoadProjectData(row);
    auto* stored =
        row.PublishSettingsList.GetSettngsObjectByType(TPublishType::ptCombinedWordDoc, TFileServerProtocol::fspNone);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->LocalTargetFileName(), "Book.docx");

    // The subfolder: typed text is stored, Delete clears all of it at once.
    page->edtSubfolder->setText("Writings/Part One");
    // `setText` emits `textChanged` but not `textEdited`, so the page has to store on a signal
    // that also fires when code sets the text.
    EXPECT_EQ(page->GetPublishSettings()->SubFolderToCompile(), "Writings/Part One");
    EXPECT_TRUE(page->actClearSubfolder->isEnabled());
    // After `setText` the cursor is at the end, where Delete in a plain line edit removes nothing.
    // The emptied field therefore proves the page's own handling of the key.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(page->edtSubfolder, &del);
    EXPECT_EQ(page->edtSubfolder->text(), "");
    EXPECT_EQ(page->GetPublishSettings()->SubFolderToCompile(), "");
    EXPECT_FALSE(page->actClearSubfolder->isEnabled());
    EXPECT_TRUE(page->HasSettingsSubForm());
}

// Follows a stored tab index from a value out of range to a valid one, and checks that a target's
// page is made when its row is first chosen.
TEST_F(PublishFormsFixture, PublishTabStoredIndexAndLazyPages)
{
    // The tab builds its rows from the registered targets, so they must be registered before it is
    // made.
    ctx->App->RegisterPublishTargets();
    // With 5 tabs the valid indexes are 0 to 4. Anything outside falls back to the first tab, not
    // to the nearest one: 7 gives 0, not 4.
    EXPECT_EQ(TfrmProjectPublishEditor::ClampStoredTabIndex(7, 5), 0);
    EXPECT_EQ(TfrmProjectPublishEditor::ClampStoredTabIndex(-1, 5), 0);
    EXPECT_EQ(TfrmProjectPublishEditor::ClampStoredTabIndex(4, 5), 4);

    const QString key = QString::fromLatin1(AppConfigKeys::confUserLastPublishTargetTabIdx);
    // Stored before the tab exists, so that it is the value the tab finds; being out of range, it
    // leads to row 0 below.
    ctx->Conf->SetParam(key, 7);
    auto tab = Make<TfrmProjectPublishEditor>(ws.get());
    // The path is the project folder followed by the suffix. With nothing before the suffix there
    // is no project, and the open is refused.
    EXPECT_FALSE(tab->OpenFile(".Virtual_Publish", QString(), false, false, QString(), TFileViewMode::fvmDocContent));
    EXPECT_TRUE(tab->OpenFile(prj + ".Virtual_Publish", prj, false, false, QString(), TFileViewMode::fvmDocContent));
    tab->BuildTargetTabs();
    ASSERT_EQ(tab->TargetCount(), GetPublishTargetList().Count());
    EXPECT_EQ(tab->pcTargets->currentRow(), 0);
    ASSERT_NE(tab->TargetForm(0), nullptr);
    // Only the page of the current row exists so far; the others are null until their row is
    // chosen, so callers of `TargetForm` must expect null.
    for (int i = 1; i < tab->TargetCount(); ++i)
        EXPECT_EQ(tab->TargetForm(i), nullptr);
    // Choosing a row does two things: it makes that row's page and stores the index. Row 4 being
    // the Excel page depends on the order in which the targets are registered.
    tab->pcTargets->setCurrentRow(4);
    EXPECT_EQ(ctx->Conf->GetParam(key).toInt(), 4);
    TfrmBasePublishForm* excel = tab->TargetForm(4);
    ASSERT_NE(excel, nullptr);
    EXPECT_STREQ(excel->metaObject()->className(), "TfrmMetadataToExcelPublish");
    // Leaves the row and comes back, to show that the page is kept and not made again.
    tab->pcTargets->setCurrentRow(0);
    tab->pcTargets->setCurrentRow(4);
    EXPECT_EQ(tab->TargetForm(4), excel); // made once
    EXPECT_EQ(tab->GetUrlForAddressBar(), ".Virtual_Publish: " + prj);
    EXPECT_EQ(tab->GetCaptionForTabHeader(QString(), ctx.get()), "Publish Project!");
}

TEST_F(PublishFormsFixture, ATargetsSettingsPageCoversTheTargetListAndItsBackReturnsToIt)
{
    ctx->App->RegisterPublishTargets();
    auto tab = Make<TfrmProjectPublishEditor>(ws.get());
    ASSERT_TRUE(tab->OpenFile(prj + ".Virtual_Publish", prj, false, false, QString(), TFileViewMode::fvmDocContent));
    // Visibility, geometry and `childAt` mean something only for a shown widget that has been laid
    // out, hence the size, the show and the event pass.
    tab->resize(1000, 700);
    tab->show();
    QCoreApplication::processEvents();
    TfrmBasePublishForm* target = nullptr;
    // Pages are made on choosing a row, so the loop chooses each in turn until one turns out to be
    // the Word document page, which has a settings page.
    for (int i = 0; i < tab->TargetCount() && !target; ++i) {
        tab->pcTargets->setCurrentRow(i);
        target = qobject_cast<TfrmSingleWordDocPublish*>(tab->TargetForm(i));
    }
    ASSERT_NE(target, nullptr);
    // The middle of the target list in the tab's coordinates. It is taken while the list is on
    // show and probed again after each step.
    const QPoint list = tab->pcTargets->mapTo(tab.get(), tab->pcTargets->rect().center());
    // `childAt` gives the visible child at a point, so it tells which widget the writer would see
    // there.
    const auto shownAt = [&](const QPoint& at) { return tab->childAt(at); };
    // The hit may be the list itself or a child such as its viewport, and `isAncestorOf` is false
    // for the widget itself, so both are checked.
    ASSERT_TRUE(tab->pcTargets->isAncestorOf(shownAt(list)) || shownAt(list) == tab->pcTargets);
    // The writer opens the target's settings: the page takes the tab's whole area, over the list.
    target->UpdateActions();
    ASSERT_TRUE(target->btnMoreSettings->isVisible() && target->actMoreSettings->isEnabled());
    target->btnMoreSettings->click();
    // The tab's current navigable form changes from its main panel to the settings page; the cast
    // also gives null if something else was opened.
    auto* page = qobject_cast<TfrmBaseProjectSettingsSubForm*>(tab->GetCurrentActiveNavigatableForm());
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->isVisible());
    // The page starts at 0,0 and fills the tab, so no strip of the list stays uncovered.
    EXPECT_EQ(page->geometry(), tab->rect());
    EXPECT_TRUE(page->isAncestorOf(shownAt(list))) << "the target list shows beside or above the page";
    ASSERT_TRUE(page->btnGoBack->isVisible());
    // Its Back returns to the list.
    const QPointer<QWidget> gone(page);
    page->btnGoBack->click();
    // Back may delete the page or just hide it, and either is accepted. From here on `page` may
    // dangle; only `gone` can be asked.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !gone || !gone->isVisible(); }));
    EXPECT_EQ(tab->GetCurrentActiveNavigatableForm(), tab->pnlMain);
    EXPECT_TRUE(tab->pcTargets->isAncestorOf(shownAt(list)) || shownAt(list) == tab->pcTargets);
    // And opens again.
    target->btnMoreSettings->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(qobject_cast<TfrmBaseProjectSettingsSubForm*>(tab->GetCurrentActiveNavigatableForm()));
    EXPECT_TRUE(tab->GetCurrentActiveNavigatableForm()->isAncestorOf(shownAt(list)));
}

// A selection travels from the list to the manager, which keeps its own copy of the theme and has
// the details show it. Activating writes the theme's name into the project data, and the rows'
// badges follow.
TEST_F(PublishFormsFixture, ThemeListBadgeSelectionAndActivation)
{
    const QString themes = dir.path() + "/themes";
    // The author's name holds markup on purpose: the row's HTML must show it escaped, while the
    // theme data keeps it as written.
    dir.write("themes/Alpha/ThemeMetadata.json", R"({"Author":"Ann <b>","Description":"First"})");
    dir.write("themes/Beta/ThemeMetadata.json", R"({"Author":"Bob","Description":"Second"})");
    dir.write("outside.png", "not a picture");
    // Beta's preview has the expected name inside the theme's folder but links to a file outside
    // it, so a check of the name alone would let it through.
    ASSERT_TRUE(QFile::link(dir.path() + "/outside.png", themes + "/Beta/ThemePreview.png"));
    auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, true);
    // Set in the cached project data before the manager is made, because the manager picks its
    // first selection from it.
    data->ActivatedTheme = "Beta";

    auto mgr = Make<TfrmThemeMgr>(ws.get());
    TfrmThemeList* list = mgr->frmList;
    ASSERT_EQ(list->RowCount(), 2);
    EXPECT_FALSE(list->RowTheme(0)->IsActivated());
    EXPECT_TRUE(list->RowTheme(1)->IsActivated());
    EXPECT_TRUE(ThemeForms::ThemeRowHtml(*list->RowTheme(1), false).contains("Activated"));
    EXPECT_FALSE(ThemeForms::ThemeRowHtml(*list->RowTheme(0), false).contains("Activated"));
    EXPECT_TRUE(ThemeForms::ThemeRowHtml(*list->RowTheme(0), false).contains("Ann &lt;b&gt;"));
    // The activated theme is selected and shown; it cannot be selected again.
    ASSERT_TRUE(mgr->CurrentTheme());
    EXPECT_EQ(mgr->CurrentTheme()->ThemeFolderName(), "Beta");
    EXPECT_FALSE(mgr->btnSelectThisTheme->isEnabled());
    // A preview that leads out of the theme's folder is not read.
    EXPECT_TRUE(mgr->frmDetails->lblThemePreviewLabel->isVisibleTo(mgr->frmDetails));
    EXPECT_TRUE(ThemeForms::SafePreviewPath(*ThemesMgrOf(ctx.get()), "Beta").isEmpty());

    // Announces Alpha's row directly, without a click, so the path from list to manager is tested
    // apart from mouse handling.
    list->AnnounceSelection(list->treeList->RootNode()->Child(0));
    ASSERT_TRUE(mgr->CurrentTheme());
    EXPECT_EQ(mgr->CurrentTheme()->ThemeFolderName(), "Alpha");
    EXPECT_TRUE(mgr->btnSelectThisTheme->isEnabled());
    EXPECT_EQ(mgr->frmDetails->lblThemeName->text(), "Alpha");
    // A reload frees the rows; the manager's copy stays good.
    list->ReloadThemeList(false);
    EXPECT_EQ(mgr->CurrentTheme()->Author(), "Ann <b>");
    mgr->SelectThisTheme(false);
    // Asked from the manager's cache again, so the name has reached the shared project data and
    // not just the form.
    EXPECT_EQ(ctx->ProjectDbMgr->GetCachedProjectData(prj, true)->ActivatedTheme, "Alpha");
    EXPECT_TRUE(list->RowTheme(0)->IsActivated());
    EXPECT_FALSE(list->RowTheme(1)->IsActivated());
}

TEST_F(PublishFormsFixture, TheDetailsShowTheirThemeAgainWhenAThemeIsActivated)
{
    dir.write("themes/Alpha/ThemeMetadata.json", R"({"Author":"Ann","Description":"First"})");
    auto details = Make<TfrmThemeDetails>(ws.get());
    TWebsiteThemeData alpha;
    // Only the folder name is set, so the picture has to be found from that name under the themes
    // root.
    alpha.SetThemeFolderName("Alpha");
    ASSERT_TRUE(details->HandleThemeSelection(&alpha));
    EXPECT_TRUE(details->lblThemePreviewLabel->isVisibleTo(details.get())) << "no picture yet";
    // The picture arrives; the same theme chosen again is not shown anew, an activation is.
    QImage picture(40, 30, QImage::Format_RGB32);
    // The pixels of a new QImage are uninitialized until filled.
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.path() + "/themes/Alpha/ThemePreview.png"));
    // False means that the theme was already on show and nothing was reloaded, so the label still
    // stands in for the picture that is now on disk.
    EXPECT_FALSE(details->HandleThemeSelection(&alpha));
    EXPECT_TRUE(details->lblThemePreviewLabel->isVisibleTo(details.get()));
    // An activation reloads even the same theme. The result is checked right after the post, with
    // no event loop run between them.
    TAppUtils::WorkspaceBusOf(ws.get())->Post(std::make_unique<TEventThemeActivated>(nullptr, prj));
    EXPECT_FALSE(details->lblThemePreviewLabel->isVisibleTo(details.get()));
    EXPECT_EQ(details->lblThemeName->text(), "Alpha");
}

TEST_F(PublishFormsFixture, MissingThemesRootIsCreatedWithOneNotice)
{
    auto list = Make<TfrmThemeList>(ws.get());
    // Drops whatever making the list has reported, so the count below belongs to the reload alone.
    toasts.clear();
    list->ReloadThemeList(true);
    EXPECT_EQ(toasts.count("The themes folder does NOT exist, something is wrong"), 1);
    // The reload reports the missing folder and creates it as well; the list is then empty but
    // usable.
    EXPECT_TRUE(QFileInfo(dir.path() + "/themes").isDir());
    EXPECT_EQ(list->RowCount(), 0);
}

TEST_F(PublishFormsFixture, TheThemeFolderTabLaysItsPartsOutInTheEditorsBody)
{
    // The editor base has its own layout (top bar over body): the tab's buttons and details go in
    // its body, laid out, not over the bar at the widget's corner.
    auto tab = Make<TfrmThemeTopLevelFolderEditor>(ws.get());
    QWidget* body = tab->frmDetails->parentWidget();
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body, tab.get());
    ASSERT_NE(body->layout(), nullptr);
    // `indexOf` is -1 for a widget the layout does not manage; having the body as parent alone
    // would not place it.
    EXPECT_GE(body->layout()->indexOf(tab->frmDetails), 0);
    EXPECT_EQ(tab->btnSelectTheme->parentWidget(), body);
}

// Runs the Theme view inside a real main window, where clicking its path bar replaces the very
// editor that took the click, and where closing the window has to take a hidden theme chooser with
// it.
TEST_F(PublishFormsFixture, TheThemeViewInAProjectTabTakesClicksOnItsPathBarAndGoesWithTheWindow)
{
    dir.write("themes/Alpha/ThemeMetadata.json", R"({"Author":"Ann","Description":"First"})");
    QDir().mkpath(prj + QStringLiteral("/Theme"));
    {
        // The project's style template is there: the open has none to copy in.
        QFile style(ctx->App->GetProjectStyleTemplateFilePath(prj));
        // Opening for writing creates the file, empty; leaving the block closes it before the
        // project is opened.
        ASSERT_TRUE(style.open(QIODevice::WriteOnly));
    }
    Views::RegisterViews();
    // Deletes the window on every way out of the test, including an ASSERT that returns early, so
    // it is gone before `TearDown` drops the context it was made with.
    struct TWindow
    {
        TfrmMainTabs* W;
        ~TWindow() { delete W; }
    } window{new TfrmMainTabs(ctx.get())};
    TfrmMainTabs* w = window.W;
    // Has to come before `show`, which is the first show it speaks of.
    w->MarkFirstShowHandled();
    w->resize(1300, 800);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    auto* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
    ASSERT_NE(tab, nullptr);
    // Opens the project's Theme folder in the middle pane and answers its editor, or null when
    // another kind of editor opened. Each call may replace the editor, so pointers from earlier
    // calls should not be kept.
    const auto showTheme = [&]() -> TfrmThemeTopLevelFolderEditor* {
        tab->Body()->OpenFileInMiddlePane(prj + QStringLiteral("/Theme"), TFileViewMode::fvmDocContent, false);
        return dynamic_cast<TfrmThemeTopLevelFolderEditor*>(tab->Body()->GetMiddlePaneEditor());
    };
    // Clicks an item of the path bar by its text. An item's rectangle may not be valid at once, so
    // it waits until the bar is visible and the item has a place.
    const auto click = [](TNavPathLabel* bar, const QString& item) {
        QRect at;
        EXPECT_TRUE(QuireTest::waitUntil([&] {
            for (const TNavPathItem& i : bar->Items())
                if (i.Text == item && i.Rect.isValid())
                    at = i.Rect;
            return bar->isVisible() && at.isValid();
        })) << qPrintable(bar->Caption());
        QTest::mouseMove(bar, at.center());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, at.center());
    };

    // The project's name in the Theme view's breadcrumb: the project folder opens in the middle pane.
    TfrmThemeTopLevelFolderEditor* theme = showTheme();
    ASSERT_NE(theme, nullptr);
    click(theme->PathBar, QStringLiteral("Novel"));
    // The editor is fetched anew on each poll because the click replaces it. The trailing
    // delimiter is removed since the folder's path may carry one and `prj` does not.
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        TfrmBaseEditor* e = tab->Body()->GetMiddlePaneEditor();
        return e && QzFileUtils::RemoveTrailingPathDelimiter(e->GetFilePath()) == prj;
    }));
    // Objects released with `deleteLater` are otherwise destroyed only when control returns to the
    // event loop. Forcing it here destroys the replaced editor now, before the view is opened
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The theme chooser shown over the project, another tab in front, and the window closed.
    theme = showTheme();
    ASSERT_NE(theme, nullptr);
    QTest::mouseClick(theme->btnSelectTheme, Qt::LeftButton);
    // The chooser is looked up by type under the project's tab, so it must be a descendant of that
    // tab, which also ties its lifetime to it.
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        auto* mgr = tab->findChild<TfrmThemeMgr*>();
        return mgr && mgr->isVisible();
    }));
    w->OpenStartPage();
    ASSERT_EQ(w->TabCount(), 2);
    // The start page is in front, so the chooser's tab is a background one when the window closes.
    ASSERT_NE(w->GetActiveEditor(), tab);
    w->close();
    // Either the tabs are gone or the window is hidden; the window object itself is deleted by the
    // guard above.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return w->TabCount() == 0 || !w->isVisible(); }));
}
