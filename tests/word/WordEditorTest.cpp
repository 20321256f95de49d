// The Word editor in a tab, against a real visible LibreOffice on the X display.

#include "foundation/ParamManager.h"
#include "../office/DocxFixture.h"
#include "../office/OfficeTestSupport.h"
#include "TestUtils.h"
#include "app/AppCommonTypes.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/QzEventBus.h"
#include "foundation/QzAppHooks.h"
#include "data/doctype/DocTypeServiceProvider.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/project/WorkSpaceContext.h"
#include "ui/QzEventThrottlingU.h"
#include "ui/QzFlashMessagePanelFormU.h"
#include "docx/QzMsWordUtils.h"
#include "word/MSWordDataModule.h"
#include "word/forms/OfficeDocEditor.h"
#include "word/forms/SettingsCheckView.h"
#include "workspace/IWorkspace.h"
#include "workspace/MainTabs.h"
#include "workspace/WorkspaceHooks.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "office/OfficeLockFiles.h"
#include "office/QzOLEUtils.h"
#include "TestHost.h"
#include "../workspace/AskingHost.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QScopeGuard>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>
#include <tuple>
#include <gtest/gtest.h>
// last: its macros (None, Bool, Status) clash with the headers above
#include <X11/Xlib.h>

TAppContext& SharedContext()
{
    // a context registers the program's settings, which a process does once
    static TAppContext* ctx = new TAppContext(QSize(1280, 1024));
    // A test that closed its window ended that context's run for good: the tests after it get a
    // context of their own, with a settings store of its own. The ended ones stay (they are not
    // freed while their workers may still finish).
    // Never destroyed, like the first one: what the program's workers still hold stays reachable.
    static auto* ended = new std::vector<TAppContext*>;
    static auto* stores = new std::vector<TParamManager*>;
    if (ctx->RunState.IsClosing()) {
        ended->push_back(ctx);
        stores->push_back(new TParamManager);
        ctx = new TAppContext(QSize(1280, 1024), stores->back());
    }
    return *ctx;
}

namespace {

bool CanEmbed()
{
    return TOfficeInstallation::IsInstalled() && QApplication::platformName() == QLatin1String("xcb");
}

QList<unsigned long long> XChildren(unsigned long long window)
{
    QList<unsigned long long> out;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return out;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, window, &root, &parent, &kids, &n)) {
        for (unsigned int i = 0; i < n; ++i)
            out << kids[i];
        XFree(kids);
    }
    XCloseDisplay(dpy);
    return out;
}

template <class Pred>
bool WaitFor(Pred pred, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return pred();
}

unsigned long long XParent(unsigned long long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 0;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, window, &root, &parent, &kids, &n) && kids)
        XFree(kids);
    const bool topLevel = parent == root;
    XCloseDisplay(dpy);
    return topLevel ? 1 : parent;
}

QString DocumentXml(const QString& docx, const QString& entry = QStringLiteral("word/document.xml"))
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), docx, entry});
    unzip.waitForFinished(10000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

/// A program's worth of the pieces the editor stands on: the context with its bus, the shared office
/// (a private visible one here), a project and a tab to put the editor in.
struct TWordEditorFixture
{
    QuireTest::TempDir Dir;
    TAppContext& Ctx = SharedContext();
    QStringList Errors;
    TWorkSpaceContext Ws{Dir.file(QStringLiteral("Book")), nullptr};
    QTabWidget Tabs;
    int BeforeClose = 0;
    TQzSubscriptionToken FCloses;
    QStringList ClosedNames;
    std::unique_ptr<QzAppHost::TScopedHost> FHost; // the workspace's answers, error boxes kept in Errors

    TWordEditorFixture()
    {
        QDir().mkpath(Ws.ProjectFolder());
        auto host = std::make_shared<QuireTest::TTestHost<TWorkspaceUiApplication>>();
        host->OnErrorBox = [this](const QString& m) { Errors << m; };
        FHost = std::make_unique<QzAppHost::TScopedHost>(host);
        TOfficeInstance::Options o = OfficeTestOptions(false);
        o.Restore = true;
        dmMSWord = new TdmMSWord(nullptr, std::make_shared<TOfficeInstance>(o));
        dmMSWord->AppCtx = &Ctx;
        FCloses =
            Ctx.GlobalEventBus->Subscribe<TEventBeforeMSWordDocClose>(this, [this](TEventBeforeMSWordDocClose& e) {
                ++BeforeClose;
                ClosedNames << e.DocFullName;
            });
        Tabs.resize(900, 700);
        Tabs.show();
    }
    ~TWordEditorFixture()
    {
        FCloses.Reset();
        FHost.reset();
        delete std::exchange(dmMSWord, nullptr);
    }
    template <class TEditor = TfrmWordEditor>
    TEditor* NewEditor()
    {
        auto* e = TfrmBase::CreateForm<TEditor>(static_cast<QObject*>(nullptr), &Ctx, std::shared_ptr<IMainTabs>(), &Ws,
                                                nullptr);
        Tabs.addTab(e, QStringLiteral("doc"));
        Tabs.setCurrentWidget(e);
        QApplication::processEvents();
        return e;
    }
};

/// The office's own process (soffice.bin), a child of the launcher: the launcher starts it again
/// after a crash, under the same launcher and the same connection count.
long long OfficeBinPid(long long launcher)
{
    if (launcher <= 0)
        return 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const long long pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces, the last ')' ends it
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == launcher && line.contains("(soffice.bin)"))
            return pid;
    }
    return 0;
}

/// What the content pane does when the selection moves to a document of another editor (or of one
/// that loads a single file): the current file is closed with saving and its editor goes at once.
void DropAsThePaneDoes(TfrmBaseOfficeDocEditor* editor)
{
    editor->CloseFile(true, false);
    editor->close();
    editor->MarkBeingDestroyed();
    delete editor;
}

/// An editor in a project whose sync client wants the office's close after the tab is gone.
class TDelayedClosingWordEditor : public TfrmWordEditor
{
public:
    using TfrmWordEditor::TfrmWordEditor;

protected:
    bool ShouldDelayClose() const override { return true; }
};

} // namespace

TEST(WordEditor, TheOfficeStartedWithTheProgramStartsOnAWorker)
{
    // The program's start hands the office's start to a worker: the call returns while the office
    // still starts, and the office comes up; a module dropped meanwhile waits for the start.
    if (!TOfficeInstallation::IsInstalled())
        GTEST_SKIP() << "needs LibreOffice";
    const TOfficeInstance::Options o = OfficeTestOptions();
    const auto office = std::make_shared<TOfficeInstance>(o);
    {
        TdmMSWord word(nullptr, office);
        word.StartInBackground();
        EXPECT_TRUE(word.StartingInBackground());
        // Whether it runs is answered at once while the start holds the instance.
        EXPECT_FALSE(office->SeemsRunning());
        EXPECT_TRUE(QuireTest::waitUntil([&] { return !word.StartingInBackground(); }, 120000));
        EXPECT_TRUE(word.IsConnected());
        EXPECT_TRUE(office->SeemsRunning());
    }
    office->Terminate();
    EXPECT_FALSE(office->SeemsRunning());
    const auto again = std::make_shared<TOfficeInstance>(o);
    {
        TdmMSWord word(nullptr, again);
        word.StartInBackground();
    }
    EXPECT_TRUE(again->IsRunning());
    again->Terminate();
}

TEST(WordEditor, OpensEmbeddedSavesOnTheAutoSaveTickAndOnCloseAndReportsOneClose)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc =
        DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Chapter.docx"), {"Once upon a time"});
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, true, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    EXPECT_FALSE(editor->CanEditorLoadAnotherFile());

    // the office's window lives inside the tab's own window
    const unsigned long long frame = editor->OfficeDoc()->WindowId();
    EXPECT_TRUE(XChildren(editor->pnlClient->winId()).contains(frame));

    // a full-text hit: by its range while that still holds the word, else by its occurrence
    TSearchResultList hits;
    const auto addHit = [&](TDocPropType prop, int start, int len, const char* word, int idx) {
        auto h = std::make_unique<TSearchResult>();
        h->MatchDocProp = prop;
        h->MatchStart = start;
        h->MatchLen = len;
        h->ExactMatchingStr = QString::fromUtf8(word);
        h->Idx = idx;
        hits.Add(std::move(h));
    };
    addHit(TDocPropType::dptDocContent, 5, 4, "upon", 0);
    addHit(TDocPropType::dptDocContent, 0, 4, "time", 0); // stale range
    addHit(TDocPropType::dptNotes, 0, 4, "Once", 0);
    ASSERT_TRUE(editor->SelectSearchResult(&hits, 0));
    EXPECT_EQ(editor->OfficeDoc()->Selection(), std::make_pair(5, 9));
    ASSERT_TRUE(editor->SelectSearchResult(&hits, 1));
    EXPECT_EQ(editor->OfficeDoc()->Selection(), std::make_pair(12, 16));
    EXPECT_FALSE(editor->SelectSearchResult(&hits, 2));

    editor->OfficeDoc()->InsertText(QStringLiteral("Typed "), false);
    EXPECT_TRUE(editor->IsModified());
    // another project's tick leaves it alone; its own saves it
    editor->OnAutoSaveProject(TEventAutoSaveProject(f.Dir.file(QStringLiteral("Other"))));
    EXPECT_TRUE(editor->IsModified());
    editor->OnAutoSaveProject(TEventAutoSaveProject(f.Ws.ProjectFolder() + QStringLiteral("/")));
    EXPECT_FALSE(editor->IsModified());
    EXPECT_TRUE(DocumentXml(doc).contains(QStringLiteral("Typed Once")));

    // the selection at close comes back on the next open
    editor->OfficeDoc()->Select(7, 11);
    // a change is saved when the tab closes with saving
    editor->OfficeDoc()->InsertText(QStringLiteral(" The end."), true);
    ASSERT_TRUE(editor->CloseFile(true, false));
    EXPECT_TRUE(DocumentXml(doc).contains(QStringLiteral("The end.")));
    EXPECT_TRUE(WaitFor([&] { return f.BeforeClose > 0; }));
    QApplication::processEvents();
    EXPECT_EQ(f.BeforeClose, 1);
    EXPECT_EQ(f.ClosedNames.value(0), doc);
    delete editor;

    TfrmWordEditor* reopened = f.NewEditor();
    ASSERT_TRUE(reopened->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    EXPECT_EQ(reopened->OfficeDoc()->Selection(), std::make_pair(7, 11));
    EXPECT_TRUE(reopened->CloseFile(false, false));
    delete reopened;
}

namespace {
bool XdoTool(const QStringList& args);
} // namespace

TEST(WordEditor, WhileADocumentOpensItTakesNoKeysUntilTheSearchHitIsSelectedAndTheTabSaysSo)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc =
        DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Harbour.docx"), {"The boats came in at dawn"});
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, true, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    // Opened, but not yet the writer's: the office drops their keys, and the tab shows it is busy.
    EXPECT_TRUE(editor->IsOpening());
    EXPECT_FALSE(editor->OfficeDoc()->IsInputEnabled());
    ASSERT_NE(editor->OpeningPanel(), nullptr);
    EXPECT_TRUE(editor->OpeningPanel()->isVisible());
    EXPECT_TRUE(editor->OpeningPanel()->Html().contains(QStringLiteral("Harbour.docx")));
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // The hit is selected while the input is still held; the hold lasts past it.
    TSearchResultList hits;
    auto hit = std::make_unique<TSearchResult>();
    hit->MatchDocProp = TDocPropType::dptDocContent;
    hit->MatchStart = 4;
    hit->MatchLen = 5;
    hit->ExactMatchingStr = QStringLiteral("boats");
    hits.Add(std::move(hit));
    ASSERT_TRUE(editor->SelectSearchResult(&hits, 0));
    EXPECT_TRUE(editor->FocusEditor()) << "a focus asked for meanwhile is given when the hold ends";
    EXPECT_TRUE(editor->IsOpening());
    EXPECT_FALSE(editor->OfficeDoc()->IsInputEnabled());
    // Keys on the real keyboard meanwhile, into the office's window: dropped. (The hold cannot end
    // while they are typed: this thread does not turn its event loop.)
    const bool keyboard = !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
    const QString text = QStringLiteral("The boats came in at dawn");
    const QPoint centre = editor->pnlClient->mapToGlobal(editor->pnlClient->rect().center());
    if (keyboard) {
        ASSERT_TRUE(XdoTool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
        editor->OfficeDoc()->FocusWindow();
        ASSERT_TRUE(XdoTool({"type", "--delay", "40", "xy"}));
        ASSERT_TRUE(XdoTool({"key", "Return"}));
        ASSERT_TRUE(XdoTool({"sleep", "1"})); // time for the office to take them from its queue
        EXPECT_EQ(editor->OfficeDoc()->RangeText(0, int(text.size())), text);
        EXPECT_TRUE(editor->IsOpening());
    }

    ASSERT_TRUE(WaitFor([&] { return !editor->IsOpening(); }));
    EXPECT_TRUE(editor->OfficeDoc()->IsInputEnabled());
    EXPECT_FALSE(editor->OpeningPanel()->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(editor->OfficeDoc()->Selection(), std::make_pair(4, 9)) << "the word is still selected";
    EXPECT_EQ(editor->OfficeDoc()->RangeText(4, 9), QStringLiteral("boats"));
    EXPECT_FALSE(editor->IsModified());
    if (keyboard) {
        // The same keys once the document is the writer's do arrive.
        ASSERT_TRUE(XdoTool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
        editor->OfficeDoc()->FocusWindow();
        ASSERT_TRUE(XdoTool({"type", "--delay", "40", "xy"}));
        EXPECT_TRUE(WaitFor([&] { return editor->IsModified(); }));
    }
    ASSERT_TRUE(editor->CloseFile(false, false));
    delete editor;
}

TEST(WordEditor, WhileADocumentOpensOnlyTheTabsOwnWindowsAreNativeAndThePanelStaysInsideTheTab)
{
    // The project tab's shape: a left pane, the middle pane with the view shown so far, a sidebar.
    // The middle pane is narrower than the opening panel is wide.
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Dusk.docx"), {"At dusk"});
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* left = new QListWidget(&window);
    left->addItems({QStringLiteral("Chapter One"), QStringLiteral("Dusk")});
    auto* middle = new QWidget(&window);
    auto* pane = new QVBoxLayout(middle);
    auto* oldView = new QListWidget(middle);
    oldView->addItem(QStringLiteral("Chapter One"));
    pane->addWidget(oldView);
    auto* sidebar = new QTextEdit(&window);
    row->addWidget(left);
    row->addWidget(middle, 1);
    row->addWidget(sidebar);
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));

    // What the middle pane does when a document is picked: the old view goes, the editor comes.
    oldView->close();
    delete oldView;
    auto* editor = TfrmBase::CreateForm<TfrmWordEditor>(static_cast<QObject*>(nullptr), &f.Ctx,
                                                        std::shared_ptr<IMainTabs>(), &f.Ws, middle);
    pane->addWidget(editor);
    editor->setVisible(true);
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    ASSERT_LT(editor->width(), 900);

    // Still opening (no event was served since): every X window that was on the screen while the
    // office loaded the document is here. Only the office's place and the panel above it have one;
    // a window of the panes beside them would have been shown with nothing drawn in it.
    ASSERT_TRUE(editor->IsOpening());
    QList<QWidget*> natives;
    for (QWidget* w : window.findChildren<QWidget*>())
        if (w->internalWinId())
            natives << w;
    QList<QWidget*> own{editor->pnlClient, editor->OpeningPanel()};
    std::sort(natives.begin(), natives.end());
    std::sort(own.begin(), own.end());
    EXPECT_EQ(natives, own);
    EXPECT_FALSE(left->internalWinId());
    EXPECT_FALSE(middle->internalWinId());
    // An X window is not cut to the tab's bounds: the panel fits inside it.
    EXPECT_TRUE(editor->rect().contains(editor->OpeningPanel()->geometry()))
        << editor->OpeningPanel()->geometry().x() << " " << editor->OpeningPanel()->width();
    EXPECT_TRUE(editor->pnlClient->isVisible());

    ASSERT_TRUE(WaitFor([&] { return !editor->IsOpening(); }));
    DropAsThePaneDoes(editor);
}

TEST(WordEditor, TheCountsAfterEachSaveInWriterAreThoseOfTheSavedText)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    // The program's document kinds, for this test.
    TDocTypeServiceProvider::FreeInst();
    TDocTypeServiceProvider::InitInst(std::make_shared<IDocTypeHost>());
    RegisterStandardDocTypeServices(TDocTypeServiceProvider::GetInst());
    f.Ctx.DocTypeSvcCacher = std::make_shared<TDocTypeServiceCacher>();
    const auto kinds = qScopeGuard([&] {
        f.Ctx.DocTypeSvcCacher.reset();
        TDocTypeServiceProvider::FreeInst();
    });
    const QString prj = f.Ws.ProjectFolder();
    const auto data = f.Ctx.ProjectDbMgr->GetCachedProjectData(prj, true);
    ASSERT_TRUE(data);
    const QString doc = DocxFixture::Write(prj + QStringLiteral("/Counts.docx"), {"One two three"});
    f.Ctx.ProjectDbMgr->LoadRootFSOForProject(prj, true, true, {}, true);
    const auto cleanup = qScopeGuard([&] { f.Ctx.ProjectDbMgr->CloseProjectDb(prj); });
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, prj, false, false, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();

    // The writer's own Save in Writer's window: the office writes the file while the program's
    // thread goes on with its events, so what is counted must wait for the save to be complete.
    const auto saveInWriter = [&] {
        const std::shared_ptr<TOfficeDocument> office = editor->OfficeDoc();
        std::atomic<bool> done{false};
        std::thread writer([&] {
            try {
                office->Dispatch(QStringLiteral(".uno:Save"));
            } catch (...) {
                // the stored counts tell
            }
            done = true;
        });
        WaitFor([&] { return done.load(); }, 60000);
        writer.join();
    };
    TSQLFileMeta stored;
    const auto storedCounts = [&] {
        f.Ctx.MetadataDbMgr->WaitForQueuedWrites();
        if (!f.Ctx.MetadataDbMgr->LoadFileMetadata(prj, doc, stored))
            return std::make_tuple(-1, -1, -1);
        return std::make_tuple(int(stored.WordCount), int(stored.CharCount), int(stored.PageCount));
    };
    const bool spaces = data->CountSpacesAsCharacters;
    struct Step
    {
        const char* Text;
        bool AtEnd;
        int Words, Chars, CharsWithSpaces;
    };
    const Step steps[] = {{"Four five ", false, 5, 19, 23}, {" six seven eight nine ten", true, 10, 39, 48}};
    for (const Step& step : steps) {
        editor->OfficeDoc()->InsertText(QString::fromLatin1(step.Text), step.AtEnd);
        saveInWriter();
        const auto want = std::make_tuple(step.Words, spaces ? step.CharsWithSpaces : step.Chars, 1);
        EXPECT_TRUE(WaitFor([&] { return storedCounts() == want; }, 20000))
            << step.Text << ": " << stored.WordCount << " words, " << stored.CharCount << " characters, "
            << stored.PageCount << " pages";
    }
    EXPECT_TRUE(editor->CloseFile(false, false));
    delete editor;
}

TEST(WordEditor, TheSelectionMovingFromDocumentToDocumentKeepsTheOfficeRunning)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString a = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Chapter 6.docx"), {"Chapter six"});
    const QString b = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Default.docx"), {"The default"});
    const QString t =
        DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Global-Styles.dotx"), {"The project's styles"});
    {
        // a template as Word saves it: the office opens a new document from it
        TWordOpenArgs open;
        open.FileName = t;
        const IWordDocumentPtr tpl = QzWordEngine::TQzMsWordUtils::NativeApplication()->Documents()->Open(open);
        TWordSaveAsArgs asTemplate;
        asTemplate.FileName = t;
        asTemplate.FileFormat = WordSaveFormat::Dotx;
        tpl->SaveAs(asTemplate);
        tpl->Close(false);
    }
    // the content pane: one panel whose editor is replaced on each selection
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    pane.resize(900, 700);
    pane.show();

    int starts = 0;
    long long office = 0;
    const QStringList order{a, b, t, a, t, b, a, b};
    for (int i = 0; i < order.size(); ++i) {
        const QString& path = order[i];
        auto* editor = TfrmBase::CreateForm<TfrmWordEditor>(static_cast<QObject*>(&pane), &f.Ctx,
                                                            std::shared_ptr<IMainTabs>(), &f.Ws, &pane);
        layout->addWidget(editor);
        editor->setVisible(true);
        ASSERT_TRUE(editor->OpenFile(path, f.Ws.ProjectFolder(), false, true, QString(), TFileViewMode::fvmDocContent))
            << i << ": " << f.Errors.join('\n').toStdString();
        if (i == 0) {
            starts = dmMSWord->Instance()->StartCount();
            office = OfficeBinPid(dmMSWord->Instance()->ProcessId());
            ASSERT_GT(office, 0);
        }
        // the user looks, clicks, perhaps types: the office draws and takes the focus meanwhile
        WaitFor([] { return false; }, 300);
        EXPECT_FALSE(editor->OfficeDoc()->Text().isEmpty()) << qPrintable(path);
        if (i % 3 == 1) {
            editor->OfficeDoc()->InsertText(QStringLiteral("Typed. "), false);
            editor->OnAutoSaveProject(TEventAutoSaveProject(f.Ws.ProjectFolder()));
            editor->OfficeDoc()->InsertText(QStringLiteral("More. "), false);
        }
        DropAsThePaneDoes(editor);
        // the next selection comes right after: nothing of the old document may be left in flight
        EXPECT_EQ(OfficeBinPid(dmMSWord->Instance()->ProcessId()), office) << "the office crashed after " << i;
        EXPECT_EQ(dmMSWord->Instance()->StartCount(), starts);
    }
    WaitFor([] { return false; }, 1000);
    EXPECT_EQ(OfficeBinPid(dmMSWord->Instance()->ProcessId()), office);
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
    // the template is edited as itself: what was typed into it went into the file, which stays a template
    EXPECT_TRUE(DocumentXml(t).contains(QStringLiteral("More.")));
    const QString types = DocumentXml(t, QStringLiteral("\\[Content_Types\\].xml")); // unzip takes a pattern
    EXPECT_TRUE(types.contains(QStringLiteral("template.main+xml")));
}

TEST(WordEditor, AnEditorDroppedBeforeItsDelayedCloseLeavesTheOfficeRunning)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString a = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/A.docx"), {"first"});
    const QString b = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/B.docx"), {"second"});
    QWidget pane;
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    pane.resize(900, 700);
    pane.show();
    auto* editor = TfrmBase::CreateForm<TDelayedClosingWordEditor>(static_cast<QObject*>(&pane), &f.Ctx,
                                                                   std::shared_ptr<IMainTabs>(), &f.Ws, &pane);
    layout->addWidget(editor);
    ASSERT_TRUE(editor->OpenFile(a, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    const int starts = dmMSWord->Instance()->StartCount();
    const long long office = OfficeBinPid(dmMSWord->Instance()->ProcessId());
    const std::shared_ptr<TOfficeDocument> first = editor->OfficeDoc();
    WaitFor([] { return false; }, 300);
    // the office closes the document on an idle turn, after the pane dropped the editor and its window
    DropAsThePaneDoes(editor);
    EXPECT_TRUE(WaitFor([&] { return !first->IsOpen(); }));
    WaitFor([] { return false; }, 500);

    auto* next = TfrmBase::CreateForm<TfrmWordEditor>(static_cast<QObject*>(&pane), &f.Ctx,
                                                      std::shared_ptr<IMainTabs>(), &f.Ws, &pane);
    layout->addWidget(next);
    ASSERT_TRUE(next->OpenFile(b, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    EXPECT_EQ(next->OfficeDoc()->Text().trimmed(), QStringLiteral("second"));
    EXPECT_EQ(OfficeBinPid(dmMSWord->Instance()->ProcessId()), office);
    EXPECT_EQ(dmMSWord->Instance()->StartCount(), starts);
    DropAsThePaneDoes(next);
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
}

TEST(WordEditor, ADocumentDeletedUnderItIsNotSavedThereUntilTheWriterKeepsIt)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Scene.docx"), {"Once upon a time"});
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    // The writer is asked, as the editor's container would ask, and keeps the document.
    auto host = std::make_shared<QuireTest::TAskingHost<QuireTest::TTestHost<TWorkspaceUiApplication>>>();
    host->Answer = true;
    QzAppHost::TScopedHost installed(host);
    int closes = 0;
    const TQzSubscriptionToken deleted = f.Ctx.GlobalEventBus->Subscribe<TEventFileDeletedOutside>(
        &f, [&](TEventFileDeletedOutside& e) { editor->FollowFileDeletedOutside(e, [&] { ++closes; }); });

    editor->OfficeDoc()->InsertText(QStringLiteral("Typed before the delete. "), false);
    ASSERT_TRUE(QFile::remove(doc));
    // Neither the auto-save tick nor a save writes the deleted file again.
    editor->OnAutoSaveProject(TEventAutoSaveProject(f.Ws.ProjectFolder()));
    EXPECT_FALSE(editor->SaveFile(false));
    EXPECT_FALSE(QFile::exists(doc));
    EXPECT_TRUE(editor->IsModified());
    ASSERT_TRUE(WaitFor([&] { return !host->Asked.isEmpty(); }, 60000));
    EXPECT_EQ(host->Asked.size(), 1);
    EXPECT_TRUE(host->Asked.first().contains(doc)) << qPrintable(host->Asked.first());
    EXPECT_TRUE(WaitFor([&] { return DocumentXml(doc).contains(QStringLiteral("Typed before the delete.")); }, 60000));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(editor->IsModified());
    ASSERT_TRUE(editor->OfficeDoc() && editor->OfficeDoc()->IsOpen()) << f.Errors.join('\n').toStdString();
    // Kept: the writer's saves go there as before.
    editor->OfficeDoc()->InsertText(QStringLiteral(" The end."), true);
    EXPECT_TRUE(editor->SaveFile(false));
    EXPECT_TRUE(DocumentXml(doc).contains(QStringLiteral("The end.")));
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();
    DropAsThePaneDoes(editor);
}

TEST(WordEditor, TheLateCloseOfADocumentOpenedAgainAtOnceLeavesTheNewOneAlone)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Default.docx"), {"first"});
    int closeAsks = 0;
    const TQzSubscriptionToken asks = WorkspaceCtx::EventBusOf(&f.Ws).Subscribe<TEventEnsureDocTabIsClosed>(
        &f, [&](TEventEnsureDocTabIsClosed&) { ++closeAsks; });
    TfrmWordEditor* first = f.NewEditor();
    ASSERT_TRUE(first->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    DropAsThePaneDoes(first);
    // the pane shows the same file again before the office's word of the close came through
    auto* again = TfrmBase::CreateForm<TfrmWordEditor>(static_cast<QObject*>(nullptr), &f.Ctx,
                                                       std::shared_ptr<IMainTabs>(), &f.Ws, nullptr);
    f.Tabs.addTab(again, QStringLiteral("again"));
    f.Tabs.setCurrentWidget(again);
    ASSERT_TRUE(again->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    EXPECT_TRUE(WaitFor([&] { return f.BeforeClose > 0; }));
    WaitFor([] { return false; }, TfrmBaseOfficeDocEditor::EnsureTabClosedDelayMs + 500);
    ASSERT_TRUE(again->OfficeDoc());
    EXPECT_TRUE(again->OfficeDoc()->IsOpen());
    EXPECT_TRUE(again->OfficeDoc()->Text().startsWith(QStringLiteral("first")));
    EXPECT_EQ(closeAsks, 0);
    DropAsThePaneDoes(again);
}

TEST(WordEditor, AKilledOfficeIsStartedAgainOnTheNextOpen)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/A.docx"), {"first"});
    TfrmWordEditor* first = f.NewEditor();
    ASSERT_TRUE(first->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    const int starts = dmMSWord->Instance()->StartCount();
    // unsaved text when the office dies: with the office's recovery kept, the restart must not wait
    // on a question
    first->OfficeDoc()->InsertText(QStringLiteral("unsaved "), false);
    dmMSWord->Instance()->Kill();
    // the old tab's document is gone with its office; closing it does not hang or fail
    EXPECT_TRUE(first->CloseFile(true, false));
    delete first;

    TfrmWordEditor* again = f.NewEditor();
    ASSERT_TRUE(again->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    EXPECT_GT(dmMSWord->Instance()->StartCount(), starts);
    EXPECT_TRUE(again->OfficeDoc()->Text().startsWith(QStringLiteral("first")));
    EXPECT_TRUE(again->CloseFile(false, false));
    delete again;
}

TEST(WordEditor, AnOfficeThatCrashedAndCameBackIsReportedOnceAndTheDocumentOpensAgain)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Chapter 6.docx"), {"first"});
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    const int starts = dmMSWord->Instance()->StartCount();
    editor->OfficeDoc()->InsertText(QStringLiteral("unsaved "), false);
    // the office itself crashes while its launcher (our process) lives on, as when the launcher starts
    // it again with its recovery; held still here, so that it neither starts it again nor ends
    const long long launcher = dmMSWord->Instance()->ProcessId();
    const long long office = OfficeBinPid(launcher);
    ASSERT_GT(office, 0);
    ::kill(pid_t(launcher), SIGSTOP);
    auto resume = qScopeGuard([launcher] { ::kill(pid_t(launcher), SIGCONT); });
    ::kill(pid_t(office), SIGKILL);
    WaitFor([] { return false; }, 1000);

    // the auto-save finds the office gone: one message, the dead document dropped, no nagging after
    const QString project = f.Ws.ProjectFolder();
    editor->OnAutoSaveProject(TEventAutoSaveProject(project));
    ASSERT_EQ(f.Errors.size(), 1) << f.Errors.join('\n').toStdString();
    EXPECT_TRUE(f.Errors[0].contains(QStringLiteral("LibreOffice ended unexpectedly"))) << qPrintable(f.Errors[0]);
    EXPECT_FALSE(editor->OfficeDoc());
    editor->OnAutoSaveProject(TEventAutoSaveProject(project));
    EXPECT_FALSE(editor->SaveFile(true));
    EXPECT_TRUE(editor->CloseFile(true, false));
    EXPECT_EQ(f.Errors.size(), 1) << f.Errors.join('\n').toStdString();
    // the pane opens the file anew when it is selected again
    EXPECT_FALSE(editor->IsYourFile(doc));
    delete editor;

    TfrmWordEditor* again = f.NewEditor();
    ASSERT_TRUE(again->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    EXPECT_GT(dmMSWord->Instance()->StartCount(), starts);
    EXPECT_TRUE(again->OfficeDoc()->Text().contains(QStringLiteral("first")));
    EXPECT_TRUE(again->CloseFile(false, false));
    delete again;
}

TEST(WordEditor, AnOfficeThatCrashesUnderAShownDocumentIsReportedAtOnceAndLeavesNoLock)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Chapter 7.docx"), {"first"});
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    editor->OfficeDoc()->InsertText(QStringLiteral("unsaved "), false);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(OfficeLockFiles::LockFilePath(doc)); }, 10000));
    // the whole office goes, launcher and all, while nothing is asked of it
    const long long launcher = dmMSWord->Instance()->ProcessId();
    const long long office = OfficeBinPid(launcher);
    ASSERT_GT(office, 0);
    ::kill(pid_t(office), SIGKILL);
    ::kill(pid_t(launcher), SIGKILL);

    // the pane says what happened by itself, and the office's lock goes with it
    EXPECT_TRUE(WaitFor([&] { return !f.Errors.isEmpty(); }, 5000));
    ASSERT_EQ(f.Errors.size(), 1) << f.Errors.join('\n').toStdString();
    EXPECT_TRUE(f.Errors[0].contains(QStringLiteral("LibreOffice ended unexpectedly"))) << qPrintable(f.Errors[0]);
    EXPECT_FALSE(editor->OfficeDoc());
    const QList<QLabel*> labels = editor->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->isVisibleTo(editor) && l->text().contains(QStringLiteral("LibreOffice ended unexpectedly"));
    })) << "the pane says so";
    EXPECT_FALSE(QFileInfo::exists(OfficeLockFiles::LockFilePath(doc)));
    EXPECT_FALSE(editor->IsYourFile(doc));
    EXPECT_TRUE(editor->CloseFile(true, false));
    delete editor;

    TfrmWordEditor* again = f.NewEditor();
    ASSERT_TRUE(again->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    EXPECT_TRUE(again->OfficeDoc()->Text().contains(QStringLiteral("first")));
    EXPECT_TRUE(again->CloseFile(false, false));
    delete again;
}

namespace {
class TFailingOfficeEditor : public TfrmBaseOfficeDocEditor
{
public:
    using TfrmBaseOfficeDocEditor::TfrmBaseOfficeDocEditor;

protected:
    std::shared_ptr<TOfficeDocument> DoOpenOfficeDoc(const QString&) override
    {
        throw EOfficeError(QStringLiteral("the office is gone"));
    }
};

class TRecordingSystem : public TWinSystem
{
public:
    QStringList Selected;
    void SelectFileInShellExplorer(const QString& filePath) override { Selected << filePath; }
};
} // namespace

TEST(WordEditor, AFailedOpenSaysWhyAndShowsTheFileInTheFileManager)
{
    QuireTest::TempDir dir;
    TAppContext& ctx = SharedContext();
    auto sys = std::make_shared<TRecordingSystem>();
    const auto previous = std::exchange(ctx.Sys, sys);
    QStringList errors;
    auto host = std::make_shared<QuireTest::TTestHost<TWorkspaceUiApplication>>();
    host->OnErrorBox = [&](const QString& m) { errors << m; };
    auto installed = std::make_unique<QzAppHost::TScopedHost>(host);
    TWorkSpaceContext ws(dir.path(), nullptr);
    const QString doc = dir.write("Chapter.docx", "x");
    auto* editor = TfrmBase::CreateForm<TFailingOfficeEditor>(static_cast<QObject*>(nullptr), &ctx,
                                                              std::shared_ptr<IMainTabs>(), &ws, nullptr);
    EXPECT_FALSE(editor->OpenFile(doc, dir.path(), false, false, QString(), TFileViewMode::fvmDocContent));
    EXPECT_FALSE(editor->IsOpening()) << "a failed open says so and holds nothing";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(AppGlobals::AppDisplayName())) << qPrintable(errors[0]);
    EXPECT_FALSE(errors[0].contains(QStringLiteral("{{"))) << qPrintable(errors[0]);
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("the office is gone"))) << qPrintable(errors[0]);
    EXPECT_EQ(sys->Selected, QStringList{doc});
    EXPECT_TRUE(editor->CloseFile(true, false)) << "nothing open: nothing to close";
    delete editor;
    installed.reset();
    ctx.Sys = previous;
}

TEST(WordEditor, AModuleWithoutAContextIgnoresTheOfficesEvents)
{
    TdmMSWord module(nullptr, std::make_shared<TOfficeInstance>());
    module.WordAppDocumentBeforeClose(QStringLiteral("/x.docx")); // no context: nothing to post to, no crash
    module.WordAppDocumentAfterSave(QStringLiteral("/x.docx"));
    EXPECT_FALSE(module.IsConnected());
    module.CloseWordApp(); // never connected: nothing
}

TEST(WordEditor, ReopensAtTheStoredScrollPositionWithTheProjectsSourcesAndClosesWhenIdle)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const auto data = f.Ctx.ProjectDbMgr->GetCachedProjectData(f.Ws.ProjectFolder(), true);
    ASSERT_TRUE(data);
    data->BibliographyList.AddSource(
        QStringLiteral("Quire01"),
        QStringLiteral(
            "<b:Source xmlns:b=\"http://schemas.openxmlformats.org/officeDocument/2006/bibliography\">"
            "<b:Tag>Quire01</b:Tag><b:SourceType>Book</b:SourceType><b:Title>Sources of the Quire</b:Title></b:Source>"));
    QStringList paragraphs;
    for (int i = 0; i < 400; ++i)
        paragraphs
            << QStringLiteral("Paragraph %1 of a long chapter, with words enough to fill most of a line.").arg(i);
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Long.docx"), paragraphs);

    auto* editor = f.NewEditor<TDelayedClosingWordEditor>();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    // the project's source went into the file the office opened, and the office keeps it
    EXPECT_TRUE(DocumentXml(doc, QStringLiteral("customXml/*")).contains(QStringLiteral("Sources of the Quire")));

    // the view scrolled down (the cursor goes along), and read back without moving it
    editor->OfficeDoc()->SetScrollPercent(10);
    EXPECT_NEAR(editor->OfficeDoc()->ScrollPercent(), 10, 3);
    editor->OfficeDoc()->SetScrollPercent(60);
    const int percent = editor->OfficeDoc()->ScrollPercent();
    EXPECT_NEAR(percent, 60, 3);
    const std::pair<int, int> cursor = editor->OfficeDoc()->Selection();
    EXPECT_GT(cursor.first, 0);
    EXPECT_EQ(editor->OfficeDoc()->ScrollPercent(), percent);
    editor->OfficeDoc()->InsertText(QStringLiteral(" The end."), true);

    // saved at once, closed by the office on an idle turn after the tab let go of it
    const std::shared_ptr<TOfficeDocument> office = editor->OfficeDoc();
    // (On a busy machine the idle turn may come while the close still saves: whether the office
    // holds the document just after is not looked at.)
    ASSERT_TRUE(editor->CloseFile(true, false));
    EXPECT_FALSE(editor->OfficeDoc());
    EXPECT_TRUE(DocumentXml(doc).contains(QStringLiteral("The end.")));
    EXPECT_TRUE(WaitFor([&] { return !office->IsOpen(); }));
    delete editor;

    TfrmWordEditor* reopened = f.NewEditor();
    ASSERT_TRUE(reopened->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent));
    EXPECT_EQ(reopened->OfficeDoc()->Selection(), cursor);
    EXPECT_NEAR(reopened->OfficeDoc()->ScrollPercent(), percent, 3);
    // the source is there already: the file is left alone
    EXPECT_EQ(DocumentXml(doc, QStringLiteral("customXml/*")).count(QStringLiteral("Sources of the Quire")), 1);
    EXPECT_TRUE(reopened->CloseFile(false, false));
    delete reopened;
}

TEST(WordEditor, WithoutAnX11WindowTheDocumentOpensInWritersOwnWindow)
{
    // run by its own test entry on the offscreen platform, with the X display left to the office
    if (!TOfficeInstallation::IsInstalled() || TfrmBaseOfficeDocEditor::CanEmbedOfficeWindows()
        || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs LibreOffice, an X display for it, and a platform that cannot embed";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Own.docx"), {"Own window"});
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, true, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    EXPECT_FALSE(editor->IsEmbedded());
    EXPECT_TRUE(editor->pnlExternal->isVisibleTo(editor));
    EXPECT_FALSE(editor->pnlClient->isVisibleTo(editor));
    EXPECT_TRUE(editor->lblExternalDocName->text().contains(QStringLiteral("Own.docx")));
    // the office's window of the document is a top-level window of the display
    EXPECT_EQ(XParent(editor->OfficeDoc()->WindowId()), 1u);
    editor->btnBringToFront->click();

    // the same contract: the auto-save tick saves, the Close button saves and closes
    editor->OfficeDoc()->InsertText(QStringLiteral("Typed "), false);
    editor->OnAutoSaveProject(TEventAutoSaveProject(f.Ws.ProjectFolder()));
    EXPECT_FALSE(editor->IsModified());
    EXPECT_TRUE(DocumentXml(doc).contains(QStringLiteral("Typed Own")));
    editor->OfficeDoc()->InsertText(QStringLiteral(" Closed."), true);
    editor->btnCloseExternal->click();
    // The close runs on the next turn of the event loop, after the button's click.
    EXPECT_TRUE(WaitFor([&] { return !editor->OfficeDoc(); }));
    EXPECT_TRUE(DocumentXml(doc).contains(QStringLiteral("Closed.")));
    EXPECT_TRUE(WaitFor([&] { return f.BeforeClose > 0; }));
    EXPECT_EQ(f.BeforeClose, 1);
    delete editor;
}

namespace {
bool XdoTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}
} // namespace

// As a user meets it: two documents in the program's window, keys typed into Writer in one of them.
// The office's own commands do nothing (the shared office and both documents live on), Ctrl+S saves
// the .docx without a question, Writer's own close takes the tab (saving first), a document the
// office closed by itself leaves no tab behind, and it opens again.
TEST(WordEditor, InTheWindowWritersOwnKeysCannotEndTheOfficeAndItsCloseTakesTheTab)
{
    if (!CanEmbed() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs LibreOffice, an X display and xdotool (scripts/test provides them)";
    TWordEditorFixture f;
    const QString a = DocxFixture::Write(f.Dir.file(QStringLiteral("A.docx")), {"First document"});
    const QString b = DocxFixture::Write(f.Dir.file(QStringLiteral("B.docx")), {"Second document"});
    TfrmMainTabs::RegisterShellDocTypes();
    WordForms::RegisterEditorForms();
    QPointer<TfrmMainTabs> w = new TfrmMainTabs(&f.Ctx);
    // the window goes before the office does, whatever the test's outcome
    const auto cleanup = qScopeGuard([&] { delete w.data(); });
    w->MarkFirstShowHandled();
    w->setWindowState(Qt::WindowNoState);
    w->setGeometry(0, 0, 1000, 760);
    w->show();
    QApplication::processEvents();
    const auto editorOf = [&](const QString& path) {
        return w
            ? dynamic_cast<TfrmBaseOfficeDocEditor*>(w->GetEditorObjectByFilePath(path, TFileViewMode::fvmDocContent))
            : nullptr;
    };
    const auto open = [&](const QString& path) {
        w->OpenFileInContainer(path, QString(), false, false, QString(), nullptr, nullptr,
                               TFileViewMode::fvmDocContent);
        return editorOf(path);
    };
    TfrmBaseOfficeDocEditor* eb = open(b);
    TfrmBaseOfficeDocEditor* ea = open(a);
    ASSERT_TRUE(ea && ea->OfficeDoc() && eb && eb->OfficeDoc()) << f.Errors.join('\n').toStdString();
    // keys typed while a document still opens are dropped: these come once both are open
    ASSERT_TRUE(WaitFor([&] { return !ea->IsOpening() && !eb->IsOpening(); }));
    const int starts = dmMSWord->Instance()->StartCount();
    const auto bOpen = [&] { return eb->OfficeDoc() && eb->OfficeDoc()->IsOpen(); };

    // the keyboard in Writer, in A's tab
    ASSERT_TRUE(WaitFor([&] { return ea->pnlClient->isVisible() && ea->pnlClient->width() > 400; }));
    const QPoint centre = ea->pnlClient->mapToGlobal(ea->pnlClient->rect().center());
    ASSERT_TRUE(XdoTool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    ea->OfficeDoc()->FocusWindow();
    EXPECT_TRUE(bOpen()) << "before the keys; closed: " << f.ClosedNames.join(',').toStdString();
    // keys go in order: the typing and the save come after the office's own commands, and find the
    // document in front of them (no dialog, no other window, the office still there)
    for (const char* key : {"ctrl+q", "ctrl+o", "ctrl+n", "ctrl+p"})
        ASSERT_TRUE(XdoTool({"key", key}));
    ASSERT_TRUE(XdoTool({"type", "--delay", "40", "Typed"}));
    ASSERT_TRUE(XdoTool({"key", "ctrl+s"}));
    const auto saved = [&](const QString& text) {
        try {
            return !ea->OfficeDoc()->IsModified() && DocumentXml(a).contains(text);
        } catch (const std::exception&) {
            return false;
        }
    };
    EXPECT_TRUE(WaitFor([&] { return saved(QStringLiteral("Typed")); }, 30000)) << "saved without a question";
    // printing, whose dialogs end an office held in the tab, is refused with a word
    EXPECT_TRUE(WaitFor([&] { return !f.Errors.isEmpty(); }, 5000));
    ASSERT_EQ(f.Errors.size(), 1) << f.Errors.join('\n').toStdString();
    EXPECT_TRUE(f.Errors[0].startsWith(QStringLiteral("Printing is not available"))) << qPrintable(f.Errors[0]);
    f.Errors.clear();
    EXPECT_TRUE(dmMSWord->Instance()->IsRunning());
    EXPECT_EQ(dmMSWord->Instance()->StartCount(), starts);
    EXPECT_TRUE(bOpen()) << "closed: " << f.ClosedNames.join(',').toStdString();
    EXPECT_EQ(dmMSWord->Instance()->OpenDocumentPaths().size(), 2);

    // Writer's own close (Ctrl+W): the tab goes, its change saved as the tab's close saves it
    ASSERT_TRUE(XdoTool({"type", "--delay", "40", "More"}));
    ASSERT_TRUE(XdoTool({"key", "ctrl+w"}));
    EXPECT_TRUE(WaitFor([&] { return !editorOf(a); }));
    EXPECT_TRUE(DocumentXml(a).contains(QStringLiteral("More")));
    EXPECT_EQ(dmMSWord->Instance()->OpenDocumentPaths(), QStringList{b});
    EXPECT_TRUE(f.Errors.isEmpty()) << f.Errors.join('\n').toStdString();

    // the office closes B by itself: its tab goes a moment later, and B opens again
    eb->OfficeDoc()->Close();
    EXPECT_TRUE(WaitFor([&] { return !editorOf(b); }));
    TfrmBaseOfficeDocEditor* again = open(b);
    ASSERT_TRUE(again && again->OfficeDoc());
    EXPECT_TRUE(again->OfficeDoc()->Text().startsWith(QStringLiteral("Second document")));

    // quitting from the program's window closes what is open
    w->close();
    EXPECT_TRUE(WaitFor([&] { return !w; }));
    EXPECT_TRUE(dmMSWord->Instance()->OpenDocumentPaths().isEmpty());
}

// The tab's window follows the first resize at once and the last of a burst, and nothing is moved on the
// position tick while it stays where it was put.
TEST(WordEditor, TheOfficesWindowFollowsResizesAndStaysPutOnThePositionTick)
{
    if (!CanEmbed())
        GTEST_SKIP() << "needs LibreOffice and an X display (scripts/test runs under xvfb-run)";
    TWordEditorFixture f;
    const QString doc = DocxFixture::Write(f.Ws.ProjectFolder() + QStringLiteral("/Sized.docx"), {"Sized"});
    TfrmWordEditor* editor = f.NewEditor();
    ASSERT_TRUE(editor->OpenFile(doc, f.Ws.ProjectFolder(), false, false, QString(), TFileViewMode::fvmDocContent))
        << f.Errors.join('\n').toStdString();
    const auto fits = [&] { return editor->DocWindowRect() == QRect(QPoint(0, 0), editor->pnlClient->size()); };
    ASSERT_TRUE(WaitFor(fits));
    std::int64_t now = 1000000;
    editor->ResizeThrottle()->SetClock([&] { return now; });

    // the first resize of a burst moves the window soon
    int moves = editor->DocWindowMoveCount();
    f.Tabs.resize(800, 600);
    EXPECT_TRUE(WaitFor([&] { return editor->DocWindowMoveCount() == moves + 1 && fits(); }));
    // the rest of the burst: the window ends at the last size
    now += 10;
    f.Tabs.resize(820, 610);
    QApplication::processEvents();
    now += 10;
    f.Tabs.resize(840, 620);
    EXPECT_TRUE(WaitFor(fits));

    // the position tick leaves a window in place alone
    moves = editor->DocWindowMoveCount();
    editor->EnsureDocWindowPosition();
    EXPECT_EQ(editor->DocWindowMoveCount(), moves);

    // an unmodified document has nothing to save unless forced
    EXPECT_FALSE(editor->SaveFile(false));
    EXPECT_TRUE(editor->SaveFile(true));
    EXPECT_TRUE(editor->CloseFile(true, false));
    delete editor;
}
