#pragma once

// A status strip for a long action: "Status:", a state icon (working, failed, succeeded) and an
// HTML text.

#include "foundation/QzUtils.h"

#include <QFrame>

class QLabel;
class TqzChromePanel;
class TQzSpinner;

class TfraQzActionStatusbar : public QFrame
{
    Q_OBJECT
public:
    explicit TfraQzActionStatusbar(QWidget* parent = nullptr);
    void SetStatusText(const QString& aHtml);
    TActionState State() const { return FState; }
    /// Shows the state's icon; states without an icon of their own leave the strip as it is.
    void SetState(TActionState aState);

    TqzChromePanel* pnlClient = nullptr;
    QLabel* lblCaption = nullptr;
    QLabel* imgSucceeded = nullptr;
    QLabel* imgError = nullptr;
    TQzSpinner* imgWorking = nullptr;
    QLabel* pnlStatusText = nullptr;

private:
    TActionState FState = TActionState::asIdle;
};
