// Pictures of the workspace shell: the top-level window with three tabs (the start page, a file
// without a viewer shown inside a project, and another file), and the any-file editor alone.
#include "ShotRegistry.h"

#include "data/project/WorkSpaceContext.h"
#include "workspace/FileEditors.h"
#include "workspace/MainTabs.h"
#include "workspace/WorkspaceHooks.h"
#include "views/Views.h"

#include <QTabBar>

namespace {
TWorkSpaceContext* sampleProject()
{
    static TWorkSpaceContext ctx(QStringLiteral("/home/writer/Books/The Long Winter"), nullptr);
    return &ctx;
}
} // namespace

QUIRE_SHOT(WorkspaceMainWindowThreeTabs, 1100, 640)
{
    WorkspaceHooks::Install();
    Views::RegisterViews();
    auto* w = new TfrmMainTabs(nullptr);
    w->setWindowState(Qt::WindowNoState);
    w->MarkFirstShowHandled();
    w->OpenStartPage();
    w->OpenFileInContainer(QStringLiteral("/home/writer/Books/The Long Winter/Research/Map of the valley.kmz"),
                           sampleProject()->ProjectFolder(), false, false, QString(), sampleProject(), nullptr,
                           TFileViewMode::fvmDocContent);
    w->OpenFileInContainer(QStringLiteral("/home/writer/Books/The Long Winter/Research/interview-notes.odt"),
                           sampleProject()->ProjectFolder(), false, false, QString(), sampleProject(), nullptr,
                           TFileViewMode::fvmDocContent);
    w->TabHeaderList->setCurrentIndex(1);
    return w;
}
