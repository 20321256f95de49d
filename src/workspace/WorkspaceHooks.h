#pragma once

// The workspace's answers to the widget kit and the core: the nearest editor container, an editor's
// view mode, a project's event bus and navigation host, on top of the application core's
// (TAppUiApplication). Install installs them as the program's host (tests and the picture tool:
// no boxes, no dialogs); the program installs TProgramHost, which adds the desktop, the forms, the
// text table and the crash reporter. Both register the kinds the shell shows itself.

#include "app/forms/AppForms.h"
#include "app/forms/AppUiApplication.h"
#include "ui/QzUiDesktop.h"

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
    TQzEventBus* WorkspaceBusOf(TWorkSpaceContext* ws) override;
    /// The choosers' icons: the same the metadata pane and the outline draw (the data module's
    /// status and label lists, the tags' icon of its standard list); none without a data module.
    QIcon StatusIcon(TAppContext* ctx, int iconIndex) override;
    QIcon LabelIcon(TAppContext* ctx, int iconIndex) override;
    QIcon TagIcon(TAppContext* ctx) override;
};

/// The program's one host: the workspace's answers with the desktop's cursor, boxes, clipboard and
/// links, the forms' toasts and prompts, the text table and the crash reporter.
class TProgramHost : public TQzUiDesktop<TAppFormsHost<TWorkspaceUiApplication>>
{
public:
    QString Translate(const QString& key, const QString& defaultText) override;
    void ReportException(std::exception_ptr error, const QString& context, bool canContinue) override;
    QString CallStackText() override;
    /// A queued database write that failed after its caller went on is shown, not only logged.
    void AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure& failure) override;
};

namespace WorkspaceHooks {
/// Installs `host` (by default the workspace's answers alone) and registers the shell's own kinds.
void Install(std::shared_ptr<TWorkspaceUiApplication> host = std::make_shared<TWorkspaceUiApplication>());
} // namespace WorkspaceHooks
