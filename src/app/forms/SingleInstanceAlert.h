#pragma once

#include <QDialog>

class QLabel;

/// Tells the user that the program already runs, and closes itself after 4 seconds.
class TfrmSingleInstanceAlert : public QDialog
{
    Q_OBJECT
public:
    TfrmSingleInstanceAlert(QWidget* owner, const QString& appName);

    /// Puts the application name in place of the text's "%".
    static QString FormatWithAppName(const QString& text, const QString& appName);
    QLabel* lblNotice = nullptr;
    QLabel* lblCountDown = nullptr;
    /// How long the alert stays (4000 ms).
    static constexpr int CloseAfterMs = 4000;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FCloseScheduled = false;
};
