#include "app/forms/AppForms.h"
#include "app/forms/AppUiApplication.h"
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

void InstallFormHooks()
{
    ProjectDialogs::InstallProjectRuleHooks();
    // The error box and the busy cursor are the widget kit's (installed before these); alerts are its
    // toasts, which any thread may ask for.
    TWinSystem::SetShowAlertHook([](const QString& text, TAlertType type) {
        QzNotificationWindowHelper::ShowNotification(text, NotificationTypeOf(type));
    });
    TWinSystem::SetShowDlgHook(&showDlg);
    // The widget kit asks the application core through its one interface (unless the workspace's,
    // which answers for the core too, is installed already).
    if (!dynamic_cast<TAppUiApplication*>(&QzUiApp::Get()))
        QzUiApp::Install(std::make_shared<TAppUiApplication>());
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
