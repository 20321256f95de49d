/*
 * Checks the HTML helpers and the info frames built on them: exact markup from the builders, link
 * classification, searches in a libxml2 tree, asynchronous page downloads into a text browser, and
 * closing or docking of the info bars. The downloads talk to a small server on loopback that holds
 * its answer until the test releases it, so a test can act while a request is known to be in
 * flight. A test that cannot observe the end of the program from within starts this same
 * executable again as a child process and reads its output.
 */
#include "ui/QzHclUtilsU.h"
#include "ui/QzHtmlUtils.h"
#include "ui/QzSingleLineHtmlInfoFrameU.h"
#include "ui/QzHtmlInfoPanelFrameU.h"

#include "TestUtils.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <cstdio>
#include <memory>

TEST(TQzHtmlUtils, BuildersGiveTheExactMarkup)
{
    using H = TQzHtmlUtils;
    // Each pair is the produced markup and the exact text expected. Empty input stays empty for
    // the gray span and the link, but WrapAsPTag still yields an empty paragraph. Stripping markup
    // leaves entities such as &amp; undecoded and drops everything after a tag that is never
    // closed. Delphi colours hold blue in the high byte, so 0xFFD9AA (blue FF, green D9, red AA)
    // becomes #AAD9FF.
    const std::pair<QString, QString> cases[] = {
        {H::WrapAsGraySpan(""), ""},
        {H::WrapAsGraySpan("a", "font-size: 9pt"), "<span style=\"color:#6e6e6e; font-size: 9pt\">a</span>"},
        {H::WrapAsRedSpan("x"), "<span style=\"color: red; \">x</span>"},
        {H::WrapAsStrongTag("t", "a:b"), "<strong style=\"a:b\">t</strong>"},
        {H::WrapAsDiv("d"), "<div style=\"\">d</div>"},
        {H::WrapAsPTag("  <b>x", true), "  <b>x"},
        {H::WrapAsPTag("  <b>x", false), "<p>  <b>x</p>"},
        {H::WrapAsPTag("", true), "<p></p>"},
        {H::WrapAsNoWordwrapPTag("n"), "<p style=\"white-space: nowrap\">n</p>"},
        {H::WrapAsCompactParagraph("c"), "<p style=\"white-space: nowrap; margin-top: 0; margin-bottom: 0\">c</p>"},
        {H::GenATag("", "http://x"), ""},
        {H::GenATag("Go", "http://x"), "<a href=\"http://x\">Go</a>"},
        {H::EscapeHtmlTags("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;"},
        {H::StripHtmlMarkups("a<b>c</b>d &amp; e<unclosed rest"), "acd &amp; e"},
        {H::DelphiColorToHtml(clRed), "#FF0000"},
        {H::DelphiColorToHtml(clBlue), "#0000FF"},
        {H::DelphiColorToHtml(0xFFD9AA), "#AAD9FF"},
    };
    for (const auto& [got, expected] : cases)
        EXPECT_EQ(got, expected);
    // The reverse conversion swaps the bytes back and accepts the value with or without the
    // leading #.
    EXPECT_EQ(H::HtmlColorToDelphiColor("#AAD9FF"), 0xFFD9AA);
    EXPECT_EQ(H::HtmlColorToDelphiColor("FF0000"), clRed);

    QString mail = "ann@example.org";
    // Works on the string in place and reports whether it changed anything, which is why mail is
    // set afresh before each call.
    EXPECT_TRUE(H::BoldUserNameOfEmailAddress(mail));
    EXPECT_EQ(mail, "<b>ann</b>@example.org");
    mail = "ann@example.org";
    EXPECT_TRUE(H::GrayOutDomainNameOfEmailAddress(mail));
    EXPECT_EQ(mail, "ann<span style=\"color:#6e6e6e; \">@example.org</span>");
    // There is no user name before the @, so this does not count as an address and the call
    // returns false.
    mail = "@nobody";
    EXPECT_FALSE(H::GrayOutDomainNameOfEmailAddress(mail));
}

TEST(TQzHtmlUtils, CenteredPageReplacesContentFirst)
{
    // The content goes into the page before the title is filled in, so a {{title}} inside the
    // content is replaced as well. A refresh interval of 0 leaves the refresh tag out.
    const QString none = TQzHtmlUtils::WrapAsCenteredHtmlPage("Wait {{title}}", "T", 0);
    EXPECT_FALSE(none.contains("http-equiv"));
    EXPECT_TRUE(none.contains("<div class=\"center\">Wait T</div>"));
    EXPECT_TRUE(none.contains("<title>T</title>"));
    EXPECT_FALSE(none.contains("{{"));
    const QString five = TQzHtmlUtils::WrapAsCenteredHtmlPage("x", "", 5);
    EXPECT_TRUE(five.contains("<meta http-equiv=\"refresh\" content=\"5\"/>"));
    EXPECT_TRUE(five.contains("<title></title>"));
}

TEST(TQzHtmlUtils, LinksOnlyOpenFromTheAllowList)
{
    // Only http, https and mailto count as web links, and file URLs and absolute paths as local
    // ones. In this table the other schemes, relative paths and the empty string are refused.
    const std::pair<const char*, TLinkKind> cases[] = {
        {"https://example.org/a", TLinkKind::lkWeb},  {"http://example.org", TLinkKind::lkWeb},
        {"mailto:ann@example.org", TLinkKind::lkWeb}, {"file:///home/ann/x.docx", TLinkKind::lkLocalPath},
        {"/home/ann/x.docx", TLinkKind::lkLocalPath}, {"javascript:alert(1)", TLinkKind::lkRefused},
        {"smb://server/share", TLinkKind::lkRefused}, {"x-scheme-handler:run", TLinkKind::lkRefused},
        {"relative/path", TLinkKind::lkRefused},      {"", TLinkKind::lkRefused},
    };
    for (const auto& [href, kind] : cases)
        EXPECT_EQ(TQzHtmlUtils::ClassifyLink(href), kind) << href;
    // A refused link makes the click handler return false instead of opening something.
    EXPECT_FALSE(TQzHclUtils::HtLabelDefaultUrlClickEventHandler("javascript:alert(1)"));
    EXPECT_FALSE(TQzHtmlUtils::TryShowLinkedFileInExplorer("/no/such/file/anywhere"));
}

TEST(TQzHclUtils, TextHelpers)
{
    // CR LF must count as one break: treating the two characters separately would give a<br><br>b.
    EXPECT_EQ(TQzHclUtils::ConvertLinebreaksToBr("a\r\nb\nc\rd"), "a<br>b<br>c<br>d");
    EXPECT_TRUE(TQzHclUtils::IsHtml("  <p>x</p>"));
    EXPECT_FALSE(TQzHclUtils::IsHtml("plain"));
    EXPECT_EQ(TQzHclUtils::ExtractTextFromHtml("<p>Hello <b>you</b></p>"), "Hello you");
    // An unfinished tag is not taken for markup here and the text comes back whole, unlike
    // StripHtmlMarkups, which drops the rest.
    EXPECT_EQ(TQzHclUtils::ExtractTextFromHtml("no <html"), "no <html");
}

TEST(TQzHclUtils, NodeSearchesGoDepthFirstInDocumentOrder)
{
    const QByteArray page =
        "<html><body>"
        "<div id=\"a\"><span class=\"note\"><b class=\"empty\"></b></span><p class=\"x\">first</p></div>"
        "<p class=\"Note\">case</p><p class=\"note big\">two classes</p>"
        "<div><p class=\"note\">found</p></div><p class=\"note\">later</p>"
        "</body></html>";
    // The document owns its nodes, so the node pointers used below are valid only while doc lives.
    // The options silence parser messages, forbid network access and drop blank text nodes, which
    // would otherwise be candidates for the first text child.
    const std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
        htmlReadMemory(page.constData(), int(page.size()), nullptr, "UTF-8",
                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOBLANKS),
        &xmlFreeDoc);
    ASSERT_TRUE(doc);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    const auto text = [](xmlNode* n) {
        if (!n)
            return QString();
        // libxml2 returns an allocated copy, which has to be released with xmlFree after the
        // conversion.
        xmlChar* c = xmlNodeGetContent(n);
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(c));
        xmlFree(c);
        return s;
    };

    // The empty <b> in the first span holds no text: the search goes on to the paragraph after it.
    xmlNode* first = TQzHclUtils::GetFirstTextChild(root);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, XML_TEXT_NODE);
    EXPECT_EQ(text(first), QStringLiteral("first"));
    xmlNode* empty = TQzHclUtils::FindChildElementByTagClass(root, QStringLiteral("b"), QStringLiteral("empty"));
    ASSERT_NE(empty, nullptr);
    // Searching from a node without text does not go on to its siblings; the result is null.
    EXPECT_EQ(TQzHclUtils::GetFirstTextChild(empty), nullptr);

    // Tag and class exactly, case included; a nested match comes before a later sibling's.
    EXPECT_EQ(text(TQzHclUtils::FindChildElementByTagClass(root, QStringLiteral("p"), QStringLiteral("note"))),
              QStringLiteral("found"));
    EXPECT_EQ(text(TQzHclUtils::FindChildElementByTagClass(root, QStringLiteral("p"), QStringLiteral("Note"))),
              QStringLiteral("case"));
    EXPECT_EQ(TQzHclUtils::FindChildElementByTagClass(root, QStringLiteral("P"), QStringLiteral("note")), nullptr);
    EXPECT_NE(TQzHclUtils::FindChildElementByTagClass(root, QStringLiteral("span"), QStringLiteral("note")), nullptr);
    EXPECT_EQ(TQzHclUtils::FindChildElementByTagClass(root, QStringLiteral("p"), QStringLiteral("none")), nullptr);
    // A null start node is accepted by both searches and gives null.
    EXPECT_EQ(TQzHclUtils::FindChildElementByTagClass(nullptr, QStringLiteral("p"), QStringLiteral("note")), nullptr);
    EXPECT_EQ(TQzHclUtils::GetFirstTextChild(nullptr), nullptr);
}

namespace {

/// A one-request HTTP peer on loopback that answers after the test releases it.
class TSlowHttpPeer : public QObject
{
public:
    // Port 0 lets the system pick a free port, which url() then reads back, so test runs do not
    // collide over a fixed number.
    explicit TSlowHttpPeer(QByteArray body) : FBody(std::move(body))
    {
        FServer.listen(QHostAddress::LocalHost, 0);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained. Requests counts accepted connections; the request itself is not read.
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                ++Requests;
                FPending << s;
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/page").arg(FServer.serverPort()); }
    void release()
    {
        // Content-Length is taken from the body so the client knows where the page ends.
        // disconnectFromHost() sends what is still buffered before it closes. The list is cleared
        // afterwards, so a second release would not write to these sockets again.
        for (QTcpSocket* s : FPending) {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                     + QByteArray::number(FBody.size()) + "\r\n\r\n" + FBody);
            s->disconnectFromHost();
        }
        FPending.clear();
    }
    int Requests = 0;

private:
    QTcpServer FServer;
    QByteArray FBody;
    QList<QTcpSocket*> FPending;
};

} // namespace

TEST(TQzHclUtils, AsyncDownloadIgnoresABusyPanelAndShowsThePage)
{
    TSlowHttpPeer peer("<p>Release notes</p>");
    QTextBrowser panel;
    TQzHclUtils::AsyncDownloadAndShowHtml(peer.url(), &panel, "", "");
    TQzHclUtils::AsyncDownloadAndShowHtml(peer.url(), &panel, "", ""); // busy: ignored
    ASSERT_TRUE(QuireTest::waitUntil([&] { return peer.Requests >= 1; }));
    // The condition never holds, so this simply keeps events running for a while and gives a
    // wrongly started second request time to arrive.
    QuireTest::waitUntil([] { return false; }, 100);
    EXPECT_EQ(peer.Requests, 1);
    EXPECT_TRUE(TQzHclUtils::IsDownloadRunning(&panel));
    peer.release();
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !TQzHclUtils::IsDownloadRunning(&panel); }));
    EXPECT_EQ(panel.toPlainText(), "Release notes");
    // After success the panel remembers the address it shows in a dynamic property.
    EXPECT_EQ(panel.property("currentFile").toString(), peer.url());
}

TEST(TQzHclUtils, APanelDestroyedMidDownloadGetsNothing)
{
    TSlowHttpPeer peer("<p>late</p>");
    auto* panel = new QTextBrowser;
    TQzHclUtils::AsyncDownloadAndShowHtml(peer.url(), panel, "", "");
    ASSERT_TRUE(QuireTest::waitUntil([&] { return peer.Requests == 1; }));
    delete panel;
    // Destroying the panel ends its download record. The pointer no longer refers to an object, so
    // the lookup has to go by address alone.
    EXPECT_FALSE(TQzHclUtils::IsDownloadRunning(panel));
    peer.release();
    QuireTest::waitUntil([] { return false; }, 200); // nothing may touch the dead panel
}

namespace {

// Marks the child process. Without it the child test skips itself, so an ordinary run of the whole
// suite does not end with a download in flight.
constexpr char kDownloadAtEndEnv[] = "QUIRE_TEST_DOWNLOAD_AT_END";

int ThreadsOfThisProcess()
{
    // Linux lists each thread of a process as a directory under /proc/self/task.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Global because qAddPostRoutine takes a plain function, so the lambda that reads it cannot
// capture anything.
int gThreadsBeforeTheDownload = 0;

} // namespace

// The second half of the test below, in a process of its own: the test ends while its download is in
// flight, and so does the program. Once every end routine of the application object has run, no
// thread the download started may be left: one still running would outlive the TLS library's
// clean-up at the exit and leave its state behind.
TEST(TQzHclUtilsChild, EndsWithADownloadInFlight)
{
    if (qEnvironmentVariableIsEmpty(kDownloadAtEndEnv))
        GTEST_SKIP() << "runs as the child of another test";
    // Taken before the download starts, so threads that were already running cancel out in the
    // difference printed at the end.
    gThreadsBeforeTheDownload = ThreadsOfThisProcess();
    // Added before the download starts, so it runs after the routines the download adds.
    qAddPostRoutine([] {
        // Printed to stderr and flushed at once, since the process is about to exit; the parent
        // test searches for this exact wording.
        std::fprintf(stderr, "threads left at the end: %d\n", ThreadsOfThisProcess() - gThreadsBeforeTheDownload);
        std::fflush(stderr);
    });
    TSlowHttpPeer peer("<p>never sent</p>");
    QTextBrowser panel;
    TQzHclUtils::AsyncDownloadAndShowHtml(peer.url(), &panel, "", "");
    // The peer is never released, so once the connection is counted the download is sure to be
    // unfinished when the test returns.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return peer.Requests == 1; }, 60000));
    EXPECT_TRUE(TQzHclUtils::IsDownloadRunning(&panel));
}

TEST(TQzHclUtils, ADownloadInFlightWhenTheProgramEndsIsJoinedAndLeavesNothing)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDownloadAtEndEnv), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Runs this same executable with a filter that selects only the child test, so the exit code
    // and the output belong to it alone.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TQzHclUtilsChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
    // Both streams are needed: the test summary goes to standard output and the thread count to
    // standard error. The joined text is attached to each check to explain a failure.
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Also proves that the child did its work: a skipped test is not counted as passed.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("threads left at the end: 0"))) << out.toStdString();
    // Has an effect only in builds with the leak checker, which prints its name when it reports
    // something.
    EXPECT_FALSE(out.contains(QStringLiteral("LeakSanitizer"))) << out.toStdString();
}

TEST(TQzHclUtils, AFailedDownloadShowsTheEscapedErrorWithTheAddress)
{
    QTcpServer closed;
    // Listening briefly finds a free port, and closing it again makes connections to that port
    // fail quickly. The port number has to be read before close().
    closed.listen(QHostAddress::LocalHost, 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/x?a=<b>").arg(closed.serverPort());
    closed.close(); // refused from now on
    QTextBrowser panel;
    // The third argument is placed ahead of the error text, and {{URL}} in the fourth is replaced
    // by the address. The <b> in the address makes it one that needs escaping before it is shown
    // as HTML.
    TQzHclUtils::AsyncDownloadAndShowHtml(url, &panel, "<h1>Oops</h1>", "<p>Tried {{URL}}</p>");
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !TQzHclUtils::IsDownloadRunning(&panel); }));
    const QString text = panel.toPlainText();
    EXPECT_TRUE(text.startsWith("Oops")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tried http://127.0.0.1")) << text.toStdString();
    EXPECT_TRUE(panel.toHtml().contains("color:#ff0000")) << panel.toHtml().toStdString();
}

TEST(TfraQzSingleLineHtmlInfo, CloseFiresOnceAfterTheClickHandlerReturned)
{
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    lay->addWidget(new QWidget(&host));
    int closed = 0;
    // True only while click() is on the stack. The callback checks it, so calling the handler
    // directly from the click would be caught. Deferring the call means that a handler which frees
    // the bar does not do so while its button is still emitting.
    bool insideClick = false;
    auto* bar = QzSingleLineHtmlInfoFrameU::ShowSingleLineHtmlInfo(&host, "<b>Info</b>", nullptr, Qt::AlignBottom, true,
                                                                   [&](QObject*) {
                                                                       EXPECT_FALSE(insideClick);
                                                                       ++closed;
                                                                   });
    EXPECT_EQ(lay->indexOf(bar), 1); // at the bottom
    // A bar at the bottom draws its line on the upper edge, towards the content.
    EXPECT_TRUE(bar->pnlClient->styleSheet().contains("border-top"));
    insideClick = true;
    bar->btnClose->click();
    insideClick = false;
    EXPECT_EQ(closed, 0);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return closed == 1; }));
    // Keeps events running after the first call to show that no second one follows.
    QuireTest::waitUntil([] { return false; }, 50);
    EXPECT_EQ(closed, 1);
}

TEST(TfraQzHtmlInfoPanel, WrapsPlainTextAndDocksAtItsSide)
{
    QWidget host;
    auto* lay = new QVBoxLayout(&host);
    lay->addWidget(new QWidget(&host));
    // Both texts are empty: the body becomes an empty paragraph, and the header falls back to
    // "INFORMATION", as checked at the end.
    auto* panel = QzHtmlInfoPanelFrameU::ShowHtmlInfoPanel(&host, "", "", nullptr, TInfoPanelSide::ipsBottom, 0, 4);
    EXPECT_EQ(panel->Html(), "<p></p>");
    EXPECT_EQ(lay->indexOf(panel), 1);
    // Changing the side moves the existing panel within the host's layout, from behind the other
    // widget to the place before it.
    panel->SetDisplaySide(TInfoPanelSide::ipsTop);
    EXPECT_EQ(lay->indexOf(panel), 0);
    EXPECT_EQ(panel->lblInfoHeader->text(), "INFORMATION");
}
