#include "app/App.h"
#include "app/AppGlobals.h"
#include "app/QzEventBus.h"
#include "foundation/QzThreadPool.h"
#include "ui/QzChromePanel.h"
#include "ui/QzFormClassProvider.h"
#include "app/forms/AppForms.h"
#include "app/forms/PlaceholderMainWindow.h"
#include "app/forms/SingleInstanceAlert.h"

#include "TestUtils.h"

#include <QAction>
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
    QuireTest::waitUntil([] { return false; }, 3000);
    EXPECT_TRUE(alert.isVisible()) << "still open before 4 seconds";
    EXPECT_TRUE(QuireTest::waitUntil([&] { return !alert.isVisible(); }, 3000));
}

TEST(PlaceholderMainWindow, QuitClosesTheWindowAndMarksTheProgramClosing)
{
    AppGlobals::ResetClosingFlagsForTests();
    auto* window = new TfrmPlaceholderMain();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quirewright"));
    int closed = 0;
    QObject::connect(window, &TfrmPlaceholderMain::closed, window, [&closed] { ++closed; });
    window->show();
    window->QuitAction()->trigger();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(AppGlobals::IsAppClosing());
    AppGlobals::ResetClosingFlagsForTests();
}

TEST(AppForms, ToastsStackAndCloseThemselves)
{
    QWidget* first = AppForms::ShowToast(QStringLiteral("Saved"), TAlertType::atSuccess, 300);
    QWidget* second = AppForms::ShowToast(QStringLiteral("Failed"), TAlertType::atError, 300);
    QPointer<QWidget> a(first), b(second);
    EXPECT_LT(second->y() + second->height(), first->y() + 1) << "the second toast stands above the first";
    EXPECT_TRUE(QuireTest::waitUntil([&] { return a.isNull() && b.isNull(); }, 3000));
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
