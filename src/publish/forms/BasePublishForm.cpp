/*
 * Builds a publish page, starts runs from it and shows what they report. Publish validates the
 * settings, restarts FRunLog and posts a request naming this page as initiator; the state and log
 * events that come back are filtered by that initiator, fed to FRunLog and drawn by RenderLog. The
 * buttons and the spinner take a separate path: UpdateActions polls ProjectDbMgr from a timer, so
 * they follow the open project's state whoever started the run. No reports arrive until
 * AfterConstruction has subscribed to the bus, and the destination label keeps its placeholder
 * until ShowDestination runs.
 */
#include "publish/forms/BasePublishForm.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppLang.h"
#include "app/AppUtils.h"
#include "data/project/ProjectDb.h"
#include "data/project/ProjectDbMgr.h"
#include "data/publish/SQLPublishProcess.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzSpinner.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString kWhere = QStringLiteral("publish page");
}

// Creates the widgets in top-to-bottom order, then the connections, then the timer. Everything is
// parented to the page or to one of its panels, so Qt deletes it with the page. Subclass
// constructors rely on this having finished, because they change these labels and add rows to
// lytClient.
TfrmBasePublishForm::TfrmBasePublishForm(QObject* AOwner, TAppContext* aAppCtx,
                                         std::shared_ptr<IMainTabs> aMainTabsFormIntf, TWorkSpaceContext* aWorkspaceCtx,
                                         QWidget* aParent)
    : TfrmWorkspaceAware(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    setObjectName(QStringLiteral("frmBasePublishForm"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);

    pnlTopbar = new QWidget(this);
    auto* top = new QHBoxLayout(pnlTopbar);
    top->setContentsMargins(0, 0, 0, 0);
    lblPublishSettings = new QLabel(QStringLiteral("Target Settings"), pnlTopbar);
    QFont bold = lblPublishSettings->font();
    bold.setBold(true);
    lblPublishSettings->setFont(bold);
    top->addWidget(lblPublishSettings);
    top->addStretch(1);
    v->addWidget(pnlTopbar);

    pnlClient = new QWidget(this);
    lytClient = new QVBoxLayout(pnlClient);
    lytClient->setContentsMargins(0, 0, 0, 0);
    pnlDestination = new QWidget(pnlClient);
    auto* dest = new QHBoxLayout(pnlDestination);
    dest->setContentsMargins(0, 0, 0, 0);
    lblDestination = new QLabel(QStringLiteral("Destination:"), pnlDestination);
    lblDestinationValue = new QLabel(pnlDestination);
    lblDestinationValue->setObjectName(QStringLiteral("lblDestinationValue"));
    lblDestinationValue->setTextFormat(Qt::RichText);
    lblDestinationValue->setText(QStringLiteral("<span style=\"color: red\">Not set yet<span>"));
    // A long path is cut at the page's width instead of widening the page.
    lblDestinationValue->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblDestinationValue->setMinimumWidth(40);
    // Clicking this button calls EditDestination with an empty link, while clicking the label
    // passes the link's target; an override can tell the two apart by that.
    btnEditDestination = new QToolButton(pnlDestination);
    btnEditDestination->setObjectName(QStringLiteral("btnEditDestination"));
    btnEditDestination->setText(QStringLiteral("..."));
    btnEditDestination->setToolTip(QStringLiteral("Configure..."));
    dest->addWidget(lblDestination);
    dest->addWidget(lblDestinationValue, 1);
    dest->addWidget(btnEditDestination);
    lytClient->addWidget(pnlDestination);
    v->addWidget(pnlClient);

    actPublish = new QAction(QStringLiteral("&Publish"), this);
    actPublishForceRegenerate = new QAction(QStringLiteral("Publish - Force &Re-generate"), this);
    actCopyLogMessages = new QAction(QStringLiteral("&Copy Log Messages"), this);
    actCopyLogsAsHtml = new QAction(QStringLiteral("Copy As &HTML"), this);
    actCopyLogsAsHtml->setVisible(false);
    actMoreSettings = new QAction(QStringLiteral("&Publish Settings"), this);
    pmPublish = new QMenu(this);
    pmPublish->addAction(actPublishForceRegenerate);

    pnlBottomBar = new QWidget(this);
    auto* bottom = new QHBoxLayout(pnlBottomBar);
    bottom->setContentsMargins(0, 4, 0, 4);
    imgWorking = new TQzSpinner(pnlBottomBar);
    imgWorking->setFixedSize(24, 24);
    // Hidden explicitly, because SetWorkingIndicator compares against this flag to decide whether
    // anything has to change.
    imgWorking->setVisible(false);
    btnPublish = new QToolButton(pnlBottomBar);
    btnPublish->setObjectName(QStringLiteral("btnPublish"));
    // The button takes its text and enabled state from the action, so UpdateActions only has to
    // enable or disable actPublish.
    btnPublish->setDefaultAction(actPublish);
    btnPublish->setMenu(pmPublish);
    // The main part of the button runs actPublish; only the arrow part opens pmPublish with the
    // forced variant.
    btnPublish->setPopupMode(QToolButton::MenuButtonPopup);
    btnPublish->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnPublish->setMinimumWidth(110);
    btnMoreSettings = new QToolButton(pnlBottomBar);
    btnMoreSettings->setDefaultAction(actMoreSettings);
    btnMoreSettings->setVisible(false);
    bottom->addStretch(1);
    bottom->addWidget(imgWorking);
    bottom->addWidget(btnMoreSettings);
    bottom->addWidget(btnPublish);
    v->addWidget(pnlBottomBar);

    pnlLogs = new QTextBrowser(this);
    pnlLogs->setObjectName(QStringLiteral("pnlLogs"));
    // Without this a clicked link would make the browser load it in place of the log.
    pnlLogs->setOpenLinks(false);
    // customContextMenuRequested is emitted only under this policy; with the default one the
    // browser would show its own menu and ShowLogMenu would not run.
    pnlLogs->setContextMenuPolicy(Qt::CustomContextMenu);
    v->addWidget(pnlLogs, 1);

    connect(actPublish, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { Publish(false); }));
    connect(actPublishForceRegenerate, &QAction::triggered, this,
            QzCallbackGuard::Guard(kWhere, [this] { Publish(true); }));
    connect(actCopyLogMessages, &QAction::triggered, this,
            QzCallbackGuard::Guard(kWhere, [this] { QApplication::clipboard()->setText(FRunLog.PlainText()); }));
    connect(actCopyLogsAsHtml, &QAction::triggered, this,
            QzCallbackGuard::Guard(kWhere, [this] { QApplication::clipboard()->setText(FRunLog.Html()); }));
    connect(actMoreSettings, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] {
                INavigatableFormParent* nav = GetNavigatableFormParent();
                // The page may sit in a parent that offers no navigation; then there is nowhere to
                // show a settings page, so none is created.
                if (!nav)
                    return;
                if (QWidget* page = CreateSettingsSubForm(dynamic_cast<QWidget*>(nav)))
                    nav->NavigateToNewForm(page, QString());
            }));
    connect(btnEditDestination, &QToolButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { EditDestination(QString()); }));
    connect(lblDestinationValue, &QLabel::linkActivated, this,
            QzCallbackGuard::Guard(kWhere, [this](const QString& link) { EditDestination(link); }));
    connect(pnlLogs, &QWidget::customContextMenuRequested, this,
            QzCallbackGuard::Guard(kWhere, [this](const QPoint& pos) { ShowLogMenu(pos); }));
    // Polls twice a second because the event handlers below touch only the log. Buttons and
    // spinner can therefore trail the real publishing state by about half a second.
    FStateTimer = new QTimer(this);
    FStateTimer->setInterval(500);
    connect(FStateTimer, &QTimer::timeout, this, QzCallbackGuard::Guard(kWhere, [this] { UpdateActions(); }));
    FStateTimer->start();
}

TfrmBasePublishForm::~TfrmBasePublishForm() = default;

// Subscribes for main-thread delivery, since the handlers write to widgets. UpdateActions is
// called here rather than in the constructor because it asks the virtual HasSettingsSubForm, which
// would resolve to the base version while the base constructor runs.
void TfrmBasePublishForm::AfterConstruction()
{
    TfrmWorkspaceAware::AfterConstruction();
    if (AppCtx() && AppCtx()->GlobalEventBus) {
        TQzEventBus& bus = *AppCtx()->GlobalEventBus;
        FSubscriptions += bus.Subscribe<TEventPublishProcessStateChanged>(
            this, [this](TEventPublishProcessStateChanged& e) { OnPublishProcessStateChanged(e); }, TThreadMode::Main,
            QStringLiteral("TfrmBasePublishForm"));
        FSubscriptions += bus.Subscribe<TEventPublishProcessLog>(
            this, [this](TEventPublishProcessLog& e) { OnPublishProcessLog(e); }, TThreadMode::Main,
            QStringLiteral("TfrmBasePublishForm"));
    }
    UpdateActions();
}

void TfrmBasePublishForm::PrepareForPublish()
{
    if (TPublishSettings* s = GetPublishSettings())
        ShowDestination(*s);
}

// The type check comes before the project lookup, so a page that states no type raises even when
// no project is open. The returned pointer belongs to the project's data, not to the caller: fetch
// it again for each operation instead of keeping it.
TPublishSettings* TfrmBasePublishForm::GetPublishSettings() const
{
    if (GetSupportedPublishType() == TPublishType::ptUndefined)
        throw EAppBaseException(QStringLiteral("GetSupportedPublishType should be overridden!"));
    std::shared_ptr<TSQLProjectData> data = GetProjectData();
    if (!data)
        return nullptr;
    return data->PublishSettingsList.EnsureSettingsObjectExist(GetSupportedPublishType(),
                                                               GetSupportedFileServerProtocol());
}

bool TfrmBasePublishForm::SavePublishSettings()
{
    if (GetSupportedPublishType() == TPublishType::ptUndefined)
        throw EAppBaseException(QStringLiteral("GetSupportedPublishType should be overridden!"));
    std::shared_ptr<TSQLProjectData> data = GetProjectData();
    if (!data || !AppCtx())
        return false;
    return TAppUtils::SaveProjectData(GetProjectFolder(), data.get(), *AppCtx(), QStringLiteral("PublishSettingsList"),
                                      false);
}

QString TfrmBasePublishForm::DestinationLink(const TPublishSettings& aSettings) const
{
    return aSettings.GenerateUploadTargetSummary();
}

// The text is always the upload summary, but the link comes from the virtual DestinationLink, so a
// subclass can change where the label points without changing what it says. An empty summary gives
// the red "not set" text, whatever the link is.
void TfrmBasePublishForm::ShowDestination(TPublishSettings& aSettings)
{
    const QString summary = aSettings.GenerateUploadTargetSummary();
    lblDestinationValue->setText(MakeLinkOrNotSetHtml(summary, DestinationLink(aSettings)));
    lblDestinationValue->setToolTip(summary.toHtmlEscaped());
}

// Only aText decides between link and placeholder. Both values go into one arg call on purpose: it
// replaces the markers in a single pass. With a link "Sale%1" and a text "Shop", chained calls
// would put "Shop" inside the href and leave %2 in the output; here the link stays "Sale%1" and
// the text lands in its own place.
QString TfrmBasePublishForm::MakeLinkOrNotSetHtml(const QString& aText, const QString& aLink)
{
    // The text and the link come from the user's settings: escaped, so a name cannot add markup.
    if (!aText.isEmpty())
        return QStringLiteral("<a href=\"%1\">%2<a>").arg(aLink.toHtmlEscaped(), aText.toHtmlEscaped());
    return QStringLiteral("<span style=\"color: red\">%1<span>").arg(QzAppHooks::Tr("lngValueNotSet", "Value not set"));
}

// Despite its name this also writes: it changes other entries of the project's settings list and
// then accepts. Overrides that call it first have made that change even when their own check fails
// afterwards.
bool TfrmBasePublishForm::ValidateSettings(TPublishSettings&, bool)
{
    if (std::shared_ptr<TSQLProjectData> data = GetProjectData())
        data->PublishSettingsList.ApplyLocalOutputSettingsForTheRest(GetSupportedPublishType());
    return true;
}

// The default run compiles and then uploads; a target without a server overrides this to leave the
// upload out.
TPublishStages TfrmBasePublishForm::GetPublishActions() const
{
    return {TPublishStage::psCompile, TPublishStage::psUpload};
}

QWidget* TfrmBasePublishForm::CreateSettingsSubForm(QWidget*)
{
    return nullptr;
}

void TfrmBasePublishForm::EditDestination(const QString&) {}

// The order matters. Validation comes before the restart, so a rejected attempt leaves the
// previous run's log on screen; the restart comes before the post, so reports of the new run
// cannot land in the old log. The page passes itself as initiator, which is what the two event
// handlers compare against.
void TfrmBasePublishForm::Publish(bool aForceRegenerate)
{
    if (GetProjectFolder().isEmpty() || !GetProjectData()) {
        TAppUtils::ShowToast(QzAppHooks::Tr("lngCreateOrOpenPrjFirst", "Please open or create a project folder first!"),
                             TNotificationType::ntInfo, 5000);
        return;
    }
    TPublishSettings* settings = GetPublishSettings();
    if (!settings || !ValidateSettings(*settings, true))
        return;
    FRunLog.Restart(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    RenderLog();
    if (!AppCtx() || !AppCtx()->GlobalEventBus)
        return;
    AppCtx()->GlobalEventBus->Post(std::make_unique<TEvenNeedPublishProject>(
        this, GetProjectFolder(), GetSupportedPublishType(), GetSupportedFileServerProtocol(), false,
        GetPublishActions(), aForceRegenerate, false, nullptr));
}

// Redraws only when the record added something to the log, so repeated state events without news
// leave the reader's scroll position alone. The state and stage are unused here but are passed on
// for overrides.
void TfrmBasePublishForm::UpdateFromPublishProcess(const TSQLPublishProcess& aRecord, qint32, TPublishStage)
{
    if (FRunLog.UpdateFromPublishProcess(aRecord) > 0)
        RenderLog();
}

// The bus is global, so a page also receives events of runs started elsewhere and must drop them.
// The initiator is only compared by address. Exceptions are reported here so that they do not
// travel back into the bus.
void TfrmBasePublishForm::OnPublishProcessStateChanged(TEventPublishProcessStateChanged& aEvent)
{
    try {
        if (aEvent.PublishProcess && aEvent.PublishProcess->PublishInitiator == this)
            UpdateFromPublishProcess(*aEvent.PublishProcess, aEvent.State, aEvent.PublishStage);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), kWhere, true);
    }
}

// Same initiator test as for state changes; debug reports also stop here and never reach
// AddLogLine.
void TfrmBasePublishForm::OnPublishProcessLog(TEventPublishProcessLog& aEvent)
{
    try {
        if (aEvent.PublishProcess && aEvent.PublishProcess->PublishInitiator == this
            && aEvent.ActionState != PublishState::Debug)
            AddLogLine(aEvent.ActionState, aEvent.LogMsg);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), kWhere, true);
    }
}

void TfrmBasePublishForm::AddLogLine(qint32 aState, const QString& aText)
{
    if (FRunLog.AddLogLine(aState, aText))
        RenderLog();
}

// Replaces the whole document each time, which loses the scroll position, so the bar is then moved
// to its maximum to keep the newest line in view.
void TfrmBasePublishForm::RenderLog()
{
    pnlLogs->setHtml(FRunLog.Html());
    if (QScrollBar* bar = pnlLogs->verticalScrollBar())
        bar->setValue(bar->maximum());
}

void TfrmBasePublishForm::SetWorkingIndicator(bool aWorking)
{
    // isVisibleTo ignores whether the page itself is shown. With isVisible, a page on a hidden tab
    // would report false during a run, and every timer tick would start the spinner again.
    if (imgWorking->isVisibleTo(this) == aWorking)
        return;
    imgWorking->setVisible(aWorking);
    if (aWorking)
        imgWorking->Start();
    else
        imgWorking->Stop();
}

// Without an open project busy stays false and the publish actions remain enabled; Publish then
// answers with a message instead of a run. The settings button's visibility is set on the button
// itself, because its default action passes on the enabled state but not the visibility.
void TfrmBasePublishForm::UpdateActions()
{
    bool busy = false;
    const QString prj = GetProjectFolder();
    if (!prj.isEmpty() && AppCtx() && AppCtx()->ProjectDbMgr)
        busy = AppCtx()->ProjectDbMgr->IsProjectBeingPublished(prj);
    actPublish->setEnabled(!busy);
    actPublishForceRegenerate->setEnabled(!busy);
    SetWorkingIndicator(busy);
    actMoreSettings->setEnabled(HasSettingsSubForm() && !busy);
    btnMoreSettings->setVisible(HasSettingsSubForm());
    actCopyLogMessages->setEnabled(!FRunLog.Lines().isEmpty());
}

void TfrmBasePublishForm::ShowLogMenu(const QPoint& aPos)
{
    // Refreshes first, so that the copy action reflects the log as it is now and not as it was at
    // the last timer tick.
    UpdateActions();
    QMenu menu(this);
    menu.addAction(actCopyLogMessages);
    menu.addAction(actCopyLogsAsHtml);
    // The position arrives in viewport coordinates, hence the mapping through the viewport. The
    // menu lives on the stack until exec returns and only borrows the actions, which the page
    // owns. The HTML action is added but does not appear while it is invisible.
    menu.exec(pnlLogs->viewport()->mapToGlobal(aPos));
}
