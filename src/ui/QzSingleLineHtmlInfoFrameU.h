#pragma once

// A one-line, pale-yellow HTML information bar with an optional close button. Closing frees the
// bar after the click has been handled and reports it through OnClosePanel.

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;

class TfraQzSingleLineHtmlInfo : public QFrame
{
    Q_OBJECT
public:
    using TUrlClickHandler = std::function<void(const QString& aUrl)>;
    using TNotifyEvent = std::function<void(QObject* sender)>;
    /// `aAlignment` is the edge of the parent it sits on (Qt::AlignTop, AlignBottom, AlignLeft,
    /// AlignRight); the shadow line goes on the side facing the rest of the window.
    TfraQzSingleLineHtmlInfo(QWidget* aParent, const QString& aHtmlText, Qt::Alignment aAlignment,
                             TUrlClickHandler AUrlClickHandler, bool aShowCloseBtn, TNotifyEvent aOnClosePanelEvent);
    ~TfraQzSingleLineHtmlInfo() override;

    TNotifyEvent OnClosePanel;
    QFrame* pnlClient = nullptr;
    QLabel* imgIcon = nullptr;
    QLabel* lblHtmlInfo = nullptr;
    QToolButton* btnClose = nullptr;

    /// The style sheet border of `pnlClient` for an alignment (the shadow line's side).
    static QString ShadowLineStyle(Qt::Alignment aAlignment);

private:
    void btnCloseClick();
    TUrlClickHandler FUrlClickHandler;
};

namespace QzSingleLineHtmlInfoFrameU {
TfraQzSingleLineHtmlInfo* ShowSingleLineHtmlInfo(QWidget* aParent, const QString& aHtmlText,
                                                 TfraQzSingleLineHtmlInfo::TUrlClickHandler AUrlClickHandler,
                                                 Qt::Alignment aAlignment, bool aShowCloseBtn,
                                                 TfraQzSingleLineHtmlInfo::TNotifyEvent aOnClosePanelEvent);
}
