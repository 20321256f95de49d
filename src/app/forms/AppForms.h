#pragma once

// The widget side of the application core's services: message boxes, the busy cursor and toasts
// behind the hooks of the layers below, and the boxes of start-up (usage, earlier crash reports).
// Until the widget kit's own boxes exist these are plain Qt widgets.

#include "app/AppLang.h"
#include "foundation/QzUtils.h"

#include <QString>
#include <QWidget>

class QMessageBox;

namespace AppForms {

/// Installs the error box, the busy cursor and the system service's toasts and dialogs, and the
/// UI providers (`InstallUiProviders`).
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

} // namespace AppForms
