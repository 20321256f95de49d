#include "foundation/QzAppHooks.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Hooks are read from workers while the UI thread may install them.
TEST(QzAppHooksThreads, ReadWhileInstalling)
{
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([] {
            for (int n = 0; n < 200; ++n)
                QzAppHooks::TranslateText("lngX", "x");
        });
    for (int n = 0; n < 50; ++n)
        QzAppHooks::SetTranslateHook([](const QString&, const QString& d) { return d; });
    for (auto& t : readers)
        t.join();
    QzAppHooks::ResetHooks();
}
