/*
 * Checks the text helpers for chooser lists, which cut a root off a path and mark search matches
 * in HTML, and the static helpers for tabs, item models, buttons and edits. The text tests compare
 * exact strings. The tests on models and widgets run in steps, each starting from the state the
 * one before has left, so their lines can't be reordered freely.
 */
#include "ui/QzSearchableDropdownU.h"
#include "ui/QzSearchableListCore.h"
#include "ui/QzStyleControlsUtil.h"

#include "ui/QzChromePanel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using namespace QzChooserText;

// A path that is not below the root is expected back unchanged, while the root itself gives an
// empty string.
TEST(ChooserText, RelativeToRootRemovesTheRootOnceAtASeparator)
{
    struct Case
    {
        const char *path, *root, *want;
    } cases[] = {
        {"/w/www/x.png", "/w", "www/x.png"}, // inner "/w" stays
        {"/w/a/w/b", "/w", "a/w/b"},
        {"/p/a/p/b", "/p/", "a/p/b"}, // a trailing separator on the root
        {"/p/a/p/b", "/p//", "a/p/b"},
        {"/proj2/x.png", "/proj", "/proj2/x.png"}, // a root that is a prefix of a sibling
        {"/Proj/x.png", "/proj", "/Proj/x.png"},   // names differ in case: another folder
        {"/proj", "/proj", ""},
        {"/proj/", "/proj", ""},
        {"/a/b", "/", "a/b"},
        {"/a/b", "", "/a/b"},
    };
    // The message names both inputs, since a failure in the loop would otherwise not tell which
    // case it was.
    for (const Case& c : cases)
        EXPECT_EQ(RelativeToRoot(c.path, c.root), QString::fromUtf8(c.want)) << c.path << " under " << c.root;
}

TEST(ChooserText, MarksMatchesOnEscapedTextWithTheSearchAsTyped)
{
    // The marked part takes the letters of the search, not those of the name: "Logo" comes out as
    // "LOGO".
    EXPECT_EQ(MarkMatches("Logo.png", "LOGO", "<b>", "</b>"), "<b>LOGO</b>.png");
    // markup-like names and search texts stay text
    EXPECT_EQ(MarkMatches("a<b>&#47;.png", "<b>", "<b>", "</b>"), "a<b>&lt;b&gt;</b>&amp;#47;.png");
    // The single "&" is matched as a plain character and only then written as "&amp;", with the
    // marks around the whole entity.
    EXPECT_EQ(MarkMatches("R&D notes", "&", "[", "]"), "R[&amp;]D notes");
    EXPECT_EQ(MarkMatches("x#4y", "#4", "<b>", "</b>"), "x<b>#4</b>y");
    EXPECT_EQ(MarkMatches("abc", "", "<b>", "</b>"), "abc");
    // a match across the cut is marked on both sides
    EXPECT_EQ(MarkMatches("ab/cd", "b/c", "<b>", "</b>", 0, 2), "a<b>b</b>");
    // The match covers positions 1 to 3 of "ab/cd". From position 2 on the text is "/cd", so "/c"
    // is marked and "d" is left plain.
    EXPECT_EQ(MarkMatches("ab/cd", "b/c", "<b>", "</b>", 2), "<b>/c</b>d");
    EXPECT_EQ(TrimSearch(QStringLiteral(" \t lo \n")), "lo");
}

TEST(ChooserText, PathRowGreysTheFolderPart)
{
    const QString html = PathRowHtml("images/logo.png", "/", "logo");
    EXPECT_TRUE(html.startsWith("<span style=\"color:#6e6e6e;")) << html.toStdString();
    // The separator stands outside the grey span, and the match is marked in the file name.
    EXPECT_TRUE(html.contains(">images</span>/<b>logo</b>.png")) << html.toStdString();
    // Without a folder part there is no span at all.
    EXPECT_EQ(PathRowHtml("logo.png", "/", ""), "logo.png");
    // 1536 / 1024 = 1.5.
    EXPECT_TRUE(SizeSuffixHtml(1536).contains(" (1.5KB)"));
}

// --- style control helpers -------------------------------------------------------------------

TEST(TQzStyleControlsUtil, WhichTabFollowsAClosedOne)
{
    // The results count tabs after the removal: closing tab 2 of 5 gives 2, where the former tab 3
    // now stands. Closing the last one, 4, falls back to 3, and -1 means that no tab is left.
    EXPECT_EQ(TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(5, 4), 3);
    EXPECT_EQ(TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(5, 2), 2);
    EXPECT_EQ(TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(5, 0), 0);
    EXPECT_EQ(TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(1, 0), -1);
    EXPECT_EQ(TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(0, 0), -1);
    EXPECT_EQ(TQzStyleControlsUtil::WhichTabToActivateIfClosingThis(2, 1), 0);
}

TEST(TQzStyleControlsUtil, CheckOnlyOneItemAnswersWhetherAnythingChanged)
{
    QStandardItemModel items;
    TQzStyleControlsUtil::PopulateComboxItemsByStrings(&items, {"a", "b", "c"});
    // Lands in row 3, behind the three strings, as a disabled item with the data 42. The checks
    // below rely on that.
    TQzStyleControlsUtil::AddGpComboxListBoxItem(&items, "d", "detail", false, 4, 42, false, true, 2);
    EXPECT_EQ(items.item(3)->data(TQzStyleControlsUtil::DetailRole).toString(), "detail");
    EXPECT_EQ(items.item(3)->data(TQzStyleControlsUtil::IndentRole).toInt(), 2);

    // Rows outside the list, above or below, are refused and change nothing.
    EXPECT_FALSE(TQzStyleControlsUtil::CheckOnlyOneItem(&items, 7, true));
    EXPECT_FALSE(TQzStyleControlsUtil::CheckOnlyOneItem(&items, -1, false));
    EXPECT_FALSE(TQzStyleControlsUtil::CheckOnlyOneItem(&items, 3, true)); // disabled
    EXPECT_EQ(items.item(3)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(TQzStyleControlsUtil::CheckOnlyOneItem(&items, 1, true));
    EXPECT_FALSE(TQzStyleControlsUtil::CheckOnlyOneItem(&items, 1, true)); // already the only one
    // With false as the last argument the disabled row is accepted, and the check moves there from
    // row 1.
    EXPECT_TRUE(TQzStyleControlsUtil::CheckOnlyOneItem(&items, 3, false));
    EXPECT_EQ(items.item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(TQzStyleControlsUtil::GetFirstCheckedItemData(&items, false).toInt(), 42);
    // The only checked row is disabled, so leaving out disabled rows finds nothing and gives an
    // invalid value.
    EXPECT_FALSE(TQzStyleControlsUtil::GetFirstCheckedItemData(&items, true).isValid());
    // True although this row was already the only one checked: unlike CheckOnlyOneItem above, the
    // answer here is not whether anything changed.
    EXPECT_TRUE(TQzStyleControlsUtil::CheckOnlyOneItemByData(&items, 42));
    EXPECT_FALSE(TQzStyleControlsUtil::CheckOnlyOneItemByData(&items, 7));
}

TEST(TQzStyleControlsUtil, StateSettersRunNoHandler)
{
    QPushButton button;
    button.setCheckable(true);
    QCheckBox box;
    QLineEdit edit;
    // Counts the signals of all three widgets; it must still be 0 after their states have changed.
    int fired = 0;
    QObject::connect(&button, &QAbstractButton::toggled, [&] { ++fired; });
    QObject::connect(&box, &QAbstractButton::toggled, [&] { ++fired; });
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { ++fired; });
    TQzStyleControlsUtil::SetDownWithoutCallingClick(&button, true);
    TQzStyleControlsUtil::SetDownWithoutCallingClick(&button, true); // already down: untouched
    TQzStyleControlsUtil::SetCheckedWithoutFiringEvent(&box, true);
    TQzStyleControlsUtil::SetTextWithoutOnChange(&edit, "secret");
    EXPECT_TRUE(button.isChecked());
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(edit.text(), "secret");
    EXPECT_EQ(fired, 0);
    // The button must be able to signal again afterwards, or later real clicks would go unnoticed.
    EXPECT_FALSE(button.signalsBlocked());
    EXPECT_EQ(TQzStyleControlsUtil::BoolToSwitchState(true), TscSwitchState::scswOn);

    TBaseUiThemeProvider theme;
    TQzStyleControlsUtil::SimulateButtonDownState(&button, true, &theme);
    EXPECT_EQ(button.palette().color(QPalette::Button), theme.GetButtonPressedColor());
    // The button has been checked since the first setter call; the simulated state changes its
    // palette and leaves that alone.
    EXPECT_TRUE(button.isChecked()); // the look only
}
