#pragma once

// The modal dialog that turns a long Word document into a new project: the source document, the
// target folder, and an import button that runs the split under a wait form. The shared base keeps
// the two paths, their checks and the button; the split's own dialog adds its texts and the import.

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TAppContext;

class TfrmBaseProjectImportDialog : public QDialog
{
    Q_OBJECT
public:
    /// Shows a message to the user (tests install their own).
    using TMessageFn = std::function<void(QWidget* parent, const QString& message)>;

    explicit TfrmBaseProjectImportDialog(TAppContext* ctx, QWidget* parent = nullptr);

    /// The trimmed texts of the two boxes.
    QString GetSelectedSource() const;
    QString GetSelectedTargetProjectFolder() const;

    virtual QString GetSourceFileDialogFilter() const { return QString(); }
    /// The source must be an existing file and the target must be given (a message and the focus
    /// otherwise); a target folder that does not exist yet is accepted.
    virtual bool ValidateImportInputs();
    virtual QString GetNoSourceMessage() const;
    virtual bool DoImport() { return false; }

    void SetMessageFn(TMessageFn fn) { FMessage = std::move(fn); }

    QLabel* lblSourceFile;
    QLineEdit* edtSourceFile;
    QPushButton* btnSelectSourceFile;
    QLabel* lblTarget;
    QLineEdit* edtTarget;
    QPushButton* btnSelectTarget;
    QPushButton* btnOK;
    QPushButton* btnCancel;

public slots:
    /// Validates, imports under the busy cursor, and closes with OK when both succeeded.
    void btnOKClick();

protected:
    void ShowMessage(const QString& message);
    TAppContext* FCtx;

private:
    void btnSelectSourceFileClick();
    void btnSelectTargetClick();

    TMessageFn FMessage;
};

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
