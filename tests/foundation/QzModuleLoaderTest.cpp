/*
 * Checks when a module file may be loaded and what is reported when a library or function can't be
 * had. The first test sets file modes on real files; the others ask for names that do not exist,
 * with zlib as the library that does.
 */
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
    // Only the write bits for group and others decide. 0644 passes although others can read the
    // file, while 0664 adds group write and fails. The folder counts too, because whoever can
    // write to it can replace the file.
    const Case cases[] = {
        {"private file, private folder", 0700, 0644, true}, {"file others can write", 0755, 0666, false},
        {"file its group can write", 0755, 0664, false},    {"folder others can write", 0777, 0644, false},
        {"folder its group can write", 0775, 0644, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own folder, f1 to f5, so the mode set on one does not affect the
        // next.
        const QString file = dir.write(QStringLiteral("f%1/m.so").arg(++n), "x");
        // Modes are set with chmod because those of a newly created file depend on the umask of
        // the process.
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

TEST(TQzLateLibrary, SaysWhyALibraryOrOneOfItsFunctionsCannotBeHad)
{
    const TQzLateLibrary missing("libquire-no-such-library.so.1", "nothing");
    EXPECT_FALSE(missing.IsOpen());
    // With 0 as the start position rfind can match only at the beginning, so this tests a prefix.
    // The system's own reason follows and may vary.
    EXPECT_EQ(missing.Failure().rfind("nothing (libquire-no-such-library.so.1) could not be loaded: ", 0), 0u)
        << missing.Failure();

    TQzLateLibrary zlib("libz.so.1", "zlib");
    ASSERT_TRUE(zlib.IsOpen()) << zlib.Failure();
    const char* (*version)() = nullptr;
    // Bind fills a typed function pointer, so its declared signature must match the library's
    // function; nothing checks that at run time.
    ASSERT_TRUE(zlib.Bind(version, "zlibVersion"));
    EXPECT_NE(version(), nullptr);
    EXPECT_TRUE(zlib.Failure().empty());
    void (*absent)() = nullptr;
    // A failed Bind leaves the pointer null and fills in Failure, which was empty until then.
    EXPECT_FALSE(zlib.Bind(absent, "quire_no_such_function"));
    EXPECT_EQ(absent, nullptr);
    EXPECT_EQ(zlib.Failure(), "the installed zlib lacks quire_no_such_function");
}
