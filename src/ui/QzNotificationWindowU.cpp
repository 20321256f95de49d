/*
 * Shows toast messages and runs their life from creation to deletion. A call from any thread
 * reaches the single TNotificationWindowHelper on the UI thread, which builds a coloured toast and
 * hands it to its stack. The stack slides toasts into the corner, moves them when one arrives or
 * leaves, and keeps closing ones in a second list until their fade ends in deletion. The timer, a
 * click, Esc and a window close go through CloseToast, which leaves the animation to the stack.
 * The helper has to be freed while the application object still exists, because it owns widgets.
 */
#include "ui/QzNotificationWindowU.h"

#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

/// The application's main window: a visible main window first, else any visible top-level window
/// that is not a toast or popup.
QWidget* MainWindow()
{
    // Hidden windows, toasts, popups and tooltips are passed over. The first other window is kept
    // in case no QMainWindow turns up; with no candidate the answer is null, which callers must
    // allow for.
    QWidget* fallback = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<TNotificationWindow*>(w) || w->windowType() == Qt::Popup
            || w->windowType() == Qt::ToolTip)
            continue;
        if (qobject_cast<QMainWindow*>(w))
            return w;
        if (!fallback)
            fallback = w;
    }
    return fallback;
}

/// Where clients cannot place their own windows, the toasts live in the main window's corner.
bool ToastsInsideMainWindow()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && MainWindow();
}

std::unique_ptr<TNotificationWindowHelper> gHelper;

} // namespace

std::vector<QRect> QzNotificationLayout::StackTargets(const QRect& workArea, const std::vector<QSize>& sizesNewestFirst)
{
    std::vector<QRect> out;
    // QRect::bottom() and right() are one less than the true edge, hence the + 1. In a 1920x1040
    // area at the origin, two 521x116 toasts get left 1399 and tops 924 and 808, with no gap
    // between them.
    int bottom = workArea.bottom() + 1;
    for (const QSize& s : sizesNewestFirst) {
        bottom -= s.height();
        out.emplace_back(QPoint(workArea.right() + 1 - s.width(), bottom), s);
    }
    return out;
}

// ---- one toast -----------------------------------------------------------------------------------

TNotificationWindow::TNotificationWindow(QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(0.0);
    FCloseTimer = new QTimer(this);
    FCloseTimer->setSingleShot(true);
    connect(FCloseTimer, &QTimer::timeout, this,
            QzCallbackGuard::Guard(QStringLiteral("QzNotificationWindowU"), [this] {
                // Closing needs a full wait that has just run out and a toast that is neither
                // active nor hovered. Otherwise the timer is set again: short checks while the
                // user is on it, then a whole new time-out.
                if (FWaitingFullTimeout && CanAutoClose())
                    CloseToast();
                else
                    UpdateCloseTimeout();
            }));
}

TNotificationWindow::~TNotificationWindow() = default;

void TNotificationWindow::SetCloseTimeout(int ms)
{
    if (ms == FCloseTimeout)
        return;
    FCloseTimeout = ms;
    UpdateCloseTimeout();
}

void TNotificationWindow::UpdateCloseTimeout()
{
    FCloseTimer->stop();
    if (FCloseTimeout <= 0 || FClosed)
        return;
    // Remembers which wait is running. With a time-out of 5000, a toast hovered when the wait ends
    // is checked every 100 ms; after the pointer has left, it gets the full 5000 ms again.
    FWaitingFullTimeout = CanAutoClose();
    FCloseTimer->start(FWaitingFullTimeout ? FCloseTimeout : 100);
}

bool TNotificationWindow::CanAutoClose() const
{
    // A child toast's frameGeometry is in its parent's coordinates, so the global cursor position
    // is mapped there before the test.
    return !isActiveWindow()
        && !frameGeometry().contains(parentWidget() ? parentWidget()->mapFromGlobal(QCursor::pos()) : QCursor::pos());
}

void TNotificationWindow::CloseToast()
{
    if (FClosed)
        return;
    // Set before anything else, so a second call does nothing and UpdateCloseTimeout cannot start
    // the timer again during the fade.
    FClosed = true;
    FCloseTimer->stop();
    if (FStack)
        FStack->Close(this);
    else
        deleteLater();
}

void TNotificationWindow::closeEvent(QCloseEvent* e)
{
    // A close by the system becomes the animated close.
    e->ignore();
    CloseToast();
}

void TNotificationWindow::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        CloseToast();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- the stack -----------------------------------------------------------------------------------

TNotificationStack::TNotificationStack() = default;

TNotificationStack::~TNotificationStack()
{
    // Each delete calls Forget, which edits the lists: take them first.
    const QList<TNotificationWindow*> all = FList + FClosing;
    FList.clear();
    FClosing.clear();
    for (TNotificationWindow* w : all) {
        w->SetStack(nullptr);
        delete w;
    }
}

void TNotificationStack::Forget(TNotificationWindow* w)
{
    // The toast is already in its destructor when destroyed is emitted, so only its address may be
    // used here.
    FList.removeAll(w);
    FClosing.removeAll(w);
}

QRect TNotificationStack::WorkArea() const
{
    QWidget* main = MainWindow();
    // rect() starts at 0,0, matching the coordinates of toasts that are children of the main
    // window. availableGeometry() is in global coordinates and leaves out areas such as a taskbar.
    if (ToastsInsideMainWindow())
        return main->rect();
    QScreen* screen = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TNotificationStack::Add(TNotificationWindow* w)
{
    w->SetStack(this);
    FList.append(w);
    // A toast also goes without the stack (with the main window it lives in, say): the stack must
    // not free it again.
    QObject::connect(w, &QObject::destroyed, w,
                     QzCallbackGuard::Guard(QStringLiteral("notification stack"), [this, w] { Forget(w); }));
    if (ToastsInsideMainWindow() && !w->parentWidget()) {
        w->setParent(MainWindow(), Qt::Widget);
    }
    const QRect wa = WorkArea();
    // Starts right-aligned just below the work area, so that UpdatePositions slides it up into
    // view. The move follows setParent because a child's position counts from its parent.
    w->move(wa.right() + 1 - w->width(), wa.bottom() + 1);
    w->show();
    w->raise();
    UpdatePositions();
}

void TNotificationStack::UpdatePositions()
{
    std::vector<TNotificationWindow*> open;
    for (auto it = FList.crbegin(); it != FList.crend(); ++it)
        if (!(*it)->Closed())
            open.push_back(*it);
    if (open.empty())
        return;
    std::vector<QSize> sizes;
    for (TNotificationWindow* w : open)
        sizes.push_back(w->size());
    const std::vector<QRect> targets = QzNotificationLayout::StackTargets(WorkArea(), sizes);
    for (size_t k = 0; k < open.size(); ++k) {
        TNotificationWindow* w = open[k];
        if (w->PosAnimation)
            w->PosAnimation->stop();
        auto* slide = new QPropertyAnimation(w, "pos", w);
        // No start value is set, so the slide begins wherever the toast is now, even halfway
        // through a stopped slide.
        slide->setEndValue(targets[k].topLeft());
        slide->setDuration(k == 0 ? InPositionAnimationDuration / 2 : InPositionAnimationDuration);
        slide->setEasingCurve(QEasingCurve::OutBack);
        w->PosAnimation = slide;
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        // A running fade is left alone, so a rearrangement does not restart it. The animation
        // pointers are QPointers and turn null when DeleteWhenStopped frees the animation.
        if (!w->FadeAnimation && w->windowOpacity() < 1.0) {
            auto* fade = new QPropertyAnimation(w, "windowOpacity", w);
            fade->setEndValue(1.0);
            fade->setDuration(InAlphaAnimationDuration);
            fade->setEasingCurve(QEasingCurve::InSine);
            w->FadeAnimation = fade;
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
}

void TNotificationStack::Close(TNotificationWindow* w)
{
    // A toast that is already fading out has left FList, so closing it again ends here.
    const int idx = FList.indexOf(w);
    if (idx < 0)
        return;
    if (w->PosAnimation)
        w->PosAnimation->stop();
    if (w->FadeAnimation)
        w->FadeAnimation->stop();
    const QRect wa = WorkArea();
    auto* slide = new QPropertyAnimation(w, "pos", w);
    slide->setEndValue(QPoint(wa.right() + 1, w->y()));
    slide->setDuration(OutPositionAnimationDuration);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    w->PosAnimation = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    auto* fade = new QPropertyAnimation(w, "windowOpacity", w);
    fade->setEndValue(0.0);
    fade->setDuration(OutAlphaAnimationDuration);
    fade->setEasingCurve(QEasingCurve::InSine);
    // The toast is deleted when the fade ends. With the default durations that is after 300 ms,
    // which cuts the 500 ms slide short. A fade stopped early does not emit finished.
    QObject::connect(fade, &QAbstractAnimation::finished, w, &QObject::deleteLater);
    w->FadeAnimation = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    const bool wasActive = w->isActiveWindow();
    FList.removeAt(idx);
    FClosing.append(w);
    // Focus moves to the next older toast, or to the new oldest one if the closed toast was the
    // oldest: closing index 2 activates index 1, closing index 0 activates the new index 0.
    if (wasActive && !FList.isEmpty())
        FList.at(qMax(0, idx - 1))->activateWindow();
    UpdatePositions();
}

void TNotificationStack::CloseAll(bool Animate)
{
    // Works from the newest down. Each pass must take w out of FList or the loop would not end;
    // CloseToast normally does so through Close.
    while (!FList.isEmpty()) {
        TNotificationWindow* w = FList.last();
        if (Animate) {
            w->CloseToast();
            if (!FList.isEmpty() && FList.last() == w) { // already closing: it only waits for its fade
                FList.removeLast();
                if (!FClosing.contains(w))
                    FClosing.append(w);
            }
        } else {
            FList.removeLast();
            delete w;
        }
    }
}

// ---- the system's toast --------------------------------------------------------------------------

QColor TQzNotificationWindow::ColorOf(TNotificationType aType)
{
    switch (aType) {
    case TNotificationType::ntInfo: return QColor(0x0D, 0x8B, 0xF2);
    case TNotificationType::ntSuccess: return QColor(0x0F, 0x6D, 0x0D);
    case TNotificationType::ntError: return QColor(0xE2, 0x28, 0x23);
    case TNotificationType::ntWarning: return QColor(0xEA, 0x93, 0x00);
    }
    return QColor(Qt::black);
}

TQzNotificationWindow::TQzNotificationWindow(const QString& aMsg, TNotificationType aType, int aCloseTimeout)
{
    setWindowTitle(MainWindow() ? MainWindow()->windowTitle() : QStringLiteral("Notification"));
    const float f = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(521, f, 1), QzUiUtils::ScaleSizeByFactors(116, f, 1));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    MsgLabel = new QLabel(this);
    MsgLabel->setTextFormat(Qt::PlainText);
    MsgLabel->setText(aMsg);
    MsgLabel->setAlignment(Qt::AlignCenter);
    MsgLabel->setWordWrap(true);
    MsgLabel->setAutoFillBackground(true);
    MsgLabel->setContentsMargins(8, 4, 8, 4);
    QPalette p = MsgLabel->palette();
    p.setColor(QPalette::Window, ColorOf(aType));
    p.setColor(QPalette::WindowText, Qt::white);
    MsgLabel->setPalette(p);
    QFont font = MsgLabel->font();
    font.setPixelSize(QzUiUtils::ScaleSizeByFactors(22, f, 1));
    MsgLabel->setFont(font);
    MsgLabel->installEventFilter(this);
    lay->addWidget(MsgLabel);
    MsgLabel->setCursor(Qt::PointingHandCursor);
    MsgLabel->setToolTip(QString());
    // Starts the close timer, so the time-out counts from construction and not from the end of the
    // slide.
    SetCloseTimeout(aCloseTimeout);
}

bool TQzNotificationWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == MsgLabel && event->type() == QEvent::MouseButtonRelease) {
        CloseToast();
        return true;
    }
    return TNotificationWindow::eventFilter(watched, event);
}

// ---- the helper ----------------------------------------------------------------------------------

TNotificationWindowHelper& TNotificationWindowHelper::Inst()
{
    if (!gHelper) {
        gHelper = std::make_unique<TNotificationWindowHelper>();
        // The toasts are widgets: they go before the application object does, also where the event
        // loop never ran (no aboutToQuit), instead of from a static destructor after it is gone.
        if (qApp) {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                             QzCallbackGuard::Guard(QStringLiteral("notifications"), [] { FreeInst(); }));
            qAddPostRoutine(FreeInst);
        }
    }
    return *gHelper;
}

bool TNotificationWindowHelper::HasInst()
{
    return gHelper != nullptr;
}

void TNotificationWindowHelper::FreeInst()
{
    // Runs from aboutToQuit and again as a post routine; resetting an empty pointer does nothing.
    // Destroying the helper destroys its stack, which deletes open and fading toasts.
    gHelper.reset();
}

void TNotificationWindowHelper::ShowNotification(const QString& aMsg, TNotificationType aType, int aCloseTimeout,
                                                 bool aStacked)
{
    auto* w = new TQzNotificationWindow(aMsg, aType, aCloseTimeout);
    if (aStacked)
        FWindowStack.Add(w);
    else
        delete w;
}

void TNotificationWindowHelper::CloseAllWindows(bool aAnimated)
{
    FWindowStack.CloseAll(aAnimated);
}

int QzNotificationWindowHelper::CappedTimeout(int ms)
{
    // Only the upper end is limited: 12000 becomes 9999, while 0 or a negative value passes
    // through and means the toast does not close by itself.
    return qMin(ms, 9999);
}

void QzNotificationWindowHelper::ShowNotification(const QString& aMsg, TNotificationType aType, int aCloseTimeout,
                                                  bool aStacked, bool aShow)
{
    if (!aShow || !qApp)
        return;
    const int timeout = CappedTimeout(aCloseTimeout);
    // On the UI thread the toast is made before this returns. Other threads post copies of the
    // arguments to the application's thread, since widgets may be used only there.
    if (QThread::currentThread() == qApp->thread()) {
        TNotificationWindowHelper::Inst().ShowNotification(aMsg, aType, timeout, aStacked);
        return;
    }
    QMetaObject::invokeMethod(qApp,
                              QzCallbackGuard::Guard(QStringLiteral("ShowNotification"),
                                                     [aMsg, aType, timeout, aStacked] {
                                                         TNotificationWindowHelper::Inst().ShowNotification(
                                                             aMsg, aType, timeout, aStacked);
                                                     }),
                              Qt::QueuedConnection);
}
