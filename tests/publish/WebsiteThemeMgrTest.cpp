/*
 * Runs the theme manager on themes written into temporary folders and checks what reaches a theme
 * data object. A load is given an object that already holds values, which tells three outcomes
 * apart: values replaced, values emptied because the metadata lacks them, and the object left
 * alone after a failure. The remaining tests cover the refusal of names that lead out of the
 * themes root, the building of paths, the counting of themes and the choice of files that count as
 * assets.
 */
#include "TestUtils.h"
#include "publish/website/WebsiteThemeMgrU.h"

#include <QDir>
#include <gtest/gtest.h>

using QuireTest::TempDir;

namespace {

// The values differ from those in the test metadata and from empty ones, so any field a load
// touches can be seen.
TWebsiteThemeData Preset()
{
    TWebsiteThemeData d;
    d.SetThemeFolderName("Old");
    d.SetAuthor("old author");
    d.SetDescription("old description");
    d.SetImgDefaultClass("old-class");
    d.SetVersion("1.0");
    d.SetIsActivated(true);
    return d;
}

} // namespace

TEST(WebsiteThemeMgr, LoadThemeDataReadsMembersIgnoringCase)
{
    struct Case
    {
        const char* json;
        const char* author;
        const char* description;
        const char* imgClass;
    };
    // A member that is missing or is not a string must give an empty value and not the old one;
    // the number 42 is not turned into text. A UTF-8 byte order mark before the JSON is skipped.
    const Case cases[] = {
        {R"({"Description":"Docs","Author":"Ann","ImgDefaultClass":"img-fluid","Other":1})", "Ann", "Docs",
         "img-fluid"},
        {R"({"Author":"Only Ann"})", "Only Ann", "", ""},
        {R"({"author":"lower","DESCRIPTION":"upper","imgdefaultclass":"c"})", "lower", "upper", "c"},
        {"\xEF\xBB\xBF{\"Author\":\"with bom\"}", "with bom", "", ""},
        {R"({"Author":42})", "", "", ""},
    };
    for (const Case& c : cases) {
        // Each case has its own root, so no metadata of the case before can be read.
        TempDir root;
        root.write("T1/ThemeMetadata.json", c.json);
        TGlobalWebsiteThemesMgr mgr(root.path());
        TWebsiteThemeData d = Preset();
        ASSERT_TRUE(mgr.LoadThemeData("T1", d)) << c.json;
        // The folder name is taken from the argument of the call; the metadata has no member for
        // it.
        EXPECT_EQ(d.ThemeFolderName(), "T1");
        EXPECT_EQ(d.Author(), c.author) << c.json;
        EXPECT_EQ(d.Description(), c.description) << c.json;
        EXPECT_EQ(d.ImgDefaultClass(), c.imgClass) << c.json;
        EXPECT_EQ(d.Version(), "1.0"); // never read from the file
        EXPECT_TRUE(d.IsActivated());
    }
}

TEST(WebsiteThemeMgr, LoadThemeDataLeavesObjectAloneOnMissingOrBrokenFile)
{
    // The failures differ in kind: a theme folder without metadata, JSON that is cut off before
    // its closing brace, and a theme with no folder at all.
    TempDir root;
    QDir().mkpath(root.file("NoMeta"));
    root.write("Broken/ThemeMetadata.json", "{\"Author\": \"x\"");
    root.write("Array/ThemeMetadata.json", "[1,2]");
    TGlobalWebsiteThemesMgr mgr(root.path());
    // Valid JSON that is not an object is read: the theme simply has no values.
    TWebsiteThemeData array = Preset();
    EXPECT_TRUE(mgr.LoadThemeData("Array", array));
    EXPECT_EQ(array.ThemeFolderName(), "Array");
    EXPECT_EQ(array.Author(), "");
    for (const char* theme : {"NoMeta", "Broken", "Missing"}) {
        TWebsiteThemeData d = Preset();
        EXPECT_FALSE(mgr.LoadThemeData(theme, d)) << theme;
        EXPECT_EQ(d.ThemeFolderName(), "Old");
        EXPECT_EQ(d.Author(), "old author");
        EXPECT_EQ(d.ImgDefaultClass(), "old-class");
    }
}

TEST(WebsiteThemeMgr, ThemeNamesThatLeaveTheRootAreRefused)
{
    // The theme name comes from project data; a valid metadata file outside the root is not read.
    TempDir base;
    base.write("Outside/ThemeMetadata.json", R"({"Author":"outside"})");
    base.write("Themes/Good/ThemeMetadata.json", R"({"Author":"good"})");
    TGlobalWebsiteThemesMgr mgr(base.file("Themes"));
    // "Good/../../Outside" starts in a theme that exists and still ends beside the root. "." and
    // the empty name would stand for the root itself. The load is tried as well as the name check,
    // so a manager that skipped the check would fail here.
    for (const char* name : {"../Outside", "..\\Outside", "..", ".", "", "Good/../../Outside"}) {
        TWebsiteThemeData d = Preset();
        EXPECT_FALSE(WebsiteThemeMgrU::IsValidThemeName(name)) << name;
        EXPECT_FALSE(mgr.LoadThemeData(name, d)) << name;
        EXPECT_EQ(d.Author(), "old author") << name;
    }
    // A good name loads through the same manager, which shows that the refusals above come from
    // the names and not from a wrong root.
    TWebsiteThemeData d = Preset();
    EXPECT_TRUE(mgr.LoadThemeData("Good", d));
    EXPECT_EQ(d.Author(), "good");
}

TEST(WebsiteThemeMgr, PathsAndCounts)
{
    TempDir root;
    // Only folders directly below the root count as themes: A and B give 2, while "sub", "deeper"
    // and the loose file add nothing.
    QDir().mkpath(root.file("A/sub/deeper"));
    QDir().mkpath(root.file("B"));
    root.write("loose-file.txt", "x");
    EXPECT_EQ(TGlobalWebsiteThemesMgr(root.path()).GetThemeCount(), 2);
    // QDir takes an empty path for the current folder, so an unset root needs its own answer of 0.
    EXPECT_EQ(TGlobalWebsiteThemesMgr(QString()).GetThemeCount(), 0);

    // The root may come with or without its closing slash. Nothing exists at these paths, so they
    // are put together without a look at the disk.
    EXPECT_EQ(TGlobalWebsiteThemesMgr("/r/Themes/").GetThemeMetadataFilePath("T"), "/r/Themes/T/ThemeMetadata.json");
    EXPECT_EQ(TGlobalWebsiteThemesMgr("/r/Themes").GetThemePreviewFilePath("T"), "/r/Themes/T/ThemePreview.png");
    EXPECT_EQ(TGlobalWebsiteThemesMgr::GetDefaultThemeName(), "Bootstrap4DocsTheme");

    TWebsiteThemeData d = Preset();
    d.SetThemeFolderName("Mine");
    EXPECT_EQ(d.GetThemeName(), "Mine");
    EXPECT_EQ(d.GetThemeFullPath("/r/Themes/"), "/r/Themes/Mine");
    d.ClearProps();
    EXPECT_TRUE(d.ThemeFolderName().isEmpty());
    EXPECT_TRUE(d.Author().isEmpty());
    EXPECT_TRUE(d.Version().isEmpty());
    EXPECT_FALSE(d.IsActivated());
}

TEST(WebsiteThemeMgr, AssetFilesExcludeTemplatesDesignsAndThemeFiles)
{
    // The last extension decides, so "page.templ.bak" is an asset although "page.templ" is not.
    // The theme's own files are matched by their whole name, ignoring case, which is why
    // "ThemePreview.png.txt" passes.
    for (const char* asset : {"a.css", "b.js", "logo.png", "page.templ.bak", "fonts.woff2", "ThemePreview.png.txt"})
        EXPECT_TRUE(WebsiteThemeMgrU::IsThemeAssetFile(asset)) << asset;
    for (const char* other : {"page.templ", "Wide.TEMPL", "home.htmldesign", "ThemeMetadata.json", "thememetadata.JSON",
                              "ThemePreview.png", "_readmeAboutFilesOfATheme.txt"})
        EXPECT_FALSE(WebsiteThemeMgrU::IsThemeAssetFile(other)) << other;
}
