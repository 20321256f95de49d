#pragma once

// The application's per-user settings: named parameters with defaults in the foundation's parameter
// store ("Params.ini", section "Params", in the user's configuration folder).

#include <QSize>
#include <QString>
#include <QVariant>

class TParamManager;

class IAppConfig
{
public:
    virtual ~IAppConfig() = default;
    /// The stored value, or the default when none (or an empty one) is stored; an unregistered
    /// name raises EParamNotFound "Parameter '%s' not found.".
    virtual QVariant GetParam(const QString& paramName) const = 0;
    /// Registers a global, local, unenciphered parameter; raises EParamAlreadyRegistered for a
    /// name registered already.
    virtual void RegisterParam(const QString& paramName, const QVariant& defaultValue) = 0;
    /// Stores the value; an unregistered name raises EParamNotFound.
    virtual void SetParam(const QString& paramName, const QVariant& value) = 0;
};

/// Forwards to a parameter store (the process-wide one unless told otherwise).
class TAppConfigIniImpl : public IAppConfig
{
public:
    TAppConfigIniImpl();
    explicit TAppConfigIniImpl(TParamManager& store) : FStore(store) {}
    QVariant GetParam(const QString& paramName) const override;
    void RegisterParam(const QString& paramName, const QVariant& defaultValue) override;
    void SetParam(const QString& paramName, const QVariant& value) override;

private:
    TParamManager& FStore;
};

namespace AppConfigKeys {
inline constexpr const char* confIsFirstTimeRun = "confIsFirstTimeRun";
inline constexpr const char* confUserLastPublishTargetTabIdx = "confUserLastPublishTargetTabIdx";
inline constexpr const char* confLastSettingsCheckOK = "confLastSettingsCheckOK";
/// The log (HTML) of the last passed settings check.
inline constexpr const char* confLastSettingsCheckMsgs = "confLastSettingsCheckMsgs";
inline constexpr const char* confLastOpenPrjFolder = "confLastOpenPrjFolder";
inline constexpr const char* confAutoOpenLastPrj = "confAutoOpenLastPrj";
inline constexpr const char* confDefaultSortChildDocs = "confDefaultSortChildDocs";
inline constexpr const char* confLastMainFormState = "confLastMainFormState";
inline constexpr const char* confLastMainFormLeft = "confLastMainFormLeft";
inline constexpr const char* confLastMainFormTop = "confLastMainFormTop";
inline constexpr const char* confLastMainFormWidth = "confLastMainFormWidth";
inline constexpr const char* confLastMainFormHeight = "confLastMainFormHeight";
inline constexpr const char* confTextEditorWordWrap = "confTextEditorWordWrap";
inline constexpr const char* confVisibleLeftPane = "confVisibleLeftPane";
inline constexpr const char* confVisibleRightPane = "confVisibleRightPane";
inline constexpr const char* confLastLeftPaneWidth = "confLastLeftPaneWidth";
inline constexpr const char* confLastRightPaneWidth = "confLastRightPaneWidth";
} // namespace AppConfigKeys

/// Registers the application's sixteen parameters with their defaults, in their order; the window
/// size defaults are the screen's size at that moment.
void RegisterConfigDefaults(IAppConfig& conf, const QSize& screenSize);
