#include "foundation/QzAppHooks.h"

#include <gtest/gtest.h>
#include <thread>
#include <atomic>
#include <vector>

// Hooks are read from workers while the UI thread may install them: each read answers through the
// old hook or the new one, never through a half-installed one (ThreadSanitizer watches the rest).
TEST(QzAppHooksThreads, ReadWhileInstalling)
{
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&wrong] {
            for (int n = 0; n < 200; ++n) {
                const QString text = QzAppHooks::TranslateText("lngX", "x");
                if (text != "x" && text != "hooked x")
                    ++wrong;
            }
        });
    for (int n = 0; n < 50; ++n)
        QzAppHooks::SetTranslateHook([](const QString&, const QString& d) { return "hooked " + d; });
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(QzAppHooks::TranslateText("lngX", "x"), "hooked x");
    QzAppHooks::ResetHooks();
}
