/*
 * Runs the import of a long Word document from a modal dialog and then asks for the resulting
 * project to be opened. The dialog base supplies the chosen source and target folder; DoImport
 * passes them to the splitter while a wait form shows progress. Once the dialog has been accepted,
 * the free function at the end queues the open request instead of posting it directly.
 */
#include "word/forms/SplitAndImportWordDoc.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "ui/Wait.h"
#include "word/SplitMsWordImporter.h"

#include <QLabel>

using QzAppHooks::Tr;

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
    TAppContext* ctx = AppCtx();
    if (!ctx)
        return false;
    // The paths are read from the dialog before the work starts, because the lambda below runs on
    // the wait form's thread.
    const QString source = GetSelectedSource();
    const QString prjFolder = GetSelectedTargetProjectFolder();
    const QString destRoot = TAppUtils::GetProjectWebsiteRootFolder(prjFolder);
    // Declared outside the inner block: the lambda writes both by reference, and they are read
    // after the wait form has been destroyed.
    bool result = false;
    QString error;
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
    // A failure without a text shows nothing here; the caller just gets false.
    if (!result && !error.isEmpty())
        ShowMessage(error);
    return result;
}

bool ShowMsWordDocumentImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent)
{
    TfrmSplitAndImportWordDoc dlg(&ctx, parent);
    if (dlg.ShowDialog(&ctx, parent) != QDialog::Accepted)
        return false;
    const QString target = dlg.GetSelectedTargetProjectFolder();
    // An accepted dialog is not enough: without the folder on disk there is nothing to open, and
    // the answer is false.
    if (!QzFileUtils::IsExistingFolder(target))
        return false;
    // The queued call runs after this function has returned, so it holds the bus pointer and
    // copies of the folder and flag, with no reference to the dialog. The bus must still exist
    // when the queue gets to it.
    TGlobalEventBus* bus = ctx.GlobalEventBus.get();
    // queued, so that the dialog has closed completely before the project opens
    ProcQueue::Enqueue([bus, target, openInCurrentTab] {
        bus->Post(std::make_unique<TEventNeedOpenProject>(nullptr, target, TFileViewMode::fvmUndefined, QString(),
                                                          openInCurrentTab));
    });
    return true;
}
