#pragma once

// The widget side of the project rules: the message boxes and toasts behind TAppUtils' hooks, the
// boxes of the opening checks, the new-project folder chooser and the import of a Plotvellum project.

#include "app/AppUtils.h"

#include <QString>

class QDialog;
class QMessageBox;
class QWidget;
class TAppContext;

namespace ProjectDialogs {

/// Installs the message boxes and toasts of the project rules (UI thread).
void InstallProjectRuleHooks();
/// The box of a prompt kind, made but not shown: an error or information box with OK, a warning
/// with OK and Cancel, a question with Yes and No.
QMessageBox* MakePromptBox(TPromptKind kind, const QString& text, QWidget* parent = nullptr);
/// The folder chooser of a new project (it can make a new folder), made but not shown.
QDialog* MakeNewProjectFolderDialog(const QString& startFolder, QWidget* parent = nullptr);
/// Shows the import dialog; on OK with an existing target folder the project is opened once the
/// dialog has closed. Answers whether the opening was requested.
bool ShowPlotvellumProjectImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent = nullptr);

} // namespace ProjectDialogs
