// The pieces the program joins at start-up, each seen through the composed program and the writer's
// door: the project auto-save's tick, the project's style template, the icons of the special
// folders in the outline, of the cards and of the status, label and tag choosers, the icons the
// program draws on a desktop without an icon theme, and the background reading of documents beside
// the synopsis the writer types.

#include "../../office/DocxFixture.h"
#include "../composed/ComposedProgram.h"
#include "TestUtils.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHost.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzStringTree.h"
#include "ui/QzTagsChooserFormU.h"
#include "ui/QzUiApplication.h"
#include "views/MainDocMetadataSubpanel.h"
#include "views/StartPage.h"
#include "views/TagsContainerFrame.h"
#include "views/WebsiteSettingsPages.h"
#include "views/corkboard/CardObject.h"
#include "views/corkboard/CorkBoard.h"
#include "views/corkboard/CorkboardEditor.h"
#include "views/TextEditor.h"
#include "views/outline/FolderTreeView.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

using OutlineColumns::colFileName;

class ProgramJoins : public QuireTest::TComposedProgram
{
protected:
    /// A document made by our own engine (its folders made first).
    static void writeDoc(const QString& path, const QStringList& paragraphs)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        DocxFixture::Write(path, paragraphs);
    }
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    /// The node of a path in the project's tree.
    static TFileSysObjEx* nodeOf(TfrmProjectWorkSpace* tab, const QString& path)
    {
        TWorkSpaceContext* ws = tab ? tab->GetCurrentWorkspaceContext() : nullptr;
        const std::shared_ptr<TFileSysObjEx> root = ws ? ws->RootFso() : nullptr;
        TFileSysObjEx* found = nullptr;
        std::function<void(TFileSysObjEx*)> walk = [&](TFileSysObjEx* n) {
            if (!n || found)
                return;
            if (n->FullPath().compare(path, Qt::CaseInsensitive) == 0) {
                found = n;
                return;
            }
            if (n->HasChildren())
                for (int i = 0; i < n->ChildrenEx()->Count(); ++i)
                    walk(n->ChildrenEx()->Items(i));
        };
        walk(root.get());
        return found;
    }
    /// The classes of the editors under a widget (for a failure's message).
    static QString editorsIn(QWidget* w)
    {
        QStringList names;
        for (QObject* o : w->window()->findChildren<QObject*>())
            if (QString::fromLatin1(o->metaObject()->className()).contains(QLatin1String("Editor")))
                names << QString::fromLatin1(o->metaObject()->className());
        return names.join(u' ');
    }
    static QImage iconImage(const QIcon& icon) { return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage(); }
    /// The synopsis the document's folder's file.metad holds, once the queued writes have run.
    QString storedSynopsis(const QString& path)
    {
        Ctx().DbThreadPool->WaitUntilIdle(10000);
        Ctx().MetadataDbMgr->WaitForQueuedWrites();
        std::shared_ptr<TMetadataDb> db;
        TSQLFileMeta rec;
        if (!Ctx().MetadataDbMgr->GetMetadataDbForFile(path, db, false, false) || !db
            || !db->LoadFileMetadataByFullPath(path, rec))
            return QStringLiteral("(no row)");
        return rec.PageDescription;
    }
    /// The metadata pane of the tab, shown, once it shows `path`.
    static TfrmMainDocMetadataSubpanel* metadataPaneOf(TfrmProjectWorkSpace* tab, const QString& path)
    {
        if (!tab->Body()->IsMetadataPaneShown())
            tab->Body()->ShowMetadataPane();
        TfrmMainDocMetadataSubpanel* shown = nullptr;
        QuireTest::waitUntil([&] {
            for (auto* p : tab->Body()->findChildren<TfrmMainDocMetadataSubpanel*>())
                if (p->isVisible() && p->CurrentPath() == path)
                    shown = p;
            return shown != nullptr;
        });
        return shown;
    }
};

// With an interval of a minute, each tick saves what the writer typed in an open text file.
TEST_F(ProgramJoins, TheAutoSaveTickSavesTheTextTypedInAnOpenTextFile)
{
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString notes = prj + QStringLiteral("/Writings/Notes.txt");
    writeFile(notes, "first line\n");
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    // Opened in a tab of its own, as the outline's "Open in New Tab" opens it.
    ASSERT_TRUE(Window()->OpenFileInContainer(notes, prj, false, true, QString(), tab->GetCurrentWorkspaceContext(),
                                              nullptr, TFileViewMode::fvmDocContent));
    TfrmTextEditor* editor = nullptr;
    ASSERT_TRUE(QuireTest::waitUntil(
        [&] {
            for (TfrmTextEditor* e : Window()->findChildren<TfrmTextEditor*>())
                if (e->GetFilePath().compare(notes, Qt::CaseInsensitive) == 0 && e->memEditor)
                    editor = e;
            return editor != nullptr;
        },
        15000))
        << qPrintable(editorsIn(tab));
    editor->memEditor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor->memEditor, QStringLiteral("a typed line"));
    ASSERT_TRUE(editor->IsModified());

    // The project's interval as the settings store it, the timer's real interval then shortened.
    const auto info = Ctx().ProjectDbMgr->GetProjectRuntimeInfo(prj, false);
    ASSERT_TRUE(info && info->ProjectData && info->AutoSaveTimer);
    info->ProjectData->AutoSaveInterval = 1;
    TAppUtils::UpdateProjectAutoSaveTimer(Ctx(), prj);
    ASSERT_TRUE(info->AutoSaveTimer->isActive());
    EXPECT_EQ(info->AutoSaveTimer->interval(), 60000);
    info->AutoSaveTimer->setInterval(20);
    info->AutoSaveTimer->start();

    EXPECT_TRUE(QuireTest::waitUntil([&] { return readFile(notes).contains("a typed line"); }, 15000))
        << "the file still holds: " << readFile(notes).constData();
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !editor->IsModified(); }));
    EXPECT_TRUE(readFile(notes).startsWith("first line"));
}

// The style template at the top of a project is known as such: it gets its note on the first open.
TEST_F(ProgramJoins, TheProjectsStyleTemplateIsKnownAndGetsItsNote)
{
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString styles = prj + QStringLiteral("/Global-Styles.dotx");
    writeDoc(styles, {QStringLiteral("Styles")});
    writeDoc(prj + QStringLiteral("/Writings/Scene.docx"), {QStringLiteral("A scene.")});
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    TFileSysObjEx* fso = nullptr;
    ASSERT_TRUE(QuireTest::waitUntil([&] { return (fso = nodeOf(tab, styles)) != nullptr; }));
    EXPECT_TRUE(fso->IsGlobalStyleFile());
    EXPECT_TRUE(fso->IsSpecialFile());
    const auto meta = fso->MetaData();
    ASSERT_TRUE(meta);
    EXPECT_TRUE(meta->Notes.startsWith(QStringLiteral("Design Word document styles"))) << qPrintable(meta->Notes);
    // A document of the same name deeper in the project is an ordinary document.
    TFileSysObjEx* scene = nodeOf(tab, prj + QStringLiteral("/Writings/Scene.docx"));
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->IsGlobalStyleFile());
}

// The outline draws the project's special folders with icons of their own, and each icon the same
// in every run: none of them is the plain folder's, and none is taken from the desktop's theme.
TEST_F(ProgramJoins, TheOutlineDrawsEachSpecialFolderWithItsOwnIcon)
{
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QStringList special = {TAppUtils::GetProjectTrashFolder(prj), TAppUtils::GetProjectWebsiteRootFolder(prj),
                                 TAppUtils::GetProjectResearchFolder(prj), TAppUtils::GetProjectDocTemplatesFolder(prj),
                                 TAppUtils::GetProjectWebsiteThemeFolder(prj)};
    for (const QString& f : special)
        QDir().mkpath(f);
    const QString plain = prj + QStringLiteral("/Writings/Plain");
    QDir().mkpath(plain);
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    TfrmFolderTreeView* outline = Outline(tab);
    ASSERT_TRUE(outline);
    auto iconOf = [&](const QString& path) {
        PVirtualNode row = OutlineRow(outline, path);
        return row ? outline->treeOutline->model()
                         ->data(outline->treeOutline->IndexOf(row, colFileName), Qt::DecorationRole)
                         .value<QIcon>()
                   : QIcon();
    };
    const QImage plainIcon = iconImage(iconOf(plain));
    ASSERT_FALSE(plainIcon.isNull());
    QList<QImage> seen;
    for (const QString& f : special) {
        const QImage icon = iconImage(iconOf(f));
        ASSERT_FALSE(icon.isNull()) << qPrintable(f);
        EXPECT_NE(icon, plainIcon) << qPrintable(f);
        EXPECT_FALSE(seen.contains(icon)) << qPrintable(f);
        seen << icon;
    }
}

/// Whether a picture draws anything at all.
bool drawsSomething(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

// Each card shows the icon of its kind of file: a .docx, a .pdf, a picture and a text each their
// own, an .svg the picture's, and only a file of no known kind the unknown file's page.
TEST_F(ProgramJoins, EachCardShowsTheIconOfItsKindOfFile)
{
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString folder = prj + QStringLiteral("/Writings/Chapter");
    writeDoc(folder + QStringLiteral("/Scene.docx"), {QStringLiteral("A scene.")});
    for (const char* name : {"Map.pdf", "Harbour.png", "Coast.svg", "Notes.txt", "Data.xyz"})
        writeFile(folder + u'/' + QString::fromLatin1(name), "x");
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    tab->Body()->OpenFileInMiddlePane(folder, TFileViewMode::fvmCorkboard, false);
    auto* board = dynamic_cast<TfrmCorkboardEditor*>(tab->Body()->GetMiddlePaneEditor());
    ASSERT_TRUE(board);
    // The card's icon as the board paints it.
    const auto iconOf = [&](const char* name) {
        TCardObject* card = board->FindCardByPath(folder + u'/' + QString::fromLatin1(name));
        if (!card)
            return QImage();
        const QRect r = card->GetFileTypeIconRect();
        QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        board->Corkboard->scene()->render(&p, QRectF(QPointF(0, 0), r.size()), QRectF(r));
        return image;
    };
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !iconOf("Data.xyz").isNull() && !iconOf("Scene.docx").isNull(); }));
    const QImage unknown = iconOf("Data.xyz");
    QList<QImage> kinds;
    for (const char* name : {"Scene.docx", "Map.pdf", "Harbour.png", "Notes.txt"}) {
        SCOPED_TRACE(name);
        const QImage icon = iconOf(name);
        ASSERT_FALSE(icon.isNull());
        EXPECT_NE(icon, unknown) << "the card shows the unknown file's page";
        EXPECT_FALSE(kinds.contains(icon)) << "the card shows another kind's icon";
        kinds << icon;
    }
    EXPECT_EQ(iconOf("Coast.svg"), iconOf("Harbour.png"));
}

// The status, label and tag choosers show each row's icon, the same the metadata pane draws; every
// status and label the project starts with has one.
TEST_F(ProgramJoins, TheChoosersShowTheIconOfEachRow)
{
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString scene = prj + QStringLiteral("/Writings/Scene.docx");
    writeDoc(scene, {QStringLiteral("A scene.")});
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    const auto db = Ctx().ProjectDbMgr->GetProjectDb(prj, true);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->AddNewTag(QStringLiteral("Harbour")));
    ASSERT_TRUE(ClickOutlineRow(tab, scene));
    if (!tab->Body()->IsMetadataPaneShown())
        tab->Body()->ShowMetadataPane();
    TfrmMainDocMetadataSubpanel* pane = nullptr;
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        for (TfrmMainDocMetadataSubpanel* p : Window()->findChildren<TfrmMainDocMetadataSubpanel*>())
            if (p->isVisible() && p->btnStatus && p->btnStatus->isEnabled())
                pane = p;
        return pane != nullptr;
    }));
    // The rows of a chooser that dropped down, with the icon of each.
    const auto rowsOf = [](TfrmQzTagsChooser* chooser) {
        QList<QPair<QString, QIcon>> rows;
        if (!chooser || !chooser->treeTags)
            return rows;
        QAbstractItemModel* m = chooser->treeTags->model();
        for (int i = 0; i < m->rowCount(); ++i)
            rows << qMakePair(m->index(i, 0).data(Qt::DisplayRole).toString(),
                              m->index(i, 0).data(Qt::DecorationRole).value<QIcon>());
        return rows;
    };
    const auto checkRows = [&](const char* what, TfrmQzTagsChooser* chooser, int atLeast) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(
            QuireTest::waitUntil([&] { return chooser && chooser->isVisible() && rowsOf(chooser).size() >= atLeast; }));
        for (const auto& [name, icon] : rowsOf(chooser)) {
            if (name.isEmpty())
                continue;
            EXPECT_FALSE(icon.isNull()) << qPrintable(name);
            EXPECT_TRUE(drawsSomething(icon.pixmap(16, 16).toImage())) << qPrintable(name);
        }
        chooser->hide();
    };
    QTest::mouseClick(pane->btnStatus, Qt::LeftButton);
    checkRows("status", TStatusChooserUtils::Form(), 13);
    QTest::mouseClick(pane->btnLabel, Qt::LeftButton);
    checkRows("label", TLabelChooserUtils::Form(), 15);
    auto* tags = Window()->findChild<TfraTagsContainer*>();
    ASSERT_TRUE(tags && tags->btnAddTag);
    QTest::mouseClick(tags->btnAddTag, Qt::LeftButton);
    checkRows("tag", TTagChooserUtils::Form(), 1);

    // The lists' editors ask the same for the rows switched off: every one the project starts with draws.
    IQzUiApplication& host = QzUiApp::Get();
    for (int i = 0; i < 27; ++i)
        EXPECT_TRUE(drawsSomething(host.StatusIcon(&Ctx(), i).pixmap(16, 16).toImage())) << "status " << i;
    for (int i = 0; i < 29; ++i)
        EXPECT_TRUE(drawsSomething(host.LabelIcon(&Ctx(), i).pixmap(16, 16).toImage())) << "label " << i;
}

// The website settings' drop-down buttons draw on a desktop without an icon theme.
TEST_F(ProgramJoins, TheWebsiteSettingsDropDownButtonsDrawWithoutAnIconTheme)
{
    const QString previousTheme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("no-such-icon-theme"));
    const auto restore = qScopeGuard([&] { QIcon::setThemeName(previousTheme); });
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString theme = TAppUtils::GetProjectWebsiteThemeFolder(prj);
    QDir().mkpath(theme);
    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    tab->Body()->OpenFileInMiddlePane(theme, TFileViewMode::fvmDocContent, false);
    QPushButton* more = nullptr;
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        for (QPushButton* b : Window()->findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == QStringLiteral("Other Website Generation Settings"))
                more = b;
        return more != nullptr;
    })) << qPrintable(editorsIn(tab));
    QTest::mouseClick(more, Qt::LeftButton);
    TfrmProjectSettingsWebsiteGen* page = nullptr;
    ASSERT_TRUE(QuireTest::waitUntil([&] {
        for (TfrmProjectSettingsWebsiteGen* p : Window()->findChildren<TfrmProjectSettingsWebsiteGen*>())
            if (p->isVisible())
                page = p;
        return page != nullptr;
    }));
    for (QLineEdit* box : {page->edtSiteLogo, page->edtFavicon, page->edtHomePageFile}) {
        ASSERT_TRUE(box);
        QAction* drop = nullptr;
        for (QAction* a : box->actions())
            if (a->toolTip() == QStringLiteral("Choose a file of the website"))
                drop = a;
        ASSERT_TRUE(drop);
        EXPECT_FALSE(drop->icon().isNull());
        EXPECT_TRUE(drawsSomething(drop->icon().pixmap(16, 16).toImage()));
    }
}

} // namespace

// The reading of documents after an open works on copies of the rows, taken before it reads them.
// The writer types a synopsis while the document is read; the reading takes the document's opening
// words for its synopsis (the copy had none), and the project is closed before what the reading
// found reaches the window: the typed synopsis is the one the folder's file holds, and the pane
// shows it when the project is opened again.
TEST_F(ProgramJoins, ASynopsisTypedWhileItsDocumentIsReadStaysWhenTheProjectClosesAtOnce)
{
    const QString prj = MakeProjectFolder(QStringLiteral("Book"));
    const QString doc = prj + QStringLiteral("/Writings/Scene.docx");
    writeDoc(doc, {QStringLiteral("The lighthouse keeper climbed the stairs at dusk.")});
    // The portion of the reading that holds the document waits on its worker until let go (or
    // until the reading is asked to stop).
    struct TGate
    {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Held = false;
        bool Released = false;
    };
    const auto gate = std::make_shared<TGate>();
    const auto release = [gate] {
        std::lock_guard<std::mutex> g(gate->Lock);
        gate->Released = true;
        gate->Changed.notify_all();
    };
    TfrmProjectWorkSpace::SetIndexGateForTests([gate](const std::function<bool()>& stopped) {
        std::unique_lock<std::mutex> g(gate->Lock);
        gate->Held = true;
        while (!gate->Released && !stopped())
            gate->Changed.wait_for(g, std::chrono::milliseconds(20));
    });
    const auto ungate = qScopeGuard([&release] {
        release();
        TfrmProjectWorkSpace::SetIndexGateForTests({});
    });
    const auto held = [gate] {
        std::lock_guard<std::mutex> g(gate->Lock);
        return gate->Held;
    };

    TfrmProjectWorkSpace* tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(QuireTest::waitUntil(held, 60000)) << "no reading of the document began";
    ASSERT_TRUE(ClickOutlineRow(tab, doc));
    TfrmMainDocMetadataSubpanel* pane = metadataPaneOf(tab, doc);
    ASSERT_NE(pane, nullptr);
    const QString typed = QStringLiteral("Keeper and lamp");
    pane->memPageDesc->setFocus();
    QTest::keyClicks(pane->memPageDesc, typed);
    // The pane's throttle stores the keystrokes.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return storedSynopsis(doc) == typed; }, 30000))
        << qPrintable(storedSynopsis(doc));

    // The reading goes on and the writer closes the project's tab at once.
    release();
    const int at = Window()->IndexOfTab(Window()->TabOfEditor(tab));
    ASSERT_GE(at, 0);
    Window()->TabHeaderList->setCurrentIndex(at);
    Window()->actCloseThisTab->trigger();
    ASSERT_TRUE(QuireTest::waitUntil([&] { return ProjectTab(prj) == nullptr; }, 60000));
    EXPECT_EQ(storedSynopsis(doc), typed) << "after the close";

    // The start page comes back in the emptied window; the project is opened again from it.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !Window()->findChildren<TfrmStartPageEditor*>().isEmpty(); }));
    tab = OpenProjectFromStartPage(prj);
    ASSERT_TRUE(tab);
    ASSERT_TRUE(ClickOutlineRow(tab, doc));
    pane = metadataPaneOf(tab, doc);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->memPageDesc->toPlainText(), typed) << "after the reopen";
    EXPECT_EQ(storedSynopsis(doc), typed) << "after the reopen";
}
