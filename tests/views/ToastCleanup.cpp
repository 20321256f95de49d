// The notices the views show (no more search results, a project folder that is gone) outlive the
// test that caused them; they go before the application object does.

#include "ui/QzNotificationWindowU.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

namespace {
class TToastCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (TNotificationWindowHelper::HasInst())
            TNotificationWindowHelper::FreeInst();
        // Notices that closed by themselves wait for their deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
[[maybe_unused]] ::testing::Environment* const gToastCleanup = ::testing::AddGlobalTestEnvironment(new TToastCleanup);
} // namespace
