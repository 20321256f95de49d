// The metadata row of a document open in the office, in the whole window with a real visible
// LibreOffice and the project's real folder watch: renamed from the left outline, the middle pane's
// outliner or a card just after the writer typed in the metadata pane, moved or deleted in the shell
// beside the program. The row stays one row, with its id and what the writer gave it, under the name
// the file has; no row is made for a path that has no file.

#include "../office/DocxFixture.h"
#include "../office/OfficeTestSupport.h"
#include "../workspace/ToastHost.h"
#include "TestUtils.h"
#include "app/App.h"
#include "app/AppContext.h"
#include "ui/QzFormClassProvider.h"
#include "word/AppImplForMSWord.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/ProjectFolderWatchHandler.h"
#include "data/MetadataDb.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/ParamManager.h"
#include "foundation/QzThreadPool.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "views/MainDocMetadataSubpanel.h"
#include "views/Views.h"
#include "views/corkboard/CardObject.h"
#include "views/corkboard/CorkBoard.h"
#include "views/corkboard/CorkboardEditor.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/ProjectOutlineLeftPaneView.h"
#include "word/MSWordDataModule.h"
#include "word/forms/OfficeDocEditor.h"
#include "word/forms/SettingsCheckView.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"
#include "workspace/WorkspaceHooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <mutex>

namespace {

/// The workspace's host with the boxes kept: error boxes and failed queued writes (from the database's
/// worker too), questions answered Yes after `WhileAsked` ran.
struct TWindowHost : QuireTest::TToastHost
{
    using QuireTest::TToastHost::TToastHost;
    void MsgBoxErr(const QString& m) override
    {
        std::lock_guard g(Lock);
        Errors << m;
    }
    void AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure& f) override
    {
        std::lock_guard g(Lock);
        Errors << QStringLiteral("Saving to %1 failed (%2 of %3): %4")
                      .arg(f.DbFilePath, f.Operation, f.TableName, f.Message);
    }
    bool Prompt(TPromptKind, const QString& text) override
    {
        Asked << text;
        if (WhileAsked)
            WhileAsked();
        return true;
    }
    QStringList ErrorsSeen()
    {
        std::lock_guard g(Lock);
        return Errors;
    }
    std::mutex Lock;
    QStringList Errors;
    QStringList Asked;
    std::function<void()> WhileAsked;
};

/// A row as its folder's file.metad stores it.
struct TStoredRow
{
    qint64 Id = 0;
    QString Name;
    QString Notes;
};

class OpenDocumentRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TOfficeInstallation::IsInstalled() || QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
        host = std::make_shared<TWindowHost>(toasts);
        WorkspaceHooks::Install(host);
        WordForms::RegisterEditorForms();
        // The host edition's outline options are registered before the views', as at the program's
        // start: the first registration of the name is the one kept.
        TQzFormClassProvider::GetInst().RegisterFormClass(
            QString::fromLatin1(TAppImplForMSWord::OutlineOptionsFormClass),
            TAppImplForMSWord::OutlineOptionsFormFactory());
        Views::RegisterViews();
        ctx = std::make_unique<TAppContext>(QSize(1400, 900), &store);
        ctx->App = std::make_shared<TBaseAppImpl>(*ctx->GlobalEventBus, *ctx->ThreadPool);
        ctx->DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
        TOfficeInstance::Options o = OfficeTestOptions(false);
        o.Restore = true;
        dmMSWord = new TdmMSWord(nullptr, std::make_shared<TOfficeInstance>(o));
        dmMSWord->AppCtx = ctx.get();
        prj = QDir(dir.path()).filePath(QStringLiteral("Novel"));
        QDir().mkpath(P("Writings/Part A"));
        DocxFixture::Write(P("Writings/one.docx"), {QStringLiteral("The harbour at dusk.")});
        DocxFixture::Write(P("Writings/two.docx"), {QStringLiteral("The lantern.")});
        DocxFixture::Write(P("Writings/Part A/three.docx"), {QStringLiteral("The orchard.")});
        FCloses = ctx->GlobalEventBus->Subscribe<TEventBeforeMSWordDocClose>(
            this, [this](TEventBeforeMSWordDocClose&) { ++closes; });
        w = new TfrmMainTabs(ctx.get());
        w->MarkFirstShowHandled();
        w->resize(1400, 900);
        w->show();
        tab = dynamic_cast<TfrmProjectWorkSpace*>(
            w->OpenProjectInTab(prj, false, false, QString(), TFileViewMode::fvmUndefined));
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(QuireTest::waitUntil([&] { return !tab->IsWalkingAfterOpen(); }, 60000));
    }
    void TearDown() override
    {
        FCloses.Reset();
        delete w;
        if (ctx) {
            ctx->DbThreadPool->WaitUntilIdle(5000);
            ctx->Shutdown(5000, 5);
        }
        delete std::exchange(dmMSWord, nullptr);
        QzAppHost::Install(std::make_shared<TWorkspaceUiApplication>());
    }
    QString P(const char* rel) const { return prj + u'/' + QString::fromUtf8(rel); }

    TfrmProjectWorkspaceInner* body() const { return tab->Body(); }
    /// The left pane's outline, in sight: the switch hides the pane when it showed the outline
    /// already (as an earlier test of the process may have left the setting).
    TfrmFolderTreeView* leftOutline() const
    {
        if (!body()->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()))
            return nullptr;
        if (!body()->IsLeftPaneVisible() && !body()->SwitchLeftPaneView(TLeftPaneView::lpvProjectOutline, QString()))
            return nullptr;
        auto* pane = dynamic_cast<TfrmProjectOutlineLeftPaneView*>(body()->GetActiveLeftPaneForm());
        return pane ? pane->Outline() : nullptr;
    }
    TfrmWordEditor* officeEditor() const { return dynamic_cast<TfrmWordEditor*>(body()->GetMiddlePaneEditor()); }
    /// Clicks the document's row in an outline, as the writer picks it.
    void clickRow(TfrmFolderTreeView* outline, const QString& path)
    {
        for (int attempt = 0; attempt < 5 && outline->GetSelectedFilePath() != path; ++attempt) {
            outline->FullExpandTreeView();
            PVirtualNode node = outline->GetNodeByFullPath(path);
            ASSERT_NE(node, nullptr) << qPrintable(path);
            const QModelIndex idx = outline->treeOutline->IndexOf(node);
            outline->treeOutline->scrollTo(idx);
            QTest::mouseClick(outline->treeOutline->viewport(), Qt::LeftButton, Qt::NoModifier,
                              outline->treeOutline->visualRect(idx).center());
            QuireTest::waitUntil([&] { return outline->GetSelectedFilePath() == path; }, 5000);
        }
        ASSERT_EQ(outline->GetSelectedFilePath(), path);
    }
    /// The document picked in the left outline, open in the office in the middle pane.
    void openInOffice(const QString& path)
    {
        // Picked anew when the outline still has it (the middle pane may show its folder now).
        if (leftOutline()->GetSelectedFilePath() == path)
            ASSERT_NO_FATAL_FAILURE(clickRow(leftOutline(), QFileInfo(path).path()));
        ASSERT_NO_FATAL_FAILURE(clickRow(leftOutline(), path));
        // Shown in the office, as the Word edition shows a picked document.
        body()->OpenFileInMiddlePane(path, TFileViewMode::fvmDocContent, false);
        ASSERT_TRUE(QuireTest::waitUntil(
            [&] {
                TfrmWordEditor* e = officeEditor();
                return e && e->GetFilePath() == path && e->OfficeDoc() && e->OfficeDoc()->IsOpen() && !e->IsOpening();
            },
            120000))
            << (body()->GetMiddlePaneEditor() ? body()->GetMiddlePaneEditor()->metaObject()->className() : "no editor")
            << ' ' << qPrintable(host->ErrorsSeen().join(u'\n'));
    }
    /// The metadata pane, shown, on the document.
    TfrmMainDocMetadataSubpanel* pane(const QString& path)
    {
        if (!body()->IsMetadataPaneShown())
            body()->ShowMetadataPane();
        TfrmMainDocMetadataSubpanel* found = nullptr;
        QuireTest::waitUntil(
            [&] {
                for (auto* p : w->findChildren<TfrmMainDocMetadataSubpanel*>())
                    if (p->isVisible() && p->CurrentPath() == path)
                        found = p;
                return found != nullptr;
            },
            30000);
        return found;
    }
    /// Notes typed in the pane; the pane holds the keystrokes a moment before it stores them.
    static void typeNotes(TfrmMainDocMetadataSubpanel* page, const QString& text)
    {
        page->memNotes->setFocus();
        QTest::keyClicks(page->memNotes, text);
    }
    /// Every row of the folder's file.metad, once the program's queued writes have landed.
    QList<TStoredRow> storedRows(const QString& folder)
    {
        ctx->MetadataDbMgr->WaitForQueuedWrites();
        ctx->DbThreadPool->WaitUntilIdle(30000);
        QList<TStoredRow> rows;
        // Through the program's own connection: it keeps its folder files locked while open.
        std::shared_ptr<TMetadataDb> db;
        if (!ctx->MetadataDbMgr->GetMetadataDbForFile(folder + QStringLiteral("/x.docx"), db, false, false) || !db)
            return rows;
        db->Query(QStringLiteral("SELECT ID, FileName, Notes FROM FileMeta ORDER BY FileName"), {},
                  [&rows](const QVariantList& v) {
                      rows << TStoredRow{v.value(0).toLongLong(), v.value(1).toString(), v.value(2).toString()};
                      return true;
                  });
        return rows;
    }
    /// The stored rows of the folder named `name` (any case).
    QList<TStoredRow> rowsNamed(const QString& folder, const QString& name)
    {
        QList<TStoredRow> out;
        for (const TStoredRow& r : storedRows(folder))
            if (r.Name.compare(name, Qt::CaseInsensitive) == 0)
                out << r;
        return out;
    }

    QuireTest::TempDir dir;
    TParamManager store;
    std::unique_ptr<TAppContext> ctx;
    QStringList toasts;
    std::shared_ptr<TWindowHost> host;
    QString prj;
    TfrmMainTabs* w = nullptr;
    TfrmProjectWorkSpace* tab = nullptr;
    /// The office's closes of documents, as the program hears of them.
    int closes = 0;
    TQzSubscriptionToken FCloses;
};

enum class TRenameDoor { LeftOutline, MiddleOutliner, Card };

/// The name typed into an outline's name editor after F2, and Return.
void renameInOutline(TfrmFolderTreeView* outline, const QString& path, const QString& name)
{
    ASSERT_TRUE(QuireTest::waitUntil([&] { return outline->GetNodeByFullPath(path) != nullptr; }, 30000));
    outline->SelectNodeByFilePath(path, false, true);
    outline->UpdateActions();
    ASSERT_TRUE(outline->actRename->isEnabled());
    outline->actRename->trigger(); // F2
    // The name editor opens in the row (the office's window may hold the keyboard meanwhile).
    QLineEdit* editor = nullptr;
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] {
            for (QLineEdit* e : outline->treeOutline->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible())
                    editor = e;
            return editor != nullptr;
        },
        30000));
    editor->activateWindow();
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    // Where the office's window keeps the X input focus, the key goes nowhere: the name is
    // accepted as Return accepts it.
    if (editor->isVisible())
        outline->EndCellEdit();
}

} // namespace

TEST_F(OpenDocumentRow, ARenameOfTheDocumentOpenInTheOfficeTakesItsRowWithWhatWasTypedJustBefore)
{
    struct TCase
    {
        const char* Door;
        TRenameDoor How;
        const char* NewName;
    };
    const TCase cases[] = {{"F2 in the left outline", TRenameDoor::LeftOutline, "First"},
                           {"F2 in the middle pane's outliner", TRenameDoor::MiddleOutliner, "Second"},
                           {"a card's title", TRenameDoor::Card, "Third"}};
    const QString folder = P("Writings");
    QString path = P("Writings/one.docx");
    QString allNotes; // each door's notes are typed after the earlier ones
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Door);
        ASSERT_NO_FATAL_FAILURE(openInOffice(path));
        const int closesBefore = closes;
        TfrmMainDocMetadataSubpanel* page = pane(path);
        ASSERT_NE(page, nullptr);
        const qint64 id = page->CurrentRow()->ID;
        ASSERT_GT(id, 0);
        const QString notes = QStringLiteral("Notes before %1.").arg(QString::fromUtf8(c.NewName));
        // Unsaved text in the document too: the office saves it as the rename lets it go, and tells of
        // that save after the file has its new name.
        officeEditor()->OfficeDoc()->InsertText(QStringLiteral("Typed before the rename. "), false);
        typeNotes(page, notes);
        allNotes += notes;
        const QString newPath = folder + u'/' + QString::fromUtf8(c.NewName) + QStringLiteral(".docx");
        switch (c.How) {
        case TRenameDoor::LeftOutline: renameInOutline(leftOutline(), path, QString::fromUtf8(c.NewName)); break;
        case TRenameDoor::MiddleOutliner: {
            body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmMajorColOutliner, false);
            auto* outliner = body()->GetMiddlePaneEditor()->findChild<TfrmFolderTreeView*>();
            ASSERT_NE(outliner, nullptr);
            renameInOutline(outliner, path, QString::fromUtf8(c.NewName));
            break;
        }
        case TRenameDoor::Card: {
            body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmCorkboard, false);
            auto* board = dynamic_cast<TfrmCorkboardEditor*>(body()->GetMiddlePaneEditor());
            ASSERT_NE(board, nullptr);
            TCardObject* card = nullptr;
            ASSERT_TRUE(QuireTest::waitUntil([&] { return (card = board->FindCardByPath(path)) != nullptr; }, 30000));
            board->Corkboard->CardTitleChanged(card, QString::fromUtf8(c.NewName));
            break;
        }
        }
        ASSERT_TRUE(
            QuireTest::waitUntil([&] { return QFileInfo::exists(newPath) && !QFileInfo::exists(path); }, 60000));
        // The office's late word of the document's close (after that of its save) has come.
        ASSERT_TRUE(QuireTest::waitUntil([&] { return closes > closesBefore; }, 60000));
        const QList<TStoredRow> renamed = rowsNamed(folder, QFileInfo(newPath).fileName());
        ASSERT_EQ(renamed.size(), 1) << "one row under the new name";
        EXPECT_EQ(renamed.first().Id, id);
        EXPECT_EQ(renamed.first().Notes, allNotes);
        EXPECT_TRUE(rowsNamed(folder, QFileInfo(path).fileName()).isEmpty()) << "no row under the old name";
        if (c.How == TRenameDoor::LeftOutline) {
            // Shown in the middle pane when renamed: let go for the rename, and shown again under its
            // new name, in the office and in the metadata pane.
            EXPECT_TRUE(QuireTest::waitUntil(
                [&] {
                    TfrmWordEditor* e = officeEditor();
                    return e && e->GetFilePath() == newPath && e->OfficeDoc() && e->OfficeDoc()->IsOpen()
                        && !e->IsOpening();
                },
                120000))
                << (body()->GetMiddlePaneEditor() ? qPrintable(body()->GetMiddlePaneEditor()->GetFilePath())
                                                  : "nothing in the middle pane");
            EXPECT_NE(pane(newPath), nullptr) << "the metadata pane shows the renamed document";
        }
        EXPECT_TRUE(host->ErrorsSeen().isEmpty()) << qPrintable(host->ErrorsSeen().join(u'\n'));
        path = newPath;
    }
}

TEST_F(OpenDocumentRow, TheDocumentOpenInTheOfficeMovedInTheShellKeepsItsOneRowAndLeavesNoneBehind)
{
    struct TCase
    {
        const char* Move;
        const char* From;
        const char* To;
        bool Unsaved;
    };
    const TCase cases[] = {
        {"renamed in its folder, with unsaved text", "Writings/one.docx", "Writings/one moved.docx", true},
        {"moved to another folder", "Writings/two.docx", "Writings/Part A/two.docx", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Move);
        const QString from = P(c.From);
        const QString to = P(c.To);
        ASSERT_NO_FATAL_FAILURE(openInOffice(from));
        const int closesBefore = closes;
        TfrmMainDocMetadataSubpanel* page = pane(from);
        ASSERT_NE(page, nullptr);
        const qint64 id = page->CurrentRow()->ID;
        ASSERT_GT(id, 0);
        const QString notes = QStringLiteral("Notes of %1.").arg(QFileInfo(from).completeBaseName());
        typeNotes(page, notes);
        if (c.Unsaved)
            officeEditor()->OfficeDoc()->InsertText(QStringLiteral("Typed before the move. "), false);

        ASSERT_TRUE(QFile::rename(from, to)); // the shell
        ASSERT_TRUE(QuireTest::waitUntil(
            [&] {
                TfrmWordEditor* e = officeEditor();
                return e && e->GetFilePath() == to && e->OfficeDoc() && e->OfficeDoc()->IsOpen() && !e->IsOpening();
            },
            120000))
            << "the editor follows its file";
        ASSERT_TRUE(QuireTest::waitUntil([&] { return closes > closesBefore; }, 60000));
        const QList<TStoredRow> moved = rowsNamed(QFileInfo(to).path(), QFileInfo(to).fileName());
        ASSERT_EQ(moved.size(), 1);
        EXPECT_EQ(moved.first().Id, id);
        EXPECT_EQ(moved.first().Notes, notes);
        EXPECT_TRUE(rowsNamed(QFileInfo(from).path(), QFileInfo(from).fileName()).isEmpty())
            << "no row at the path that has no file";
        EXPECT_TRUE(host->ErrorsSeen().isEmpty()) << qPrintable(host->ErrorsSeen().join(u'\n'));
    }
}

TEST_F(OpenDocumentRow, TheDocumentOpenInTheOfficeDeletedInTheShellAndSavedAgainGetsItsRowBack)
{
    const QString path = P("Writings/one.docx");
    ASSERT_NO_FATAL_FAILURE(openInOffice(path));
    TfrmMainDocMetadataSubpanel* page = pane(path);
    ASSERT_NE(page, nullptr);
    typeNotes(page, QStringLiteral("Kept notes."));
    page->FlushPendingEdits();
    const qint64 id = page->CurrentRow()->ID;
    ASSERT_GT(id, 0);
    officeEditor()->OfficeDoc()->InsertText(QStringLiteral("Typed before the delete. "), false);
    // The writer reads the question longer than the watch's grace period for a file written again.
    host->WhileAsked = [this] { ctx->FolderWatchHandler->FlushPendingRemovals(prj); };

    ASSERT_TRUE(QFile::remove(path)); // the shell
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !host->Asked.isEmpty(); }, 60000));
    EXPECT_TRUE(host->Asked.first().contains(path)) << qPrintable(host->Asked.first());
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] {
            const auto root = tab->GetCurrentWorkspaceContext()->RootFso();
            return QFileInfo::exists(path) && root && root->FindByPath(path, true);
        },
        60000))
        << "written again, and back in the tree";
    const QList<TStoredRow> rows = rowsNamed(P("Writings"), QStringLiteral("one.docx"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().Id, id);
    EXPECT_EQ(rows.first().Notes, QStringLiteral("Kept notes."));
    EXPECT_NE(pane(path), nullptr) << "the metadata pane shows the document again";
    EXPECT_TRUE(host->ErrorsSeen().isEmpty()) << qPrintable(host->ErrorsSeen().join(u'\n'));
}
