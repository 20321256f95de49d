/*
 * Checks the program-wide data module and the crash reports that pass through it. Icons are
 * requested by address, drawn by a function the test supplies, and cached until the icon size
 * changes. For crashes, a submitted report is recorded in the central database, and a later
 * exception with the same identity is looked up there to decide whether it stays silent. That
 * lookup needs SetCentralDb first, and the tests that use the database open it in a temporary
 * directory of their own. The last test covers the JSON form of a report and the parsing of the
 * server address.
 */
#include "app/EndUserBug.h"
#include "app/GlobalDataModule.h"
#include "data/project/CentralDb.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

TEST(GlobalDataModule, IconSizeFollowsTheScreen)
{
    // The sizes fit 15 * ppi / 96 * scale with the fraction cut off: 144 and 1.5 give 33.75, hence
    // 33, and 96 and 1.25 give 18.75, hence 18. Rounding to nearest would break both rows.
    struct Case
    {
        double ppi, scale;
        int size;
    } cases[] = {{96, 1, 15}, {130, 1, 20}, {144, 1.5, 33}, {192, 1, 30}, {96, 1.25, 18}};
    for (const Case& c : cases)
        EXPECT_EQ(TdmGlobal::CalcIconSize(c.ppi, c.scale), c.size) << c.ppi << " " << c.scale;
}

TEST(GlobalDataModule, ImageAddressesAndTheirCache)
{
    int renders = 0;
    // Stands in for the drawing of an icon. The returned bytes name the list, the index and the
    // width, so an expected value shows which list was chosen and at what size, and renders shows
    // how often drawing was needed.
    TdmGlobal dm(nullptr, [&](const TIconFontImageList& list, int index) {
        ++renders;
        return QStringLiteral("%1/%2@%3").arg(list.Name()).arg(index).arg(list.Width()).toUtf8();
    });
    dm.UpdateIconSizeScale(96, 1);
    struct Case
    {
        const char* address;
        const char* expected; // empty: no picture
    } cases[] = {
        {"/ImageList/Status/3", "Status/3@15"},
        {"/imagelist/standard/0", "Standard/0@15"},
        {"/IMAGELIST/Label/2", "Label/2@15"},
        {"/ImageList/Other/1", ""},
        {"/ImageList/Status/x", ""},
        {"/ImageList/Status/999", ""},
        {"/ImageList/Status/-1", ""},
        {"/images/logo.png", ""},
        {"/ImageList/Status", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dm.OnGetImageHandlerForHtmlCompLib(QLatin1String(c.address)), QByteArray(c.expected)) << c.address;
    // Nine addresses but three drawings: an unknown list, a bad or missing index and a foreign
    // path are turned down without calling the renderer. The list name is matched without regard
    // to case.
    EXPECT_EQ(renders, 3);
    EXPECT_EQ(dm.OnGetImageHandlerForHtmlCompLib(QStringLiteral("/ImageList/Status/3")), QByteArray("Status/3@15"));
    EXPECT_EQ(renders, 3) << "answered from the cache";
    // The width goes from 15 to 20 here, so pictures drawn at the old size must leave the cache.
    // The same address is then drawn again, which makes the fourth rendering.
    dm.UpdateIconSizeScale(130, 1);
    EXPECT_EQ(dm.CachedImageCount(), 0);
    EXPECT_EQ(dm.OnGetImageHandlerForHtmlCompLib(QStringLiteral("/ImageList/Status/3")), QByteArray("Status/3@20"));
    EXPECT_EQ(renders, 4);
}

TEST(GlobalDataModule, IconListHelpersAndCardIcons)
{
    TdmGlobal dm(nullptr, [](const TIconFontImageList&, int) { return QByteArray("x"); });
    // 999 is the last index still assigned to the status list; from 1000 on the caller gets a null
    // pointer and has to check for it.
    EXPECT_EQ(dm.DetectImageListForStatusByIconIndex(999), &dm.StatusImageList());
    EXPECT_EQ(dm.DetectImageListForStatusByIconIndex(1000), nullptr);
    EXPECT_EQ(dm.DetectImageListForLabelByIconIndex(1000), nullptr);
    int index = -1;
    TIconFontImageList* list = &dm.StatusImageList();
    // Both arguments are passed by reference and may be replaced. An index of -1 becomes 70 and
    // the list switches to the normal one, while the valid index 4 below is left as it was.
    dm.EnsureIconIndex(index, list);
    EXPECT_EQ(index, 70);
    EXPECT_EQ(list, &dm.NormalImageList());
    index = 4;
    dm.EnsureIconIndex(index, list);
    EXPECT_EQ(index, 4);

    // Several extensions share one card icon, so the key is a representative one: the old .doc
    // maps to .docx, upper case is accepted, and an unknown extension falls back to a general key.
    EXPECT_EQ(TdmGlobal::CardIconKeyForExt(QStringLiteral(".doc")), QStringLiteral(".docx"));
    EXPECT_EQ(TdmGlobal::CardIconKeyForExt(QStringLiteral(".SVG")), QStringLiteral(".ImageFile"));
    EXPECT_EQ(TdmGlobal::CardIconKeyForExt(QStringLiteral(".htmlsnippet")), QStringLiteral(".txt"));
    EXPECT_EQ(TdmGlobal::CardIconKeyForExt(QStringLiteral(".xyz")), QStringLiteral(".UnknownFile"));
    EXPECT_EQ(TdmGlobal::CardIconIndex(QStringLiteral(".pdf")), 4);
    EXPECT_EQ(TdmGlobal::CardIconIndex(QStringLiteral("folder")), 1);
    EXPECT_TRUE(TdmGlobal::FontMissingText(false).contains(QStringLiteral("FontAwesome")));
    EXPECT_FALSE(TdmGlobal::FontMissingText(true).contains(QStringLiteral("{{appName}}")));
}

TEST(GlobalDataModule, KnownBackgroundCrashIsSilencedAndTheSameOnTheUiThreadIsShown)
{
    QuireTest::TempDir dir;
    TCentralDbMgr mgr(dir.path());
    TdmGlobal dm(nullptr, [](const TIconFontImageList&, int) { return QByteArray(); });
    const TExceptionIdentity id{QStringLiteral("0.1.0.0"), QStringLiteral("EAccessViolation"), QStringLiteral("boom"),
                                11, 22};
    EXPECT_FALSE(dm.HandleCaughtException(id, false, nullptr)) << "no central database yet";
    dm.SetCentralDb(mgr.GetCentralDb(true));
    EXPECT_FALSE(dm.HandleCaughtException(id, false, nullptr)) << "not submitted yet";

    // The report must repeat the version, class, message and both checksums of id, because the
    // later lookup compares them. A field left out here would make the crash look new.
    TEndUserBug report(QStringLiteral("boom"), QString(), id.ProdVerDigits, QStringLiteral("raw"));
    report.ExceptionClassName = id.ExceptionClassName;
    report.ErrorMsg = id.ExceptionMsg;
    report.ExceptionLocationCrc = 11;
    report.CallStackCrc = 22;
    // The first flag tells whether the send succeeded. With false nothing may be stored, or a
    // crash that never reached the service would be silenced from then on.
    dm.OnReportSubmitted(report, false, false);
    EXPECT_FALSE(dm.HandleCaughtException(id, false, nullptr)) << "a failed send records nothing";
    dm.OnReportSubmitted(report, true, false);
    EXPECT_TRUE(dm.HandleCaughtException(id, false, nullptr)) << "background crash already submitted";
    EXPECT_FALSE(dm.HandleCaughtException(id, true, nullptr)) << "on the UI thread it is shown";
}

TEST(GlobalDataModule, ACrashWithAChecksumOfTwoToTheThirtyFirstOrMoreIsKnownOnceSent)
{
    // The crash reporter hands its checksums unsigned, the report carries them signed.
    QuireTest::TempDir dir;
    TCentralDbMgr mgr(dir.path());
    TdmGlobal dm(nullptr, [](const TIconFontImageList&, int) { return QByteArray(); });
    dm.SetCentralDb(mgr.GetCentralDb(true));
    // Values with the top bit set change sign as qint32: 0x80000000 becomes -2147483648 and
    // 3000000000 becomes -1294967296. The rows put such a value in both checksums, then in the
    // location only, then in the call stack only.
    const quint32 cases[][2] = {{0x80000000u, 0xFFFFFFFFu}, {3000000000u, 5}, {7, 0x9ABCDEF0u}};
    for (const auto& c : cases) {
        // The message includes the first checksum, so each round has an identity of its own and
        // starts out unknown in the shared database.
        const TExceptionIdentity id{QStringLiteral("0.1.0.0"), QStringLiteral("EAccessViolation"),
                                    QStringLiteral("boom %1").arg(c[0]), c[0], c[1]};
        TEndUserBug report(id.ExceptionMsg, QString(), id.ProdVerDigits, QStringLiteral("raw"));
        report.ExceptionClassName = id.ExceptionClassName;
        report.ErrorMsg = id.ExceptionMsg;
        report.ExceptionLocationCrc = qint32(c[0]);
        report.CallStackCrc = qint32(c[1]);
        EXPECT_FALSE(dm.HandleCaughtException(id, false, nullptr)) << c[0];
        dm.OnReportSubmitted(report, true, false);
        EXPECT_TRUE(dm.HandleCaughtException(id, false, nullptr)) << c[0] << " " << c[1];
        // Still 1 after the lookups above: asking about a crash does not raise its count.
        EXPECT_EQ(ExceptionSubmissionStore::HappenedCount(*mgr.GetCentralDb(true), id), 1);
    }
    // A row written with the unsigned form is still found from either form.
    TCentralDb& db = *mgr.GetCentralDb(true);
    // Inserted by hand to get the unsigned form into the table. The identity below carries the
    // same 32 bits as -294967296, so a plain comparison of the two numbers would miss the row.
    db.Execute(QStringLiteral("INSERT INTO ExceptionSubmission(ProdVerDigits, ExceptionClassName, ExceptionMsg, "
                              "ExceptionLocationCrc, CallStackCrc, HappenedCount) VALUES('0.1.0.0', 'E', 'old', "
                              "4000000000, 1, 1)"));
    const TExceptionIdentity old{QStringLiteral("0.1.0.0"), QStringLiteral("E"), QStringLiteral("old"),
                                 qint32(4000000000u), 1};
    EXPECT_TRUE(ExceptionSubmissionStore::IsExceptionSubmitted(db, old));
}

TEST(ExceptionSubmission, SameExceptionCountsUpAndAnotherStackIsANewRow)
{
    QuireTest::TempDir dir;
    TCentralDbMgr mgr(dir.path());
    TCentralDb& db = *mgr.GetCentralDb(true);
    const TExceptionIdentity id{QStringLiteral("0.1.0.0"), QStringLiteral("EConvertError"), QStringLiteral("bad"), 1,
                                2};
    // Three recordings of one identity give a single row with a count of 3. Changing the call
    // stack checksum alone gives a second row and leaves the first count untouched.
    for (int i = 0; i < 3; ++i)
        ExceptionSubmissionStore::RecordExceptionSubmission(db, id, false);
    EXPECT_EQ(ExceptionSubmissionStore::HappenedCount(db, id), 3);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ExceptionSubmission")).toInt(), 1);
    TExceptionIdentity other = id;
    other.CallStackCrc = 3;
    EXPECT_FALSE(ExceptionSubmissionStore::IsExceptionSubmitted(db, other));
    ExceptionSubmissionStore::RecordExceptionSubmission(db, other, false);
    EXPECT_EQ(db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ExceptionSubmission")).toInt(), 2);
    EXPECT_EQ(ExceptionSubmissionStore::HappenedCount(db, id), 3);
}

TEST(EndUserBug, WireFormAndClientAddress)
{
    TEndUserBug bug(QStringLiteral("subject"), QString(), QStringLiteral("0.1.0.0"), QStringLiteral("raw"));
    // The length is given explicitly, so exactly five bytes are taken: 01 02 7A 69 70. In Base64
    // they become AQJ6 and aXA=, the text expected below.
    bug.AttachmentData = QByteArray("\x01\x02zip", 5);
    bug.ReportDate = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    bug.ExceptionEngine = TExceptionCatchingEngine::eceRTL;
    const QByteArray json = bug.ToJson();
    const char* names[] = {
        "IssueSubject",       "IssueBody",           "ProdVerDigits",        "RawTextByExceptionCatcher",
        "UserEmail",          "AttachmentData",      "AttachmentFileName",   "ReportDate",
        "ErrorMsg",           "IssueReportChannel",  "ExceptionEngine",      "OSNameAndVersion",
        "CpuInfoString",      "BiosInfoString",      "OsVersionNum",         "IssueType",
        "ExceptionClassName", "ScreenshotPngBase64", "ExceptionLocationCrc", "CallStackCrc"};
    // Starts at -1 so that a name at position 0 would pass. A missing name makes indexOf return
    // -1, which is never greater than last, so one check covers both absence and wrong order.
    qsizetype last = -1;
    for (const char* n : names) {
        const qsizetype at = json.indexOf(QByteArray("\"") + n + "\":");
        ASSERT_GT(at, last) << n << " missing or out of order in " << json.constData();
        last = at;
    }
    EXPECT_TRUE(json.contains("\"AttachmentData\":\"AQJ6aXA=\""));
    EXPECT_TRUE(json.contains("\"ReportDate\":\"2026-01-02T03:04:05Z\""));
    EXPECT_TRUE(json.contains("\"ExceptionEngine\":1"));

    // The scheme is recognised in upper case, and the root loses its slashes. The second address
    // has no port and gets 80, the default for http.
    auto a = TEndUserClient::CreateEndUserSideClient(QStringLiteral("HTTPS://issues.example.org:8443/api"));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->Https);
    EXPECT_EQ(a->Port, 8443);
    EXPECT_EQ(a->Root, QStringLiteral("api"));
    EXPECT_EQ(a->Host, QStringLiteral("issues.example.org"));
    auto b = TEndUserClient::CreateEndUserSideClient(QStringLiteral("http://example.org/api/"));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->Https);
    EXPECT_EQ(b->Port, 80);
    EXPECT_EQ(b->Root, QStringLiteral("api"));
    for (const char* bad : {"", "not a url", "ftp://example.org/api", "https://"})
        EXPECT_FALSE(TEndUserClient::CreateEndUserSideClient(QLatin1String(bad))) << bad;

    TEndUserBugList list;
    auto one = std::make_shared<TEndUserBug>();
    one->RawTextByExceptionCatcher = QStringLiteral("a");
    auto two = std::make_shared<TEndUserBug>();
    two->RawTextByExceptionCatcher = QStringLiteral("b");
    list.Add(one);
    list.Add(two);
    EXPECT_EQ(list.GetBugCount(), 2);
    // The separator, an empty line with CRLF ends, stands between the texts and not after the last
    // one.
    EXPECT_EQ(list.GetAllRawTextByExceptionCatcher(), QStringLiteral("a\r\n\r\nb"));
}
