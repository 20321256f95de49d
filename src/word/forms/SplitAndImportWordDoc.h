#pragma once

// The modal dialog that turns a long Word document into a new project: the source document, the
// target folder, and an import button that runs the split under a wait form. The shared base keeps
// the two paths, their checks and the button; this dialog adds its texts and the import.

#include "ui/BaseProjectImportDialog.h"

#include <QString>

class QWidget;
class TAppContext;

class TfrmSplitAndImportWordDoc : public TfrmBaseProjectImportDialog
{
    Q_OBJECT
public:
    explicit TfrmSplitAndImportWordDoc(TAppContext* ctx, QWidget* parent = nullptr);

    QString GetSourceFileDialogFilter() const override;
    QString GetNoSourceMessage() const override;
    /// Splits the source into the target project's website root folder on the wait form's thread;
    /// an error the import reports is shown after the wait form.
    bool DoImport() override;
};

/// Shows the dialog; after a successful import into an existing folder the new project is opened
/// (in the current tab when asked). True when it was imported.
bool ShowMsWordDocumentImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent = nullptr);
