#include <gtest/gtest.h>
int quireTmp();
TEST(Tmp, Works) { EXPECT_EQ(quireTmp(), 2); }
