#include "word/forms/SplitAndImportWordDoc.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "data/QzWaitHook.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "ui/Wait.h"
#include "word/SplitMsWordImporter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using QzAppHooks::Tr;

namespace {
const QString kWhere = QStringLiteral("SplitAndImportWordDoc");
}

TfrmBaseProjectImportDialog::TfrmBaseProjectImportDialog(TAppContext* ctx, QWidget* parent) : QDialog(parent), FCtx(ctx)
{
    lblSourceFile = new QLabel(QStringLiteral("Import From"), this);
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
    setMinimumWidth(600);

    connect(btnSelectSourceFile, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { btnSelectSourceFileClick(); }));
    connect(btnSelectTarget, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { btnSelectTargetClick(); }));
    connect(btnOK, &QPushButton::clicked, this, &TfrmBaseProjectImportDialog::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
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
    return Tr("lngPlzSelectTheImportSource", "Please select the import source!");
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
    if (GetSelectedSource().isEmpty() || !QFileInfo(GetSelectedSource()).isFile()) {
        ShowMessage(GetNoSourceMessage());
        edtSourceFile->setFocus();
        return false;
    }
    if (GetSelectedTargetProjectFolder().isEmpty()) {
        ShowMessage(Tr("lngPlzSelTargetFolder", "Please select the target folder!"));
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
        ShowMessage(QzWaitHook::ExceptionMessage(std::current_exception()));
    }
    if (busy)
        QzAppHooks::SetScreenBusyCursor(false);
    if (ok)
        accept();
}

void TfrmBaseProjectImportDialog::btnSelectSourceFileClick()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QString(), GetSelectedSource(), GetSourceFileDialogFilter());
    if (!path.isEmpty())
        edtSourceFile->setText(path);
}

void TfrmBaseProjectImportDialog::btnSelectTargetClick()
{
    const QString dir =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select a folder"), GetSelectedTargetProjectFolder());
    if (dir.isEmpty())
        return;
    if (!QzFileUtils::FolderHasNoFiles(dir)
        && QMessageBox::warning(
               this, windowTitle(),
               Tr("lngConfirmUseNonEmptyTargetDir", "The target folder is not empty, confirm to use it?"),
               QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
        return;
    edtTarget->setText(dir);
}

// ---------------------------------------------------------------------------------------------------

TfrmSplitAndImportWordDoc::TfrmSplitAndImportWordDoc(TAppContext* ctx, QWidget* parent)
    : TfrmBaseProjectImportDialog(ctx, parent)
{
    setWindowTitle(QStringLiteral("Import and Split Word Document - It'll take some time, Be Patient!"));
    lblSourceFile->setText(QStringLiteral("Import From This Word Document File:"));
}

QString TfrmSplitAndImportWordDoc::GetSourceFileDialogFilter() const
{
    // "Word Documents|*.docx;*.doc" in the file dialog's own notation
    return QStringLiteral("Word Documents (*.docx *.doc)");
}

QString TfrmSplitAndImportWordDoc::GetNoSourceMessage() const
{
    return Tr("lngPlzSelectTheSrcWordDocFile", "Please select the source Word document file!");
}

bool TfrmSplitAndImportWordDoc::DoImport()
{
    if (!FCtx)
        return false;
    const QString source = GetSelectedSource();
    const QString prjFolder = GetSelectedTargetProjectFolder();
    const QString destRoot = TAppUtils::GetProjectWebsiteRootFolder(prjFolder);
    bool result = false;
    QString error;
    TAppContext* ctx = FCtx;
    {
        TWait wait(this, Tr("lngImportingDocs", "Importing documents..."), QStringLiteral("Preparing..."));
        TWait* w = &wait;
        wait.Start([&, ctx, w] {
            w->SetProgressText(Tr("lngWorking", "Working..."));
            TSplitMsWordImporter importer(*ctx);
            result = importer.Import(source, prjFolder, destRoot, error,
                                     [w](const QString& text) { w->SetProgressText(text); });
        });
    }
    if (!result && !error.isEmpty())
        ShowMessage(error);
    return result;
}

bool ShowMsWordDocumentImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent)
{
    TfrmSplitAndImportWordDoc dlg(&ctx, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QString target = dlg.GetSelectedTargetProjectFolder();
    if (!QzFileUtils::IsExistingFolder(target))
        return false;
    TGlobalEventBus* bus = ctx.GlobalEventBus.get();
    // queued, so that the dialog has closed completely before the project opens
    ProcQueue::Enqueue([bus, target, openInCurrentTab] {
        bus->Post(std::make_unique<TEventNeedOpenProject>(nullptr, target, TFileViewMode::fvmUndefined, QString(),
                                                          openInCurrentTab));
    });
    return true;
}
