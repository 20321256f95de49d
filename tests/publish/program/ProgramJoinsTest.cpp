// The pieces the program joins at start-up, each seen through the composed program and the writer's
// door: the project auto-save's tick, the project's style template, and the icons of the special
// folders in the outline.

#include "../../office/DocxFixture.h"
#include "../composed/ComposedProgram.h"
#include "TestUtils.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "data/MetadataDb.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "views/TextEditor.h"
#include "views/outline/FolderTreeView.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/ProjectWorkspaceInner.h"

#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimer>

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

} // namespace
