// The notices the views show (no more search results, a project folder that is gone) outlive the
// test that caused them; they go before the application object does.

#include "ui/QzNotificationWindowU.h"

#include <gtest/gtest.h>

namespace {
class TToastCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // Toasts still fading out go with the helper too.
        if (TNotificationWindowHelper::HasInst())
            TNotificationWindowHelper::FreeInst();
    }
};
[[maybe_unused]] ::testing::Environment* const gToastCleanup = ::testing::AddGlobalTestEnvironment(new TToastCleanup);
} // namespace
