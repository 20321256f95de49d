/*
 * Runs the single-instance alert through its countdown, and checks that application-level calls
 * end up at the ui layer. The last two tests each run an AppForms installer first, then call
 * TWinSystem, TAppUtils or TBaseAppImpl and expect a visible toast, a theme or the form class
 * provider in return. Results that take time are polled with waitUntil, whose 60000 ms limits only
 * bound a failure.
 */
#include "app/App.h"
#include "app/AppUtils.h"
#include "app/AppGlobals.h"
#include "app/QzEventBus.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzChromePanel.h"
#include "ui/QzFormClassProvider.h"
#include "ui/QzNotificationWindowU.h"
#include "app/forms/AppForms.h"
#include "app/forms/SingleInstanceAlert.h"

#include "TestUtils.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

TEST(SingleInstanceAlert, NamesTheProgramAndClosesAfterFourSeconds)
{
    TfrmSingleInstanceAlert alert(nullptr, QStringLiteral("Quirewright"));
    EXPECT_EQ(alert.windowTitle(), QStringLiteral("Quirewright Notification"));
    EXPECT_EQ(alert.lblNotice->text(), QStringLiteral("Another instance of Quirewright is already running."));
    EXPECT_EQ(alert.lblCountDown->text(), QStringLiteral("This window will be closed in 4 seconds."));
    alert.show();
    // The condition never holds, so this uses up its 3000 ms and the next check falls about a
    // second before the alert is due to close.
    QuireTest::waitUntil([] { return false; }, 3000);
    EXPECT_TRUE(alert.isVisible()) << "still open before 4 seconds";
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !alert.isVisible(); }, 60000));
}

TEST(AppForms, AlertsAndProjectToastsAreTheKitsToasts)
{
    AppForms::InstallFormHooks();
    // Only a visible toast with exactly this text counts, so a hidden one or another test's toast
    // cannot satisfy the wait.
    auto toastWith = [](const QString& text) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<TQzNotificationWindow*>(w);
                t && t->isVisible() && t->MsgLabel && t->MsgLabel->text() == text)
                return true;
        return false;
    };
    TWinSystem().ShowAlert(QStringLiteral("Saved"), TAlertType::atSuccess);
    TAppUtils::ShowToast(QStringLiteral("Failed"), TNotificationType::ntError, 300);
    EXPECT_TRUE(QuireTest::waitUntil([&] { return toastWith("Saved") && toastWith("Failed"); }, 60000));
    // Toasts are top-level windows of the whole process, so they are closed before the next test.
    TNotificationWindowHelper::Inst().CloseAllWindows(false);
}

TEST(AppForms, TheApplicationObjectTakesItsThemeAndFormClassesFromTheKit)
{
    AppForms::InstallUiProviders();
    TQzEventBus bus;
    TQzThreadPool pool;
    TBaseAppImpl app(bus, pool);
    const std::shared_ptr<IQzUiThemeProvider> theme = app.GetUiThemeProvider();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(app.GetUiThemeProvider(), theme) << "made once and kept";
    EXPECT_TRUE(theme->IsLightTheme());
    EXPECT_EQ(app.GetFormClassProvider(), &TQzFormClassProvider::GetInst());
}
