#pragma once

// Toasts: small coloured borderless windows that slide up into the bottom-right corner of the work
// area of the screen holding the main window, stack above each other, stay on top without taking
// the focus, and close by themselves after a time-out unless hovered or active. One routine,
// QzNotificationWindowHelper::ShowNotification, shows them from any thread.

#include "foundation/QzUtils.h" // TNotificationType

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class QLabel;
class QTimer;
class QPropertyAnimation;
class TNotificationStack;

namespace QzNotificationLayout {
/// Where each toast goes: `sizesNewestFirst` stacked upwards from the work area's bottom-right
/// corner, newest lowest; the target rectangles in the same order.
std::vector<QRect> StackTargets(const QRect& workArea, const std::vector<QSize>& sizesNewestFirst);
} // namespace QzNotificationLayout

class TNotificationWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TNotificationWindow(QWidget* parent = nullptr);
    ~TNotificationWindow() override;

    int CloseTimeout() const { return FCloseTimeout; }
    /// A new value re-arms the close timer; 0 or less never closes by itself.
    void SetCloseTimeout(int ms);
    TNotificationStack* Stack() const { return FStack; }
    void SetStack(TNotificationStack* s) { FStack = s; }
    bool Closed() const { return FClosed; }
    /// Starts the closing (animated when the toast is on a stack).
    void CloseToast();
    /// False while the toast is active or under the mouse cursor.
    virtual bool CanAutoClose() const;
    void UpdateCloseTimeout();

    QPointer<QPropertyAnimation> PosAnimation;
    QPointer<QPropertyAnimation> FadeAnimation;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    int FCloseTimeout = 0;
    TNotificationStack* FStack = nullptr;
    bool FClosed = false;
    QTimer* FCloseTimer = nullptr;
    bool FWaitingFullTimeout = false;
};

class TNotificationStack
{
public:
    TNotificationStack();
    ~TNotificationStack();
    TNotificationStack(const TNotificationStack&) = delete;
    TNotificationStack& operator=(const TNotificationStack&) = delete;

    void Add(TNotificationWindow* NotificationWindow);
    void Close(TNotificationWindow* NotificationWindow);
    void CloseAll(bool Animate);
    void UpdatePositions();
    /// The open toasts, oldest first.
    const QList<TNotificationWindow*>& Windows() const { return FList; }
    /// The area the toasts stack in (in the toasts' parent's coordinates when they are children).
    QRect WorkArea() const;

    int InPositionAnimationDuration = 1000;
    int InAlphaAnimationDuration = 800;
    int OutPositionAnimationDuration = 500;
    int OutAlphaAnimationDuration = 300;

private:
    // Drops a toast that is being destroyed from both lists.
    void Forget(TNotificationWindow* w);

    QList<TNotificationWindow*> FList;
    // Toasts fading out: out of the stack, but still the stack's to free when it goes first (the
    // fade, and the deletion it ends in, need an event loop that may no longer run).
    QList<TNotificationWindow*> FClosing;
};

class TQzNotificationWindow : public TNotificationWindow
{
    Q_OBJECT
public:
    TQzNotificationWindow(const QString& aMsg, TNotificationType aType, int aCloseTimeout);
    static QColor ColorOf(TNotificationType aType);
    QLabel* MsgLabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TNotificationWindowHelper
{
public:
    static TNotificationWindowHelper& Inst();
    /// Whether the instance exists yet.
    static bool HasInst();
    /// Frees the instance and the toasts still open (before the application object goes).
    static void FreeInst();
    void ShowNotification(const QString& aMsg, TNotificationType aType, int aCloseTimeout, bool aStacked);
    void CloseAllWindows(bool aAnimated);
    TNotificationStack& Stack() { return FWindowStack; }

private:
    TNotificationStack FWindowStack;
};

namespace QzNotificationWindowHelper {
/// Any thread; queued to the UI thread without waiting. The time-out is capped at 9999 ms.
void ShowNotification(const QString& aMsg, TNotificationType aType, int aCloseTimeout = 5000, bool aStacked = true,
                      bool aShow = true);
/// The cap applied to a time-out.
int CappedTimeout(int ms);
} // namespace QzNotificationWindowHelper
