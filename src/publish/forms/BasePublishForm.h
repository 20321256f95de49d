#pragma once

// The page of one publish target on the publish tab: where the target publishes to (with an editor
// of that destination), a Publish button with "force re-generate" in its drop-down, a working
// indicator while the project is being published, and the log of the runs this page started. A run
// is asked for by posting a request on the global bus; its reports come back on the same bus and
// are matched to the page by the run's initiator. Subclasses state their target, stages, validation
// and destination editor.

#include "app/QzEventBus.h"
#include "data/publish/PublishTypes.h"
#include "publish/framework/PublishRunLog.h"
#include "ui/FormBase.h"

class QAction;
class QLabel;
class QMenu;
class QTextBrowser;
class QTimer;
class QToolButton;
class QVBoxLayout;
class TQzSpinner;
class TSQLPublishProcess;
class TEventPublishProcessLog;
class TEventPublishProcessStateChanged;

class TfrmBasePublishForm : public TfrmWorkspaceAware
{
    Q_OBJECT
public:
    TfrmBasePublishForm(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                        TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmBasePublishForm() override;
    void AfterConstruction() override;

    /// Shows the destination of the open project's settings (nothing without a project).
    void PrepareForPublish();
    /// The settings of this page's target in the open project's data (made when missing); null
    /// without a project. Raises "GetSupportedPublishType should be overridden!" for a page without
    /// a type.
    TPublishSettings* GetPublishSettings() const;
    /// Stores the project's publish settings list; false without a project.
    bool SavePublishSettings();

    virtual void ShowDestination(TPublishSettings& aSettings);
    /// Checks the settings and asks for a run; nothing without an open project.
    virtual void Publish(bool aForceRegenerate);
    /// Base: the local output fields of the type's local target are copied to its upload targets.
    virtual bool ValidateSettings(TPublishSettings& aSettings, bool aShowMessage);
    virtual TPublishStages GetPublishActions() const;
    virtual void UpdateFromPublishProcess(const TSQLPublishProcess& aRecord, qint32 aState, TPublishStage aStage);
    /// Whether the page has a settings page of its own ("Publish Settings").
    virtual bool HasSettingsSubForm() const { return false; }
    /// A new settings page (owned by the caller's navigation), null when the page has none.
    virtual QWidget* CreateSettingsSubForm(QWidget* aParent);
    virtual void EditDestination(const QString& aLink);
    virtual TPublishType GetSupportedPublishType() const { return TPublishType::ptUndefined; }
    virtual TFileServerProtocol GetSupportedFileServerProtocol() const { return TFileServerProtocol::fspNone; }

    /// "<a href=...>text<a>" for a text, the red "Value not set" for none (templates kept as the
    /// pages always wrote them; Qt's rich text reads them).
    static QString MakeLinkOrNotSetHtml(const QString& aText, const QString& aLink);
    /// Appends one report to the log (debug lines are dropped).
    void AddLogLine(qint32 aState, const QString& aText);
    const TPublishRunLog& RunLog() const { return FRunLog; }
    /// Working indicator and buttons as the project's publishing state says (also on a timer).
    void UpdateActions();

    QWidget* pnlTopbar = nullptr;
    QLabel* lblPublishSettings = nullptr;
    QWidget* pnlClient = nullptr;
    QVBoxLayout* lytClient = nullptr;
    QWidget* pnlDestination = nullptr;
    QLabel* lblDestination = nullptr;
    QLabel* lblDestinationValue = nullptr;
    QToolButton* btnEditDestination = nullptr;
    QWidget* pnlBottomBar = nullptr;
    TQzSpinner* imgWorking = nullptr;
    QToolButton* btnPublish = nullptr;
    QToolButton* btnMoreSettings = nullptr;
    QTextBrowser* pnlLogs = nullptr;
    QMenu* pmPublish = nullptr;
    QAction* actPublish = nullptr;
    QAction* actPublishForceRegenerate = nullptr;
    QAction* actCopyLogMessages = nullptr;
    QAction* actCopyLogsAsHtml = nullptr;
    QAction* actMoreSettings = nullptr;

protected:
    /// The link of a destination (the settings' output path or server address).
    virtual QString DestinationLink(const TPublishSettings& aSettings) const;
    void SetWorkingIndicator(bool aWorking);
    void RenderLog();

private:
    void OnPublishProcessStateChanged(TEventPublishProcessStateChanged& aEvent);
    void OnPublishProcessLog(TEventPublishProcessLog& aEvent);
    void ShowLogMenu(const QPoint& aPos);

    TPublishRunLog FRunLog;
    TQzSubscriptions FSubscriptions;
    QTimer* FStateTimer = nullptr;
};
