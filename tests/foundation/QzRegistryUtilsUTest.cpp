/*
 * Writes and reads values through a registry-style interface whose storage is an ini file below
 * the configuration folder. The test first reads from an empty store, then saves, reads back, and
 * probes missing values, empty keys and other roots. Later checks depend on the values saved
 * earlier, so the order matters.
 */
#include "foundation/QzRegistryUtilsU.h"

#include "EnvGuard.h"
#include "TestUtils.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(QzRegistryUtils, RoundTripThroughTheSettingsFile)
{
    QuireTest::TempDir dir;
    // This must come before the first registry call, so that the settings file lands in the
    // temporary folder instead of the user's own configuration.
    EnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString key = "Software\\Quirewright\\Standard\\";

    // The starting values are deliberately not empty, zero or false, to show that a read from a
    // missing key resets the output as well as returning false.
    QString text = "x";
    int number = 7;
    bool flag = true;
    EXPECT_FALSE(TQzRegistryUtils::ReadStringValue(key, "LastProject", text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(TQzRegistryUtils::ReadIntegerValue(key, "Count", number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(TQzRegistryUtils::ReadBooleanValue(key, "Flag", flag));
    EXPECT_FALSE(flag);

    EXPECT_TRUE(TQzRegistryUtils::SaveStringValue(key, "LastProject", "/home/me/Novel, draft"));
    EXPECT_TRUE(TQzRegistryUtils::SaveIntegerValue(key, "Count", -42));
    // Booleans are stored as integers: the 1 saved here is read back as true below.
    EXPECT_TRUE(TQzRegistryUtils::SaveIntegerValue(key, "Flag", 1));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/Quirewright/registry-current-user.ini"));

    EXPECT_TRUE(TQzRegistryUtils::ReadStringValue(key, "LastProject", text));
    EXPECT_EQ(text, "/home/me/Novel, draft");
    // Forward slashes and no trailing separator name the same key as the backslash form.
    EXPECT_TRUE(TQzRegistryUtils::ReadIntegerValue("Software/Quirewright/Standard", "Count", number));
    EXPECT_EQ(number, -42);
    EXPECT_TRUE(TQzRegistryUtils::ReadBooleanValue(key, "Flag", flag));
    EXPECT_TRUE(flag);

    // The key exists, the value does not: text reads empty, numbers fail.
    EXPECT_TRUE(TQzRegistryUtils::ReadStringValue(key, "Missing", text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_THROW(TQzRegistryUtils::ReadIntegerValue(key, "Missing", number), ERegistryException);
    // The value exists but its text is not a number, which raises just as a missing value does.
    EXPECT_THROW(TQzRegistryUtils::ReadIntegerValue(key, "LastProject", number), ERegistryException);

    EXPECT_TRUE(TQzRegistryUtils::ForcesKeyPath("Software\\Quirewright\\Empty"));
    EXPECT_NE(TQzRegistryUtils::OpenKeyForReading("Software\\Quirewright\\Empty", ""), nullptr);
    EXPECT_EQ(TQzRegistryUtils::OpenKeyForReading("Software\\Nobody", ""), nullptr);
    // Other roots are other files.
    EXPECT_FALSE(TQzRegistryUtils::ReadStringValue(key, "LastProject", text, TRegistryRootType::rrtLocalMachine));
    EXPECT_EQ(QzRegistryUtilsU::RootTypeToHKey(TRegistryRootType::rrtCurrentUser),
              dir.path() + "/Quirewright/registry-current-user.ini");
    // A root outside the known values falls back to the current user's file.
    EXPECT_EQ(QzRegistryUtilsU::RootTypeToHKey(static_cast<TRegistryRootType>(9)),
              QzRegistryUtilsU::RootTypeToHKey(TRegistryRootType::rrtCurrentUser));
    EXPECT_NE(QzRegistryUtilsU::RootTypeToHKey(TRegistryRootType::rrtLocalMachine),
              QzRegistryUtilsU::RootTypeToHKey(TRegistryRootType::rrtCurrentUser));
}
