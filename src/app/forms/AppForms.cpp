/*
 * Turns the application core's requests for messages into Qt message boxes and toasts. Calls from
 * the host arrive at the functions of the AppForms namespace, which translate the core's kinds,
 * button bits and results into those of Qt or the widget kit, and back. The modal boxes block
 * their caller until they are answered, while toasts are passed on to the notification helper.
 * InstallFormHooks ties this to the running program and belongs in start-up, before anything asks
 * for a form.
 */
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

// The table is used in both directions: button bits select Qt buttons, and the clicked Qt button
// selects the result. For example, mbYes | mbNo shows two buttons, and a click on No comes back as
// mrNo. A new button kind needs just one more row.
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
    // With no known bit set the box still gets an OK button, and clicking it returns mrOk because
    // the table has a row for it.
    box.setStandardButtons(std ? std : QMessageBox::Ok);
    const int clicked = box.exec();
    for (const Map& m : map)
        if (clicked == m.Std)
            return m.Result;
    // Reached only when the box reports a button that is not in the table.
    return mrNone;
}

} // namespace

namespace AppForms {

void ShowError(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), AppGlobals::AppDisplayName(), message);
}

void ShowToast(const QString& text, TNotificationType type, int durationMs)
{
    QzNotificationWindowHelper::ShowNotification(text, type, durationMs);
}

bool ShowPrompt(TPromptKind kind, const QString& text)
{
    return ProjectDialogs::ShowPrompt(kind, text);
}

void ShowAlert(const QString& text, TAlertType type)
{
    // Alerts are the kit's toasts, which any thread may ask for.
    QzNotificationWindowHelper::ShowNotification(text, NotificationTypeOf(type));
}

int ShowDlg(const QString& text, TMsgDlgType type, int buttons)
{
    return showDlg(text, type, buttons);
}

void InstallFormHooks()
{
    // The widget kit and the core ask the program's host (unless one that answers for the core, as
    // the program's does, is installed already).
    if (!dynamic_cast<TAppUiApplication*>(&QzUiApp::Get()))
        QzAppHost::Install(std::make_shared<TAppFormsHost<TAppUiApplication>>());
    // Long data-layer work (tag deletion across folders, imports) runs behind the wait form.
    TWait::InstallAsWaitRunner();
    InstallUiProviders();
}

// The box has no parent, so the caller owns it and must delete it, as ShowUsage does with a
// unique_ptr.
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

// The caller owns this box too. Here arg() applies only to the literal with the marker, not to the
// joined text, so a percent sign in the display name is left alone.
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

// Alert kinds without a case of their own are shown as plain information.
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
