/*
 * Checks the process-wide helpers for folders, names and style text, the routing of known
 * exceptions, and the text cipher. Most helpers are called with small tables of inputs and
 * expected answers. A known exception is classified by its class, message and context, and a
 * posted one goes to the registered receiver on that receiver's thread. The cipher has one key for
 * the process, which must be set before use, so its tests clear it again at the end.
 */
#include "app/AppGlobals.h"
#include "app/QzUiCipher.h"

#include "TestUtils.h"

#include <QDir>
#include <QObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

TEST(AppGlobals, TempFileNamesAreUniqueDigitsInTheTempFolder)
{
    // The temporary folder has to exist after this call, and the unique names below are placed in
    // it.
    AppGlobals::InitAppGlobals();
    EXPECT_TRUE(QDir(AppGlobals::GetAppTempFolder()).exists());
    // Keeps only the read bits of the group and of others and compares them with an empty set, so
    // other accounts must not be able to list the folder.
    EXPECT_EQ(QFile::permissions(AppGlobals::GetAppTempFolder()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    const QString a = AppGlobals::GetUniqueTempFileName(QStringLiteral(".docx"));
    const QString b = AppGlobals::GetUniqueTempFileName(QStringLiteral(".docx"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(AppGlobals::GetAppTempFolder() + u'/'));
    // The folder is cut off first; what is left must be digits followed by the extension as it was
    // passed, dot included.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.docx$")).match(QFileInfo(a).fileName()).hasMatch())
        << a.toStdString();
    EXPECT_TRUE(AppGlobals::GetAppLocalDataFolder().endsWith(QStringLiteral("/Quirewright")));
}

TEST(AppGlobals, SmallHelpers)
{
    // The placeholder in any letter case, side by side, or broken (left as it is).
    const std::pair<const char*, const char*> placeholders[] = {
        {"{{appName}} and {{APPNAME}}", "Quirewright and Quirewright"},
        {"{{appname}}{{appName}}", "QuirewrightQuirewright"},
        {"{appName}} {{appName} {{ appName }}", "{appName}} {{appName} {{ appName }}"},
        {"", ""},
        {"{{{appName}}}", "{Quirewright}"},
    };
    // Both braces on each side are needed and no spaces inside them. With three braces the outer
    // pair stays, so {{{appName}}} becomes {Quirewright}.
    for (const auto& [text, expected] : placeholders) {
        EXPECT_EQ(AppGlobals::ReplaceAppNamePlaceholder(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
    }
    // Only the form is fixed, four numbers and the suffix, so a new version number does not break
    // the test.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+ \\(64-Bit\\)$"))
                    .match(AppGlobals::GetAppVersionText())
                    .hasMatch())
        << AppGlobals::GetAppVersionText().toStdString();
    EXPECT_TRUE(AppGlobals::IsMsWordFileExt(QStringLiteral(".DOCX")));
    EXPECT_FALSE(AppGlobals::IsMsWordFileExt(QStringLiteral(".docm")));
    EXPECT_TRUE(AppGlobals::IsHtmlFileExt(QStringLiteral(".Htm")));
    // The slash at the end must not produce an empty last part.
    EXPECT_EQ(AppGlobals::ExtractLastFolderName(QStringLiteral("/home/u/My Novel/")), QStringLiteral("My Novel"));
    // The product of 1.5 and 13 is 19.5 and the style text has 20pt, so the size is rounded and
    // not cut to 19.
    const QString css = AppGlobals::GetInfoPanelCss(1.5, 13.0);
    EXPECT_TRUE(css.contains(QStringLiteral("font-size: 20pt"))) << css.toStdString();
    EXPECT_TRUE(css.contains(QStringLiteral("#0088cc")));
    EXPECT_FALSE(css.contains(QStringLiteral("{{fontSize}}")));
}

TEST(AppGlobals, SystemFoldersAreRefusedAsProjects)
{
    const QString home = QDir::homePath();
    for (const QString& p :
         {QStringLiteral("/"), QStringLiteral("/usr"), QStringLiteral("/etc/"), home, home + u'/',
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), AppGlobals::GetAppLocalDataFolder()})
        EXPECT_FALSE(AppGlobals::IsNotSystemFolder(p)) << p.toStdString();
    // A folder below a refused one is still allowed: /usr is refused but /usr/local/novel passes,
    // so the rule must not be a plain prefix test.
    for (const QString& p : {home + QStringLiteral("/Documents"), home + QStringLiteral("/Desktop"),
                             home + QStringLiteral("/Writing/Novel"), QStringLiteral("/usr/local/novel")})
        EXPECT_TRUE(AppGlobals::IsNotSystemFolder(p)) << p.toStdString();
}

TEST(AppGlobals, KnownExceptionRouting)
{
    using namespace AppKnownExceptions;
    // An EIntfCastError counts as a Word interface error with an arbitrary text, but only in the
    // msword context; under excel it is unexpected. For an EOleSysError the message matters too:
    // neither "Class not registered" alone nor a lower-case ProgID alone is enough.
    struct Case
    {
        const char* cls;
        const char* msg;
        const char* ctx;
        TKnownExceptionAction expected;
    } cases[] = {
        {"EIntfCastError", "any", "msword", TKnownExceptionAction::ShowMsWordInterfaceError},
        {"EOleSysError", "Class not registered, ProgID: \"Word.Application\"", "msword",
         TKnownExceptionAction::ShowMsWordInterfaceError},
        {"EOleSysError", "Class not registered", "msword", TKnownExceptionAction::Unexpected},
        {"EOleSysError", "ProgID: \"word.application\"", "msword", TKnownExceptionAction::Unexpected},
        {"EIntfCastError", "any", "excel", TKnownExceptionAction::Unexpected},
    };
    for (const Case& c : cases) {
        TKnownExceptionInfo info(QLatin1String(c.cls), QString::fromUtf8(c.msg), QLatin1String(c.ctx));
        EXPECT_EQ(Classify(info), c.expected) << c.cls << " " << c.msg;
    }
    TKnownExceptionInfo info(QStringLiteral("EOleSysError"), QStringLiteral("m"), QStringLiteral("excel"));
    EXPECT_EQ(UnexpectedText(info),
              QStringLiteral("Exception should have been processed earlier but not here in "
                             "WMHandleKnownExceptions: EOleSysError: m: Context: excel"));
}

TEST(AppGlobals, KnownExceptionPostReachesTheReceiverOnItsThreadAndNothingWithoutOne)
{
    // Removes a receiver that may be left from earlier, so the post that follows has nowhere to
    // go.
    TAppGlobals::SetKnownExceptionReceiver(nullptr, {});
    TAppGlobals::PostKnownExceptionInfoMessage(QStringLiteral("EIntfCastError"), QStringLiteral("m"),
                                               QStringLiteral("msword"));
    QObject receiver;
    std::vector<QString> got;
    // The QObject decides the thread: the handler runs where receiver lives, which is the test's
    // own thread, so got needs no lock. The handler takes ownership of the info object.
    TAppGlobals::SetKnownExceptionReceiver(&receiver, [&](std::unique_ptr<TKnownExceptionInfo> info) {
        got.push_back(info->FExceptionClassName + u'|' + info->FContext);
    });
    // The posting thread has ended before the wait begins, so delivery must not depend on the
    // sender still being alive.
    std::thread([] {
        TAppGlobals::PostKnownExceptionInfoMessage(QStringLiteral("EIntfCastError"), QStringLiteral("m"),
                                                   QStringLiteral("msword"));
    }).join();
    // Delivery comes later, through this thread's event processing, hence a wait for the result
    // instead of a direct check.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got.size(), 1u) << "the post made before a receiver existed did nothing";
    EXPECT_EQ(got[0], QStringLiteral("EIntfCastError|msword"));
    // The handler refers to the local got, so it is removed before that goes out of scope.
    TAppGlobals::SetKnownExceptionReceiver(nullptr, {});
}

TEST(QzUiCipher, RoundTripAndRefusals)
{
    // Starts without a key, whatever ran before in this process.
    QzUiCipher::ResetKey();
    try {
        QzUiCipher::EncryptText(QStringLiteral("x"));
        FAIL();
    } catch (const EQzUiCipherError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TQzUiCipher.FKey is not set!"));
    }
    QzUiCipher::SetKey(QStringLiteral("part"));
    // The characters outside ASCII show that the text survives the way to bytes and back.
    const QString plain = QStringLiteral("https://example.org/api — ünïcode");
    const QString enc = QzUiCipher::EncryptText(plain);
    EXPECT_NE(enc, plain);
    EXPECT_NE(enc, QzUiCipher::EncryptText(plain)) << "a fresh nonce every time";
    EXPECT_EQ(QzUiCipher::DecryptText(enc), plain);
    QString tampered = enc;
    // Puts in a different character that is still valid Base64: A becomes B, anything else becomes
    // A. The refusal therefore cannot come from the decoder.
    tampered[10] = tampered[10] == u'A' ? u'B' : u'A';
    EXPECT_THROW(QzUiCipher::DecryptText(tampered), EQzUiCipherError);
    EXPECT_THROW(QzUiCipher::DecryptText(QStringLiteral("not base64 !")), EQzUiCipherError);
    QzUiCipher::SetKey(QStringLiteral("other"));
    // The text was encrypted under the key "part"; a wrong key has to raise an error, not return
    // garbage.
    EXPECT_THROW(QzUiCipher::DecryptText(enc), EQzUiCipherError);
    QzUiCipher::ResetKey();
}

// libcrypto is opened on first use: without it, or without a function the cipher calls, both ways
// raise the reason, and with it back they work again.
TEST(QzUiCipher, WithoutLibcryptoOrOneOfItsFunctionsSaysWhy)
{
    QzUiCipher::SetKey(QStringLiteral("part"));
    // Made while the library can still be loaded, so that the decrypting cases and the last check
    // have a real input.
    const QString enc = QzUiCipher::EncryptText(QStringLiteral("kept"));
    const std::pair<const char*, QString> cases[] = {
        {"libquire-no-such-library.so.1",
         QStringLiteral("The string cipher cannot be used: libcrypto (libquire-no-such-library.so.1) could not be "
                        "loaded: ")},
        // zlib is there, but has none of libcrypto's functions.
        {"libz.so.1", QStringLiteral("The string cipher cannot be used: the installed libcrypto lacks RAND_bytes")},
    };
    for (const auto& [soname, failure] : cases) {
        SCOPED_TRACE(soname);
        // The replacement lasts for one round of the loop; its destructor brings the usual library
        // back.
        const QzUiCipher::TScopedCryptoLibrary without(soname);
        // Decrypting has to name RAND_bytes too, although it needs no new random bytes, so the
        // functions are checked as a set and not one by one as each is used.
        for (const bool encrypt : {true, false}) {
            try {
                if (encrypt) {
                    QzUiCipher::EncryptText(QStringLiteral("x"));
                } else {
                    QzUiCipher::DecryptText(enc);
                }
                // Records the failure and lets the loop go on, where FAIL would leave the test and
                // skip the other cases.
                ADD_FAILURE() << "nothing raised";
            } catch (const EQzUiCipherError& e) {
                // Only the beginning is compared, since in the first case the reason that follows
                // the colon is not fixed here.
                EXPECT_TRUE(e.Message().startsWith(failure)) << e.Message().toStdString();
            }
        }
    }
    // The key was set once at the top, so this also shows that the failed attempts did not lose
    // it.
    EXPECT_EQ(QzUiCipher::DecryptText(enc), QStringLiteral("kept"));
    QzUiCipher::ResetKey();
}
