// Qt keeps the modifier keys and mouse buttons of the last input event it delivered. A test that ends
// on a key pressed with Alt, or a press without its release, would leave them held for the next
// test, and views that ignore changes made while a button or modifier is down (the outline's
// selection push) would then depend on the order the tests run in. Each test starts with nothing
// held.

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
class TInputStateReset : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        if (QApplication::keyboardModifiers() == Qt::NoModifier && QApplication::mouseButtons() == Qt::NoButton)
            return;
        QWidget sink;
        QTest::keyRelease(&sink, Qt::Key_Shift, Qt::NoModifier);
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
            if (QApplication::mouseButtons() & b)
                QTest::mouseRelease(&sink, b, Qt::NoModifier, QPoint(1, 1));
    }
};

struct TInstall
{
    TInstall() { ::testing::UnitTest::GetInstance()->listeners().Append(new TInputStateReset); }
};
[[maybe_unused]] const TInstall gInstall;
} // namespace
