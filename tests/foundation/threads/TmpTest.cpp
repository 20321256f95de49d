/*
 * Pins the return value of quireTmp() to exactly 2.
 */
#include <gtest/gtest.h>
int quireTmp();
TEST(TmpT, Works) { EXPECT_EQ(quireTmp(), 2); }
