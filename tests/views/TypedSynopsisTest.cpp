// A synopsis the writer types, in the metadata pane or on a card, over one the program took from the
// document's opening words: it stays the writer's through the office's save, the forced update of
// all metadata and the next opening of the project, in the pane and in the folder's file.metad.
// And the keystrokes the pane holds back for a moment are kept when another view reloads it.

#include "../workspace/ToastHost.h"
#include "data/QzDataHooks.h"
#include "TestUtils.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/PublishTargetGlobalsU.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzEventThrottlingU.h"
#include "views/DocMetadataSidebar.h"
#include "views/DocMetadataSubpanel.h"
#include "views/MainDocMetadataSubpanel.h"
#include "views/corkboard/CardObject.h"
#include "views/corkboard/CorkBoard.h"
#include "views/corkboard/CorkboardEditor.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using QuireTest::TToastHost;

namespace {

class TSynopsisTestApp : public TBaseAppImpl
{
public:
    using TBaseAppImpl::TBaseAppImpl;
    QString GetMainDocFileExt() const override { return QStringLiteral(".docx"); }
    QString GetMainDocTypeName() const override { return QStringLiteral("Word Document (.docx)"); }
    QString GetProjectStyleTemplateFileName() const override { return QStringLiteral("Global-Styles.dotx"); }
};

const char* const kOpening = "The storm came in from the sea at dusk and the keeper lit the lamp.";
const char* const kTyped = "Storm night, as the keeper tells it";

/// What file.metad holds of a document's synopsis and counts.
struct TStoredRow
{
    QString Synopsis;
    bool Auto = false;
    int Words = 0;
};

class TypedSynopsisTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        WorkspaceHooks::Install(std::make_shared<TToastHost>(toasts));
        TDocTypeServiceProvider::FreeInst();
        TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
        RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
        const auto page = ViewFormClassOf<TfrmMainDocMetadataSubpanel, TfrmBaseDocMetadataSubpanel>();
        TMetadataSubpanelClasses::GetInst().Register(page);
        TMetadataFormClassProvider::GetInst().RegisterFormClass(QzDataHooks::MainDocFileExt(), page.ClassName);
        prj = dir.path() + QStringLiteral("/Novel");
        QDir().mkpath(P("Writings/Part"));
        for (const char* rel : {"Writings/Part/storm.docx", "Writings/Part/calm.docx"}) {
            ASSERT_TRUE(TAppUtils::CreateBlankMainDocFile(P(rel)));
            SetText(rel, QString::fromLatin1(kOpening));
        }
        Open();
    }
    void TearDown() override
    {
        Close();
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>()); // no toast into a fixture gone
        TDocTypeServiceProvider::FreeInst();
    }

    /// The project as its tab opens it: the context, the tree, and the reading of the documents
    /// that takes each one's opening words as its synopsis.
    void Open()
    {
        ctx = std::make_unique<TAppContext>(QSize(1200, 800), &store);
        ctx->App = std::make_shared<TSynopsisTestApp>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
        ws = std::make_unique<TWorkSpaceContext>(prj, ctx->ProjectDbMgr.get());
        ASSERT_TRUE(ws->RootFso());
        Index(false);
    }
    void Close()
    {
        corkboard.reset();
        sidebar.reset();
        ws.reset();
        if (ctx) {
            ctx->Shutdown(5000, 5);
            ctx->App.reset();
        }
        ctx.reset();
    }
    /// The reading of every document: at the opening, or forced (Force Index & Update Metadata).
    void Index(bool force)
    {
        const auto data = ctx->ProjectDbMgr->GetCachedProjectData(prj, true);
        ASSERT_TRUE(data);
        TAppUtils::EnsureAllDocsAreIndexed(prj, data.get(), *ctx, ws.get(), ws->RootFso().get(), nullptr, force);
    }
    /// The office saved the document: its new text is read from the file it wrote.
    void SaveInOffice(const char* rel, const QString& text)
    {
        SetText(rel, text);
        ctx->GlobalEventBus->Post(std::make_unique<TEventNeedRetrieveDocProperties>(nullptr, P(rel), std::any(),
                                                                                    TFileOperationType::fotSaveFile));
    }
    void SetText(const char* rel, const QString& text)
    {
        const IDocTypeServicePtr docx = TDocTypeServiceProvider::GetInst().GetDocTypeService(".docx");
        ASSERT_TRUE(docx);
        ASSERT_TRUE(docx->SetDocContentAsPlainText(P(rel), text, false)) << rel;
    }
    QString P(const char* rel) const { return prj + u'/' + QString::fromLatin1(rel); }
    TFileSysObjEx* Node(const char* rel) const { return ws->RootFso()->FindByPath(P(rel), true); }
    TfrmMainDocMetadataSubpanel* Pane(const char* rel)
    {
        if (!sidebar) {
            sidebar.reset(TfrmBase::CreateForm<TfrmDocMetadata>(nullptr, ctx.get(), nullptr, ws.get(), nullptr));
            sidebar->resize(320, 700);
            sidebar->show();
        }
        sidebar->HandleNewlySelectedFile(Node(rel));
        return qobject_cast<TfrmMainDocMetadataSubpanel*>(sidebar->VisibleSubpanel());
    }
    TfrmCorkboardEditor* Corkboard(const char* folder)
    {
        corkboard.reset(TfrmBase::CreateForm<TfrmCorkboardEditor>(static_cast<QObject*>(nullptr), ctx.get(),
                                                                  std::shared_ptr<IMainTabs>(), ws.get(), nullptr));
        corkboard->Corkboard->EnableAnimatedMove = false;
        corkboard->resize(1000, 700);
        corkboard->show();
        EXPECT_TRUE(corkboard->OpenFile(P(folder), prj, false, false, QString(), TFileViewMode::fvmCorkboard));
        return corkboard.get();
    }
    /// The row in the folder's file.metad, after the queued writes ran.
    TStoredRow Stored(const char* rel)
    {
        ctx->DbThreadPool->WaitUntilIdle(5000);
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        TSQLFileMeta rec;
        std::shared_ptr<TMetadataDb> db;
        EXPECT_TRUE(ctx->MetadataDbMgr->GetMetadataDbForFile(P(rel), db, false, false) && db);
        if (db)
            EXPECT_TRUE(db->LoadFileMetadataByFullPath(P(rel), rec)) << rel;
        return {rec.PageDescription, rec.SynopsisWasAutoExtracted, rec.WordCount};
    }

    QuireTest::TempDir dir;
    TParamManager store;
    QString prj;
    std::unique_ptr<TAppContext> ctx;
    std::unique_ptr<TWorkSpaceContext> ws;
    std::unique_ptr<TfrmDocMetadata> sidebar;
    std::unique_ptr<TfrmCorkboardEditor> corkboard;
    QStringList toasts;
};

} // namespace

TEST_F(TypedSynopsisTest, ATypedSynopsisOutlivesTheSaveTheForcedUpdateAndTheNextOpening)
{
    const QString typed = QString::fromLatin1(kTyped);
    // Typed in the pane, and typed on a card; each over the synopsis taken from the opening words.
    const struct
    {
        const char* Where;
        const char* Rel;
        std::function<void(TypedSynopsisTest&, const char*)> Type;
    } ways[] = {
        {"pane", "Writings/Part/storm.docx",
         [&typed](TypedSynopsisTest& t, const char* rel) {
             TfrmMainDocMetadataSubpanel* page = t.Pane(rel);
             ASSERT_NE(page, nullptr);
             page->memPageDesc->setFocus();
             page->memPageDesc->selectAll();
             QTest::keyClicks(page->memPageDesc, typed);
             // The throttle lets the last keystrokes through after its interval.
             ASSERT_TRUE(QTest::qWaitFor([&] { return t.Stored(rel).Synopsis == typed; }, 10000));
         }},
        {"card", "Writings/Part/calm.docx",
         [&typed](TypedSynopsisTest& t, const char* rel) {
             TfrmCorkboardEditor* e = t.Corkboard("Writings/Part");
             TCardObject* card = e->FindCardByPath(t.P(rel));
             ASSERT_TRUE(card);
             e->Corkboard->StartEditCardText(card);
             QPlainTextEdit* editor = e->Corkboard->GetTextEditor();
             editor->selectAll();
             QTest::keyClicks(editor, typed);
             QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
             ASSERT_EQ(t.Stored(rel).Synopsis, typed);
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.Where);
        TStoredRow rec = Stored(w.Rel);
        ASSERT_EQ(rec.Synopsis, QString::fromLatin1(kOpening)) << "taken from the text at the opening";
        ASSERT_TRUE(rec.Auto);

        w.Type(*this, w.Rel);
        if (HasFatalFailure())
            return;
        // The office saves the document with new opening words.
        SaveInOffice(w.Rel, QStringLiteral("A new first line, written today."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Stored(w.Rel).Words != rec.Words; }, 10000)) << "the save is read";
        EXPECT_EQ(Pane(w.Rel)->memPageDesc->toPlainText(), typed);
        EXPECT_EQ(Stored(w.Rel).Synopsis, typed);

        Index(true);
        EXPECT_EQ(Pane(w.Rel)->memPageDesc->toPlainText(), typed);
        rec = Stored(w.Rel);
        EXPECT_EQ(rec.Synopsis, typed);
        EXPECT_FALSE(rec.Auto);

        Close();
        Open();
        EXPECT_EQ(Pane(w.Rel)->memPageDesc->toPlainText(), typed);
        EXPECT_EQ(Stored(w.Rel).Synopsis, typed);
    }
}

TEST_F(TypedSynopsisTest, KeystrokesHeldByThePaneSurviveAReloadAndTheCaretStays)
{
    TfrmMainDocMetadataSubpanel* page = Pane("Writings/Part/storm.docx");
    ASSERT_NE(page, nullptr);
    QTextEdit* memo = page->memPageDesc;
    // The throttle's clock stands still: however slow the machine, the keystrokes after the first
    // are held until the reload below.
    for (TEventThrottling* t : page->Throttlers())
        t->SetClock([] { return std::int64_t(1000); });
    memo->setFocus();
    memo->selectAll();
    // The first keystroke is stored at once; the rest wait for the throttle's interval.
    QTest::keyClicks(memo, QStringLiteral("Storm"));
    QTextCursor c = memo->textCursor();
    c.setPosition(2);
    memo->setTextCursor(c);
    QTest::keyClicks(memo, QStringLiteral("--"));
    ASSERT_EQ(memo->toPlainText(), QStringLiteral("St--orm"));
    TFileSysObjEx* node = Node("Writings/Part/storm.docx");
    ASSERT_EQ(node->MetaData()->PageDescription, QStringLiteral("S")) << "the keystrokes after the first are held";

    // Within that interval another view announces a change to the same document (the counts after
    // the office saved it): the page reloads.
    node->MetaData()->WordCount = 42;
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(
        nullptr, prj, node->FullPath(), node->MetaData(), QStringLiteral("WordCount"), false));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("St--orm"));
    EXPECT_EQ(memo->textCursor().position(), 4);
    EXPECT_EQ(node->MetaData()->PageDescription, QStringLiteral("St--orm"));
    EXPECT_EQ(Stored("Writings/Part/storm.docx").Synopsis, QStringLiteral("St--orm"));

    // A change made elsewhere to the text itself is shown, the caret where it was.
    node->MetaData()->PageDescription = QStringLiteral("St--orm at sea");
    ctx->GlobalEventBus->Post(std::make_unique<TEventFileMetadataModified>(
        nullptr, prj, node->FullPath(), node->MetaData(), QStringLiteral("PageDescription"), true));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("St--orm at sea"));
    EXPECT_EQ(memo->textCursor().position(), 4);
    // Another document shown starts at its beginning.
    page = Pane("Writings/Part/calm.docx");
    EXPECT_EQ(page->memPageDesc->textCursor().position(), 0);
}

TEST_F(TypedSynopsisTest, PassingThroughACardsSynopsisUnchangedLeavesItTheDocuments)
{
    // Opening words in two paragraphs, one with a no-break space: the card's editor reads them
    // back with its own line break and a plain space.
    SetText("Writings/Part/storm.docx", QStringLiteral("Night at the light.\nThe keeper\u00A0waits."));
    Index(true);
    const TStoredRow before = Stored("Writings/Part/storm.docx");
    ASSERT_TRUE(before.Auto);
    TfrmCorkboardEditor* e = Corkboard("Writings/Part");
    TCardObject* card = e->FindCardByPath(P("Writings/Part/storm.docx"));
    ASSERT_TRUE(card);
    QPlainTextEdit* editor = e->Corkboard->GetTextEditor();
    e->Corkboard->StartEditCardText(card);
    ASSERT_NE(editor->toPlainText(), before.Synopsis) << "the fixture no longer differs once read back";

    // In and out again: with Ctrl+Return, and by leaving it for another card.
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    e->Corkboard->StartEditCardText(card);
    QTest::keyClick(editor, Qt::Key_Right);
    e->Corkboard->StartEditCardTitle(e->FindCardByPath(P("Writings/Part/calm.docx")));
    TStoredRow after = Stored("Writings/Part/storm.docx");
    EXPECT_EQ(after.Synopsis, before.Synopsis);
    EXPECT_TRUE(after.Auto);

    // One key that changes it makes it the writer's.
    e->Corkboard->EndAllTextEditors();
    e->Corkboard->StartEditCardText(card);
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Exclam);
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    after = Stored("Writings/Part/storm.docx");
    EXPECT_EQ(after.Synopsis, QStringLiteral("Night at the light.\nThe keeper waits.!"));
    EXPECT_FALSE(after.Auto);
}
