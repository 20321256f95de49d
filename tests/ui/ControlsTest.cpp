/*
 * Exercises small UI pieces one by one: call throttling, the modal text editor, theme colours,
 * empty-field validation, hint placement, edit-box keys, a scroll box, the action status bar and
 * bitmap conversion. The tests build their own objects, drive them with direct calls or synthetic
 * keys, and read back the visible state. The throttling tests replace the clock with a local
 * counter, while waiting still runs in real time. The two tests that check the focused widget show
 * and activate their window first. The tooltip test swaps a sink on a shared instance and has to
 * put it back.
 */
#include "ui/QzChromePanel.h"
#include "ui/QzEditControlKeyboardEnhancer.h"
#include "ui/QzEventThrottlingU.h"
#include "ui/QzHintModule.h"
#include "ui/QzIconFontsImageListUtilsU.h"
#include "ui/QzInputValidationUtils.h"
#include "ui/QzModalTextEditorFormU.h"
#include "ui/QzActionStatusbarFrame.h"
#include "ui/QzSpinner.h"
#include "ui/QzUiUtils.h"

#include "TestUtils.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

// --- throttling ------------------------------------------------------------------------------

TEST(TEventThrottling, FiresAtOnceThenCollapsesABurstIntoTheNewest)
{
    QObject owner, s1, s2, s3;
    std::int64_t now = 1000;
    QList<QObject*> got;
    auto* t = new TEventThrottling(
        &owner, [&](QObject* s) { got << s; }, 100);
    // The clock reads `now` by reference, so each `now +=` below moves the throttle's idea of time
    // without any sleeping.
    t->SetClock([&] { return now; });
    t->DebouncedEvent(&s1); // the first call goes through at once
    EXPECT_EQ(got, QList<QObject*>({&s1}));
    now += 30;
    t->DebouncedEvent(&s2);
    now += 30;
    t->DebouncedEvent(&s3);
    EXPECT_EQ(got.size(), 1);
    EXPECT_TRUE(t->HasPendingCall());
    // The calls fall at 1000, 1030 and 1060. Adding 40 gives 1100, exactly the 100 ms interval
    // after the first delivery.
    now += 40; // the timer's remaining 40 ms
    // The limit is far above the 40 ms still due, so a loaded machine does not fail the test.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return got.size() == 2; }, 60000));
    EXPECT_EQ(got.last(), &s3); // the second never arrives
    t->ForcePendingCall();      // nothing pending any more
    EXPECT_EQ(got.size(), 2);
    // Jumping well past the interval makes the next call a fresh first one, which would go through
    // at once. The one 10 ms later would be held back, so nil is tried on both routes.
    now += 1000;
    t->DebouncedEvent(nullptr); // a nil sender never arrives
    now += 10;
    t->DebouncedEvent(nullptr);
    // The condition never holds, so this simply waits 150 ms, longer than the interval, to give a
    // held-back nil call time to show up.
    QuireTest::waitUntil([] { return false; }, 150);
    EXPECT_EQ(got.size(), 2);
}

TEST(TEventThrottling, ForcePendingCallDeliversNowAndTheListFlushesAll)
{
    QObject owner, s1, s2;
    std::int64_t now = 0;
    int calls = 0;
    QObject* last = nullptr;
    // With a 10000 ms interval and a clock that moves by only 5, the second calls stay pending
    // until something forces them out.
    auto* a = new TEventThrottling(
        &owner,
        [&](QObject* s) {
            ++calls;
            last = s;
        },
        10000);
    auto* b = new TEventThrottling(
        &owner,
        [&](QObject* s) {
            ++calls;
            last = s;
        },
        10000);
    a->SetClock([&] { return now; });
    b->SetClock([&] { return now; });
    a->DebouncedEvent(&s1);
    b->DebouncedEvent(&s1);
    now += 5;
    a->DebouncedEvent(&s2);
    b->DebouncedEvent(&s2);
    // Only the first call of each throttler has gone through; both calls with s2 are still held.
    EXPECT_EQ(calls, 2);
    TEventThrottlingList list;
    list.Add(a);
    list.Add(b);
    list.ForcePendingCalls();
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(last, &s2);
    // The list has already delivered this call, so forcing it again must not repeat it.
    a->ForcePendingCall();
    EXPECT_EQ(calls, 4);
}

TEST(TfrmQzModalTextEditor, EscClosesAndShiftEscDoesNot)
{
    TfrmQzModalTextEditor dlg(nullptr, "some text");
    // exec() blocks, so the keys are scheduled beforehand and run once the dialog's event loop
    // turns.
    QTimer::singleShot(0, &dlg, [&] {
        // Shift+Esc has to come first, while the dialog is still open to prove it was ignored. The
        // plain Esc then ends exec().
        QTest::keyClick(&dlg, Qt::Key_Escape, Qt::ShiftModifier);
        EXPECT_TRUE(dlg.isVisible());
        QTest::keyClick(&dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.exec(), mrCancel);
    EXPECT_EQ(dlg.memText->toPlainText(), "some text");
}

// --- small controls --------------------------------------------------------------------------

TEST(TBaseUiThemeProvider, Colours)
{
    TWinLightUiThemeProvider t;
    EXPECT_EQ(t.GetTreeSelectionColor().name(), "#aad9ff");
    EXPECT_EQ(t.GetTreeUnfocusedSelectionColor().name(), "#d9d9d9");
    EXPECT_EQ(t.GetTreeHotRowColor().name(), "#cde8ff");
    EXPECT_EQ(t.GetPathBarColor().name(), "#097aef");
    EXPECT_EQ(t.GetTagBackColor().name(), "#deecf4");
    EXPECT_EQ(t.GetTagForeColor().name(), "#0b588b");
    EXPECT_EQ(t.GetTagBackColorHtml(), "#deecf4");
    // The tag text colour differs by use: #0b588b as a QColor, #39739d in HTML. The background and
    // hover colours are the same in both forms.
    EXPECT_EQ(t.GetTagForeColorHtml(), "#39739d");
    EXPECT_EQ(t.GetTagHoverColor().name(), "#bcdeed");
    EXPECT_EQ(t.GetTagHoverColorHtml(), "#bcdeed");
    EXPECT_TRUE(t.IsLightTheme());
    EXPECT_EQ(t.GetTagCloseButtonForeColor(true).name(), "#808080");
    EXPECT_EQ(t.GetTagCloseButtonForeColor(false).name(), "#b9b9b9");
    EXPECT_EQ(t.GetButtonPressedColor().name(), "#cbcbcb");
    EXPECT_EQ(t.GetLinkColor(), t.GetPathBarColor());
    EXPECT_EQ(t.GetTagsPaneBackColor().name(), "#f2f2f2");
}

TEST(TQzInputValidationUtils, EveryEmptyBoxGetsATooltipAndTheLastKeepsTheFocus)
{
    QWidget form;
    auto* lay = new QVBoxLayout(&form);
    // Three spaces count as empty, so this box must be reported as well.
    auto* blank = new QLineEdit("   ", &form);
    auto* filled = new QLineEdit("ok", &form);
    auto* empty = new QLineEdit(&form);
    for (QLineEdit* e : {blank, filled, empty})
        lay->addWidget(e);
    form.show();
    // Qt reports a focus widget only for the active window, so the focus check below depends on
    // this.
    QApplication::setActiveWindow(&form);
    QList<TQzTooltipRequest> shown;
    // The sink captures the local list by reference and sits on a shared instance, so it is
    // removed right after the call, before the list can go out of scope.
    TQzHintModule::GetInst().SetTooltipSink([&](const TQzTooltipRequest& r) { shown << r; });
    EXPECT_FALSE(TQzInputValidationUtils::CheckTextBoxesAreNotEmpty({blank, filled, empty}, "lngNameRequired"));
    TQzHintModule::GetInst().SetTooltipSink(nullptr);
    ASSERT_EQ(shown.size(), 2);
    // Requests arrive in the order of the boxes passed in, with the filled one skipped.
    EXPECT_EQ(shown[0].Control, blank);
    EXPECT_EQ(shown[1].Control, empty);
    EXPECT_EQ(shown[1].IconIndex, 2);
    EXPECT_EQ(shown[1].Milliseconds, 3000);
    EXPECT_EQ(shown[1].Text, "lngNameRequired");
    EXPECT_EQ(QApplication::focusWidget(), empty);
    EXPECT_TRUE(TQzInputValidationUtils::CheckTextBoxesAreNotEmpty({filled}, "x"));
}

TEST(TQzHintModule, TooltipAnchor)
{
    // x is the middle, 10 + 80 / 2 = 50; QRect::center() would give 49, because right() is 89. y
    // lies 21 below the top edge, so the anchor is still inside the control.
    EXPECT_EQ(TQzHintModule::TooltipAnchor(QRect(10, 100, 80, 30)), QPoint(50, 121));
}

TEST(TQzEditControlKeyboardEnhancer, CtrlBackspaceClearsAfterTheKeyAndTheFormStillSeesIt)
{
    // Plays the form that watches its edit box: it records key presses and returns false, so the
    // event travels on.
    struct TFormKeys : QObject
    {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                Keys << static_cast<QKeyEvent*>(e)->key();
            return false;
        }
        QList<int> Keys;
    };
    QLineEdit edit("some words");
    TFormKeys formKeys;
    new TQzEditControlKeyboardEnhancer(&edit);
    edit.installEventFilter(&formKeys); // installed later, so it runs after the enhancer
    QTest::keyClick(&edit, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(formKeys.Keys.contains(Qt::Key_Backspace));
    EXPECT_FALSE(edit.text().isEmpty()); // not yet: after one turn of the loop
    ASSERT_TRUE(QuireTest::waitUntil([&] { return edit.text().isEmpty(); }, 60000));
    edit.setText("abc");
    // The cursor stands inside the text with nothing selected, so the full selection below has to
    // come from Ctrl+A.
    edit.setCursorPosition(1);
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(edit.selectedText(), "abc");
}

TEST(TQzScrollBox, TabbingToAnOutOfViewChildDoesNotScroll)
{
    TQzScrollBox box;
    box.resize(200, 100);
    auto* inner = new QWidget;
    auto* lay = new QVBoxLayout(inner);
    auto* top = new QLineEdit;
    lay->addWidget(top);
    // 600 pixels of space in a box 100 high put the second edit out of view for certain.
    lay->addSpacing(600);
    auto* bottom = new QLineEdit;
    lay->addWidget(bottom);
    box.setWidget(inner);
    box.show();
    QApplication::setActiveWindow(&box);
    top->setFocus();
    QCoreApplication::processEvents();
    // Without a scroll range the value would be 0 whatever the box did, and the last check would
    // prove nothing.
    ASSERT_GT(box.verticalScrollBar()->maximum(), 0);
    QTest::keyClick(top, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), bottom);
    // A stock QScrollArea would bring the newly focused child into view here; this box must stay
    // where it was.
    EXPECT_EQ(box.verticalScrollBar()->value(), 0);
}

TEST(TfraQzActionStatusbar, StatesShowTheirIconsAndQueuedChangesNothing)
{
    TfraQzActionStatusbar bar;
    // isVisible() is true only when the parents are shown too, so the bar has to be on screen for
    // the icon checks.
    bar.show();
    bar.SetState(TActionState::asWorking);
    EXPECT_TRUE(bar.imgWorking->IsAnimating());
    bar.SetState(TActionState::asQueued);
    EXPECT_EQ(bar.State(), TActionState::asQueued);
    // Queued is stored as the state, yet the working icon from the step before stays up.
    EXPECT_TRUE(bar.imgWorking->isVisible());
    bar.SetState(TActionState::asFailed);
    EXPECT_FALSE(bar.imgWorking->isVisible());
    EXPECT_TRUE(bar.imgError->isVisible());
    bar.SetState(TActionState::asSucceeded);
    EXPECT_TRUE(bar.imgSucceeded->isVisible());
    EXPECT_FALSE(bar.imgError->isVisible());
}

TEST(BitmapToPngImage, UnpremultipliesHalfAlpha)
{
    QImage pre(1, 1, QImage::Format_ARGB32_Premultiplied);
    pre.setPixel(0, 0, qRgba(100, 50, 0, 128)); // premultiplied values
    const QImage png = BitmapToPngImage(pre);
    EXPECT_EQ(png.format(), QImage::Format_ARGB32);
    const QRgb px = png.pixel(0, 0);
    EXPECT_EQ(qAlpha(px), 128);
    // Undoing the premultiplication gives 100 * 255 / 128 = 199.2 for red and 50 * 255 / 128 =
    // 99.6 for green; the tolerance of 1 covers rounding.
    EXPECT_NEAR(qRed(px), 199, 1);
    EXPECT_NEAR(qGreen(px), 100, 1);
    EXPECT_FALSE(QzIconFontsImageListUtilsU::IconToPngBytes(TdmQzCommonModule::GetInst().imgLstIcons, 3).isEmpty());
    // Index 99 must answer with an empty array, not with an error.
    EXPECT_TRUE(QzIconFontsImageListUtilsU::IconToPngBytes(TdmQzCommonModule::GetInst().imgLstIcons, 99).isEmpty());
    EXPECT_EQ(TdmQzCommonModule::ImageAddress("icons", 4), "/ImageList/icons/4");
}
