/*
 * Builds the import dialog's controls inside the base dialog's body and takes over its OK button.
 * The two Select buttons only fill the text boxes, and everything later reads the trimmed box
 * texts, so a typed path and a picked one go the same way. A click on OK runs
 * ValidateImportInputs, then the descendant's DoImport, and closes the dialog only on a true
 * answer. Input errors and exceptions both end in ShowMessage and leave the dialog open with its
 * texts intact.
 */
#include "ui/BaseProjectImportDialog.h"

#include "data/QzWaitHook.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using QzAppHooks::TranslateText;

namespace {
const QString kWhere = QStringLiteral("BaseProjectImportDialog");
}

TfrmBaseProjectImportDialog::TfrmBaseProjectImportDialog(TAppContext* ctx, QWidget* parent)
    : TfrmBaseDialog(ctx, nullptr, nullptr, parent)
{
    setObjectName(QStringLiteral("frmBaseProjectImportDialog"));
    lblSourceFile = new QLabel(QStringLiteral("Import From"), pnlClientBody);
    edtSourceFile = new QLineEdit(pnlClientBody);
    btnSelectSourceFile = new QPushButton(QStringLiteral("Select..."), pnlClientBody);
    lblTarget = new QLabel(QStringLiteral("To This Folder as a New Quirewright Project:"), pnlClientBody);
    edtTarget = new QLineEdit(pnlClientBody);
    btnSelectTarget = new QPushButton(QStringLiteral("Select..."), pnlClientBody);
    btnOK->setText(QStringLiteral("&Import!"));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(lblSourceFile, 0, 0, 1, 2);
    grid->addWidget(edtSourceFile, 1, 0);
    grid->addWidget(btnSelectSourceFile, 1, 1);
    // Row 2 holds no widget; its minimum height of 8 is the gap between the source and target
    // pairs.
    grid->setRowMinimumHeight(2, 8);
    grid->addWidget(lblTarget, 3, 0, 1, 2);
    grid->addWidget(edtTarget, 4, 0);
    grid->addWidget(btnSelectTarget, 4, 1);
    grid->setColumnStretch(0, 1);
    auto* body = new QVBoxLayout(pnlClientBody);
    // The base dialog's own layout already sets the outer margins, so this one adds none.
    body->setContentsMargins(0, 0, 0, 0);
    body->addLayout(grid);
    // The stretch takes up spare height and keeps the grid at the top when the dialog is enlarged.
    body->addStretch(1);
    setMinimumWidth(600);
    // Keeps the width the base chose and replaces its height with what the finished layout asks
    // for, so this must follow the filling of the grid.
    resize(width(), sizeHint().height());

    connect(btnSelectSourceFile, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { btnSelectSourceFileClick(); }));
    connect(btnSelectTarget, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { btnSelectTargetClick(); }));
    // OK imports first; it closes the dialog only once the import succeeded.
    disconnect(btnOK, &QPushButton::clicked, this, nullptr);
    // Must come after the disconnect, which drops each clicked connection whose receiver is this
    // dialog, the base's done(1) included; in the other order this one would be lost too.
    connect(btnOK, &QPushButton::clicked, this, &TfrmBaseProjectImportDialog::btnOKClick);
}

QString TfrmBaseProjectImportDialog::GetSelectedSource() const
{
    return edtSourceFile->text().trimmed();
}

QString TfrmBaseProjectImportDialog::GetSelectedTargetProjectFolder() const
{
    return edtTarget->text().trimmed();
}

QString TfrmBaseProjectImportDialog::GetNoSourceMessage() const
{
    return TranslateText(QStringLiteral("lngPlzSelectTheImportSource"),
                         QStringLiteral("Please select the import source!"));
}

void TfrmBaseProjectImportDialog::ShowMessage(const QString& message)
{
    if (FMessage) {
        FMessage(this, message);
        return;
    }
    QMessageBox::critical(this, windowTitle(), message);
}

bool TfrmBaseProjectImportDialog::ValidateImportInputs()
{
    // A folder or a missing path fails isFile and gets the same message as an empty box.
    if (GetSelectedSource().isEmpty() || !QFileInfo(GetSelectedSource()).isFile()) {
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

void TfrmBaseProjectImportDialog::btnOKClick()
{
    if (!ValidateImportInputs())
        return;
    const bool busy = QzAppHooks::SetScreenBusyCursor(true);
    bool ok = false;
    try {
        ok = DoImport();
    } catch (...) {
        // Catching here keeps the exception out of Qt's event dispatch; ok stays false, so the
        // dialog remains open for another try.
        ShowMessage(QzWaitHook::ExceptionMessage(std::current_exception()));
    }
    // The cursor is reset only when the first call answered true.
    if (busy)
        QzAppHooks::SetScreenBusyCursor(false);
    // A false from DoImport shows no message here, so a descendant that fails without throwing has
    // to tell the user itself.
    if (ok)
        accept();
}

void TfrmBaseProjectImportDialog::btnSelectSourceFileClick()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), GetSelectedSource(), GetSourceFileDialogFilter());
    // A cancelled file dialog answers an empty path, and the earlier text is kept.
    if (!path.isEmpty())
        edtSourceFile->setText(path);
}

void TfrmBaseProjectImportDialog::btnSelectTargetClick()
{
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select a folder"), GetSelectedTargetProjectFolder());
    if (dir.isEmpty())
        return;
    // The question is asked only when the folder has files; any answer but OK leaves the target
    // box as it was.
    if (!QzFileUtils::FolderHasNoFiles(dir)
        && QMessageBox::warning(this, windowTitle(),
                                TranslateText(QStringLiteral("lngConfirmUseNonEmptyTargetDir"),
                                              QStringLiteral("The target folder is not empty, confirm to use it?")),
                                QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
        return;
    edtTarget->setText(dir);
}
