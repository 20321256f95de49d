/*
 * Exercises the QzUiUtils and TQzInputUtils helpers: filter strings, task dialogs, message boxes
 * asked for on worker threads, the busy cursor, centring and modal placement. A dialog call blocks
 * in its own event loop, so a test arms whenModal or a single-shot timer first, and that callback
 * answers the dialog while the call under test is still running. Worker tests hand the result back
 * through an atomic and join the thread before the captured locals go out of scope. The
 * program-closing flag and the override cursor are process-wide, so the tests that set them also
 * put them back.
 */
#include "foundation/QzFastRttiUtilsU.h"
#include "ui/QzUiUtils.h"

#include "TestUtils.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QThread>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

/// Runs `act` on the modal widget of type T once it is up (polling the event loop).
template <class T>
void whenModal(std::function<void(T*)> act)
{
    // Heap-allocated and owned by qApp because it must outlive this function: the dialog opens
    // only after whenModal has returned. If no T ever becomes modal, the timer keeps polling.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before act runs, so an event loop nested in act cannot fire it a second
            // time. deleteLater is needed because the timer is still emitting its own signal here.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

} // namespace

TEST(QzUiUtils, FilterTextBecomesQtNameFilters)
{
    struct Case
    {
        QString filter;
        bool all;
        QStringList expected;
    };
    // "Dangling" has a label but no pattern after it, so that half pair is dropped. An empty
    // filter yields just the All Files entry, and only when it is asked for.
    const Case cases[] = {
        {"Image Files|*.png;*.jpg|Text|*.txt", false, {"Image Files (*.png *.jpg)", "Text (*.txt)"}},
        {"Image Files|*.png;*.jpg|Text|*.txt", true, {"Image Files (*.png *.jpg)", "Text (*.txt)", "All Files (*)"}},
        {"Docs|*.docx|Dangling", false, {"Docs (*.docx)"}},
        {"", true, {"All Files (*)"}},
        {"", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QzUiUtils::FilterToNameFilters(c.filter, c.all), c.expected) << c.filter.toStdString();
    EXPECT_EQ(QzUiUtils::SaveDialogFilter("Text|*.txt"), "Text|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(QzUiUtils::SaveDialogFilter(""), "All Files (*.*)|*.*");
    // Round trip: the appended pair "All Files (*.*)|*.*" comes back as "All Files (*)", its label
    // losing the bracketed pattern and *.* turning into *.
    EXPECT_EQ(QzUiUtils::FilterToNameFilters(QzUiUtils::SaveDialogFilter("Text|*.txt"), false),
              QStringList({"Text (*.txt)", "All Files (*)"}));
}

TEST(QzUiUtils, CommandLinkDialogAnswersTheLinkAndTheVerificationFlag)
{
    bool flag = false;
    // Starts non-empty, so the empty string expected at the end can only come from the dialog:
    // three links but two hints leave the third without a description.
    QString thirdDescription = "unset";
    whenModal<TQzTaskDialog>([&](TQzTaskDialog* dlg) {
        dlg->chkVerification->setChecked(true);
        thirdDescription = dlg->findChild<QCommandLinkButton*>("cmdLink2")->description();
        dlg->findChild<QCommandLinkButton*>("cmdLink1")->click();
    });
    const int r = QzUiUtils::ShowCommandLinkTaskDialog("Title", "Text", flag, {"One", "Two", "Three"}, {"h1", "h2"}, 0,
                                                       "Caption", "Do not ask again");
    // Link names count from 0 while results count down from -1, so cmdLink1, the second link,
    // answers -2.
    EXPECT_EQ(r, -2);
    EXPECT_TRUE(flag);
    EXPECT_EQ(thirdDescription, "");

    whenModal<TQzTaskDialog>(
        [](TQzTaskDialog* dlg) { dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); });
    // Goes in as true and the dialog is cancelled untouched, so it must come out true, along with
    // the Cancel result 2.
    flag = true;
    EXPECT_EQ(QzUiUtils::ShowCommandLinkTaskDialog("T", "X", flag, {"One"}, {}, 0, "", "verify"), 2);
    EXPECT_TRUE(flag);
}

TEST(QzUiUtils, RadioDialogReportsTheChosenIndexAlsoWhenCancelled)
{
    whenModal<TQzTaskDialog>([](TQzTaskDialog* dlg) {
        dlg->grpRadios->button(2)->click();
        dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    // -5 is no valid index, so the 2 expected below must have been written by the dialog although
    // it was cancelled.
    int index = -5;
    bool flag = false;
    EXPECT_EQ(QzUiUtils::ShowRadioButtonTaskDialog("T", "X", index, flag, {"a", "b", "c"}, 0), 2);
    EXPECT_EQ(index, 2);
}

TEST(QzUiUtils, MessageBoxFromAWorkerThreadIsShownByTheUiThread)
{
    // With the third argument false no box appears and the answer is 0 at once.
    EXPECT_EQ(QzUiUtils::MsgBox("hidden", "", false), 0);
    std::atomic<int> answer{-1};
    std::atomic<bool> shownOnUi{false};
    whenModal<QMessageBox>([&](QMessageBox* box) {
        shownOnUi = QThread::currentThread() == qApp->thread();
        box->button(QMessageBox::No)->click();
    });
    std::thread worker([&] { answer = QzUiUtils::MsgBox("Question?", "Caption", true, MB_YESNO | MB_ICONQUESTION); });
    // The UI thread has to turn its loop here before it joins. The worker stays inside MsgBox
    // until the UI thread has shown the box and got an answer, so a bare join would wait for ever.
    EXPECT_TRUE(QuireTest::waitUntil([&] { return answer != -1; }, 60000));
    worker.join();
    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(shownOnUi);
}

TEST(QzUiUtils, AWorkerWaitingForABoxGoesOnWhenTheProgramCloses)
{
    // The UI thread does not turn its loop here (as while a shutdown waits for the worker).
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = QzUiUtils::MsgBox("late", "", true, MB_OK); });
    // Gives the worker time to enter MsgBox and start waiting, so that the flag below has to
    // release a call already under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QzUiUtils::SetProgramClosing(true);
    worker.join();
    EXPECT_EQ(answer, 0);
    QCoreApplication::processEvents(); // the queued box is dropped, not shown
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    std::atomic<int> again{-1};
    // Here the flag is set before the call, which must return 0 although the UI thread sits in
    // join.
    std::thread later([&] { again = QzUiUtils::MsgBox("after", "", true, MB_OK); });
    later.join();
    EXPECT_EQ(again, 0);
    QzUiUtils::SetProgramClosing(false);
}

TEST(QzUiUtils, BusyCursorAnswersWhetherItChangedTheCursor)
{
    EXPECT_TRUE(QzUiUtils::SetScreenBusyCursor(true));
    // Repeated "on" calls do not stack, so the single "off" below is enough to remove the override
    // cursor.
    EXPECT_FALSE(QzUiUtils::SetScreenBusyCursor(true));
    EXPECT_FALSE(QzUiUtils::SetScreenBusyCursor(true, false));
    EXPECT_TRUE(QzUiUtils::SetScreenBusyCursor(false));
    EXPECT_FALSE(QzUiUtils::SetScreenBusyCursor(false));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(QzUiUtils, CentringArithmetic)
{
    // (400 - 100 - 60) / 2 = 120; without any widths the answer is -1.
    EXPECT_EQ(QzUiUtils::HorizontalCenteringMargin(400, {100, 60}), 120);
    EXPECT_EQ(QzUiUtils::HorizontalCenteringMargin(400, {}), -1);
    EXPECT_EQ(QzUiUtils::ModalChildPosition(QPoint(100, 50)), QPoint(140, 90));

    QWidget container;
    container.resize(400, 50);
    auto* lay = new QHBoxLayout(&container);
    auto* a = new QWidget(&container);
    auto* b = new QWidget(&container);
    auto* hidden = new QWidget(&container);
    a->setFixedWidth(100);
    b->setFixedWidth(60);
    // Neither in the layout nor visible, so it must not enter the sum: the margin stays 120, as
    // for 100 and 60 alone.
    hidden->hide();
    lay->addWidget(a);
    lay->addWidget(b);
    a->resize(100, 20);
    b->resize(60, 20);
    EXPECT_EQ(QzUiUtils::CenterChildControlsHorizontally(&container), 120);
    EXPECT_EQ(lay->contentsMargins().left(), 120);

    QWidget parent;
    parent.resize(100, 100);
    QWidget big(&parent);
    big.resize(150, 40);
    // Left is (100 - 150) / 2 = -25; top is (100 - 40) / 2 = 30 plus the offset 5, giving 35.
    QzUiUtils::CenterControlInParent(&big, 5);
    EXPECT_EQ(big.pos(), QPoint(-25, 35)); // larger than its parent: a negative left
}

TEST(QzUiUtils, SetTextWithoutOnChangeRunsNoHandler)
{
    QLineEdit edit;
    int slotCalls = 0, named = 0;
    QObject::connect(&edit, &QLineEdit::textChanged, &edit, [&] { ++slotCalls; });
    // A second kind of listener, attached by event name instead of by a Qt connection; both must
    // stay silent during the quiet change and work again afterwards.
    TQzFastRttiUtils::SetEventHandler(
        &edit, [&] { ++named; }, "textChanged");
    EXPECT_TRUE(QzUiUtils::SetTextWithoutOnChange(&edit, "quiet", "Text"));
    EXPECT_EQ(edit.text(), "quiet");
    EXPECT_EQ(slotCalls, 0);
    EXPECT_EQ(named, 0);
    edit.setText("loud");
    EXPECT_EQ(slotCalls, 1);
    EXPECT_EQ(named, 1);
    // A bare QObject has no Text property to set, which is reported by an exception.
    QObject plain;
    EXPECT_THROW(QzUiUtils::SetTextWithoutOnChange(&plain, "x", "Text"), EAppBaseException);
}

TEST(TQzInputUtils, KeysAndButtons)
{
    // Left wins when several buttons are down, and no button at all also counts as left.
    EXPECT_EQ(TQzInputUtils::KeysToMouseButton(Qt::LeftButton | Qt::RightButton), Qt::LeftButton);
    EXPECT_EQ(TQzInputUtils::KeysToMouseButton(Qt::MiddleButton), Qt::MiddleButton);
    EXPECT_EQ(TQzInputUtils::KeysToMouseButton(Qt::NoButton), Qt::LeftButton);
    EXPECT_TRUE(TQzInputUtils::IsEnterKey(Qt::Key_Return, Qt::NoModifier));
    EXPECT_FALSE(TQzInputUtils::IsEnterKey(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_TRUE(
        TQzInputUtils::KeyStrokeEqualsShortcut((Qt::CTRL | Qt::Key_S).toCombined(), Qt::Key_S, Qt::ControlModifier));
    EXPECT_FALSE(
        TQzInputUtils::KeyStrokeEqualsShortcut((Qt::CTRL | Qt::Key_S).toCombined(), Qt::Key_S, Qt::NoModifier));
}

TEST(QzUiUtils, ShowFormModalPlacesTheFormBesideAModalParent)
{
    QDialog parent;
    parent.move(100, 50);
    parent.resize(300, 200);
    parent.setModal(true);
    parent.show();
    QDialog form;
    form.resize(120, 80);
    QPoint seen;
    // Fires once the loop inside ShowFormModal runs, so the position is read while the form is up;
    // done(7) then ends that loop and supplies the result.
    QTimer::singleShot(0, &form, [&] {
        seen = form.pos();
        form.done(7);
    });
    EXPECT_EQ(QzUiUtils::ShowFormModal(&form, &parent), 7);
    // The parent's corner (100, 50) plus 40 each way, the same offset as ModalChildPosition gives.
    EXPECT_EQ(seen, QPoint(140, 90));
}
