#pragma once

// The workspace's answers to the widget kit: the nearest editor container, an editor's view mode, a
// project's event bus and navigation host, on top of the application core's (TAppUiApplication).
// The start-up calls Install once, which installs them as the kit's application (QzUiApp) and
// registers the kinds the shell shows itself.

#include "app/forms/AppUiApplication.h"

class TWorkspaceUiApplication : public TAppUiApplication
{
public:
    bool TryOpenFileInContainer(QWidget* candidate, const QString& filePath, TFileViewMode viewMode,
                                const QString& projectFolder, TWorkSpaceContext* ctx, QWidget* sender) override;
    bool EditorFileViewModeOf(QWidget* candidate, TFileViewMode& mode) override;
    /// A form takes part on the project's bus when it says it needs it (the virtual tabs do).
    bool TakesPartOnWorkspaceBus(QObject* form) override;
    void RegisterSubscriber(TWorkSpaceContext* ctx, QObject* form) override;
    void UnregisterSubscriber(TWorkSpaceContext* ctx, QObject* form) override;
    INavigatableFormParent* WorkspaceNavigationParent(TWorkSpaceContext* ctx) override;
};

namespace WorkspaceHooks {
void Install();
} // namespace WorkspaceHooks
