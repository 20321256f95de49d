/*
 * Checks that calls made through the foundation layer reach the UI kit once its hooks are
 * installed: clipboard, busy cursor, red text and error boxes. Each of those tests holds a guard
 * that installs the hooks and resets them at its end, so no test leaves them behind for the next.
 * The window lookup at the end needs no hooks.
 */
#include "foundation/QzAppHooks.h"
#include "foundation/QzSysUtils.h"
#include "ui/QzUiHooks.h"
#include "ui/QzWinUtils.h"

#include "TestUtils.h"

#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {
struct HooksGuard
{
    // Must live as long as the hooked calls, so tests declare it first.
    HooksGuard() { QzUiHooks::Install(); }
    ~HooksGuard() { QzAppHooks::ResetHooks(); }
};
} // namespace

TEST(QzUiHooks, TheLowerLayersReachTheKit)
{
    HooksGuard guard;
    QzSysUtils::SetClipboardTextRetry("copied through the foundation");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied through the foundation");

    // The result tells whether the cursor changed: a second request to turn it on gives false.
    EXPECT_TRUE(QzAppHooks::SetScreenBusyCursor(true));
    EXPECT_FALSE(QzAppHooks::SetScreenBusyCursor(true));
    EXPECT_TRUE(QzAppHooks::SetScreenBusyCursor(false));

    EXPECT_EQ(QzAppHooks::WrapAsRedSpan("x", "font-weight: bold"),
              "<span style=\"color: red; font-weight: bold\">x</span>");
}

TEST(QzUiHooks, AnErrorBoxFromAWorkerDoesNotHoldTheWorker)
{
    HooksGuard guard;
    std::thread worker([] { QzAppHooks::MsgBoxErr("disk full"); });
    worker.join(); // returns before anyone looked at the box
    QString shown;
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    // Polls for the box, because it opens only when the UI thread handles events.
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, &shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The text is read and the timer stopped before the click, which closes the box.
            shown = box->text();
            timer->deleteLater();
            timer->stop();
            box->button(QMessageBox::Ok)->click();
        }
    });
    timer->start();
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, "disk full");
}

TEST(QzWinUtils, FindsOnlyOurOwnVisibleWindows)
{
    QWidget w;
    w.setWindowTitle("Quirewright - Novel");
    EXPECT_EQ(QzWinUtils::FindOwnWindow("", "Quirewright - Novel"), nullptr); // not shown yet
    w.show();
    EXPECT_EQ(QzWinUtils::FindOwnWindow("QWidget", "Quirewright - Novel"), &w);
    EXPECT_EQ(QzWinUtils::FindOwnWindow("QDialog", "Quirewright - Novel"), nullptr);
    QWidget child(&w);
    child.move(10, 20);
    EXPECT_EQ(QzWinUtils::GetRootWindow(&child), &w);
    // The exact screen position depends on the window system, so only the round trip is compared.
    const QRect screen = QzWinUtils::ClientRectToScreen(&child, QRect(1, 2, 30, 40));
    EXPECT_EQ(QzWinUtils::ScreenRectToClient(&child, screen), QRect(1, 2, 30, 40));
}
