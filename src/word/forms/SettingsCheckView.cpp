/*
 * Shows the log of a settings check in a tab, remembers a passed check in the application config,
 * and registers the word-processor forms at startup of their use. The base form owns the buttons,
 * the log lines and the stored result, while the derived form supplies the initial page and the
 * check itself. FLines is the master copy of the log: the browser is refilled from it, and its
 * joined HTML is what gets stored. On first show, a check that has not passed before starts by
 * itself; later runs come from the button.
 */
#include "word/forms/SettingsCheckView.h"
#include "app/forms/ProjectDialogs.h"
#include "word/forms/SplitAndImportWordDoc.h"

#include "foundation/QzCallbackGuard.h"
#include "ui/QzHtmlUtils.h"

#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppLang.h"
#include "data/doctype/DocTypeService.h"
#include "word/AppImplForMSWord.h"
#include "word/MSWordSettingsCheck.h"
#include "word/forms/PlotvellumOptions.h"
#include "word/forms/OfficeDocEditor.h"
#include "ui/QzUiUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// kOk holds the passed flag and kMsgs the log HTML of that run; both are written together, after a
// pass.
const QString kOk = QString::fromLatin1(AppConfigKeys::confLastSettingsCheckOK);
const QString kMsgs = QString::fromLatin1(AppConfigKeys::confLastSettingsCheckMsgs);
} // namespace

TfrmBaseSettingsCheck::TfrmBaseSettingsCheck(QObject* AOwner, TAppContext* aAppCtx,
                                             std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                             TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseVirtualFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btnCheck = new QPushButton(QStringLiteral("&Check Now"), this);
    btnCopyLogs = new QPushButton(QStringLiteral("Copy &Result"), this);
    btnClose = new QPushButton(QStringLiteral("C&lose"), this);
    top->addWidget(btnCheck);
    top->addWidget(btnCopyLogs);
    top->addStretch(1);
    top->addWidget(btnClose);
    layout->addLayout(top);
    pnlLogs = new QTextBrowser(this);
    pnlLogs->setOpenExternalLinks(false);
    layout->addWidget(pnlLogs, 1);
    connect(btnCheck, &QPushButton::clicked, this, &TfrmBaseSettingsCheck::PerformSettingsCheck);
    connect(btnCopyLogs, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("SettingsCheckView"),
                                   [this] { QApplication::clipboard()->setText(pnlLogs->toPlainText()); }));
    // The form is also the timer's context object, so a pending close is dropped if the form is
    // destroyed first.
    connect(btnClose, &QPushButton::clicked, this, QzCallbackGuard::Guard(QStringLiteral("SettingsCheckView"), [this] {
                // after the click handler is done: the tab frees this form
                QTimer::singleShot(0, this, QzCallbackGuard::Guard(QStringLiteral("SettingsCheckView"), [this] {
                                       if (auto tabs = MainTabsFormIntf())
                                           tabs->CloseEditorTab(this);
                                   }));
            }));
    // Only Yes counts as consent; dismissing the box with Escape gives No, and the stored result
    // stays as it is.
    Confirm = [this](const QString& q) {
        return QMessageBox::question(this, QString(), q, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
}

QString TfrmBaseSettingsCheck::GetCaptionForTabHeader(const QString&, TAppContext*) const
{
    return AppLang::Translate(QStringLiteral("lngSettingsCheckView"), QStringLiteral("Settings Check"));
}

bool TfrmBaseSettingsCheck::LastCheckOk() const
{
    return AppCtx() && AppCtx()->Conf && AppCtx()->Conf->GetParam(kOk).toBool();
}

// The stored log is shown only when its text is not empty and the passed flag is set; otherwise
// the initial page appears. The stored HTML comes back as a single entry of FLines, so LogHtml
// returns it unchanged.
void TfrmBaseSettingsCheck::LoadStoredResult()
{
    const QString stored = AppCtx() && AppCtx()->Conf ? AppCtx()->Conf->GetParam(kMsgs).toString() : QString();
    FLines.clear();
    if (!stored.isEmpty() && LastCheckOk()) {
        btnCheck->setText(AppLang::Translate(QStringLiteral("lngRecheck"), QStringLiteral("Recheck Again")));
        FLines << stored;
    } else {
        FLines << GetInitialSettingsCheckHtml();
    }
    pnlLogs->setHtml(FLines.join(QString()));
    updateCopyButton();
}

// Each call renders the whole log again from FLines, which is why scrolling to the end comes after
// setHtml. An empty text becomes a non-breaking space, so that a blank line keeps its height.
void TfrmBaseSettingsCheck::AddLogLine(const QString& aText, int aStyle)
{
    FLines << MSWordSettingsCheck::FormatLogLine(aText.isEmpty() ? QStringLiteral("&nbsp;") : aText, aStyle);
    pnlLogs->setHtml(FLines.join(QString()));
    TQzHtmlUtils::ScrollToBottom(pnlLogs);
    updateCopyButton();
}

void TfrmBaseSettingsCheck::ClearLog()
{
    FLines.clear();
    pnlLogs->clear();
    updateCopyButton();
}

QString TfrmBaseSettingsCheck::LogHtml() const
{
    return FLines.join(QString());
}

void TfrmBaseSettingsCheck::updateCopyButton()
{
    btnCopyLogs->setVisible(!LogHtml().isEmpty());
}

// Qt sends a show event each time the tab comes back into view, so FShownOnce limits the automatic
// check to the first one. The half-second delay lets the tab appear before the check occupies the
// UI thread.
void TfrmBaseSettingsCheck::showEvent(QShowEvent* e)
{
    TfrmBaseVirtualFileEditor::showEvent(e);
    if (FShownOnce)
        return;
    FShownOnce = true;
    if (!LastCheckOk())
        QTimer::singleShot(500, this, &TfrmBaseSettingsCheck::PerformSettingsCheck);
}

// Asks first only when an earlier check passed, so the automatic run from showEvent starts without
// a question.
void TfrmBaseSettingsCheck::PerformSettingsCheck()
{
    if (LastCheckOk()
        && !Confirm(AppLang::Translate(QStringLiteral("lngConfirmRecheckSettings"),
                                       QStringLiteral("The settings were already checked previously. Recheck again?"))))
        return;
    QzUiUtils::TScopedBusyCursor busy;
    // This slot is connected without QzCallbackGuard, so an exception from the run has to end
    // here; it becomes two log lines instead of leaving through Qt's event loop.
    try {
        // The run comes first in the condition, so the check still executes and logs without a
        // config; only the storing is skipped. LogHtml is read afterwards and so holds every line
        // of the run.
        if (RunSettingsCheck() && AppCtx() && AppCtx()->Conf) {
            AppCtx()->Conf->SetParam(kOk, true);
            AppCtx()->Conf->SetParam(kMsgs, LogHtml());
        }
    } catch (const std::exception& ex) {
        AddLogLine(AppLang::Translate(QStringLiteral("lngErrorHappenedCheckBelow"),
                                      QStringLiteral("Error happened. Check error message below"))
                       + QStringLiteral(":"),
                   1);
        AddLogLine(QString::fromUtf8(ex.what()), 3);
    }
}

// ---- TfrmMSWordAppSettingsCheck

TfrmMSWordAppSettingsCheck::TfrmMSWordAppSettingsCheck(QObject* AOwner, TAppContext* aAppCtx,
                                                       std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                                                       TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseSettingsCheck(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    // Loaded here and not in the base constructor, where the virtual GetInitialSettingsCheckHtml
    // would not yet reach this class's override.
    LoadStoredResult();
}

QString TfrmMSWordAppSettingsCheck::GetInitialSettingsCheckHtml()
{
    return MSWordSettingsCheck::InitialHtml();
}

bool TfrmMSWordAppSettingsCheck::RunSettingsCheck()
{
    // Drops the initial page or the earlier result, so that the HTML stored after a pass holds
    // this run alone.
    ClearLog();
    return MSWordSettingsCheck::Run([this](const QString& t, int s) {
        AddLogLine(t, s);
        // The check blocks the UI thread, so pending events are handled after each line to let it
        // paint. User input is left queued until a later turn of the event loop.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
}

namespace WordForms {
void RegisterEditorForms()
{
    EditorFormRegistry::Register(EditorClassOf<TfrmWordEditor>());
    TEditorFormClass check = EditorClassOf<TfrmMSWordAppSettingsCheck>();
    // The name is replaced before registering, so the form is registered under the EditorForms
    // constant and not the name EditorClassOf gave it.
    check.ClassName = QString::fromLatin1(EditorForms::TfrmMSWordSettingsCheckTab);
    EditorFormRegistry::Register(check);
    // The owner becomes the Qt parent of the new form; with a null owner the form has no parent,
    // and the caller must delete it.
    TAppImplForMSWord::OutlineOptionsFormFactory() = [](QObject* aOwner) -> QWidget* {
        return new TfrmPlotvellumOptions(aOwner);
    };
    ProjectDialogs::SetWordDocumentImportDialog(&ShowMsWordDocumentImportDialog);
}
} // namespace WordForms
