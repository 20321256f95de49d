#pragma once

// A boxed, pale-yellow information panel with a header and an HTML body, docked at the top or the
// bottom of its parent.

#include <QFrame>
#include <functional>

class QLabel;
class QTextBrowser;

using TUrlClickHandler = std::function<void(const QString& aUrl)>;
enum class TInfoPanelSide : int { ipsTop, ipsBottom };

class TfraQzHtmlInfoPanel : public QFrame
{
    Q_OBJECT
public:
    /// A text that does not start with "<" (an empty one too) is wrapped in a paragraph. Without a
    /// click handler a link goes to the kit's default handler (http, https, mailto, local paths).
    TfraQzHtmlInfoPanel(QWidget* aParent, const QString& aHtmlText, TInfoPanelSide aSide, const QString& aHeader,
                        TUrlClickHandler AUrlClickHandler, int aHeight, int aMargin);
    void SetDisplaySide(TInfoPanelSide aSide);
    TInfoPanelSide DisplaySide() const { return FSide; }
    QString Html() const { return FHtml; }

    QFrame* pnlClient = nullptr;
    QWidget* pnlInfoHeader = nullptr;
    QLabel* imgIcon = nullptr;
    QLabel* lblInfoHeader = nullptr;
    QTextBrowser* pnlInfoText = nullptr;

private:
    void pnlInfoTextUrlClick(const QUrl& url);
    TUrlClickHandler FUrlClickHandler;
    TInfoPanelSide FSide = TInfoPanelSide::ipsTop;
    QString FHtml;
};

namespace QzHtmlInfoPanelFrameU {
TfraQzHtmlInfoPanel* ShowHtmlInfoPanel(QWidget* aParent, const QString& aHtmlText, const QString& aHeader,
                                       TUrlClickHandler AUrlClickHandler, TInfoPanelSide aSide, int aHeight,
                                       int aMargin);
}
