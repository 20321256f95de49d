#pragma once

// The base of the dialogs that turn another program's work into a new project: the source file, the
// target folder, and the toolbar's OK button captioned "&Import!" that checks both and runs the
// import. A descendant answers the source file's filter, the message when no source is given, and
// the import itself.

#include "ui/FormBase.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TAppContext;

class TfrmBaseProjectImportDialog : public TfrmBaseDialog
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

public slots:
    /// Validates, imports under the busy cursor, and closes with OK when both succeeded.
    void btnOKClick();

protected:
    void ShowMessage(const QString& message);

private:
    void btnSelectSourceFileClick();
    void btnSelectTargetClick();

    TMessageFn FMessage;
};
