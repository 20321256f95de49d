#pragma once

// The widget side of the application core's services: message boxes and toasts for the program's
// host (TAppFormsHost), and the boxes of start-up (usage, earlier crash reports). Until the widget
// kit's own boxes exist these are plain Qt widgets.

#include "app/AppHost.h"
#include "app/AppLang.h"
#include "foundation/QzUtils.h"

#include <QString>
#include <QWidget>

class QMessageBox;

namespace AppForms {

/// Installs the application core's host with its forms (TAppFormsHost over TAppUiApplication) unless
/// a host of the core is installed already (the program's is), the wait form as the data layer's
/// runner of long work, and the UI providers (`InstallUiProviders`).
void InstallFormHooks();
/// The application object's UI theme (the light theme) and form-class registry come from the widget
/// kit; trees take their colours from that theme.
void InstallUiProviders();
/// The command-line usage in a plain message box (never on a console).
void ShowUsage(const QString& usageText);
/// Tells the user that the program ended unexpectedly last time and where the report is.
void OfferCrashReport(const QString& reportPath, const QString& summary);
/// Shows an error box (UI thread).
void ShowError(const QString& message);

/// The boxes, made but not shown (the picture tool draws them).
QMessageBox* MakeUsageBox(const QString& usageText);
QMessageBox* MakeCrashReportBox(const QString& reportPath, const QString& summary);

/// The toast kind that shows an alert of the context's system services.
TNotificationType NotificationTypeOf(TAlertType type);

/// What TAppFormsHost shows: the kit's toasts (any thread) and modal boxes (UI thread).
void ShowToast(const QString& text, TNotificationType type, int durationMs);
bool ShowPrompt(TPromptKind kind, const QString& text);
void ShowAlert(const QString& text, TAlertType type);
int ShowDlg(const QString& text, TMsgDlgType type, int buttons);

} // namespace AppForms

/// The application core's host questions answered with forms: toasts, alerts, message boxes and
/// dialogs. The program's host derives through it; tests of forms install a host without it.
template <class TBase>
class TAppFormsHost : public TBase
{
public:
    void ShowToast(const QString& text, TNotificationType type, int durationMs) override
    {
        AppForms::ShowToast(text, type, durationMs);
    }
    bool Prompt(TPromptKind kind, const QString& text) override { return AppForms::ShowPrompt(kind, text); }
    void ShowAlert(const QString& text, TAlertType type) override { AppForms::ShowAlert(text, type); }
    int ShowDlg(const QString& text, TMsgDlgType type, int buttons) override
    {
        return AppForms::ShowDlg(text, type, buttons);
    }
};
