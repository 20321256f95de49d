/*
 * Shows a modal notice that the program already runs and accepts itself after CloseAfterMs. The
 * constructor only builds the labels; the timer starts with the first show event, so building the
 * dialog early costs no display time.
 */
#include "app/forms/SingleInstanceAlert.h"

#include "app/AppLang.h"

#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TfrmSingleInstanceAlert::TfrmSingleInstanceAlert(QWidget* owner, const QString& appName) : QDialog(owner)
{
    setWindowTitle(FormatWithAppName(QStringLiteral("% Notification"), appName));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    lblNotice =
        new QLabel(FormatWithAppName(QStringLiteral("Another instance of % is already running."), appName), this);
    QFont bold = lblNotice->font();
    bold.setBold(true);
    lblNotice->setFont(bold);
    // Fixed text that does not count down; its 4 seconds must match CloseAfterMs.
    lblCountDown = new QLabel(QStringLiteral("This window will be closed in 4 seconds."), this);
    layout->addWidget(lblNotice);
    layout->addWidget(lblCountDown);
    setMinimumWidth(360);
}

QString TfrmSingleInstanceAlert::FormatWithAppName(const QString& text, const QString& appName)
{
    return AppLang::FillPercentPlaceholders(text, {appName});
}

void TfrmSingleInstanceAlert::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FCloseScheduled)
        return;
    // Stays set, so showing the dialog again starts no second timer.
    FCloseScheduled = true;
    QTimer::singleShot(CloseAfterMs, this, &QDialog::accept);
}
