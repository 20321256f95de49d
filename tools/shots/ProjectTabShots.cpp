// A project open in a tab: the outline in the left pane, the project folder's outliner in the
// middle pane with a chapter chosen, and the document pane on the right; then the same in full
// screen. Drawn on X11, as the program is.
#include "ShotRegistry.h"

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppUtils.h"
#include "app/GlobalDataModule.h"
#include "data/project/WorkSpaceContext.h"
#include "docx/NativeWordApplication.h"
#include "docx/QzMsWordUtils.h"
#include "foundation/ParamManager.h"
#include "word/MSWordDataModule.h"
#include "word/forms/SettingsCheckView.h"
#include "workspace/MainTabs.h"
#include "workspace/ProjectWorkSpace.h"
#include "workspace/WorkspaceHooks.h"
#include "views/Views.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {
void writeChapter(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    auto app = TNativeWordApplication::Create();
    QzWordEngine::TQzMsWordUtils::CreateEmptyDocFileInDisk(app, path);
    TWordOpenArgs open;
    open.FileName = path;
    auto doc = app->Open(open);
    QzWordEngine::TQzMsWordUtils::SetDocumentContentAsPlainText(doc, text);
    doc->Save();
    doc->Close(false);
}

/// A sample project of nested folders, a context of its own (no central database: the pictures
/// leave the user's recent list alone) and a window with the project open.
TfrmProjectWorkSpace* projectTab(TfrmMainTabs*& window)
{
    static QTemporaryDir dir;
    static TParamManager store;
    static TAppContext ctx(QSize(1600, 900), &store);
    const QString prj = dir.path() + QStringLiteral("/The Long Winter");
    const QString chapter = prj + QStringLiteral("/Writings/Part One/Chapter 1 - The First Snow.docx");
    if (!QFileInfo::exists(chapter)) {
        writeChapter(chapter,
                     QStringLiteral("Chapter 1\rThe first snow came early that year, before the last of "
                                    "the apples were in. Anna watched it from the kitchen window.\rBy "
                                    "morning the valley was white, and the road to town had vanished."));
        writeChapter(prj + QStringLiteral("/Writings/Part One/Chapter 2 - The Pass.docx"), QStringLiteral("Chapter 2"));
        writeChapter(prj + QStringLiteral("/Writings/Part Two/Chapter 3 - Thaw.docx"), QStringLiteral("Chapter 3"));
        writeChapter(prj + QStringLiteral("/Research/Notes on the valley.docx"), QStringLiteral("Notes"));
    }
    ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confVisibleLeftPane), 1);
    ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastLeftPaneWidth), 260);
    ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confVisibleRightPane), 2);
    ctx.Conf->SetParam(QString::fromLatin1(AppConfigKeys::confLastRightPaneWidth), 240);
    WorkspaceHooks::Install();
    WordForms::RegisterEditorForms();
    Views::RegisterViews();
    if (!dmMSWord)
        dmMSWord = new TdmMSWord();
    // The program makes its image lists before its first window: the sidebar button shows one.
    if (!TdmGlobal::Instance()) {
        auto* dm = new TdmGlobal(QCoreApplication::instance());
        dm->LoadIconFont();
    }
    window = new TfrmMainTabs(&ctx);
    window->setWindowState(Qt::WindowNoState);
    window->MarkFirstShowHandled();
    window->resize(1200, 720);
    window->show();
    QCoreApplication::processEvents();
    auto* tab = dynamic_cast<TfrmProjectWorkSpace*>(
        window->OpenProjectInTab(prj, false, true, QString(), TFileViewMode::fvmUndefined));
    // The outline fills on the following turns of the loop; the chapter is chosen after that.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (tab)
        TAppUtils::SelectFSOInWorkspace(*tab->GetCurrentWorkspaceContext(), chapter, nullptr,
                                        TFileSelectorType::dstMainNavOutline, false);
    return tab;
}
} // namespace

QUIRE_SHOT_X11(ProjectTabWithPanes, 1200, 720)
{
    TfrmMainTabs* w = nullptr;
    projectTab(w);
    return w;
}

QUIRE_SHOT_X11(ProjectTabFullScreen, 1200, 720)
{
    TfrmMainTabs* w = nullptr;
    if (TfrmProjectWorkSpace* tab = projectTab(w))
        tab->ToggleFullScreenMode(true);
    return w;
}
