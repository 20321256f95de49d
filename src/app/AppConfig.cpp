#include "app/AppConfig.h"

#include "foundation/ParamManager.h"

TAppConfigIniImpl::TAppConfigIniImpl() : FStore(TParamManager::GetInstance()) {}

QVariant TAppConfigIniImpl::GetParam(const QString& paramName) const
{
    // The file keeps text; a value reads back with its default's kind ("True"/"1" for a Boolean).
    TParamItem& item = FStore.ParamByName(paramName);
    const QVariant value = item.Value();
    if (value.typeId() != QMetaType::QString || item.DefaultValue.typeId() == QMetaType::QString)
        return value;
    const QString text = value.toString().trimmed();
    switch (item.DefaultValue.typeId()) {
    case QMetaType::Bool:
        return QVariant(text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1"));
    case QMetaType::Int: return QVariant(item.AsInteger());
    default: return value;
    }
}

void TAppConfigIniImpl::RegisterParam(const QString& paramName, const QVariant& defaultValue)
{
    // The process-wide store outlives a context: a context made again in the same process (a test
    // program's next test) finds its parameters there already, with the same defaults.
    if (const TParamItem* known = FStore.FindParam(paramName); known && known->DefaultValue == defaultValue)
        return;
    FStore.RegisterParam(paramName, defaultValue, TParamSystemScope::ssGlobal, TParamPersistenceScope::psLocal,
                         TParamEncryption::peEncryptionOff);
}

void TAppConfigIniImpl::SetParam(const QString& paramName, const QVariant& value)
{
    FStore.SetParamValue(paramName, value);
}

void RegisterConfigDefaults(IAppConfig& conf, const QSize& screenSize)
{
    using namespace AppConfigKeys;
    const auto reg = [&conf](const char* key, const QVariant& value) { conf.RegisterParam(QLatin1String(key), value); };
    reg(confIsFirstTimeRun, true);
    reg(confUserLastPublishTargetTabIdx, 0);
    reg(confLastSettingsCheckOK, false);
    reg(confLastSettingsCheckMsgs, QString());
    reg(confLastOpenPrjFolder, QString());
    reg(confAutoOpenLastPrj, false);
    reg(confDefaultSortChildDocs, false);
    reg(confLastMainFormState, 2);
    reg(confLastMainFormLeft, 0);
    reg(confLastMainFormTop, 0);
    reg(confLastMainFormWidth, screenSize.width());
    reg(confLastMainFormHeight, screenSize.height());
    reg(confTextEditorWordWrap, true);
    reg(confVisibleLeftPane, 0);
    reg(confVisibleRightPane, -1);
    reg(confLastLeftPaneWidth, 0);
    reg(confLastRightPaneWidth, 0);
}
