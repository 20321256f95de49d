#pragma once

// A wide, light-green panel over a pane telling the user what a longer operation is doing, with an
// optional animated preloader and the busy cursor. A click hides it.

#include <QFrame>

class QLabel;
class TqzChromePanel;
class TQzSpinner;

enum class TMessagePosition : int { mpUndefined, mpCenter };
enum class TMessageIconType : int { mitNone, mitPreloader, mitInfo, mitWarning, mitError, mitSuccess };

class TQzFlashMessagePanel : public QFrame
{
    Q_OBJECT
public:
    TQzFlashMessagePanel(QObject* aOwner, QWidget* aParent, TMessagePosition APanelPosition);

    void ShowFlashMessage(const QString& aHtmlMsg, bool aEnsureVisible, TMessageIconType aMsgType, bool aBusyCursor);
    void HideMessage();
    TMessagePosition PanelPosition() const { return FPanelPosition; }
    void SetPanelPosition(TMessagePosition aPos);
    TMessageIconType MessageIconType() const { return FMessageIconType; }
    void SetMessageIconType(TMessageIconType aType);
    void PerformUserCustomScale(int aDesignTimeFontSizePt, float aSystemScale, float aUserScale);
    /// The style sheet of the message for a design font size and the two factors.
    static QString GetCssStyles(int aDesignTimeFontSizePt, float aSystemScale, float aUserScale);
    /// The message as shown: wrapped in one paragraph unless it starts with "<p" (any case).
    static QString MessageHtml(const QString& aHtmlMsg);
    /// The message's HTML now shown.
    QString Html() const { return FHtml; }

    TqzChromePanel* pnlClient = nullptr;
    QWidget* pnlImageParent = nullptr;
    TQzSpinner* imgIcon = nullptr;
    QLabel* pnlHtml = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pnlHtmlClick();
    QString styledHtml() const;
    TMessagePosition FPanelPosition = TMessagePosition::mpUndefined;
    TMessageIconType FMessageIconType = TMessageIconType::mitNone;
    QString FCss;
    QString FHtml;
};

namespace QzFlashMessagePanelFormU {
void ShowFlashMessageIfAssigned(TQzFlashMessagePanel* panel, const QString& aHtmlMsg, bool aEnsureVisible,
                                TMessageIconType aMsgType, bool aBusyCursor);
}
