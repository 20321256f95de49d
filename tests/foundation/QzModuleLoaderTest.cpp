#include "foundation/QzModuleLoader.h"

#include "TestUtils.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Code is loaded only from a file, in a folder, that no one but its owner can change.
TEST(QzModuleLoader, OnlyFilesNoOneElseCanChangeAreLoaded)
{
    QuireTest::TempDir dir;
    struct Case
    {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        bool safe;
    };
    const Case cases[] = {
        {"private file, private folder", 0700, 0644, true}, {"file others can write", 0755, 0666, false},
        {"file its group can write", 0755, 0664, false},    {"folder others can write", 0777, 0644, false},
        {"folder its group can write", 0775, 0644, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.write(QStringLiteral("f%1/m.so").arg(++n), "x");
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.file(QStringLiteral("f%1").arg(n))).constData(), c.folderMode), 0);
        EXPECT_EQ(QzModuleLoader::SafeToLoad(file), c.safe);
    }
    EXPECT_FALSE(QzModuleLoader::SafeToLoad(dir.file(QStringLiteral("missing.so"))));
}

TEST(QzModuleLoader, AMissingModuleIsNamedInTheError)
{
    QString error;
    EXPECT_EQ(
        QzModuleLoader::Resolve(QStringLiteral("quire_no_such_module.so"), "Entry", QStringLiteral("test"), error),
        nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("The test module is missing: "))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("quire_no_such_module.so"))) << error.toStdString();
}
