#include "ui/ImportPlotvellumPrjFormU.h"

#include "data/QzWaitHook.h"
#include "data/import/PvPrjFileImporter.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using QzAppHooks::TranslateText;

namespace {

/// True when no file lies anywhere below the folder (a missing folder holds none).
bool FolderHasNoFiles(const QString& folder)
{
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    return !it.hasNext();
}

} // namespace

TfrmImportPlotvellumPrj::TfrmImportPlotvellumPrj(TMetadataDbMgr* metadataDbMgr, TProjectDbMgr* projectDbMgr,
                                                 QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import a Plotvellum Project"));

    lblSourceFile = new QLabel(QStringLiteral("Import From This Plotvellum Project File:"), this);
    edtSourceFile = new QLineEdit(this);
    btnSelectSourceFile = new QPushButton(QStringLiteral("Select..."), this);
    lblTarget = new QLabel(QStringLiteral("To This Folder as a New Quirewright Project:"), this);
    edtTarget = new QLineEdit(this);
    btnSelectTarget = new QPushButton(QStringLiteral("Select..."), this);
    btnOK = new QPushButton(QStringLiteral("&Import!"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(lblSourceFile, 0, 0, 1, 2);
    grid->addWidget(edtSourceFile, 1, 0);
    grid->addWidget(btnSelectSourceFile, 1, 1);
    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(lblTarget, 3, 0, 1, 2);
    grid->addWidget(edtTarget, 4, 0);
    grid->addWidget(btnSelectTarget, 4, 1);
    grid->setColumnStretch(0, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setMinimumWidth(560);

    connect(btnSelectSourceFile, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("ImportPlotvellumPrjFormU"), [this] { btnSelectSourceFileClick(); }));
    connect(btnSelectTarget, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("ImportPlotvellumPrjFormU"), [this] { btnSelectTargetClick(); }));
    connect(btnOK, &QPushButton::clicked, this, &TfrmImportPlotvellumPrj::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    FImport = [metadataDbMgr, projectDbMgr](QWidget* popupParent, const QString& source, const QString& target) {
        TPvPrjFileImporter importer(metadataDbMgr, projectDbMgr);
        return importer.ImportPVProjectFile(popupParent, source, target);
    };
}

QString TfrmImportPlotvellumPrj::GetSelectedSource() const
{
    return edtSourceFile->text().trimmed();
}

QString TfrmImportPlotvellumPrj::GetSelectedTargetProjectFolder() const
{
    return edtTarget->text().trimmed();
}

QString TfrmImportPlotvellumPrj::GetSourceFileDialogFilter() const
{
    // "Plotvellum Project Files|*.pvprj" in the file dialog's own notation
    return QStringLiteral("Plotvellum Project Files (*.pvprj)");
}

QString TfrmImportPlotvellumPrj::GetNoSourceMessage() const
{
    return TranslateText(QStringLiteral("lngPlzSelectSourcePvPrjFile"),
                         QStringLiteral("Please select the Plotvellum project file you want to import!"));
}

void TfrmImportPlotvellumPrj::ShowMessage(const QString& message)
{
    if (FMessage) {
        FMessage(this, message);
        return;
    }
    QMessageBox::critical(this, windowTitle(), message);
}

bool TfrmImportPlotvellumPrj::ValidateImportInputs()
{
    const QFileInfo source(GetSelectedSource());
    if (GetSelectedSource().isEmpty() || !source.isFile()) {
        ShowMessage(GetNoSourceMessage());
        edtSourceFile->setFocus();
        return false;
    }
    if (GetSelectedTargetProjectFolder().isEmpty()) {
        ShowMessage(
            TranslateText(QStringLiteral("lngPlzSelTargetFolder"), QStringLiteral("Please select the target folder!")));
        edtTarget->setFocus();
        return false;
    }
    return true;
}

bool TfrmImportPlotvellumPrj::DoImport()
{
    return FImport && FImport(this, GetSelectedSource(), GetSelectedTargetProjectFolder()) > 0;
}

void TfrmImportPlotvellumPrj::btnOKClick()
{
    if (!ValidateImportInputs())
        return;
    const bool busy = QzAppHooks::SetScreenBusyCursor(true);
    bool ok = false;
    try {
        ok = DoImport();
    } catch (...) {
        ShowMessage(QzWaitHook::ExceptionMessage(std::current_exception()));
    }
    if (busy)
        QzAppHooks::SetScreenBusyCursor(false);
    if (ok)
        accept();
}

void TfrmImportPlotvellumPrj::btnSelectSourceFileClick()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), GetSelectedSource(), GetSourceFileDialogFilter());
    if (!path.isEmpty())
        edtSourceFile->setText(QDir::toNativeSeparators(path));
}

void TfrmImportPlotvellumPrj::btnSelectTargetClick()
{
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select a folder"), GetSelectedTargetProjectFolder());
    if (dir.isEmpty())
        return;
    if (!FolderHasNoFiles(dir)
        && QMessageBox::warning(this, windowTitle(),
                                TranslateText(QStringLiteral("lngConfirmUseNonEmptyTargetDir"),
                                              QStringLiteral("The target folder is not empty, confirm to use it?")),
                                QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
        return;
    edtTarget->setText(QDir::toNativeSeparators(dir));
}
