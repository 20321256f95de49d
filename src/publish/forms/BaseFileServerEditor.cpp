/*
 * Lets the user edit, save and test the settings of an upload server. Boxes are filled from the
 * settings by SetSettings and read back through Values, which feeds validation, saving and testing
 * alike. A test runs in the background on its own copies, and its result is queued to the main
 * thread, where HandleTestResult shows it or asks about an unknown host key and tests again. The
 * FTP and SFTP forms share all of this, and FileServerEditors::Create picks one by its class name.
 */
#include "publish/forms/BaseFileServerEditor.h"
#include "foundation/QzOwnedThreads.h"

#include "app/App.h"
#include "app/AppContext.h"
#include "data/project/CentralDb.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzActionStatusbarFrame.h"
#include "ui/QzHintModule.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

using QzAppHooks::TranslateText;

using QzAppHooks::Tr;

// Builds the form with empty boxes; the values come later, with SetSettings. Widgets and layouts
// belong to the dialog through their Qt parents, so the destructor has nothing to delete.
TfrmBaseFileServerEditor::TfrmBaseFileServerEditor(QWidget* aParent) : QDialog(aParent)
{
    setWindowTitle(QStringLiteral("Remote Server Settings"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setModal(true);
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    edtHost = new QLineEdit(this);
    edtHost->setPlaceholderText(QStringLiteral("Address of the upload server, e.g. ftp.example.com"));
    form->addRow(QStringLiteral("Upload Server"), edtHost);
    edtPort = new QSpinBox(this);
    // The box clamps what it is given: a stored port of 70000 would show as 65535.
    edtPort->setRange(0, 65535);
    edtPort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edtPort->setFocusPolicy(Qt::StrongFocus); // no wheel changes while scrolling past it
    edtPort->setMaximumWidth(100);
    form->addRow(QStringLiteral("Port Number"), edtPort);
    edtUserName = new QLineEdit(this);
    form->addRow(QStringLiteral("User Name"), edtUserName);
    edtPassword = new QLineEdit(this);
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Password"), edtPassword);
    edtRemoteFolder = new QLineEdit(this);
    btnEnsureRemoteRootDirExist = new QPushButton(QStringLiteral("Ensure Exist"), this);
    btnEnsureRemoteRootDirExist->setToolTip(QStringLiteral("Create the remote directory if it's not existing"));
    // Matches the folder box, which is still empty; from then on UpdateEnsureButton decides.
    btnEnsureRemoteRootDirExist->setEnabled(false);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edtRemoteFolder, 1);
    folderRow->addWidget(btnEnsureRemoteRootDirExist);
    form->addRow(QStringLiteral("Remote Root Folder"), folderRow);
    edtWebUrl = new QLineEdit(this);
    edtWebUrl->setPlaceholderText(QStringLiteral("Optional, e.g. https://www.example.com"));
    form->addRow(QStringLiteral("Website Address"), edtWebUrl);
    root->addLayout(form);

    pnlTestCnnStatus = new QWidget(this);
    auto* statusLayout = new QVBoxLayout(pnlTestCnnStatus);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    fraConnectionTestStatus = new TfraQzActionStatusbar(pnlTestCnnStatus);
    fraConnectionTestStatus->lblCaption->setText(QStringLiteral("Status"));
    // A failed test can say a lot (the server's messages, a host key): the text wraps, so that the
    // dialog keeps its width and its buttons stay on the screen.
    fraConnectionTestStatus->pnlStatusText->setWordWrap(true);
    // Read before FitStatusText first changes the minimum, so that the strip can shrink back to it
    // after a long message.
    FStatusBaseHeight = fraConnectionTestStatus->minimumHeight();
    setMinimumWidth(560);
    // A lower maximum would hold back the height that FitStatusText asks for.
    fraConnectionTestStatus->setMaximumHeight(QWIDGETSIZE_MAX);
    statusLayout->addWidget(fraConnectionTestStatus);
    pnlTestCnnStatus->hide();
    root->addWidget(pnlTestCnnStatus);
    // Takes up the spare height, so the strip can grow without the boxes above it being stretched.
    root->addStretch(1);

    auto* buttons = new QHBoxLayout;
    btnTestConnection = new QPushButton(QStringLiteral("&Test Connection"), this);
    btnSave = new QPushButton(QStringLiteral("&Save"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnSave->setDefault(true);
    buttons->addWidget(btnTestConnection);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    const auto guard = [](auto fn) { return QzCallbackGuard::Guard(QStringLiteral("FileServerEditor"), fn); };
    connect(edtRemoteFolder, &QLineEdit::textChanged, this, guard([this] { UpdateEnsureButton(); }));
    // The values are stored before the dialog closes, so a caller finds them in the settings as
    // soon as it sees the dialog accepted. Bad input keeps the dialog open and stores nothing.
    connect(btnSave, &QPushButton::clicked, this, guard([this] {
                if (ValidateInput(true)) {
                    SaveToSettings();
                    accept();
                }
            }));
    connect(btnCancel, &QPushButton::clicked, this, guard([this] { reject(); }));
    connect(btnTestConnection, &QPushButton::clicked, this, guard([this] {
                if (ValidateInput(true))
                    StartConnectionTestThread(false);
            }));
    connect(btnEnsureRemoteRootDirExist, &QPushButton::clicked, this,
            guard([this] { StartConnectionTestThread(true); }));
    resize(560, sizeHint().height());
}

TfrmBaseFileServerEditor::~TfrmBaseFileServerEditor() = default;

void TfrmBaseFileServerEditor::InitForProtocol(const QString& aCaption)
{
    setWindowTitle(aCaption);
}

// Both pointers are only kept, not owned. The connection test takes the global settings and the
// thread pool from aAppCtx; without it the test gets no global settings and runs on a thread of
// its own.
void TfrmBaseFileServerEditor::SetContext(TAppContext* aAppCtx, TWorkSpaceContext* aWorkspaceCtx)
{
    FAppCtx = aAppCtx;
    FWorkspaceCtx = aWorkspaceCtx;
}

// Keeps the pointer and not a copy: Save writes into this same object, so it has to live as long
// as the dialog can save. Calling it again replaces whatever was typed. With null the boxes stay
// as they are and Save stores nothing.
void TfrmBaseFileServerEditor::SetSettings(TPublishSettings* aSettings)
{
    FSettings = aSettings;
    LoadFromSettings();
}

void TfrmBaseFileServerEditor::LoadFromSettings()
{
    if (!FSettings)
        return;
    const TFileServerEditValues v = FileServerSettingsEdit::LoadFromSettings(*FSettings, GetFileServerProtocol());
    edtHost->setText(v.Host);
    edtPort->setValue(v.Port);
    edtUserName->setText(v.UserName);
    edtPassword->setText(v.Password);
    edtRemoteFolder->setText(v.RemoteFolder);
    // Asked for directly because setText sends textChanged only when the text differs from what
    // the box already holds.
    UpdateEnsureButton();
    edtWebUrl->setText(v.WebUrl);
}

// A snapshot of the boxes as typed, with nothing trimmed or checked here.
TFileServerEditValues TfrmBaseFileServerEditor::Values() const
{
    TFileServerEditValues v;
    v.Host = edtHost->text();
    v.Port = edtPort->value();
    v.UserName = edtUserName->text();
    v.Password = edtPassword->text();
    v.RemoteFolder = edtRemoteFolder->text();
    v.WebUrl = edtWebUrl->text();
    return v;
}

void TfrmBaseFileServerEditor::SaveToSettings()
{
    if (FSettings)
        FileServerSettingsEdit::SaveToSettings(Values(), *FSettings);
}

// Returns true when FileServerSettingsEdit finds no bad field. Otherwise it returns false and, if
// messages are wanted, moves the focus to the box at fault and shows a hint there.
bool TfrmBaseFileServerEditor::ValidateInput(bool aShowMessages)
{
    const TFileServerEditValues v = Values();
    const TFileServerEditField bad = FileServerSettingsEdit::ValidateInput(v);
    if (bad == TFileServerEditField::None)
        return true;
    if (aShowMessages) {
        // The casts give both box classes one common type, which the conditional needs. A bad
        // field other than the three named ones leads to the port box.
        QWidget* box = bad == TFileServerEditField::Host ? static_cast<QWidget*>(edtHost)
            : bad == TFileServerEditField::UserName      ? static_cast<QWidget*>(edtUserName)
            : bad == TFileServerEditField::Password      ? static_cast<QWidget*>(edtPassword)
                                                         : static_cast<QWidget*>(edtPort);
        box->setFocus();
        TQzHintModule::GetInst().ShowTooltip(
            box, Tr("lngPlzInputCorrectValueHere", "Please input the correct value here"), 2);
    }
    return false;
}

void TfrmBaseFileServerEditor::UpdateEnsureButton()
{
    btnEnsureRemoteRootDirExist->setEnabled(FileServerSettingsEdit::IsEnsureButtonEnabled(edtRemoteFolder->text()));
}

void TfrmBaseFileServerEditor::ShowTestState(const QString& aText, TActionState aState)
{
    // These three buttons work only in the idle, failed and succeeded states. A test that has
    // begun with asWorking must therefore end in one of them, or the buttons stay off.
    const bool idle =
        aState == TActionState::asIdle || aState == TActionState::asFailed || aState == TActionState::asSucceeded;
    btnTestConnection->setEnabled(idle);
    btnSave->setEnabled(idle);
    btnCancel->setEnabled(idle);
    pnlTestCnnStatus->show();
    fraConnectionTestStatus->SetState(aState);
    fraConnectionTestStatus->SetStatusText(aText);
    FitStatusText();
    // Once more when the strip has taken its new width.
    QzCallbackGuard::Later(this, QStringLiteral("FileServerEditor"), [this] { FitStatusText(); });
}

// Sets the strip's minimum height to what the wrapped text needs at its present width. Does
// nothing while the dialog or the strip is hidden, so it is called again from showEvent,
// resizeEvent and ShowTestState.
void TfrmBaseFileServerEditor::FitStatusText()
{
    // The strip's width is known only once the dialog is laid out on the screen.
    if (!isVisible() || pnlTestCnnStatus->isHidden())
        return;
    // A top-level dialog does not grow for a wrapped label's height on its own.
    if (layout())
        layout()->activate();
    QLabel* text = fraConnectionTestStatus->pnlStatusText;
    // What the strip needs around the label. With a strip of 40 and a label of 20 this is 20; a
    // text that wraps to 60 then needs 80, and a later one of 20 goes back to a base of 40.
    const int extra = std::max(0, fraConnectionTestStatus->height() - text->height());
    const int need = std::max(FStatusBaseHeight, text->heightForWidth(text->width()) + extra);
    // Setting the minimum can resize the dialog and so lead back here through resizeEvent; leaving
    // an equal value alone ends that circle.
    if (need != fraConnectionTestStatus->minimumHeight())
        fraConnectionTestStatus->setMinimumHeight(need);
}

// A new width wraps the text differently, so its height is worked out again.
void TfrmBaseFileServerEditor::resizeEvent(QResizeEvent* aEvent)
{
    QDialog::resizeEvent(aEvent);
    FitStatusText();
}

void TfrmBaseFileServerEditor::showEvent(QShowEvent* aEvent)
{
    QDialog::showEvent(aEvent);
    // Put off until the event loop runs again, when the layout has given the widgets their widths.
    QzCallbackGuard::Later(this, QStringLiteral("FileServerEditor"), [this] { FitStatusText(); });
}

// Starts a test of what the boxes hold now and returns at once. The job gets everything by value
// and touches no widget, since it may run on another thread; the answer comes back through
// HandleTestResult.
void TfrmBaseFileServerEditor::StartConnectionTestThread(bool aEnsureRemoteDirExists)
{
    // The test works on a copy made from the boxes; the edited settings change only on Save.
    TPublishSettings copy = FSettings ? *FSettings : TPublishSettings();
    // Set here so that the copy has this form's protocol even when there were no settings to copy.
    copy.SetUploadProtocol(GetFileServerProtocol());
    FileServerSettingsEdit::SaveToSettings(Values(), copy);
    // Shown before the job starts, so the buttons are already off while it runs.
    ShowTestState(Tr("lngTestingCnn", "Testing connection..."), TActionState::asWorking);
    // The proxy of Global Settings as it stands now, as an upload asked for now would take it.
    std::shared_ptr<TSQLGlobalSettings> globals;
    if (FAppCtx && FAppCtx->App)
        if (const std::shared_ptr<TSQLGlobalSettings> current = FAppCtx->App->GetCentralDbMgr().GlobalSettings()) {
            // The job gets a copy of its own, because the shared object could change while the
            // test reads it. Without an application or current settings the pointer stays null and
            // is passed on as null.
            globals = std::make_shared<TSQLGlobalSettings>();
            globals->AssignPublishedPropsFrom(*current);
        }

    // Becomes null when the form is deleted. The job only carries it along; it is tested on the
    // main thread, where the form lives, so the form cannot vanish between the test and the call.
    QPointer<TfrmBaseFileServerEditor> self(this);
    auto job = [self, copy, globals, aEnsureRemoteDirExists](const std::function<bool()>& isStopped) {
        std::optional<TConnectionTestResult> result;
        try {
            result = FileServerSettingsEdit::RunConnectionTest(copy, aEnsureRemoteDirExists, isStopped, globals.get());
        } catch (const std::exception& e) {
            // An exception that left the job would end the program on a plain thread. Its text
            // becomes a result instead, with the other fields at their defaults, and reaches the
            // form the usual way.
            result = TConnectionTestResult{};
            result->Text = QString::fromUtf8(e.what());
        }
        if (!result)
            return;
        // The call is posted to the application and not to the form, which may be deleted at any
        // moment while this thread runs.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Queued to the main thread, and dropped there when the form is gone by then.
        QMetaObject::invokeMethod(app,
                                  QzCallbackGuard::Guard(QStringLiteral("FileServerEditor"),
                                                         [self, r = *result, aEnsureRemoteDirExists] {
                                                             if (self)
                                                                 self->HandleTestResult(r, aEnsureRemoteDirExists);
                                                         }),
                                  Qt::QueuedConnection);
    };
    // A runner set in FRunJob comes first, then the thread pool, then a thread of its own. Only
    // the pool offers a stop check here; the last way passes an empty function in its place.
    if (FRunJob) {
        FRunJob(job);
    } else if (FAppCtx && FAppCtx->ThreadPool) {
        FAppCtx->ThreadPool->QueueAnonymousMethod(
            TQzWorkerProc([job](TQzWorkerContext& ctx) { job([&ctx] { return ctx.IsStopped(); }); }));
    } else {
        QzOwnedThreads::Start(QStringLiteral("connection test"), [job] { job({}); });
    }
}

// Runs on the main thread. An unknown host key that came with a fingerprint is put to the user;
// any other result is simply shown. aEnsure is kept so that a repeated test does the same work as
// the first.
void TfrmBaseFileServerEditor::HandleTestResult(const TConnectionTestResult& aResult, bool aEnsure)
{
    if (aResult.HostKeyUnknown && !aResult.OfferedKey.Fingerprint.isEmpty()) {
        // The failure is shown before the question, so a refusal can just return: the text is in
        // place and the buttons work again.
        ShowTestState(aResult.Text, TActionState::asFailed);
        bool trust = false;
        // A decision function, when set, answers in place of the message box.
        if (FDecideHostKey) {
            trust = FDecideHostKey(aResult);
        } else {
            QMessageBox* box = CreateHostKeyPrompt(aResult);
            // Only Yes counts as trust; closing the box or pressing Escape does not.
            trust = box->exec() == QMessageBox::Yes;
            delete box;
        }
        if (!trust)
            return;
        try {
            // The key has to be stored before the new test starts, or that test would meet the
            // same unknown key and ask again. If storing fails, the reason is shown and no new
            // test is run.
            SftpKnownHosts::Store(aResult.Host, aResult.Port, aResult.OfferedKey);
        } catch (const std::exception& e) {
            ShowTestState(QString::fromUtf8(e.what()), TActionState::asFailed);
            return;
        }
        // Starts from the beginning, with a new copy made from the boxes.
        StartConnectionTestThread(aEnsure);
        return;
    }
    ShowTestState(aResult.Text.toHtmlEscaped(), aResult.State);
}

// Builds the question without showing it. The caller deletes the box; otherwise it would live on
// as a child of the dialog until that goes.
QMessageBox* TfrmBaseFileServerEditor::CreateHostKeyPrompt(const TConnectionTestResult& aResult)
{
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Unknown SFTP Server"),
                        QStringLiteral("The server %1:%2 is not known yet.").arg(aResult.Host).arg(aResult.Port),
                        QMessageBox::Yes | QMessageBox::No, this);
    box->setInformativeText(
        QStringLiteral("Its host key fingerprint is:\n\n%1 %2\n\nCompare it with the fingerprint your hosting provider "
                       "gives. Trust this key and connect? A server that later shows another key is refused.")
            .arg(aResult.OfferedKey.KeyType, aResult.OfferedKey.Fingerprint));
    // Lets the user select and copy the fingerprint to compare it.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Pressing Enter without reading must not trust a key.
    box->setDefaultButton(QMessageBox::No);
    return box;
}

TfrmFtpServerEditor::TfrmFtpServerEditor(QWidget* aParent) : TfrmBaseFileServerEditor(aParent)
{
    InitForProtocol(QStringLiteral("Remote FTP Server Settings"));
}

TfrmSftpServerEditor::TfrmSftpServerEditor(QWidget* aParent) : TfrmBaseFileServerEditor(aParent)
{
    InitForProtocol(QStringLiteral("Remote Sftp Server Settings"));
}

namespace FileServerEditors {

// The name has to match exactly, including case; any other gives null, which the caller must
// check. The new form belongs to aParent, or to the caller when that is null.
TfrmBaseFileServerEditor* Create(const QString& aFormClass, QWidget* aParent)
{
    if (aFormClass == QStringLiteral("TfrmFtpServerEditor"))
        return new TfrmFtpServerEditor(aParent);
    if (aFormClass == QStringLiteral("TfrmSftpServerEditor"))
        return new TfrmSftpServerEditor(aParent);
    return nullptr;
}

} // namespace FileServerEditors
