/*
 * Builds and runs the message boxes, the folder chooser and the import dialogs used around
 * projects. The Make functions return widgets that are built but not shown, while the Show
 * functions run a dialog and reduce its outcome to a bool. The Word import is reached through a
 * single function slot that has to be filled first; the Plotvellum import ends by queuing an event
 * that asks for the target project to be opened.
 */
#include "app/forms/ProjectDialogs.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "app/QzEventBus.h"
#include "app/forms/AppForms.h"
#include "data/DocPropTypes.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzFileUtils.h"
#include "ui/ImportPlotvellumPrjFormU.h"
#include "ui/QzNotificationWindowU.h"

#include <QFileDialog>
#include <QMessageBox>

#include <memory>

namespace ProjectDialogs {

QMessageBox* MakePromptBox(TPromptKind kind, const QString& text, QWidget* parent)
{
    // These defaults are the information box; an error changes only the icon, so both offer OK
    // alone.
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case TPromptKind::pkError: icon = QMessageBox::Critical; break;
    case TPromptKind::pkInfo: break;
    case TPromptKind::pkWarning:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case TPromptKind::pkQuestion:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    }
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* box = new QMessageBox(icon, AppGlobals::AppDisplayName(), shown, buttons, parent);
    return box;
}

bool ShowPrompt(TPromptKind kind, const QString& text)
{
    // Made without a parent, so this pointer is the only owner and deletes the box on return.
    std::unique_ptr<QMessageBox> box(MakePromptBox(kind, text));
    const int r = box->exec();
    // Escape counts as Cancel or No where the box has one, but as OK where OK is the only button.
    return r == QMessageBox::Ok || r == QMessageBox::Yes;
}

QDialog* MakeNewProjectFolderDialog(const QString& startFolder, QWidget* parent)
{
    auto* dlg = new QFileDialog(
        parent,
        AppLang::Translate(QStringLiteral("lngCreateANewPrjFolder"), QStringLiteral("Create a new project folder")),
        startFolder);
    // ShowDirsOnly takes effect only in Directory mode, so the two settings belong together.
    dlg->setFileMode(QFileDialog::Directory);
    dlg->setOption(QFileDialog::ShowDirsOnly, true);
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    return dlg;
}

namespace {
TWordDocumentImportDialogFn& WordImportDialog()
{
    // A local static is constructed on first use, so installing a dialog does not depend on the
    // initialisation order between files.
    static TWordDocumentImportDialogFn fn;
    return fn;
}
} // namespace

void SetWordDocumentImportDialog(TWordDocumentImportDialogFn fn)
{
    WordImportDialog() = std::move(fn);
}

bool HasWordDocumentImportDialog()
{
    return bool(WordImportDialog());
}

bool ShowWordDocumentImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent)
{
    // Calling an empty std::function throws, so the slot is tested first.
    return WordImportDialog() && WordImportDialog()(ctx, openInCurrentTab, parent);
}

bool ShowPlotvellumProjectImportDialog(TAppContext& ctx, bool openInCurrentTab, QWidget* parent)
{
    TfrmImportPlotvellumPrj dlg(ctx.MetadataDbMgr.get(), ctx.ProjectDbMgr.get(), parent);
    if (dlg.ShowDialog(&ctx, parent) != QDialog::Accepted)
        return false;
    const QString target = dlg.GetSelectedTargetProjectFolder();
    if (!QzFileUtils::IsExistingFolder(target))
        return false;
    TGlobalEventBus* bus = ctx.GlobalEventBus.get();
    // Queued, so that the dialog has closed completely before the project opens.
    ProcQueue::Enqueue([bus, target, openInCurrentTab] {
        // Runs after dlg is gone: the target is held by value, but the bus only by pointer, so it
        // must still exist then.
        bus->Post(std::make_unique<TEventNeedOpenProject>(nullptr, target, TFileViewMode::fvmUndefined, QString(),
                                                          openInCurrentTab));
    });
    return true;
}

} // namespace ProjectDialogs
