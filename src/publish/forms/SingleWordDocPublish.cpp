/*
 * Lets the user choose the target file and an optional subfolder for a combined document, and
 * opens the document once a run has produced it. The page holds widgets and event wiring, and
 * leaves the decisions to SingleWordDocPublishLogic: whether settings are complete, what a key
 * does to the subfolder text, which folders are offered and which document to open. A change of
 * the subfolder text is stored at once through the edit's textChanged signal. Code that merely
 * displays stored settings therefore has to fill the edit without that signal.
 */
#include "publish/forms/SingleWordDocPublish.h"

#include "foundation/QzAppHooks.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "app/IMainTabs.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzShellUtils.h"
#include "publish/SingleWordDocPublishLogic.h"
#include "publish/forms/PublishDialogs.h"
#include "publish/forms/SingleWordDocCompilationSettings.h"
#include "ui/QzDropDownSubfolderChooserFormU.h"
#include "ui/QzUiUtils.h"

#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kWhere = QStringLiteral("TfrmSingleWordDocPublish");
} // namespace

TfrmSingleWordDocPublish::TfrmSingleWordDocPublish(QObject* AOwner, TAppContext* aAppCtx,
                                                   std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmLocalFilePublishForm(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmSingleWordDocPublish"));
    lblDestination->setText(QStringLiteral("Target File:"));

    pnlSrcSubFolder = new QWidget(pnlClient);
    pnlSrcSubFolder->setObjectName(QStringLiteral("pnlSrcSubFolder"));
    auto* row = new QHBoxLayout(pnlSrcSubFolder);
    row->setContentsMargins(0, 0, 0, 0);
    lblSrcSubFolder = new QLabel(QStringLiteral("Publish Subfolder Only:"), pnlSrcSubFolder);
    edtSubfolder = new QLineEdit(pnlSrcSubFolder);
    edtSubfolder->setObjectName(QStringLiteral("edtSubfolder"));
    // The filter lets eventFilter see key presses before the edit handles them.
    edtSubfolder->installEventFilter(this);
    btnChooseSubfolder = new QToolButton(pnlSrcSubFolder);
    btnChooseSubfolder->setText(QStringLiteral("..."));
    btnChooseSubfolder->setToolTip(QzAppHooks::Tr("lngChooseSubfolder", "Choose a subfolder"));
    actClearSubfolder = new QAction(QStringLiteral("X"), this);
    actClearSubfolder->setToolTip(QStringLiteral("Clear the input"));
    btnClearnSubFolder = new QToolButton(pnlSrcSubFolder);
    btnClearnSubFolder->setDefaultAction(actClearSubfolder);
    row->addWidget(lblSrcSubFolder);
    row->addWidget(edtSubfolder, 1);
    row->addWidget(btnChooseSubfolder);
    row->addWidget(btnClearnSubFolder);
    // Inserting at the index after pnlDestination puts the row directly below it: with the
    // destination at index 2, the subfolder row goes to 3.
    lytClient->insertWidget(lytClient->indexOf(pnlDestination) + 1, pnlSrcSubFolder);

    connect(edtSubfolder, &QLineEdit::textChanged, this,
            QzCallbackGuard::Guard(kWhere, [this](const QString& text) { SubfolderChanged(text); }));
    connect(btnChooseSubfolder, &QToolButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { ChooseSubfolder(); }));
    // Clearing a filled edit emits textChanged, so the empty subfolder is stored by the same path
    // as typed text and needs no save of its own.
    connect(actClearSubfolder, &QAction::triggered, this,
            QzCallbackGuard::Guard(kWhere, [this] { edtSubfolder->clear(); }));
    connect(edtSubfolder, &QLineEdit::textChanged, this, QzCallbackGuard::Guard(kWhere, [this](const QString& text) {
                actClearSubfolder->setEnabled(!text.isEmpty());
            }));
    // The edit starts empty and has emitted no signal yet, so the initial state has to be set by
    // hand.
    actClearSubfolder->setEnabled(false);

    FChooseFile = [this](QString& folder, QString& name) {
        return PublishDialogs::ShowLocalOutputFileChooserDialog(folder, name, GetProjectFolder(), this, QString());
    };
}

void TfrmSingleWordDocPublish::ShowDestination(TPublishSettings& aSettings)
{
    TfrmLocalFilePublishForm::ShowDestination(aSettings);
    QzUiUtils::SetTextWithoutOnChange(edtSubfolder, aSettings.SubFolderToCompile());
    // The text was set without its change signal, so the handler that normally switches the clear
    // action has not run. Without this line the action would keep the state of the settings shown
    // before.
    actClearSubfolder->setEnabled(!edtSubfolder->text().isEmpty());
}

bool TfrmSingleWordDocPublish::ValidateSettings(TPublishSettings& aSettings, bool aShowMessage)
{
    TfrmLocalFilePublishForm::ValidateSettings(aSettings, aShowMessage);
    QString message;
    // The result comes from this check alone, and the reason for a refusal comes back in message.
    // With aShowMessage false the refusal is silent and the caller sees just the return value.
    if (SingleWordDocPublishLogic::ValidateSettings(aSettings, message))
        return true;
    if (aShowMessage)
        TAppUtils::ShowToast(message, TNotificationType::ntError, 5000);
    return false;
}

void TfrmSingleWordDocPublish::UpdateFromPublishProcess(const TSQLPublishProcess& aRecord, qint32 aState,
                                                        TPublishStage aStage)
{
    TfrmLocalFilePublishForm::UpdateFromPublishProcess(aRecord, aState, aStage);
    OpenCombinedDocument(aRecord, aState, aStage);
}

void TfrmSingleWordDocPublish::OpenCombinedDocument(const TSQLPublishProcess& aRecord, qint32 aState,
                                                    TPublishStage aStage)
{
    const QString path = SingleWordDocPublishLogic::DocumentToOpenAfter(aRecord, aState, aStage);
    // An empty path is the answer for a report that calls for no document to be opened, so such
    // reports end here.
    if (path.isEmpty())
        return;
    // The run has ended well either way: failing to show its result is not worth a message.
    QzUiUtils::TScopedBusyCursor busy;
    // The application's own tabs are tried first. The editor pointer stays null when there are no
    // main tabs or when they return no editor, and the path then goes to the shell.
    try {
        IFileEditor* editor = nullptr;
        if (MainTabsFormIntf())
            editor = MainTabsFormIntf()->OpenFileInContainer(path, GetProjectFolder(), false, false, QString(),
                                                             GetWorkspaceCtx(), nullptr, TFileViewMode::fvmDocContent);
        if (!editor)
            QzShellUtils::ShellOpen(path);
    } catch (...) {}
}

QWidget* TfrmSingleWordDocPublish::CreateSettingsSubForm(QWidget* aParent)
{
    return TfrmBase::CreateForm<TfrmSingleWordDocCompilationSettings>(true, this, AppCtx(), MainTabsFormIntf(),
                                                                      GetWorkspaceCtx(), aParent);
}

// Returns false, with nothing redrawn or saved, when there are no settings or when the logic
// reports no change. Otherwise the settings object is already updated, so the page is refreshed
// from it before it is saved.
bool TfrmSingleWordDocPublish::ApplyChosenFile(const QString& aFolder, const QString& aFileName)
{
    TPublishSettings* settings = GetPublishSettings();
    if (!settings || !SingleWordDocPublishLogic::ApplyChosenDestination(*settings, aFolder, aFileName))
        return false;
    ShowDestination(*settings);
    SavePublishSettings();
    return true;
}

// Runs for each textChanged of the edit, thus for typing, for the clear action and for text set by
// eventFilter. ShowDestination bypasses it.
void TfrmSingleWordDocPublish::SubfolderChanged(const QString& aText)
{
    SingleWordDocPublishLogic::SetSubFolderToCompile(GetPublishSettings(), aText);
    SavePublishSettings();
}

bool TfrmSingleWordDocPublish::eventFilter(QObject* aWatched, QEvent* aEvent)
{
    if (aWatched == edtSubfolder && aEvent->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(aEvent);
        // TextAfterKey gives the text the edit should hold after this key. If it differs from the
        // current text, it is set here, which also stores it through textChanged, and the key is
        // consumed so that the edit does not act on it too. If it is equal, the key takes its
        // normal course.
        const QString after = SingleWordDocPublishLogic::TextAfterKey(key->key(), edtSubfolder->text());
        if (after != edtSubfolder->text()) {
            edtSubfolder->setText(after);
            return true;
        }
    }
    return TfrmLocalFilePublishForm::eventFilter(aWatched, aEvent);
}

void TfrmSingleWordDocPublish::ChooseSubfolder()
{
    QzCallbackGuard::Later(this, kWhere, [this] {
        // The project folder is read when the queued call runs, not at the click, so a project
        // that is gone by then ends the call quietly.
        const QString project = GetProjectFolder();
        if (project.isEmpty())
            return;
        QzUiUtils::TScopedBusyCursor busy;
        // The project path is captured by value because the chooser may call this filter after the
        // enclosing function has returned, when a reference to the local would dangle.
        const auto offered = [project](const QString& path, const TSearchRec&, bool& accepted) {
            accepted = SingleWordDocPublishLogic::IsOfferedSubfolder(project, path);
        };
        TfrmQzDropDownSubfolderChooser::Instance()->DropDown(
            offered, edtSubfolder, true, edtSubfolder->text(), QStringLiteral("text"),
            new TfrmQzDropDownSubfolderChooserParms(project, true, QStringLiteral("/"), false));
    });
}
