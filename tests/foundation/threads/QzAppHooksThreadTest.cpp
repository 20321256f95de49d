#include "foundation/QzAppHooks.h"

#include "TestHost.h"

#include <gtest/gtest.h>
#include <thread>
#include <atomic>
#include <vector>

// Workers ask the host for texts while the UI thread may install another: each read answers through
// the old host or the new one, and a replaced host lives until its last reader is done
// (ThreadSanitizer and AddressSanitizer watch the rest).
TEST(QzAppHostThreads, ReadWhileInstalling)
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
    std::shared_ptr<IQzAppHost> before;
    for (int n = 0; n < 50; ++n) {
        auto host = std::make_shared<QuireTest::TTestHost<>>();
        host->OnTranslate = [](const QString&, const QString& d) { return "hooked " + d; };
        auto previous = QzAppHost::Install(host);
        if (n == 0)
            before = previous;
    }
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(QzAppHooks::TranslateText("lngX", "x"), "hooked x");
    QzAppHost::Install(before);
}
