#include "app/forms/AppForms.h"
#include "app/forms/ProjectDialogs.h"

#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/AppGlobals.h"
#include "app/AppUtils.h"
#include "app/QzEventBus.h"
#include "foundation/QzAppHooks.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzNotificationWindowU.h"
#include "ui/Wait.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <memory>

namespace {

QMessageBox::Icon iconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
    }
}

int showDlg(const QString& text, TMsgDlgType type, int buttons)
{
    QMessageBox box(iconOf(type), AppGlobals::AppDisplayName(), text);
    struct Map
    {
        int Btn;
        QMessageBox::StandardButton Std;
        int Result;
    };
    static const Map map[] = {{mbYes, QMessageBox::Yes, mrYes},
                              {mbNo, QMessageBox::No, mrNo},
                              {mbOK, QMessageBox::Ok, mrOk},
                              {mbCancel, QMessageBox::Cancel, mrCancel},
                              {mbAbort, QMessageBox::Abort, mrAbort},
                              {mbRetry, QMessageBox::Retry, mrRetry},
                              {mbIgnore, QMessageBox::Ignore, mrIgnore}};
    QMessageBox::StandardButtons std;
    for (const Map& m : map)
        if (buttons & m.Btn)
            std |= m.Std;
    box.setStandardButtons(std ? std : QMessageBox::Ok);
    const int clicked = box.exec();
    for (const Map& m : map)
        if (clicked == m.Std)
            return m.Result;
    return mrNone;
}

} // namespace

namespace AppForms {

void ShowError(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), AppGlobals::AppDisplayName(), message);
}

namespace {

// The status, label and tag choosers of the widget kit save and announce through the project rules,
// so a choice in any view is stored like every other metadata change and every view hears of it.
void installChooserHooks()
{
    TQzChooserHooks& h = ChooserHooks();
    h.ProjectDbMgrOf = [](TAppContext* ctx) { return ctx ? ctx->ProjectDbMgr.get() : nullptr; };
    h.SaveFileMetadata = [](TAppContext* ctx, const QString& prjFolder, const QString& path, TSQLFileMeta& meta,
                            const QString& fieldsCsv) {
        if (ctx)
            TAppUtils::SaveFileMetadata(*ctx, prjFolder, path, &meta, fieldsCsv, true, false, false, nullptr);
    };
    h.PostFileMetadataModified = [](TAppContext* ctx, const QString& projectFolder, const QString& path,
                                    const std::shared_ptr<TSQLFileMeta>& meta, const QString& fieldName) {
        if (ctx && ctx->GlobalEventBus && !AppGlobals::IsAppClosing())
            ctx->GlobalEventBus->Post(
                std::make_unique<TEventFileMetadataModified>(nullptr, projectFolder, path, meta, fieldName, false));
    };
    h.PostTagNameChanged = [](TAppContext* ctx, const QString& projectFolder, qint64 tagId, const QString& tagName) {
        if (ctx && ctx->GlobalEventBus)
            ctx->GlobalEventBus->Post(std::make_unique<TEventTagNameChanged>(nullptr, projectFolder, tagId, tagName));
    };
    h.ReplaceAppNamePlaceholder = [](const QString& text) { return AppGlobals::ReplaceAppNamePlaceholder(text); };
}

} // namespace

void InstallFormHooks()
{
    ProjectDialogs::InstallProjectRuleHooks();
    // The error box and the busy cursor are the widget kit's (installed before these); alerts are its
    // toasts, which any thread may ask for.
    TWinSystem::SetShowAlertHook([](const QString& text, TAlertType type) {
        QzNotificationWindowHelper::ShowNotification(text, NotificationTypeOf(type));
    });
    TWinSystem::SetShowDlgHook(&showDlg);
    installChooserHooks();
    // Long data-layer work (tag deletion across folders, imports) runs behind the wait form.
    TWait::InstallAsWaitRunner();
    InstallUiProviders();
}

QMessageBox* MakeUsageBox(const QString& usageText)
{
    auto* box = new QMessageBox(QMessageBox::Information, AppGlobals::AppDisplayName(), usageText);
    // A fixed-pitch font keeps the option column aligned.
    box->setStyleSheet(QStringLiteral("QLabel { font-family: monospace; }"));
    return box;
}

void ShowUsage(const QString& usageText)
{
    std::unique_ptr<QMessageBox> box(MakeUsageBox(usageText));
    box->exec();
}

QMessageBox* MakeCrashReportBox(const QString& reportPath, const QString& summary)
{
    auto* box = new QMessageBox(QMessageBox::Warning, AppGlobals::AppDisplayName(),
                                AppGlobals::AppDisplayName()
                                    + QStringLiteral(" closed unexpectedly last time (%1).").arg(summary));
    box->setInformativeText(QStringLiteral("A report was saved to:\n%1").arg(reportPath));
    return box;
}

void OfferCrashReport(const QString& reportPath, const QString& summary)
{
    std::unique_ptr<QMessageBox> box(MakeCrashReportBox(reportPath, summary));
    box->exec();
}

TNotificationType NotificationTypeOf(TAlertType type)
{
    switch (type) {
    case TAlertType::atSuccess: return TNotificationType::ntSuccess;
    case TAlertType::atError: return TNotificationType::ntError;
    case TAlertType::atWarning: return TNotificationType::ntWarning;
    default: return TNotificationType::ntInfo;
    }
}

} // namespace AppForms
