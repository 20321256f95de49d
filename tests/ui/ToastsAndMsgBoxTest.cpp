// Tag chips, toasts and the HTML message box.

#include "foundation/AppBaseException.h"
#include "foundation/QzShellUtils.h"
#include "ui/QzHtmlMsgBoxU.h"
#include "ui/QzNotificationWindowU.h"
#include "ui/QzTagControlU.h"
#include "TestHost.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QPointer>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The hover colour differs from the normal one, so a test can read a chip's state from its
// background colour alone.
struct TColors : ITagParentPanel
{
    TColor GetTagNormalBackColor() override { return 0x00EEEEEE; }
    TColor GetTagHoverBackColor() override { return 0x00FFCC99; }
    TColor GetTagNormalForeColor() override { return 0x00333333; }
    TColor GetTagCloseButtonNormalForeColor() override { return 0x000000FF; }
};

// Runs the event loop in steps of 10 ms until cond holds or ms have passed. It does not tell which
// of the two ended it, so callers check the condition again afterwards. A condition that already
// holds costs no wait.
void WaitFor(const std::function<bool()>& cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond() && t.elapsed() < ms)
        QTest::qWait(10);
}

/// A toast whose hover state the test decides.
struct TTestToast : TNotificationWindow
{
    bool Hovered = false;
    // Mutable because CanAutoClose() is const. The count lets a test wait for real rounds of the
    // timer instead of guessing how long they take.
    mutable int Asked = 0; ///< how often the close timer asked
    bool CanAutoClose() const override
    {
        ++Asked;
        return !Hovered;
    }
};

} // namespace

TEST(TQzTag, HoverStateFollowsTheMouseOverChipAndGlyph)
{
    // Declared before the chip so that both outlive it: the chip reads its colours from here, and
    // it must leave its parent before the parent is destroyed, or the parent would delete an
    // object that lives on the stack.
    TColors colors;
    QWidget pane;
    TStringTag* clicked = nullptr;
    TStringTag* closed = nullptr;
    // The first callback hears the close glyph, the second the chip itself. Both only note the tag
    // they were given, so the end of the test can compare them.
    TQzTag chip(
        &pane, 7, QStringLiteral("Villain"), [&](TQzTag*, TStringTag* t) { closed = t; },
        [&](TQzTag*, TStringTag* t) { clicked = t; }, 9, 1.0f, 1.0f, &colors);
    chip.UpdateTagSize();
    const QColor normal = chip.BackColor();

    // Events are sent straight to the widgets, so the result does not hang on where the real
    // pointer is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&chip, &enter);
    EXPECT_TRUE(chip.IsHovering());
    EXPECT_NE(chip.BackColor(), normal);

    // The glyph is a widget of its own and gets its own mouse moves. Hovering belongs to one of
    // the two at a time: the chip falls back to its normal colour while the glyph takes the hover
    // colour, and a move over the chip turns that round.
    QMouseEvent overGlyph(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chip.CloseButton, &overGlyph);
    EXPECT_FALSE(chip.IsHovering());
    EXPECT_TRUE(chip.IsHoveringCloseButton());
    EXPECT_EQ(chip.BackColor(), normal);
    EXPECT_EQ(chip.CloseButton->palette().color(QPalette::Window), QzColors::ToQColor(colors.GetTagHoverBackColor()));

    QMouseEvent overChip(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&chip, &overChip);
    EXPECT_TRUE(chip.IsHovering());
    EXPECT_FALSE(chip.IsHoveringCloseButton());

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chip, &leave);
    EXPECT_FALSE(chip.IsHovering());
    EXPECT_FALSE(chip.IsHoveringCloseButton());

    QTest::mouseClick(chip.CloseButton, Qt::LeftButton);
    // An assertion that ends the test, because the next line reads through the pointer.
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(closed->FTagId, 7);
    QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(3, 3));
    // Both callbacks hand out the same tag object, not a copy for each.
    EXPECT_EQ(clicked, closed);
}

TEST(TQzTag, SizeFollowsCaptionAndScale)
{
    TColors colors;
    TQzTag chip(nullptr, 1, QStringLiteral("Act One"), {}, {}, 9, 1.0f, 1.0f, &colors);
    chip.PerformUserCustomScale(9, 2.0f, 1.0f);
    EXPECT_EQ(chip.FontPixelsPerInch(), 260);
    EXPECT_EQ(chip.CloseButton->width(), 30);
    EXPECT_EQ(chip.Spacing(), 4);
    EXPECT_EQ(chip.font().pixelSize(), TQzTag::PixelSizeFor(9, 260));
    // Measured with the chip's own font, so the expected size holds with whatever font the machine
    // has. The width adds the 30 of the close button and 16, four times the spacing of 4; the
    // height adds twice the spacing.
    const QFontMetrics fm(chip.font());
    EXPECT_EQ(chip.width(), fm.horizontalAdvance(QStringLiteral("Act One")) + 30 + 16);
    EXPECT_EQ(chip.height(), fm.height() + 8);

    const int before = chip.width();
    // New properties resize the chip by themselves; no call of UpdateTagSize() is needed here.
    chip.SetTagProps(2, QStringLiteral("Act One, Scene Two"));
    EXPECT_GT(chip.width(), before);
    EXPECT_EQ(chip.TagObject()->FTagId, 2);

    // An empty caption is accepted when it is set and refused once the size is worked out from it.
    chip.SetCaption(QString());
    EXPECT_THROW(chip.UpdateTagSize(), EAppBaseException);
}

TEST(TNotificationStack, TargetsStackUpwardsNewestLowest)
{
    // Toasts sit at the right edge and pile up from the bottom, the first size lowest. Tops: 800 -
    // 60 = 740, 740 - 100 = 640, 640 - 50 = 590. Lefts: 1000 - 300 = 700 and 1000 - 200 = 800, so
    // a narrow toast keeps to the right.
    const QRect wa(0, 0, 1000, 800);
    const auto t = QzNotificationLayout::StackTargets(wa, {QSize(300, 60), QSize(200, 100), QSize(300, 50)});
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], QRect(700, 740, 300, 60));
    EXPECT_EQ(t[1], QRect(800, 640, 200, 100));
    EXPECT_EQ(t[2], QRect(700, 590, 300, 50));
    // Closing the middle one moves the older one down by its height.
    const auto after = QzNotificationLayout::StackTargets(wa, {QSize(300, 60), QSize(300, 50)});
    // Without the middle toast the top is 740 - 50 = 690, which is 590 plus the 100 that went
    // away.
    EXPECT_EQ(after[1].top(), t[2].top() + 100);
}

TEST(TNotificationWindow, CloseTimerRule)
{
    TNotificationStack stack;
    // Made with new because a closed toast is deleted once it has faded out.
    auto* hovered = new TTestToast;
    hovered->resize(100, 40);
    hovered->Hovered = true;
    stack.Add(hovered);
    hovered->SetCloseTimeout(50);
    auto* never = new TTestToast;
    never->resize(100, 40);
    stack.Add(never);
    // Turns null when the toast is deleted, whereas the plain pointer would then dangle.
    QPointer<TTestToast> h(hovered);

    // The close timer comes round twice more, well past the time-out: the hovered toast stays.
    const int asked = hovered->Asked;
    WaitFor([&] { return hovered->Asked >= asked + 2; }, 2000);
    EXPECT_GE(hovered->Asked, asked + 2);
    EXPECT_FALSE(hovered->Closed());
    hovered->Hovered = false;
    WaitFor([&] { return hovered->Closed(); }, 2000);
    EXPECT_TRUE(h && h->Closed());
    // A closed toast leaves the stack at once, although the object lives on until its fade ends.
    EXPECT_EQ(stack.Windows().size(), 1);
    WaitFor([&] { return h.isNull(); }, 2000); // released after fading out
    EXPECT_TRUE(h.isNull());
    EXPECT_FALSE(never->Closed()); // a time-out of 0 never closes
    stack.CloseAll(false);
    EXPECT_TRUE(stack.Windows().isEmpty());
    EXPECT_EQ(QzNotificationWindowHelper::CappedTimeout(20000), 9999);
    EXPECT_EQ(QzNotificationWindowHelper::CappedTimeout(5000), 5000);
}

TEST(QzNotificationWindowHelper, ShowsFromAnyThreadAndCloseAllEmptiesTheStack)
{
    // Clears what an earlier test may have left, so that HasInst() tells about this test's calls
    // alone.
    TNotificationWindowHelper::FreeInst();
    // With the last argument false nothing is shown, and the helper is not even created.
    QzNotificationWindowHelper::ShowNotification(QStringLiteral("hidden"), TNotificationType::ntInfo, 5000, true,
                                                 false);
    EXPECT_FALSE(TNotificationWindowHelper::HasInst());

    // A call from another thread is only queued for the UI thread. No events are handled between
    // the join and the next check, so the helper cannot exist yet; processEvents() then runs the
    // queued call.
    std::thread worker([] {
        QzNotificationWindowHelper::ShowNotification(QStringLiteral("From a worker"), TNotificationType::ntError,
                                                     20000);
    });
    worker.join(); // returned without waiting for the UI thread
    EXPECT_FALSE(TNotificationWindowHelper::HasInst());
    QApplication::processEvents();
    ASSERT_TRUE(TNotificationWindowHelper::HasInst());
    auto& stack = TNotificationWindowHelper::Inst().Stack();
    ASSERT_EQ(stack.Windows().size(), 1);
    // The 20000 asked for is cut to the upper limit.
    EXPECT_EQ(stack.Windows()[0]->CloseTimeout(), 9999);
    auto* toast = qobject_cast<TQzNotificationWindow*>(stack.Windows()[0]);
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->MsgLabel->text(), QStringLiteral("From a worker"));
    EXPECT_EQ(toast->MsgLabel->palette().color(QPalette::Window), QColor(0xE2, 0x28, 0x23));

    // On the UI thread the toast is in the stack when the call returns, with no events handled in
    // between.
    QzNotificationWindowHelper::ShowNotification(QStringLiteral("Second"), TNotificationType::ntSuccess);
    EXPECT_EQ(stack.Windows().size(), 2);
    TNotificationWindowHelper::Inst().CloseAllWindows(false);
    EXPECT_TRUE(stack.Windows().isEmpty());
    TNotificationWindowHelper::FreeInst();
}

TEST(QzNotificationWindowHelper, ToastsStillFadingOutGoWithTheProgram)
{
    // The program ends while toasts fade out (closed by a click, by their time-out, or by a close of
    // all): no event loop runs their fade to its end, and the helper's end frees them all the same.
    TNotificationWindowHelper::FreeInst();
    auto& helper = TNotificationWindowHelper::Inst();
    for (const char* text : {"closed by a click", "closed with the others", "still shown"})
        helper.ShowNotification(QString::fromLatin1(text), TNotificationType::ntInfo, 5000, true);
    ASSERT_EQ(helper.Stack().Windows().size(), 3);
    // Taken before anything closes: closed toasts drop out of Windows(), and these pointers are
    // then the way to see whether they still exist.
    QList<QPointer<TNotificationWindow>> toasts;
    for (TNotificationWindow* w : helper.Stack().Windows())
        toasts << w;
    toasts[0]->CloseToast();
    ASSERT_EQ(helper.Stack().Windows().size(), 2);
    EXPECT_FALSE(toasts[0].isNull()) << "a toast stays while it fades out";
    helper.CloseAllWindows(true);
    EXPECT_TRUE(helper.Stack().Windows().isEmpty());
    // No events have been handled since the closes, so the toasts can only have been freed by this
    // call.
    TNotificationWindowHelper::FreeInst();
    for (const auto& t : toasts)
        EXPECT_TRUE(t.isNull());

    // A toast that goes by itself first (its main window closed) is not freed again.
    auto& again = TNotificationWindowHelper::Inst();
    again.ShowNotification(QStringLiteral("gone first"), TNotificationType::ntInfo, 5000, true);
    ASSERT_EQ(again.Stack().Windows().size(), 1);
    // Deleting a toast from outside must take it off the stack too; otherwise FreeInst() would
    // delete it a second time.
    delete again.Stack().Windows()[0];
    EXPECT_TRUE(again.Stack().Windows().isEmpty());
    TNotificationWindowHelper::FreeInst();
}

TEST(TfrmQzHtmlMsgBox, MessageCssAndCopy)
{
    TfrmQzHtmlMsgBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Attention"));
    // Line breaks are taken out of the message while the tab stays, so "one\r\ntwo" becomes
    // "onetwo". The empty title gives "Attention", and the true puts the default link rule before
    // the caller's CSS.
    box.Prepare(QStringLiteral("<p>one\r\ntwo\tthree</p>"), TNotificationType::ntWarning, QString(),
                QStringLiteral("p { margin: 0; }"), true, {});
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Attention"));
    EXPECT_EQ(box.HtmlMessage(), QStringLiteral("<p>onetwo\tthree</p>"));
    EXPECT_EQ(box.StyleSheet(), QStringLiteral("a { color: #0088cc; }\r\np { margin: 0; }"));
    // A second Prepare() replaces everything from the first. With false the style sheet is the
    // caller's CSS alone.
    box.Prepare(QStringLiteral("x"), TNotificationType::ntInfo, QStringLiteral("Title"), QStringLiteral("b {}"), false,
                {});
    EXPECT_EQ(box.StyleSheet(), QStringLiteral("b {}"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Title"));

    // A marker text: if it is still there after the key, nothing was copied. Ctrl+Shift+C must
    // leave it, Ctrl+C must replace it with the message.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x"));

    // The key reaches the message panel when it has the focus, as it does in a shown box.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(box.pnlMsg, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("x"));
}

TEST(TfrmQzHtmlMsgBox, LinksGoToTheHandlerElseFollowTheAllowList)
{
    QStringList opened;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    // Notes the address instead of opening it, and returns true to report it as handled.
    host->OnOpenUrl = [&](const QString& url) {
        opened << url;
        return true;
    };
    QzAppHost::TScopedHost installed(host);
    TfrmQzHtmlMsgBox box;
    QStringList handled;
    // With a handler given, the click goes to it alone and the host is not asked.
    box.Prepare(QStringLiteral("<a href=\"https://example.org\">x</a>"), TNotificationType::ntInfo, QString(),
                QString(), true, [&](const QString& url) { handled << url; });
    box.pnlMsgUrlClick(QStringLiteral("https://example.org"));
    EXPECT_EQ(handled, QStringList{QStringLiteral("https://example.org")});
    EXPECT_TRUE(opened.isEmpty());

    // Without a handler the scheme decides. Of these six the https and mailto links reach the
    // host; the script, the ftp link, the command line and the file path are dropped without an
    // error.
    box.Prepare(QStringLiteral("y"), TNotificationType::ntInfo, QString(), QString(), true, {});
    for (const char* href : {"https://example.org/a", "mailto:me@example.org", "javascript:alert(1)",
                             "ftp://example.org/x", "cmd.exe /c calc", "/no/such/file"})
        box.pnlMsgUrlClick(QString::fromLatin1(href));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.org/a"), QStringLiteral("mailto:me@example.org")}));
}
