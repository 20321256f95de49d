#pragma once

// A modal "Attention" box for messages that need more than plain text: an icon for the kind of
// message, the message rendered as HTML, OK and Cancel. A link goes to the caller's handler, or
// else follows the rule of our HTML panels (web and mail links open in the desktop's programs,
// local paths are shown in the file manager, nothing else is launched). Ctrl+C or the context menu
// copies the message's HTML source.

#include "foundation/QzUtils.h" // TNotificationType

#include <QDialog>
#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QTextBrowser;

using TUrlClickHandler = std::function<void(const QString& aUrl)>;

class TfrmQzHtmlMsgBox : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQzHtmlMsgBox(QWidget* AOwner = nullptr);

    QString HtmlMessage() const { return FHtmlSource; }
    /// Stores the message without control characters and line breaks (tabs stay).
    void SetHtmlMessage(const QString& value);
    QString StyleSheet() const { return FCss; }

    /// Fills the box and shows it modally over the parent; the dialog's result.
    int ShowHtmlMessage(QWidget* aParentForm, const QString& AHtmlMessage, TNotificationType aMsgType,
                        const QString& aTitle, const QString& aCssCode, bool aCssCodeAppend, bool aShowBallonHint,
                        TUrlClickHandler AUrlClickHandler, bool aForceStayOnTop);
    /// Fills the box without showing it (ShowHtmlMessage starts with this).
    void Prepare(const QString& AHtmlMessage, TNotificationType aMsgType, const QString& aTitle,
                 const QString& aCssCode, bool aCssCodeAppend, TUrlClickHandler AUrlClickHandler);
    void pnlMsgUrlClick(const QString& href);
    void pmiCopyMessageClick();

    static QIcon IconOf(TNotificationType aType);

    QTextBrowser* pnlMsg = nullptr;
    QLabel* imgShowIcon = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QMenu* pmMsg = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Render();
    QString FHtmlSource;
    QString FCss;
    TUrlClickHandler FUrlClickHandler;
};

namespace QzHtmlMsgBoxU {
/// Shows a box (a height above 0 replaces the designed one) and frees it; the modal result.
int ShowHtmlMsgBox(QWidget* aOwnerForm, const QString& AHtmlMessage,
                   TNotificationType aMsgType = TNotificationType::ntInfo, const QString& aTitle = QString(),
                   const QString& aCssCode = QString(), bool aCssCodeAppend = true, bool aShowBallonHint = false,
                   TUrlClickHandler AUrlClickHandler = {}, int aHeight = 0, bool aForceStayOnTop = false);
} // namespace QzHtmlMsgBoxU
