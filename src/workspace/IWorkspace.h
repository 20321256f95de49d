#pragma once

// One open project, that is the project tab, as the window and the editors inside it see it.

#include "app/IMainTabs.h"

class INavigatableFormParent;
class TQzFlashMessagePanel;

class IWorkspace : public IEditorContainer
{
public:
    virtual void ActivateWindow() = 0;
    virtual void CloseProject(bool aIsQuiting) = 0;
    virtual bool IsFileOpened(const QString& aDocPath, TFileViewMode aFileViewMode, bool aAlsoCheckInMainTabs) = 0;
    virtual QString GetProjectFolderPath() const = 0;
    virtual bool SwitchLeftPaneView(TLeftPaneView aViewType, const QString& aFileToSelect) = 0;
    // Four operations the project tab carries without effect; the window reads the last one as
    // whether the metadata sidebar shows, so it must answer false.
    virtual bool Reserved6() { return false; }
    virtual void Reserved7() {}
    virtual bool Reserved8() { return false; }
    virtual bool IsMetadataPaneShown() { return false; }
    virtual void ToggleMetadataPane() = 0;
    virtual bool IsDocTabActive(QWidget* aEditor) { return false; }
    virtual int GetLeftPaneWidth() { return 0; }
    virtual INavigatableFormParent* GetNavigatableFormParent() = 0;
    virtual TQzFlashMessagePanel* FlashMsgPanel() = 0;
    virtual int GetOpenedDocTabCount() { return 0; }
    virtual void Reserved16() {}
    virtual void OpenProjectSettings() = 0;
    virtual void OpenProjectPublish() = 0;
    virtual bool IsLeftPaneViewActive(TLeftPaneView aViewType) = 0;
    virtual IFileEditor* GetMiddlePaneEditor() = 0;
    virtual void FocusMiddlePane() = 0;
    virtual QWidget* GetWorkspaceForm() = 0;
    virtual void ToggleFullScreenMode(bool aEnterFullScreen) = 0;
    /// Whether the tab shows only its middle pane: the one state every editor's switch follows.
    virtual bool IsInFullScreenMode() const { return false; }
};

class TWorkspaceEventBus;

/// What the workspace layer keeps with each project's context beside the data layer's state: the
/// project tab, its window and the project's own event bus. The context owns it (its UiState), so
/// whoever owns the context (the project tab) owns it too, and it goes with the context.
namespace WorkspaceCtx {
IWorkspace* WorkspaceOf(TWorkSpaceContext* ctx);
void SetWorkspace(TWorkSpaceContext* ctx, IWorkspace* ws);
IMainTabs* MainTabsOf(TWorkSpaceContext* ctx);
void SetMainTabs(TWorkSpaceContext* ctx, IMainTabs* mainTabs);
/// The flash-message panel of the project's tab; null without a tab.
TQzFlashMessagePanel* FlashMsgPanel(TWorkSpaceContext* ctx);
/// The project's bus, made on first use (`ctx` not null).
TWorkspaceEventBus& EventBusOf(TWorkSpaceContext* ctx);
} // namespace WorkspaceCtx
using WorkspaceCtx::WorkspaceOf;
