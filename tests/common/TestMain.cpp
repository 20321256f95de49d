#include <gtest/gtest.h>

#ifdef QUIRE_TEST_GUI
#include <QApplication>
#include <unistd.h>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef QUIRE_TEST_GUI
    // The keyboard library under xcb reads a string past its end, which the sanitizer's strict
    // string checks stop at; a run on the display starts again without them.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb" && asan.contains("strict_string_checks=1")) {
        QByteArray relaxed = asan;
        relaxed.replace("strict_string_checks=1", "strict_string_checks=0");
        qputenv("ASAN_OPTIONS", relaxed);
        ::execv("/proc/self/exe", argv);
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    TestApp app(argc, argv);
    TestApp::setApplicationName(QStringLiteral("quirewright-tests"));
    return RUN_ALL_TESTS();
}
