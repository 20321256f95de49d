#pragma once

// The dialog that imports a Plotvellum project file into a new project folder: a source file, a
// target folder and an import button. The import itself is TPvPrjFileImporter (no widgets); this form
// only collects the two paths, checks them and runs it.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TMetadataDbMgr;
class TProjectDbMgr;

class TfrmImportPlotvellumPrj : public QDialog
{
    Q_OBJECT
public:
    /// Runs the import; the number of documents written.
    using TImportFn = std::function<int(QWidget* popupParent, const QString& source, const QString& target)>;
    /// Shows a message to the user (tests install their own).
    using TMessageFn = std::function<void(QWidget* parent, const QString& message)>;

    /// The application context's managers (not owned) run the import.
    TfrmImportPlotvellumPrj(TMetadataDbMgr* metadataDbMgr, TProjectDbMgr* projectDbMgr, QWidget* parent = nullptr);

    /// The trimmed texts of the two boxes.
    QString GetSelectedSource() const;
    QString GetSelectedTargetProjectFolder() const;

    QString GetSourceFileDialogFilter() const;
    QString GetNoSourceMessage() const;
    /// The source must be an existing file and the target must be given (a message and the focus
    /// otherwise).
    bool ValidateImportInputs();
    /// Runs the import; true when it wrote at least one document.
    bool DoImport();

    void SetImportFn(TImportFn fn) { FImport = std::move(fn); }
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
    /// Validates, imports under the busy cursor, and closes with OK when the import wrote documents.
    void btnOKClick();

private:
    void btnSelectSourceFileClick();
    void btnSelectTargetClick();
    void ShowMessage(const QString& message);

    TImportFn FImport;
    TMessageFn FMessage;
};
