/*
 * Tests the shared part of the file server classes through a subclass that treats a local folder
 * as the server. A successful login opens the other operations, which work from a current folder,
 * and logout closes them again. The subclass logs folder changes, folder creation and uploads in
 * FCalls, so the tests can check which steps the base class took and in what order, as well as the
 * result on disk.
 */
#include "publish/upload/BaseFileServerImpl.h"

#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

/// A real file server on a local folder: the folder is the server's root, the working folder a path
/// below it. Folders named in `FUncreatable` cannot be made. Every call that reaches the "server" is
/// logged.
class TLocalFolderFileServer : public TBaseFileServerImpl
{
public:
    explicit TLocalFolderFileServer(QString root) : FRoot(std::move(root)) {}
    QSet<QString> FUncreatable;
    QStringList FCalls;

    bool Login(const QString&, const QString&, const QString&, const QString&) override
    {
        // The login data are ignored: the login succeeds exactly when the root folder exists.
        SetLoggedIn(QFileInfo(FRoot).isDir());
        return IsLoggedIn();
    }
    bool Logout() override
    {
        SetLoggedIn(false);
        return true;
    }
    bool ChangeDir(const QString& dir) override
    {
        // The login check comes before the log entry, so a refused call leaves FCalls empty. The
        // guard test relies on this order.
        CheckLoggedIn();
        FCalls << "cd " + dir;
        const QString target = Resolve(dir);
        if (!QFileInfo(FRoot + target).isDir())
            return false;
        // The current folder changes only after the target is known to exist, so a failed change
        // leaves it where it was.
        FCwd = target;
        return true;
    }
    bool MakeDir(const QString& dir) override
    {
        CheckLoggedIn();
        FCalls << "mkdir " + dir;
        // The block list is compared with the name as passed in, not with the resolved path.
        // QDir::mkdir makes one level only, so the parent must exist already.
        return !FUncreatable.contains(dir) && QDir().mkdir(FRoot + Resolve(dir));
    }
    bool ToRootDir() override
    {
        // This call leaves no entry in FCalls, so the expected lists below hold no line for a
        // return to the root.
        CheckLoggedIn();
        FCwd = "/";
        return true;
    }
    bool UploadFile(const QString& local, const QString& remote, bool) override
    {
        CheckLoggedIn();
        FCalls << "put " + remote;
        return QFile::copy(local, FRoot + Resolve(remote));
    }
    bool DeleteFile(const QString& remote) override
    {
        CheckLoggedIn();
        return QFile::remove(FRoot + Resolve(remote));
    }
    QString GetCurrentDir() override { return FCwd; }

private:
    QString Resolve(const QString& name) const
    {
        // Gives a path that begins at the server's root. From "/" the name "a" first becomes "//a"
        // and is cleaned to "/a", and from "/a" the name "b" becomes "/a/b".
        return QDir::cleanPath(name.startsWith('/') ? name : FCwd + "/" + name);
    }
    QString FRoot;
    QString FCwd = "/";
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
    // The text is made of the error code, here 0, and a message that is still empty.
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
    QuireTest::TempDir root;
    TLocalFolderFileServer s(root.path());
    const auto guarded = [&] {
        // The list includes the two compound operations, so they too must raise before they reach
        // the server. A missing exception is recorded without leaving the loop, and the remaining
        // operations are still tried.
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
    // The successful change above was logged as "cd /", so the log is emptied before the second
    // round is checked.
    s.FCalls.clear();
    guarded();
    EXPECT_TRUE(s.FCalls.isEmpty());
}

TEST(BaseFileServerImpl, ChangeDirCreatingMissing)
{
    QuireTest::TempDir root;
    TLocalFolderFileServer s(root.path());
    s.Login("h", "21", "u", "p");

    // Paths made of nothing but blanks and slashes have no parts: the call succeeds without
    // touching the server.
    for (const QString& nothing : {QString(), QString("/"), QString(" / "), QString("  //  ")}) {
        EXPECT_TRUE(s.ChangeDirCreatingMissing(nothing)) << nothing.toStdString();
        EXPECT_TRUE(s.FCalls.isEmpty()) << nothing.toStdString();
    }

    ASSERT_TRUE(QDir().mkdir(root.path() + "/a"));
    // The outer slashes add no parts, which leaves "a" and "b". Entering "a" works at once, while
    // "b" fails, is made and is then entered, which gives the four calls below.
    EXPECT_TRUE(s.ChangeDirCreatingMissing("/a/b/"));
    EXPECT_EQ(s.GetCurrentDir(), "/a/b");
    EXPECT_EQ(s.FCalls, (QStringList{"cd a", "cd b", "mkdir b", "cd b"}));
    EXPECT_TRUE(QFileInfo(root.path() + "/a/b").isDir());
    const QString local = root.write("local.txt", "page");
    // A relative name lands in the folder just reached, so p.html ends up under /a/b.
    EXPECT_TRUE(s.UploadFile(local, "p.html", false));
    EXPECT_TRUE(QFileInfo(root.path() + "/a/b/p.html").isFile());

    // Stops at the first part that can be neither entered nor made.
    s.ToRootDir();
    s.FCalls.clear();
    s.FUncreatable.insert("y");
    // The outer blanks are dropped. "x" is made and entered, "y" can be neither entered nor made,
    // and "z" is not tried. Nothing is undone: the folder "x" stays and remains the current one.
    EXPECT_FALSE(s.ChangeDirCreatingMissing(" x/y/z "));
    EXPECT_EQ(s.FCalls, (QStringList{"cd x", "mkdir x", "cd x", "cd y", "mkdir y"}));
    EXPECT_EQ(s.GetCurrentDir(), "/x");
    EXPECT_FALSE(QFileInfo(root.path() + "/x/y").exists());
}
