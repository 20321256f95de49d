#pragma once

// The widget side of the project rules: the message boxes and toasts behind TAppUtils' hooks, the
// boxes of the opening checks, the new-project folder chooser, the import of a Plotvellum project,
// the chooser of a document template and the pressed look of a bar's buttons.

#include "app/AppUtils.h"

#include <QString>

#include <functional>
#include <memory>

class IListViewClient;
class QColor;
class QDialog;
class QMessageBox;
class QWidget;
class TAppContext;
class TfrmBaseAppListView;
class TfrmDocTemplateList;
class TFileSysObjEx;
class TWorkSpaceContext;

namespace ProjectDialogs {

/// Shows the message box of a prompt kind and waits for it (UI thread); True for OK or Yes.
bool ShowPrompt(TPromptKind kind, const QString& text);
/// The box of a prompt kind, made but not shown: an error or information box with OK, a warning
/// with OK and Cancel, a question with Yes and No.
QMessageBox* MakePromptBox(TPromptKind kind, const QString& text, QWidget* parent = nullptr);
/// The folder chooser of a new project (it can make a new folder), made but not shown.
QDialog* MakeNewProjectFolderDialog(const QString& startFolder, QWidget* parent = nullptr);
/// Shows the import dialog; on OK with an existing target folder the project is opened once the
/// dialog has closed. Answers whether the opening was requested.
bool ShowPlotvellumProjectImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent = nullptr);
/// The dialog that splits a Word document into a new project belongs to the word processor's side
/// of the program, which installs it here at start-up; the start page offers it once installed.
using TWordDocumentImportDialogFn = std::function<bool(TAppContext& ctx, bool openInCurrentTab, QWidget* parent)>;
void SetWordDocumentImportDialog(TWordDocumentImportDialogFn fn);
bool HasWordDocumentImportDialog();
/// Shows the installed dialog; false when none is installed or nothing was imported.
bool ShowWordDocumentImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent = nullptr);

/// The chooser of the project's templates ("New From Template", or `caption` when not empty), its
/// list loaded, made but not shown; a window over `parent`.
TfrmDocTemplateList* MakeDocTemplateSelectionDialog(QWidget* parent, TAppContext* ctx, TWorkSpaceContext* ws,
                                                    std::shared_ptr<IListViewClient> client, const QString& caption,
                                                    bool singleClickMode);
/// The template a closed chooser answers: the selected row's node after OK, else null.
TFileSysObjEx* ChosenDocTemplate(const TfrmBaseAppListView& dlg);
/// Shows the template chooser modally over `parent` and answers the chosen template node (it
/// belongs to the project's tree), null when none was chosen.
TFileSysObjEx* ShowDocTemplateSelectionDialog(QWidget* parent, TAppContext* ctx, TWorkSpaceContext* ws,
                                              std::shared_ptr<IListViewClient> client, const QString& caption,
                                              bool singleClickMode);

/// Gives every button directly on `parent` (with `recursive`, on every widget below it too) the
/// background colour it shows while pressed.
void SetAllGpButtonsPressedBackColor(QWidget* parent, const QColor& color, bool recursive);

} // namespace ProjectDialogs
