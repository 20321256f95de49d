#pragma once

// The dialog that imports a Plotvellum project file into a new project folder, on the shared
// project-import base (a source file, a target folder and an import button). The import itself is
// TPvPrjFileImporter (no widgets); this form answers the base's filter, message and import.

#include "ui/BaseProjectImportDialog.h"

#include <QString>

#include <functional>

class QWidget;
class TMetadataDbMgr;
class TProjectDbMgr;

class TfrmImportPlotvellumPrj : public TfrmBaseProjectImportDialog
{
    Q_OBJECT
public:
    /// Runs the import; the number of documents written.
    using TImportFn = std::function<int(QWidget* popupParent, const QString& source, const QString& target)>;

    /// The application context's managers (not owned) run the import.
    TfrmImportPlotvellumPrj(TMetadataDbMgr* metadataDbMgr, TProjectDbMgr* projectDbMgr, QWidget* parent = nullptr);

    QString GetSourceFileDialogFilter() const override;
    QString GetNoSourceMessage() const override;
    /// Runs the import; true when it wrote at least one document.
    bool DoImport() override;

    void SetImportFn(TImportFn fn) { FImport = std::move(fn); }

private:
    TImportFn FImport;
};
