/*
 * Runs a TParamManager against a throwaway configuration folder and checks both sides of it: the
 * values its getters return, and the bytes and modes of the files it writes. ParamFixture points
 * XDG_CONFIG_HOME at a temporary directory before the manager is built, so tests on it share no
 * stored values. Each parameter is registered before it is set, since the default, scope and
 * encryption are given at registration. The two plain tests at the end build the same arrangement
 * by hand, one to look at paths, the other on a file system small enough to fill.
 */
#include "foundation/ParamManager.h"

#include "EnvGuard.h"
#include "TestUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every test gets its own configuration folder.
struct ParamFixture : ::testing::Test
{
    // Member order matters: config reads dir.path() while it is built, and mgr must find the
    // variable already set. Destruction runs backwards, so mgr goes first and the directory last.
    QuireTest::TempDir dir;
    EnvGuard config{"XDG_CONFIG_HOME", QFile::encodeName(dir.path())};
    TParamManager mgr;

    // Opens the file afresh on each call, so the bytes are those on disk at that moment, not what
    // the manager holds. A file that cannot be opened reads as empty.
    QByteArray fileText() const
    {
        QFile f(mgr.ParamFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(ParamFixture, DefaultsKeepTheirTypeStoredValuesComeBackAsText)
{
    mgr.RegisterParam("confUIFontScale", QVariant(1));
    EXPECT_EQ(mgr.GetParamValue("confUIFontScale").typeId(), QMetaType::Int);
    EXPECT_EQ(mgr.GetParamValue("confUIFontScale").toInt(), 1);

    mgr.SetParamValue("confUIFontScale", 1.5);
    const QVariant v = mgr.GetParamValue("confUIFontScale");
    EXPECT_EQ(v.typeId(), QMetaType::QString);
    EXPECT_EQ(v.toString(), "1.5");
    // The number is written with a dot, directly below its section header.
    EXPECT_TRUE(fileText().contains("[Params]\nconfUIFontScale=1.5\n"));
    EXPECT_DOUBLE_EQ(mgr.ParamByName("confUIFontScale").AsFloat(), 1.5);
    // 1.5 is rounded to 2; cutting off the fraction would give 1.
    EXPECT_EQ(mgr.ParamByName("confUIFontScale").AsInteger(), 2);

    // A bool is stored as the word "True" with a capital, unlike the "true" QVariant itself would
    // give.
    mgr.SetParamValue("confUIFontScale", true);
    EXPECT_EQ(mgr.GetParamValue("confUIFontScale").toString(), "True");

    // An empty value, or no key at all, brings the default back.
    mgr.SetParamValue("confUIFontScale", QString());
    // The type tells the two apart: a stored value would come back as QString, so Int means the
    // registered default answered.
    EXPECT_EQ(mgr.GetParamValue("confUIFontScale").typeId(), QMetaType::Int);
    mgr.SetParamValue("confUIFontScale", 3);
    // The file is removed behind the manager's back. The next read gives 1 and not the 3 just set,
    // so a stored value must not be answered from memory.
    QFile::remove(mgr.ParamFileName());
    EXPECT_EQ(mgr.GetParamValue("confUIFontScale"), QVariant(1));

    struct stat st;
    // This save has to create the file again, so the mode checked below is that of a new file:
    // read and write for the owner, nothing for others.
    mgr.SetParamValue("confUIFontScale", 3);
    ASSERT_EQ(::stat(QFile::encodeName(mgr.ParamFileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ParamFixture, NamesAreCaselessInTheListAndTheFile)
{
    mgr.RegisterParam("confCustomUiScale", QStringLiteral("1"));
    EXPECT_TRUE(mgr.HasParam("CONFCUSTOMUISCALE"));
    EXPECT_THROW(mgr.RegisterParam("ConfCustomUIScale", QStringLiteral("2")), EParamAlreadyRegistered);
    // Still "1": the refused second registration must not replace the first default with its "2".
    EXPECT_EQ(mgr.GetParamValue("confcustomuiscale"), QVariant(QStringLiteral("1")));

    // A key written in other case (by hand, or by an older version) is the same key.
    TParamManager::WriteIniValue(mgr.ParamFileName(), "PARAMS", "CONFCUSTOMUISCALE", "1.25");
    EXPECT_EQ(mgr.GetParamValue("confCustomUiScale").toString(), "1.25");
    mgr.SetParamValue("confCustomUiScale", "1.5");
    // "=1" matches both "=1.25" and "=1.5", so a second line under the other spelling would make
    // the count 2.
    EXPECT_EQ(fileText().count("=1"), 1); // replaced, not added

    // Caught by hand because the message is checked too; ADD_FAILURE covers the case where nothing
    // is thrown.
    try {
        mgr.ParamByName("nope");
        ADD_FAILURE();
    } catch (const EParamNotFound& e) {
        EXPECT_EQ(e.Message(), "Parameter 'nope' not found.");
    }
    try {
        mgr.RegisterParam("confCustomUiScale", 1);
        ADD_FAILURE();
    } catch (const EParamAlreadyRegistered& e) {
        EXPECT_EQ(e.Message(), "Parameter 'confCustomUiScale' is already registered.");
    }
}

TEST_F(ParamFixture, NameLengthLimit)
{
    // 100 characters is the longest name taken: registered and found under it.
    mgr.RegisterParam(QString(100, u'p'), 0);
    EXPECT_TRUE(mgr.HasParam(QString(100, u'p')));
    // 101 is the first length refused. The message repeats the whole name, and the name must not
    // be left half registered.
    const QString longName(101, u'q');
    try {
        mgr.RegisterParam(longName, 0);
        ADD_FAILURE();
    } catch (const EAppBaseException& e) {
        EXPECT_EQ(e.Message(), "Length of ParamName cannot exceed 100 chars: " + longName);
    }
    EXPECT_FALSE(mgr.HasParam(longName));
}

TEST_F(ParamFixture, RoundTripUnderACommaLocale)
{
    // Holds the current default locale. setDefault works on the whole process, so without the
    // reset at the end later tests would run under German rules.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    mgr.RegisterParam("confUIFontScale", QStringLiteral("1"));
    mgr.SetParamValue("confUIFontScale", 1.25);
    // German formatting would give "1,25"; the stored text must keep the dot whatever the locale.
    EXPECT_EQ(mgr.GetParamValue("confUIFontScale").toString(), "1.25");
    EXPECT_DOUBLE_EQ(mgr.ParamByName("confUIFontScale").AsFloat(), 1.25);
    // A value an older version wrote with a comma still reads.
    TParamManager::WriteIniValue(mgr.ParamFileName(), "Params", "confUIFontScale", "1,75");
    EXPECT_DOUBLE_EQ(mgr.ParamByName("confUIFontScale").AsFloat(), 1.75);
    QLocale::setDefault(previous);
}

TEST_F(ParamFixture, DateTimeIsStoredAsItsDayNumber)
{
    mgr.RegisterParam("confLastCheck", QVariant());
    mgr.SetParamValue("confLastCheck", QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2 and noon adds 0.5.
    EXPECT_EQ(mgr.GetParamValue("confLastCheck").toString(), "2.5");
}

TEST_F(ParamFixture, SecretsAndSessionsAndBadValues)
{
    mgr.RegisterParam("confPassword", QString(), TParamSystemScope::ssGlobal, TParamPersistenceScope::psLocal,
                      TParamEncryption::peEncryptionOn);
    mgr.SetParamValue("confPassword", "s3cret");
    EXPECT_EQ(mgr.GetParamValue("confPassword").toString(), "s3cret");
    // The getter returns the plain text, yet that text must not show up in Params.ini.
    EXPECT_FALSE(fileText().contains("s3cret"));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(mgr.SecretsFileName()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    mgr.RegisterParam("sessionOnly", 5, TParamSystemScope::ssGlobal, TParamPersistenceScope::psSession);
    mgr.SetParamValue("sessionOnly", 6);
    // A session value keeps its int type, because it does not pass through the file as text. A
    // stored one would come back as the string "6".
    EXPECT_EQ(mgr.GetParamValue("sessionOnly"), QVariant(6));
    EXPECT_FALSE(fileText().contains("sessionOnly"));

    mgr.RegisterParam("confNote", QString());
    // Written as it is, the line break would end confNote's line and start a second key,
    // confUIFontScale=9. The call must throw and leave no trace of that key.
    EXPECT_THROW(mgr.SetParamValue("confNote", "a\nconfUIFontScale=9"), EAppBaseException);
    EXPECT_FALSE(fileText().contains("confUIFontScale"));
    const QString longValue(3000, u'x');
    mgr.SetParamValue("confNote", longValue);
    // The overlong value is accepted without an exception but reads back cut to 2047 characters.
    EXPECT_EQ(mgr.GetParamValue("confNote").toString().size(), 2047);
}

TEST(ParamManager, FolderFollowsTheExecutableName)
{
    QuireTest::TempDir dir;
    EnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    TParamManager mgr;
    EXPECT_EQ(mgr.AppDataFolder(), dir.path() + "/" + TParamManager::GetExeBaseName() + "/");
    mgr.AppDataCompanyFolder = "Acme";
    // AppDataCompanyFolder takes effect on the next call, as a level above the executable's name.
    // No value has been set here, so asking for paths is enough to create the folder.
    EXPECT_EQ(mgr.ParamFileName(), dir.path() + "/Acme/" + TParamManager::GetExeBaseName() + "/Params.ini");
    EXPECT_TRUE(QFileInfo(dir.path() + "/Acme/" + TParamManager::GetExeBaseName()).isDir());
    EXPECT_EQ(&TParamManager::GetInstance(), &TParamManager::GetInstance());
}

TEST(ParamManager, FullDiskFailsTheSaveAndKeepsParamsAndSecrets)
{
    QuireTest::SmallFileSystem fs;
    if (!fs.available())
        GTEST_SKIP() << "no small file system to fill: " << fs.whyNot().toStdString();
    EnvGuard config{"XDG_CONFIG_HOME", QFile::encodeName(fs.path())};
    TParamManager mgr;
    mgr.RegisterParam("confUIFontScale", QVariant(1));
    mgr.RegisterParam("confPassword", QString(), TParamSystemScope::ssGlobal, TParamPersistenceScope::psLocal,
                      TParamEncryption::peEncryptionOn);
    // Both files get content before the disk is filled, so a failed save has something it could
    // destroy.
    mgr.SetParamValue("confUIFontScale", 2);
    mgr.SetParamValue("confPassword", "s3cret");
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        // The marker keeps a file that vanished apart from one cut down to nothing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QByteArray params = bytesOf(mgr.ParamFileName());
    const QByteArray secrets = bytesOf(mgr.SecretsFileName());
    ASSERT_TRUE(params.contains("confUIFontScale=2"));
    fs.fill();

    // "3" is as long as "2", so the file would not grow; the save must still fail loudly on a full
    // disk.
    EXPECT_THROW(mgr.SetParamValue("confUIFontScale", 3), EAppBaseException);
    EXPECT_THROW(mgr.SetParamValue("confPassword", "changed"), EAppBaseException);
    EXPECT_EQ(bytesOf(mgr.ParamFileName()), params);
    EXPECT_EQ(bytesOf(mgr.SecretsFileName()), secrets);
    // Beyond equal bytes, the old password must still decrypt after the failed change.
    EXPECT_EQ(mgr.GetParamValue("confPassword").toString(), "s3cret");
}
