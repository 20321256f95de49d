/*
 * Fits the shared project-import dialog to Plotvellum files: the constructor sets the texts and
 * stores the import as a replaceable function, and DoImport calls it with the source and target
 * picked in the dialog.
 */
#include "ui/ImportPlotvellumPrjFormU.h"

#include "data/import/PvPrjFileImporter.h"
#include "foundation/QzAppHooks.h"

#include <QLabel>

TfrmImportPlotvellumPrj::TfrmImportPlotvellumPrj(TMetadataDbMgr* metadataDbMgr, TProjectDbMgr* projectDbMgr,
                                                 QWidget* parent)
    : TfrmBaseProjectImportDialog(nullptr, parent)
{
    setWindowTitle(QStringLiteral("Import a Plotvellum Project"));
    lblSourceFile->setText(QStringLiteral("Import From This Plotvellum Project File:"));
    // The lambda keeps the two raw manager pointers, so both managers must outlive the dialog; the
    // importer lives for one call.
    FImport = [metadataDbMgr, projectDbMgr](QWidget* popupParent, const QString& source, const QString& target) {
        TPvPrjFileImporter importer(metadataDbMgr, projectDbMgr);
        return importer.ImportPVProjectFile(popupParent, source, target);
    };
}

QString TfrmImportPlotvellumPrj::GetSourceFileDialogFilter() const
{
    // "Plotvellum Project Files|*.pvprj" in the file dialog's own notation
    return QStringLiteral("Plotvellum Project Files (*.pvprj)");
}

QString TfrmImportPlotvellumPrj::GetNoSourceMessage() const
{
    return QzAppHooks::TranslateText(QStringLiteral("lngPlzSelectSourcePvPrjFile"),
                                     QStringLiteral("Please select the Plotvellum project file you want to import!"));
}

bool TfrmImportPlotvellumPrj::DoImport()
{
    // An empty FImport gives false instead of throwing, and so does an import that wrote 0
    // documents.
    return FImport && FImport(this, GetSelectedSource(), GetSelectedTargetProjectFolder()) > 0;
}
