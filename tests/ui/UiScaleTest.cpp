/*
 * Checks how sizes and fonts are scaled by two separate factors, the user's own scale and the
 * screen's resolution against a design value of 130 pixels per inch. Both are program-wide
 * settings, so small guards set them for a scope and put a neutral value back. The tests go from
 * the plain arithmetic through the choosers to the form base class, which applies both factors.
 */
#include "ui/FormBase.h"
#include "ui/QzDropDownFileChooserFormU.h"
#include "ui/QzDropDownStringListChooserFormU.h"
#include "ui/QzFileSysObjChooserFormU.h"
#include "ui/QzMetadataChoosersU.h"
#include "ui/QzUIScaleHelper.h"
#include "ui/QzUiUtils.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Ends by setting 0, not the value from before, so guards of this kind must not be nested.
struct PpiGuard
{
    explicit PpiGuard(int ppi) { QzUiUtils::SetScreenPixelsPerInch(ppi); }
    ~PpiGuard() { QzUiUtils::SetScreenPixelsPerInch(0); }
};

// Puts back a scale of 1 with the design fonts 9 and 13, whatever was set before.
struct ScaleGuard
{
    explicit ScaleGuard(float scale) { SetUIScaleHelper(TQzUIScaleHelper(9, 13, scale)); }
    ~ScaleGuard() { SetUIScaleHelper(TQzUIScaleHelper(9, 13, 1.0f)); }
};

} // namespace

TEST(TQzUIScaleHelper, RoundsHalfToEvenAndTreatsZeroAsOne)
{
    struct Case
    {
        float scale;
        int size;
        quint16 min;
        int font;
        int control;
    };
    const Case cases[] = {
        {1.25f, 9, 0, 11, 11},  // 11.25
        {1.25f, 10, 0, 12, 12}, // 12.5 goes to the even 12
        {1.0f, 10, 16, 10, 16}, // the minimum
        {0.0f, 10, 0, 10, 10},  // 0 counts as 1
        {1.5f, 28, 16, 42, 42},
    };
    for (const Case& c : cases) {
        const TQzUIScaleHelper h(9, 13, c.scale);
        EXPECT_EQ(h.ScaleFontSize(c.size), c.font) << c.scale << " " << c.size;
        EXPECT_EQ(h.ScaleControlSize(c.size, c.min), c.control) << c.scale << " " << c.size;
    }
    TQzUIScaleHelper h(9, 13, 1.25f);
    EXPECT_EQ(h.FScaledFontSizeInPoint, 11);
    EXPECT_EQ(h.FScaledHtmlFontSizePt, 13);
    // The control font follows, 9 x 2 = 18, while the HTML size stays as designed.
    h.SetUserCustomScale(2.0f);
    EXPECT_EQ(h.FScaledFontSizeInPoint, 18);
    EXPECT_EQ(h.FScaledHtmlFontSizePt, 13); // never scaled
}

TEST(TQzUIScaleHelper, AScaleThatIsNotAPositiveNumberCountsAsOne)
{
    for (float bad : {0.0f, -1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        TQzUIScaleHelper h(9, 13, bad);
        EXPECT_FLOAT_EQ(h.UserCustomScale(), 1.0f) << bad;
        EXPECT_EQ(h.ScaleControlSize(28), 28) << bad;
        // A good scale goes in first, to show that a bad one resets to 1 and does not just leave
        // 1.5 in place.
        h.SetUserCustomScale(1.5f);
        h.SetUserCustomScale(bad);
        EXPECT_FLOAT_EQ(h.UserCustomScale(), 1.0f) << bad;
        EXPECT_EQ(h.FScaledFontSizeInPoint, 9) << bad;
    }
}

TEST(Choosers, FontPointsFollowTheUserScaleOnly)
{
    // Points are screen-independent: at a user scale of 1 the choosers' lists are in the design
    // font whatever the screen's resolution (they came out at 7 points on a 96-dpi screen).
    PpiGuard ppi(96);
    TfrmQzFileChooser files;
    files.PerformUserCustomScale(9, 13, 1.0f);
    EXPECT_EQ(files.treeList->font().pointSize(), 9);
    TfrmQzDirChooser dirs;
    dirs.PerformUserCustomScale(9, 13, 1.5f);
    // 9 x 1.5 = 13.5, which goes to the even 14.
    EXPECT_EQ(dirs.treeList->font().pointSize(), 14);
    TfrmQzDropDownStringListChooser strings;
    strings.PerformUserCustomScale(9, 13, 1.0f);
    EXPECT_EQ(strings.treeList->font().pointSize(), 9);
}

TEST(Choosers, ANewUserScaleReachesTheSharedChoosersMadeSoFarAndMakesNone)
{
    PpiGuard ppi(130);
    // None of the shared choosers may exist yet, so this relies on earlier tests having made none
    // or released them. Scaling must reach existing ones without creating any.
    QzChoosers::ScaleSharedChoosers(9, 2.0f);
    EXPECT_FALSE(TfrmQzDropDownStringListChooser::HasInstance());
    EXPECT_FALSE(TfrmQzDirChooser::HasInstance());
    EXPECT_FALSE(TfrmQzFileChooser::HasInstance());
    EXPECT_FALSE(TfrmQzDropDownFileChooser::HasInstance());

    TfrmQzDropDownStringListChooser* strings = TfrmQzDropDownStringListChooser::Instance();
    TfrmQzDirChooser* dirs = TfrmQzDirChooser::GetInst();
    TfrmQzFileChooser* files = TfrmQzFileChooser::GetInst();
    TfrmQzDropDownFileChooser* dropFiles = TfrmQzDropDownFileChooser::Instance();
    // Repeated now that all four exist; the first call had nothing to scale.
    QzChoosers::ScaleSharedChoosers(9, 2.0f);
    EXPECT_EQ(strings->treeList->font().pointSize(), 18);
    EXPECT_EQ(dirs->treeList->font().pointSize(), 18);
    EXPECT_EQ(files->treeList->font().pointSize(), 18);
    EXPECT_EQ(dropFiles->HtmlFontSizePt(), 26); // the HTML design size 13, doubled
    TfrmQzDropDownStringListChooser::ReleaseInstance();
    TfrmQzDropDownFileChooser::ReleaseInstance();
    // These two are deleted directly, and the checks below show that doing so also clears their
    // shared instance.
    delete dirs;
    delete files;
    EXPECT_FALSE(TfrmQzDirChooser::HasInstance());
    EXPECT_FALSE(TfrmQzFileChooser::HasInstance());
}

TEST(TQzUIScaleHelper, ParsesTheScaleWithAPointWhateverTheLocale)
{
    float v = 0;
    EXPECT_TRUE(TQzUIScaleHelper::TryParseScale("1.25", v));
    EXPECT_FLOAT_EQ(v, 1.25f);
    EXPECT_TRUE(TQzUIScaleHelper::TryParseScale(" 2 ", v));
    EXPECT_FLOAT_EQ(v, 2.0f);
    // A decimal comma is refused, not read as 1, and "nan" is no scale although a float could hold
    // it.
    for (const char* bad : {"1,25", "big", "", "nan"})
        EXPECT_FALSE(TQzUIScaleHelper::TryParseScale(bad, v)) << bad;
}

TEST(QzUiUtils, ScaleByFactorsRoundsOnceAndMultipliesByAZeroScale)
{
    // With the flag set a font size of 5 comes out as 7; without it the 5 stays.
    EXPECT_EQ(QzUiUtils::ScaleFontSizeByFactors(5, 1, 1, true), 7);
    EXPECT_EQ(QzUiUtils::ScaleFontSizeByFactors(5, 1, 1, false), 5);
    // A factor of 0 really gives 0 here, unlike in TQzUIScaleHelper, where it counts as 1.
    EXPECT_EQ(QzUiUtils::ScaleSizeByFactors(10, 1, 0), 0);
    EXPECT_EQ(QzUiUtils::ScaleSizeByFactors(10, 1, 1.25f), 12);
    // 21 x 96 / 130 is about 15.5 and just above the half, so it rounds up to 16.
    EXPECT_EQ(QzUiUtils::ScaleSizeByFactors(21, 96.0f / 130.0f, 1), 16);
    PpiGuard ppi(96);
    // 72 points are one inch, hence the screen's 96 pixels.
    EXPECT_FLOAT_EQ(QzUiUtils::PointsToPixels(72), 96.0f);
}

TEST(TfrmBase, ControlSizesApplyTheMinimumBeforeTheScreenFactor)
{
    ScaleGuard scale(1.0f);
    struct Case
    {
        int ppi;
        int size;
        quint16 min;
        int expected;
    };
    // At 96 ppi, 28 gives 28 x 96 / 130 = 20.7, so 21. A size of 10 is first raised to 16 and then
    // scaled to 11.8, so 12; with the minimum applied last it would be 16.
    const Case cases[] = {{130, 28, 16, 28}, {96, 28, 16, 21}, {96, 10, 16, 12}, {130, 10, 16, 16}};
    // Made once, before the resolutions are set, so the form has to read the resolution at each
    // call.
    auto* form = TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(nullptr));
    for (const Case& c : cases) {
        PpiGuard ppi(c.ppi);
        EXPECT_EQ(form->ScaleControlSize(c.size, c.min), c.expected) << c.ppi << " " << c.size;
    }
    delete form;
}

TEST(TfrmBase, UserScaleOneAt130PpiKeepsDesignSizes)
{
    ScaleGuard scale(1.0f);
    PpiGuard ppi(130);
    auto* form = TfrmBase::CreateForm<TfrmBase>(static_cast<QObject*>(nullptr));
    // At 130 ppi the screen factor is 1, so with a user scale of 1 nothing changes.
    EXPECT_EQ(form->ScaleControlSize(661), 661);
    EXPECT_EQ(form->ScaleFontSize(9), 9);
    delete form;
}
