#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzSysUtils.h"
#include "ui/QzUiApplication.h"
#include "ui/QzUiDesktop.h"
#include "ui/QzUiUtils.h"
#include "ui/QzWinUtils.h"

#include "TestUtils.h"

#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QDBusConnection>
#include <QMessageBox>
#include <QThreadPool>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {
/// A program host with the kit's desktop services, as the program's derives through them.
struct DesktopHost
{
    QzAppHost::TScopedHost Installed{std::make_shared<TQzUiDesktop<IQzUiApplication>>()};
};

bool busyShows()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}
} // namespace

TEST(QzUiDesktop, TheLowerLayersReachTheKit)
{
    DesktopHost guard;
    EXPECT_NE(dynamic_cast<IQzUiApplication*>(QzAppHost::Get().get()), nullptr);
    EXPECT_EQ(&QzUiApp::Get(), dynamic_cast<IQzUiApplication*>(QzAppHost::Get().get()));
    QzSysUtils::SetClipboardTextRetry("copied through the foundation");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "copied through the foundation");

    EXPECT_TRUE(QzAppHooks::SetScreenBusyCursor(true));
    EXPECT_FALSE(QzAppHooks::SetScreenBusyCursor(true));
    EXPECT_TRUE(QzAppHooks::SetScreenBusyCursor(false));

    EXPECT_EQ(QzAppHooks::WrapAsRedSpan("x", "font-weight: bold"),
              "<span style=\"color: red; font-weight: bold\">x</span>");
}

TEST(QzUiDesktop, AnErrorBoxFromAWorkerDoesNotHoldTheWorker)
{
    DesktopHost guard;
    std::thread worker([] { QzAppHooks::MsgBoxErr("disk full"); });
    worker.join(); // returns before anyone looked at the box
    QString shown;
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, &shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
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

// Scopes nest: the outermost one alone puts the cursor back, on a return or an exception alike, and a
// cursor set before (a drag's) is there again afterwards.
TEST(TScopedBusyCursor, NestsAndRestoresOnEveryWayOut)
{
    ASSERT_FALSE(busyShows());
    {
        QzUiUtils::TScopedBusyCursor outer;
        EXPECT_TRUE(outer.Changed());
        EXPECT_TRUE(busyShows());
        {
            QzUiUtils::TScopedBusyCursor inner;
            EXPECT_FALSE(inner.Changed());
        }
        EXPECT_TRUE(busyShows()) << "the inner scope leaves the outer one's cursor";
        try {
            QzUiUtils::TScopedBusyCursor failing;
            throw EAppBaseException("step failed");
        } catch (const EAppBaseException&) {}
        EXPECT_TRUE(busyShows());
    }
    EXPECT_FALSE(busyShows());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QGuiApplication::setOverrideCursor(Qt::ClosedHandCursor);
    try {
        QzUiUtils::TScopedBusyCursor busy;
        EXPECT_TRUE(busyShows());
        throw EAppBaseException("step failed");
    } catch (const EAppBaseException&) {}
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    QGuiApplication::restoreOverrideCursor();

    // Restored early, it does nothing more at its end; disabled, it does nothing at all.
    {
        QzUiUtils::TScopedBusyCursor busy;
        busy.Restore();
        EXPECT_FALSE(busyShows());
        QzUiUtils::TScopedBusyCursor disabled(false);
        EXPECT_FALSE(disabled.Changed());
        EXPECT_FALSE(busyShows());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Away from the UI thread nothing changes.
    bool changed = true;
    std::thread([&changed] { changed = QzUiUtils::TScopedBusyCursor().Changed(); }).join();
    EXPECT_FALSE(changed);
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
    const QRect screen = QzWinUtils::ClientRectToScreen(&child, QRect(1, 2, 30, 40));
    EXPECT_EQ(QzWinUtils::ScreenRectToClient(&child, screen), QRect(1, 2, 30, 40));
}

TEST(QzUiDesktop, TheSessionBusConnectionStartsOnceAndOffTheUiThread)
{
    // Without a bus address nothing starts: the bus library would fork its launcher from the worker.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(QzUiDesktop::ConnectSessionBusInBackground());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(0));
    // With one, whether or not a bus answers there, the connection is made on a worker that ends by
    // itself, and the UI thread's later use of the bus gets that connection.
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved.isEmpty() ? QByteArray("unix:path=/nonexistent/bus") : saved);
    // The connection is the process's own (Qt keeps it until the process ends): the first call of
    // the process starts it, and an earlier run of this test in the same process was that call.
    static bool startedInThisProcess = false;
    EXPECT_NE(QzUiDesktop::ConnectSessionBusInBackground(), startedInThisProcess);
    startedInThisProcess = true;
    EXPECT_FALSE(QzUiDesktop::ConnectSessionBusInBackground());
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    EXPECT_EQ(QDBusConnection::sessionBus().name(), QStringLiteral("qt_default_session_bus"));
    if (saved.isEmpty())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

namespace {
/// Notes the mouse events it gets; an ignoring one leaves them to its parent.
class TClickTarget : public QWidget
{
public:
    explicit TClickTarget(QWidget* parent = nullptr, bool ignore = false) : QWidget(parent), FIgnore(ignore)
    {
        resize(40, 40);
    }
    int DoubleClicks = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonDblClick)
            ++DoubleClicks;
        if (FIgnore && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
            e->ignore();
            return false;
        }
        return QWidget::event(e);
    }

private:
    bool FIgnore;
};

void sendDoubleClick(QWidget* w)
{
    const QPointF at(5, 5);
    QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(QzUiDesktop, ADoubleClickWhoseFirstClickWentElsewhereIsDropped)
{
    QzUiDesktop::TQzStrayDoubleClickFilter filter;
    qApp->installEventFilter(&filter);
    const auto uninstall = qScopeGuard([&filter] { qApp->removeEventFilter(&filter); });
    TClickTarget window;
    auto* first = new TClickTarget(&window);
    auto* second = new TClickTarget(&window);
    auto* parent = new TClickTarget(&window);
    auto* ignoring = new TClickTarget(parent, true);
    second->move(50, 0);
    parent->move(100, 0);
    window.resize(200, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Both clicks on one widget: a double click as ever. (The window system's order: a press, a
    // release, the double click in place of the second press, a release.)
    QTest::mouseClick(second, Qt::LeftButton);
    sendDoubleClick(second);
    EXPECT_EQ(second->DoubleClicks, 1);

    // The first click on one widget, the second on another that took its place.
    QTest::mouseClick(first, Qt::LeftButton);
    sendDoubleClick(second);
    EXPECT_EQ(second->DoubleClicks, 1);

    // The first click's widget is gone by the second click.
    QTest::mouseClick(first, Qt::LeftButton);
    delete first;
    sendDoubleClick(second);
    EXPECT_EQ(second->DoubleClicks, 1);

    // Left by a child to its parent, both clicks reach the parent.
    QTest::mouseClick(ignoring, Qt::LeftButton);
    sendDoubleClick(ignoring);
    EXPECT_EQ(ignoring->DoubleClicks, 1);
    EXPECT_EQ(parent->DoubleClicks, 1);
}
