#include <QApplication>
#include <gtest/gtest.h>

// The office's window can only become a child of a real X11 window: with a display the tests run on
// xcb, without one on the offscreen platform (and the tests that embed skip).
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quirewright-tests"));
    return RUN_ALL_TESTS();
}
