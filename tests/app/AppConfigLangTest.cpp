/*
 * Tests the settings store and the text table. The settings tests register the defaults on a fresh
 * store first, since reading or setting an unregistered key raises. The language tests go from
 * parsing a small table through the compiled one and the installed host to the formatting of
 * placeholders.
 */
#include "app/AppCommonTypes.h"
#include "app/AppConfig.h"
#include "app/AppLang.h"
#include "foundation/ParamManager.h"
#include "foundation/QzAppHooks.h"
#include "AppTestHost.h"

#include <gtest/gtest.h>

TEST(AppConfig, FirstStartGivesDefaultsAndAValueSetSurvivesANewStore)
{
    const QSize screen(1600, 900);
    {
        // The inner block ends the life of the first store and its settings before the second pair
        // is made, so the values read below can only come from what was kept outside these
        // objects.
        TParamManager store;
        TAppConfigIniImpl conf(store);
        RegisterConfigDefaults(conf, screen);
        EXPECT_EQ(conf.GetParam(QStringLiteral("confLastMainFormState")).toInt(), 2);
        EXPECT_EQ(conf.GetParam(QStringLiteral("confLastMainFormWidth")).toInt(), 1600);
        EXPECT_EQ(conf.GetParam(QStringLiteral("confLastMainFormHeight")).toInt(), 900);
        EXPECT_TRUE(conf.GetParam(QStringLiteral("confIsFirstTimeRun")).toBool());
        EXPECT_FALSE(conf.GetParam(QStringLiteral("confAutoOpenLastPrj")).toBool());
        EXPECT_EQ(conf.GetParam(QStringLiteral("confVisibleRightPane")).toInt(), -1);
        EXPECT_EQ(conf.GetParam(QStringLiteral("confLastOpenPrjFolder")).toString(), QString());
        conf.SetParam(QStringLiteral("confAutoOpenLastPrj"), true);
        conf.SetParam(QStringLiteral("confIsFirstTimeRun"), false);
        conf.SetParam(QStringLiteral("confLastLeftPaneWidth"), 240);
    }
    TParamManager store;
    TAppConfigIniImpl conf(store);
    RegisterConfigDefaults(conf, screen);
    const QVariant autoOpen = conf.GetParam(QStringLiteral("confAutoOpenLastPrj"));
    // The type is checked as well as the value: a kept setting must come back as a real bool, not
    // as a text that merely converts to one.
    EXPECT_EQ(autoOpen.typeId(), QMetaType::Bool);
    EXPECT_TRUE(autoOpen.toBool());
    EXPECT_FALSE(conf.GetParam(QStringLiteral("confIsFirstTimeRun")).toBool());
    EXPECT_EQ(conf.GetParam(QStringLiteral("confLastLeftPaneWidth")).toInt(), 240);
    // The changed keys are set back because they outlive the test; otherwise the next run would
    // fail its checks for a first start. A failed EXPECT does not end the test, so this clean-up
    // still runs after one.
    conf.SetParam(QStringLiteral("confAutoOpenLastPrj"), false);
    conf.SetParam(QStringLiteral("confIsFirstTimeRun"), true);
    conf.SetParam(QStringLiteral("confLastLeftPaneWidth"), 0);
}

TEST(AppConfig, UnknownAndDuplicateKeysRaise)
{
    TParamManager store;
    TAppConfigIniImpl conf(store);
    RegisterConfigDefaults(conf, QSize(800, 600));
    try {
        conf.GetParam(QStringLiteral("confNeverRegistered"));
        // Reached only when GetParam did not raise. The exception is caught by hand, not with
        // EXPECT_THROW, so that its message can be checked for the key's name.
        FAIL();
    } catch (const EParamNotFound& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("confNeverRegistered")));
    }
    EXPECT_THROW(conf.SetParam(QStringLiteral("confNeverRegistered"), 1), EParamNotFound);
    // RegisterConfigDefaults has registered this key already, so a second registration must raise
    // and not replace the default.
    EXPECT_THROW(conf.RegisterParam(QStringLiteral("confLastMainFormState"), 0), EParamAlreadyRegistered);
}

TEST(AppLang, TranslateFallsBackInOrder)
{
    // The doubled backslashes put the characters \r\n and \n into the table's text, as they would
    // stand in a file. The parser turns both forms into a single line feed, which the last case
    // expects.
    const auto table = AppLang::ParseTable(QStringLiteral("# comment\n"
                                                          "lngBit = Bit\n"
                                                          "lngEmpty =\n"
                                                          "lngTwoLines = one\\r\\ntwo\\nthree\n"));
    struct Case
    {
        const char* key;
        const char* def;
        const char* expected;
    } cases[] = {
        {"lngBit", "Other", "Bit"},             // present: the table wins over the default
        {"lngEmpty", "Default", ""},            // present but empty: still the table's text
        {"lngMissing", "Default", "Default"},   // missing with a default
        {"lngMissing", "", "ERROR:lngMissing"}, // missing without one
        {"lngTwoLines", "", "one\ntwo\nthree"}, // escaped line breaks
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLang::TranslateFrom(table, QLatin1String(c.key), QLatin1String(c.def)),
                  QString::fromUtf8(c.expected))
            << c.key;
}

TEST(AppLang, CompiledTableAndInstalledHook)
{
    // A lower bound, so that adding texts does not break the test.
    EXPECT_GT(AppLang::TextCount(), 200);
    EXPECT_EQ(AppLang::Translate(QStringLiteral("lngBit"), QStringLiteral("x")), QStringLiteral("Bit"));
    EXPECT_EQ(AppLang::Translate(QStringLiteral("nvtSearch")), QStringLiteral("Search In Documents"));
    EXPECT_EQ(AppLang::Translate(QStringLiteral("dbtSectioinBreakContinuous")),
              QStringLiteral("Section Break on Same Page"));
    // A host that answers the lower layers from the table (as the program's does).
    auto host = std::make_shared<QuireTest::TTestAppHost<>>();
    host->OnTranslate = [](const QString& key, const QString& def) { return AppLang::Translate(key, def); };
    // The host is installed for this scope only, so other tests do not see its translations.
    QzAppHost::TScopedHost installed(host);
    EXPECT_EQ(QzAppHooks::TranslateText(QStringLiteral("lngBit"), QStringLiteral("x")), QStringLiteral("Bit"));
    // Without a default the missing key itself shows up in the text, through the hook just as in a
    // direct call.
    EXPECT_EQ(QzAppHooks::TranslateText(QStringLiteral("lngNoSuchKey")), QStringLiteral("ERROR:lngNoSuchKey"));
    // A file editor whose kind has no view mode shows the button's plain caption, not the mode's name.
    EXPECT_EQ(AppCommonTypes::GetFileViewModeDisplayName(TFileViewMode::fvmUndefined), QStringLiteral("View Mode"));
    EXPECT_EQ(AppCommonTypes::GetFileViewModeDisplayName(TFileViewMode::fvmCorkboard), QStringLiteral("Corkboard"));
}

// A wrong argument type, a missing argument and an unknown ID all give the same error text with
// the ID in it. Passing true as the last argument turns that into an exception: EConvertError for
// the arguments, ELangError for the ID.
TEST(AppLang, GetConstFmtChecksEveryArgument)
{
    TLangDkLang lang;
    // "Backup failed! Error code: %d"
    EXPECT_EQ(lang.GetConstFmt(QStringLiteral("lngBackupToZipFailed"), {7}),
              QStringLiteral("Backup failed! Error code: 7"));
    EXPECT_EQ(lang.GetConstFmt(QStringLiteral("lngBackupToZipFailed"), {QStringLiteral("seven")}),
              QStringLiteral("Error: Lang ID: lngBackupToZipFailed"));
    EXPECT_EQ(lang.GetConstFmt(QStringLiteral("lngBackupToZipFailed"), {}),
              QStringLiteral("Error: Lang ID: lngBackupToZipFailed"));
    EXPECT_THROW(lang.GetConstFmt(QStringLiteral("lngBackupToZipFailed"), {QStringLiteral("seven")}, true),
                 EConvertError);
    EXPECT_EQ(lang.GetConst(QStringLiteral("lngNoSuchKey")), QStringLiteral("Error: Lang ID: lngNoSuchKey"));
    EXPECT_THROW(lang.GetConst(QStringLiteral("lngNoSuchKey"), true), ELangError);
    EXPECT_EQ(lang.GetConstFmt(QStringLiteral("lngNoSuchKey"), {}), QStringLiteral("Error: Lang ID: lngNoSuchKey"));
}

// The patterns follow Delphi's Format: "%1:s" picks an argument by its index from 0, "%5d" pads 42
// on the left to five places, "%-4s" pads on the right, "%.3d" fills 7 up to "007" and "%x" writes
// 255 in capitals. The raising rows cover a text for a number, a number for a text, too few
// arguments, an unknown letter and a percent sign at the end.
TEST(AppLang, FormatPatternTable)
{
    struct Case
    {
        const char* pattern;
        QVariantList args;
        const char* expected; // nullptr: raises
    } cases[] = {
        {"%s and %d", {QStringLiteral("a"), 5}, "a and 5"},
        {"100%% %s", {QStringLiteral("sure")}, "100% sure"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"[%5d][%-4s]", {42, QStringLiteral("ab")}, "[   42][ab  ]"},
        {"%.3d %x", {7, 255}, "007 FF"},
        {"%.2f", {3.14159}, "3.14"},
        {"%d", {QStringLiteral("text")}, nullptr},
        {"%s", {12}, nullptr},
        {"%s %s", {QStringLiteral("one")}, nullptr},
        {"%q", {1}, nullptr},
        {"50%", {}, nullptr},
    };
    for (const Case& c : cases) {
        if (c.expected)
            EXPECT_EQ(AppLang::FormatPattern(QLatin1String(c.pattern), c.args), QString::fromUtf8(c.expected))
                << c.pattern;
        else
            EXPECT_THROW(AppLang::FormatPattern(QLatin1String(c.pattern), c.args), EConvertError) << c.pattern;
    }
    // Here a bare percent sign is the placeholder, with no type letter after it.
    EXPECT_EQ(AppLang::FillPercentPlaceholders(QStringLiteral("Another instance of % is already running."),
                                               {QStringLiteral("Quirewright")}),
              QStringLiteral("Another instance of Quirewright is already running."));
}
