// The editor contract's defaults and rules: tab captions, file matching, the HTML address text and
// the path bar of the file-editor base; the editor's node and the workspace's state of a project.

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/QzEventBus.h"
#include "data/MetadataDbMgr.h"
#include "data/project/FileSysObjEx.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "workspace/BaseEditor.h"
#include "workspace/FileEditors.h"
#include "workspace/IWorkspace.h"

#include "StandInForms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Makes an editor through the form factory with no parent and no main window; the caller owns the
// result. A null context stands for an editor outside every project.
template <class T = TfrmBaseEditor>
std::unique_ptr<T> makeEditor(TWorkSpaceContext* ctx = nullptr)
{
    return std::unique_ptr<T>(
        TfrmBase::CreateForm<T>(static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(), ctx, nullptr));
}
} // namespace

// Only the .docx ending and the .Virtual_ endings go, in whatever letter case. Every other ending
// stays whole, so notes.txt can be told from a document called notes, and a name without an ending
// is left as it is.
TEST(EditorBase, TabCaptionDropsOnlyTheMainDocumentAndVirtualExtensions)
{
    auto e = makeEditor();
    const struct
    {
        const char* path;
        const char* caption;
    } cases[] = {
        {"/Book/Writings/Chapter 1.docx", "Chapter 1"},
        {"/Book/Writings/Chapter 2.DOCX", "Chapter 2"},
        {"/Book/notes.txt", "notes.txt"},
        {"/Book.Virtual_TableView", "Book"},
        {"/Book/x.virtual_startpage", "x"},
        {"/Book/archive.tar.gz", "archive.tar.gz"},
        {"/Book/README", "README"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(e->GetCaptionForTabHeader(QString::fromUtf8(c.path), nullptr), QString::fromUtf8(c.caption))
            << c.path;
}

TEST(EditorBase, AFreshEditorAndIsYourFileByTheExactPath)
{
    auto e = makeEditor();
    EXPECT_TRUE(e->GetFilePath().isEmpty());
    // The path of an editor that has opened nothing is empty, so the empty path matches it here.
    // After OpenFile the same question is answered with no.
    EXPECT_TRUE(e->IsYourFile(QString()));
    EXPECT_FALSE(e->IsYourFile(QStringLiteral("/Book/A.docx")));
    EXPECT_FALSE(e->IsFullScreen());
    EXPECT_TRUE(e->CanEditorLoadAnotherFile());
    EXPECT_TRUE(TfrmBaseEditor::ShowTabCloseButton());
    EXPECT_FALSE(e->AlwaysKeepOpen());
    EXPECT_EQ(e->GetEditorSupportedFileViewMode(), TFileViewMode::fvmUndefined);

    // From here on the match is an exact comparison with the path given to OpenFile: neither
    // another letter case nor a shortened ending will do.
    e->OpenFile(QStringLiteral("/Book/A.docx"), QString(), false, false, QString(), TFileViewMode::fvmDocContent);
    EXPECT_TRUE(e->IsYourFile(QStringLiteral("/Book/A.docx")));
    EXPECT_FALSE(e->IsYourFile(QStringLiteral("/book/a.DOCX"))) << "a twin in another case is another file";
    EXPECT_FALSE(e->IsYourFile(QStringLiteral("/Book/A.doc")));
    EXPECT_FALSE(e->IsYourFile(QString()));
    // Without a workspace the full-screen switch changes nothing.
    e->ToggleFullScreen();
    EXPECT_FALSE(e->IsFullScreen());
}

TEST(EditorBase, AddressHtmlIsTheProjectPathWithTheRestEscapedAndStrong)
{
    // The context has no project database manager, which is enough here because the address is
    // worked out from the two paths alone.
    TWorkSpaceContext ctx(QStringLiteral("/home/w/Book"), nullptr);
    auto e = makeEditor(&ctx);
    e->OpenFile(QStringLiteral("/home/w/Book/Writings/<b>Tom & Jerry</b>.docx"), ctx.ProjectFolder(), false, false,
                QString(), TFileViewMode::fvmDocContent);
    // The project folder and its slash stay plain and the rest is set in strong. The characters <,
    // > and & of the file name are escaped, so that a name holding markup is shown as text and
    // does not change the address's own tags.
    EXPECT_EQ(
        e->GetFilePathForManipulationAsHtml(),
        QStringLiteral("/home/w/Book/<strong style=\"\">Writings/&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;.docx</strong>"));
    // Outside the project, and without a project: nothing.
    e->OpenFile(QStringLiteral("/home/w/Other/a.docx"), ctx.ProjectFolder(), false, false, QString(),
                TFileViewMode::fvmDocContent);
    EXPECT_TRUE(e->GetFilePathForManipulationAsHtml().isEmpty());
    auto noProject = makeEditor();
    noProject->OpenFile(QStringLiteral("/home/w/Book/a.docx"), QString(), false, false, QString(),
                        TFileViewMode::fvmDocContent);
    EXPECT_TRUE(noProject->GetFilePathForManipulationAsHtml().isEmpty());
}

TEST(FileEditorBase, PathBarTextAndItemPaths)
{
    const QString prj = QStringLiteral("/home/w/Book");
    // The text starts at the project folder's own name: the parent /home/w is cut off and
    // Book/Writings/... is left.
    EXPECT_EQ(TfrmBaseFileEditor::CalcPathBarText(QStringLiteral("/home/w/Book/Writings/Part 1/Chapter 1.docx"), prj),
              QStringLiteral("Book/Writings/Part 1/Chapter 1.docx"));
    // Unlike IsYourFile, the project prefix is matched without regard to case, and the result
    // takes the project's spelling: /home/w/BOOK/a.txt becomes Book/a.txt. The project folder
    // itself gives just its name.
    EXPECT_EQ(TfrmBaseFileEditor::CalcPathBarText(QStringLiteral("/home/w/book"), prj), QStringLiteral("Book"));
    EXPECT_EQ(TfrmBaseFileEditor::CalcPathBarText(QStringLiteral("/home/w/BOOK/a.txt"), prj),
              QStringLiteral("Book/a.txt"));
    // A sibling whose name merely starts the same is outside.
    EXPECT_TRUE(TfrmBaseFileEditor::CalcPathBarText(QStringLiteral("/home/w/Bookshelf/a.txt"), prj).isEmpty());
    EXPECT_TRUE(TfrmBaseFileEditor::CalcPathBarText(QStringLiteral("/tmp/a.txt"), prj).isEmpty());
    // Without a project there is no folder to start from, so the result is empty, as it is for a
    // path outside.
    EXPECT_TRUE(TfrmBaseFileEditor::CalcPathBarText(QStringLiteral("/tmp/a.txt"), QString()).isEmpty());

    // The way back: the first part of an item is the project's name, so it is replaced by the
    // project's full path. Book/Writings gives /home/w/Book/Writings, and a leading slash makes no
    // difference.
    EXPECT_EQ(TfrmBaseFileEditor::PathBarItemToFullPath(QStringLiteral("Book/Writings"), prj),
              QStringLiteral("/home/w/Book/Writings"));
    EXPECT_EQ(TfrmBaseFileEditor::PathBarItemToFullPath(QStringLiteral("/Book"), prj), QStringLiteral("/home/w/Book"));
    EXPECT_TRUE(TfrmBaseFileEditor::PathBarItemToFullPath(QString(), prj).isEmpty());

    // The kit's breadcrumb hands out item paths with a trailing delimiter.
    EXPECT_EQ(TfrmBaseFileEditor::PathBarItemToFullPath(QStringLiteral("Book/Writings/"), prj),
              QStringLiteral("/home/w/Book/Writings"));
}

TEST(FileEditorBase, ViewModeSwitchOnADocumentOpensItsFolder)
{
    const QString doc = QStringLiteral("/home/w/Book/Writings/a.docx");
    // The outliner and the corkboard lead from a document to the folder that holds it. The content
    // mode keeps the document, and a path that is already a folder is its own target. The second
    // argument says whether the path is a document.
    EXPECT_EQ(TfrmBaseFileEditor::ViewModeSwitchTarget(doc, true, TFileViewMode::fvmMajorColOutliner),
              QStringLiteral("/home/w/Book/Writings"));
    EXPECT_EQ(TfrmBaseFileEditor::ViewModeSwitchTarget(doc, true, TFileViewMode::fvmCorkboard),
              QStringLiteral("/home/w/Book/Writings"));
    EXPECT_EQ(TfrmBaseFileEditor::ViewModeSwitchTarget(doc, true, TFileViewMode::fvmDocContent), doc);
    EXPECT_EQ(TfrmBaseFileEditor::ViewModeSwitchTarget(QStringLiteral("/home/w/Book/Writings"), false,
                                                       TFileViewMode::fvmCorkboard),
              QStringLiteral("/home/w/Book/Writings"));
}

TEST(FileEditorBase, PathBarItemsThatAreTheFileItselfOrGoneOpenNothing)
{
    QTemporaryDir tmp;
    // The folder and the file are made on disk because the test later removes the folder and opens
    // an item whose target is gone.
    const QString prj = tmp.path() + QStringLiteral("/Book");
    QDir().mkpath(prj + QStringLiteral("/Writings"));
    QFile f(prj + QStringLiteral("/Writings/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TWorkSpaceContext ctx(prj, nullptr);
    auto e = makeEditor<TfrmAnyFileEditor>(&ctx);
    e->OpenFile(f.fileName(), prj, false, false, QString(), TFileViewMode::fvmDocContent);
    // The item numbers used below follow this text: 0 is Book, 1 is Writings and 2 is a.txt.
    EXPECT_EQ(e->PathBar->Caption(), QStringLiteral("Book/Writings/a.txt"));
    // The last item is the file shown; a removed folder is no target; the menu was never opened.
    e->OpenPathBarItem(2, false);
    QDir(prj + QStringLiteral("/Writings")).removeRecursively();
    e->OpenPathBarItem(1, false);
    // -1 means that no item was picked through the menu, so the action triggered next has no path
    // to open.
    EXPECT_EQ(e->ClickedPathIndex(), -1);
    e->actOpenClickedPathInNewTab->trigger();
    SUCCEED(); // none of these reached a container (there is none to reach)
}

TEST(AnyFileEditor, OpensAMissingFileWithoutErrorAndKnowsWhatRuns)
{
    QTemporaryDir tmp;
    auto e = makeEditor<TfrmAnyFileEditor>();
    // A missing file still counts as opened: the editor only shows the path and a hint, so it
    // needs nothing from the disk.
    EXPECT_TRUE(e->OpenFile(tmp.path() + QStringLiteral("/gone.xyz"), QString(), false, false, QString(),
                            TFileViewMode::fvmDocContent));
    EXPECT_EQ(e->GetEditorSupportedFileViewMode(), TFileViewMode::fvmDocContent);
    EXPECT_TRUE(e->lblFilePath->text().contains(QStringLiteral("gone.xyz")));
    EXPECT_TRUE(e->lblExternalEditorHint->text().startsWith(QStringLiteral("Quirewright doesn't have a viewer")));
    e->OpenWithShell(); // nothing to open: no error, no launch
    e->ShowFileInExplorer();

    // Each row gives a file's name, its content, whether the execute permission is set, and the
    // expected answer. The name alone is enough for .sh and .desktop, the first bytes for "#!" and
    // ELF, and the permission for plain data. The ELF text is split in two because the E would
    // otherwise be read as a digit of the hex escape.
    const struct
    {
        const char* name;
        const char* content;
        bool exec;
        bool runs;
    } files[] = {
        {"notes.txt", "hello", false, false},
        {"tool.sh", "echo", false, true},
        {"app.desktop", "[Desktop Entry]", false, true},
        {"script", "#!/bin/sh\n", false, true},
        {"binary",
         "\x7f"
         "ELF....",
         false, true},
        {"marked", "data", true, true},
    };
    for (const auto& c : files) {
        const QString p = tmp.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        if (c.exec)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        EXPECT_EQ(WorkspaceShell::IsExecutableLike(p), c.runs) << c.name;
    }
    // A folder usually carries the execute permission too, where it means that it may be entered;
    // it must not count as a program.
    EXPECT_FALSE(WorkspaceShell::IsExecutableLike(tmp.path()));
}

TEST(VirtualEditorBase, AnswersWithoutAnInstanceAndShowsNoAddress)
{
    // These are asked of the class, not of an object, so code that has only an editor's class
    // description can decide before it makes the editor. The description carries the same flag.
    EXPECT_TRUE(TfrmBaseVirtualFileEditor::IsVirtualFileEditor());
    EXPECT_FALSE(TfrmAnyFileEditor::IsVirtualFileEditor());
    EXPECT_TRUE(EditorClassOf<TfrmStartPagePlaceholder>().IsVirtualFileEditor);
    auto e = makeEditor<TfrmStartPagePlaceholder>();
    e->OpenFile(QStringLiteral(".Virtual_StartPage"), QString(), false, false, QString(), TFileViewMode::fvmDocContent);
    EXPECT_TRUE(e->GetUrlForAddressBar().isEmpty());
    // A virtual path names a page and not a file on disk, so here letter case does not matter, in
    // contrast to the exact match for real files.
    EXPECT_TRUE(e->IsYourFile(QStringLiteral(".virtual_startpage")));
}

TEST(EditorBase, TheNodeIsLookedUpByItsPathInTheTreeOfTheMoment)
{
    QTemporaryDir tmp;
    const QString prj = tmp.path() + QStringLiteral("/Book");
    QDir().mkpath(prj + QStringLiteral("/Writings"));
    const QString doc = prj + QStringLiteral("/Writings/a.docx");
    QFile f(doc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The order of these declarations matters: each object is given the address of an earlier one,
    // and destruction runs backwards, so the editor goes first and the pool last.
    TQzThreadPool pool;
    TMetadataDbMgr meta(&pool);
    TProjectDbMgr projects(&pool, &meta);
    TWorkSpaceContext ctx(prj, &projects);
    auto e = makeEditor(&ctx);

    e->OpenFile(doc, prj, false, false, QString(), TFileViewMode::fvmDocContent);
    EXPECT_EQ(e->NodePath(), doc);
    // The node is asked for through the context's project manager, which has the tree loaded if
    // need be: nothing above has opened the project.
    auto node = e->FileSysObj();
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->IsDirectory());
    // Let go before the project is closed, so that the test itself keeps no hold on a node of the
    // old tree.
    node.reset();
    // The project closes and its tree goes; the editor finds its node in the tree loaded next.
    projects.CloseProjectDb(prj);
    // The editor's path has not changed, and the same call finds a node again although the first
    // tree has been closed.
    node = e->FileSysObj();
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(QzFileUtils::PathsEqual(node->FullPath(), doc, false)) << node->FullPath().toStdString();

    // A file outside the tree has no node.
    e->OpenFile(tmp.path() + QStringLiteral("/elsewhere.txt"), prj, false, false, QString(),
                TFileViewMode::fvmDocContent);
    // Both answers follow the latest OpenFile: a path outside the project leaves no trace of the
    // node found before.
    EXPECT_TRUE(e->NodePath().isEmpty());
    EXPECT_EQ(e->FileSysObj(), nullptr);
}

TEST(WorkspaceCtx, AProjectsWorkspaceStateIsItsContextsAndGoesWithIt)
{
    // Declared outside the block so that it outlives both contexts and can be asked about its
    // state after they are gone.
    TQzSubscriptionToken token;
    {
        TWorkSpaceContext a(QStringLiteral("/p/A"), nullptr), b(QStringLiteral("/p/B"), nullptr);
        // Repeated calls must give the same bus, or a subscriber and a poster of one project would
        // miss each other; two projects must not share one.
        EXPECT_EQ(&WorkspaceCtx::EventBusOf(&a), &WorkspaceCtx::EventBusOf(&a));
        EXPECT_NE(&WorkspaceCtx::EventBusOf(&a), &WorkspaceCtx::EventBusOf(&b));
        EXPECT_EQ(WorkspaceCtx::WorkspaceOf(&a), nullptr);
        // A null context is a valid question and gets a null answer.
        EXPECT_EQ(WorkspaceCtx::MainTabsOf(nullptr), nullptr);
        token = WorkspaceCtx::EventBusOf(&a).Subscribe<TEventDocOpened>(&a, [](TEventDocOpened&) {});
        EXPECT_TRUE(token.IsActive());
    }
    EXPECT_FALSE(token.IsActive()) << "the project's bus went with its context";
}
