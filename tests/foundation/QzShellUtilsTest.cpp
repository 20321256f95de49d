/*
 * Checks how links, files and folders are handed to the desktop, and how file types map to icons.
 * A test host is installed that records each URL instead of opening it, so the tests can count
 * what got through and read back the path. Refused or missing targets must come back as error
 * codes or exceptions without reaching the host.
 */
#include "foundation/QzShellUtils.h"

#include "foundation/AppBaseException.h"
#include "EnvGuard.h"
#include "TestHost.h"
#include "TestUtils.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace QzShellUtils;

TEST(QzShellUtils, ShellOpenHandsOverOnlyLinksAndExistingFiles)
{
    QuireTest::TempDir dir;
    const QString file = dir.write("a \"quoted\" name; rm -rf.docx", "x");
    QStringList opened;
    // The callback reads this by reference, so changing it later makes the same host report
    // failure.
    bool handedOver = true;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnOpenUrl = [&](const QString& url) {
        opened << url;
        return handedOver;
    };
    QzAppHost::TScopedHost installed(host);

    // Results follow the Windows ShellExecute convention, where a value above 32 means success.
    EXPECT_GT(ShellOpen("https://example.com/a?b=c"), 32);
    EXPECT_GT(ShellOpen("mailto:someone@example.com"), 32);
    EXPECT_GT(ShellOpen(file), 32);
    EXPECT_EQ(opened.size(), 3);
    // The quotes, blanks and semicolon in the name must survive the conversion to a URL and back.
    EXPECT_EQ(QUrl(opened.last()).toLocalFile(), file);

    EXPECT_EQ(ShellOpen(dir.file("missing.docx")), ShellOpenFileNotFound);
    EXPECT_LE(ShellOpen("javascript:alert(1)"), 32);
    EXPECT_LE(ShellOpen("smb://server/share"), 32);
    // Still 3: the missing file and both refused schemes never reached the host.
    EXPECT_EQ(opened.size(), 3);
    try {
        // The last argument turns the error code into an exception that carries the code and the
        // URL.
        ShellOpen("ftp://example.com/x", false, true);
        ADD_FAILURE();
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), QString("ShellExecute error: %1; URL: ftp://example.com/x").arg(int(ShellOpenRefused)));
    }

    handedOver = false;
    EXPECT_EQ(ShellOpen("https://example.com/"), ShellOpenNoAssociation);
}

TEST(QzShellUtils, IconIndexesByType)
{
    QuireTest::TempDir dir;
    const int docx = GetFileTypeIconIndex("a.docx");
    EXPECT_GT(docx, 0);
    // The type is taken from the extension regardless of case, and a bare name is enough.
    EXPECT_EQ(GetFileTypeIconIndex("other.DOCX"), docx);
    EXPECT_NE(GetFileTypeIconIndex("a.png"), docx);
    EXPECT_FALSE(IconNameByIndex(docx).isEmpty());
    EXPECT_EQ(GetSmallIconIndex(dir.write("b.txt", "text")), GetLargeIconIndex(dir.file("b.txt")));
    EXPECT_EQ(IconNameByIndex(-1), "");
    EXPECT_NE(GetSmallSystemImageList(), GetLargeSystemImageList());
}

TEST(QzShellUtils, ShowInExplorerFallsBackToOpeningTheFolder)
{
    QuireTest::TempDir dir;
    const QString file = dir.write("Chapter \"1\".docx", "x");
    QStringList opened;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnOpenUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    QzAppHost::TScopedHost installed(host);
    // No session bus to ask: the folder that holds the file opens instead.
    EnvGuard bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quire-test-bus");
    ShowInExplorer(file, true);
    // Stops the test here if nothing was opened, since first() needs a non-empty list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QUrl(opened.first()).toLocalFile(), dir.path());
    // Callers that name their window get the same.
    QObject owner;
    ShowInExplorer(file, &owner, true);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(1), opened.at(0));
}
