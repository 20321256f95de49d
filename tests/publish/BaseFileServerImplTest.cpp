#include "publish/upload/BaseFileServerImpl.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

/// An in-memory server: a set of existing folders, a working folder and a log of calls. Folders
/// named in `FUncreatable` cannot be made.
class TMemoryFileServer : public TBaseFileServerImpl
{
public:
    QSet<QString> FFolders{"/"};
    QSet<QString> FUncreatable;
    QString FCwd = "/";
    QStringList FCalls;

    bool Login(const QString&, const QString&, const QString&, const QString&) override
    {
        SetLoggedIn(true);
        return true;
    }
    bool Logout() override
    {
        SetLoggedIn(false);
        return true;
    }
    bool ChangeDir(const QString& dir) override
    {
        CheckLoggedIn();
        FCalls << "cd " + dir;
        const QString target = Resolve(dir);
        if (!FFolders.contains(target))
            return false;
        FCwd = target;
        return true;
    }
    bool MakeDir(const QString& dir) override
    {
        CheckLoggedIn();
        FCalls << "mkdir " + dir;
        if (FUncreatable.contains(dir))
            return false;
        FFolders.insert(Resolve(dir));
        return true;
    }
    bool ToRootDir() override
    {
        CheckLoggedIn();
        FCwd = "/";
        return true;
    }
    bool UploadFile(const QString&, const QString&, bool) override
    {
        CheckLoggedIn();
        FCalls << "put";
        return true;
    }
    bool DeleteFile(const QString&) override
    {
        CheckLoggedIn();
        return true;
    }
    QString GetCurrentDir() override { return FCwd; }

private:
    QString Resolve(const QString& dir) const
    {
        if (dir.startsWith('/'))
            return dir;
        return (FCwd == "/" ? QString() : FCwd) + "/" + dir;
    }
};

} // namespace

TEST(BaseFileServerImpl, DefaultsAreNeutral)
{
    TBaseFileServerImpl base;
    EXPECT_FALSE(base.IsLoggedIn());
    EXPECT_FALSE(base.Login("h", "21", "u", "p"));
    EXPECT_FALSE(base.ChangeDir("a"));
    EXPECT_FALSE(base.ChangeWorkingFolder("a"));
    EXPECT_EQ(base.GetProtocol(), TFileServerProtocol::fspNone);
    EXPECT_TRUE(base.GetEditorFormClass().isEmpty());
    EXPECT_EQ(base.GetErrorText(), "ERROR: 0: ");
    EXPECT_FALSE(base.GetOnServerMessage());
    QString got;
    base.SetOnServerMessage([&](const QString& m, bool) { got = m; });
    ASSERT_TRUE(base.GetOnServerMessage());
    base.GetOnServerMessage()("hello", false);
    EXPECT_EQ(got, "hello");
}

TEST(BaseFileServerImpl, GuardedOperationsRaiseBeforeLoginAndAfterLogout)
{
    TMemoryFileServer s;
    const auto guarded = [&] {
        for (const auto& op : std::vector<std::function<void()>>{
                 [&] { s.ChangeDir("a"); }, [&] { s.MakeDir("a"); }, [&] { s.ToRootDir(); },
                 [&] { s.UploadFile("/x", "x", false); }, [&] { s.DeleteFile("x"); },
                 [&] { s.ChangeWorkingFolder("a"); }, [&] { s.ChangeDirCreatingMissing("a/b"); }}) {
            try {
                op();
                ADD_FAILURE() << "no exception";
            } catch (const ENotLoggedIntoFileServer& e) {
                EXPECT_EQ(e.Message(), "Must log into the file server first!");
            }
        }
    };
    guarded();
    EXPECT_TRUE(s.FCalls.isEmpty());
    ASSERT_TRUE(s.Login("h", "21", "u", "p"));
    EXPECT_TRUE(s.ChangeDir("/"));
    s.Logout();
    s.FCalls.clear();
    guarded();
    EXPECT_TRUE(s.FCalls.isEmpty());
}

TEST(BaseFileServerImpl, ChangeDirCreatingMissing)
{
    TMemoryFileServer s;
    s.Login("h", "21", "u", "p");

    for (const QString& nothing : {QString(), QString("/"), QString(" / "), QString("  //  ")}) {
        EXPECT_TRUE(s.ChangeDirCreatingMissing(nothing)) << nothing.toStdString();
        EXPECT_TRUE(s.FCalls.isEmpty()) << nothing.toStdString();
    }

    s.FFolders.insert("/a");
    EXPECT_TRUE(s.ChangeDirCreatingMissing("/a/b/"));
    EXPECT_EQ(s.GetCurrentDir(), "/a/b");
    EXPECT_EQ(s.FCalls, (QStringList{"cd a", "cd b", "mkdir b", "cd b"}));

    // Stops at the first part that can be neither entered nor made.
    s.ToRootDir();
    s.FCalls.clear();
    s.FUncreatable.insert("y");
    EXPECT_FALSE(s.ChangeDirCreatingMissing(" x/y/z "));
    EXPECT_EQ(s.FCalls, (QStringList{"cd x", "mkdir x", "cd x", "cd y", "mkdir y"}));
    EXPECT_EQ(s.GetCurrentDir(), "/x");
}
