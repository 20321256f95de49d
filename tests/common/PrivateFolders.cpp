/*
 * Registers a GoogleTest environment during static initialisation, so linking this code into a
 * test program is enough. Before the first test the XDG variables are pointed into one temporary
 * folder, and after the last test that folder is deleted.
 */
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

// Settings, databases and crash reports of the tests go to a private folder, never the user's.
class TPrivateFolders : public ::testing::Environment
{
public:
    void SetUp() override
    {
        FRoot = std::make_unique<QTemporaryDir>();
        const QString root = FRoot->path();
        for (const char* d : {"data", "config", "cache", "state", "run"})
            QDir().mkpath(root + u'/' + QLatin1String(d));
        // The XDG rules ask for a runtime folder that only its owner can enter, and Qt checks its
        // permissions.
        QFile::setPermissions(root + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
        qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/run")).toLocal8Bit());
    }
    void TearDown() override { FRoot.reset(); }

private:
    std::unique_ptr<QTemporaryDir> FRoot;
};

// GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] const auto* gEnv = ::testing::AddGlobalTestEnvironment(new TPrivateFolders);

} // namespace
