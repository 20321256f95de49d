// The notices the views show (no more search results, a project folder that is gone) outlive the
// test that caused them; they go before the application object does.

#include "ui/QzNotificationWindowU.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
class TToastCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (TNotificationWindowHelper::HasInst())
            TNotificationWindowHelper::FreeInst();
        // A notice still fading out when the last test ended is out of the stack but not yet gone:
        // its fade needs an event loop that no longer runs.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TQzNotificationWindow*>(w))
                delete w;
        // Notices that closed by themselves wait for their deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
[[maybe_unused]] ::testing::Environment* const gToastCleanup = ::testing::AddGlobalTestEnvironment(new TToastCleanup);
} // namespace
