#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

// The office's window can only become a child of a real X11 window: with a display the tests run on
// xcb, without one (or when only listing the tests) on the offscreen platform.
int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    // QUIRE_TEST_QPA=offscreen keeps the display for the office only (where the program cannot embed).
    const bool xcb = !qEnvironmentVariableIsEmpty("DISPLAY") && !listing && qgetenv("QUIRE_TEST_QPA") != "offscreen";
    // The keyboard library under xcb reads a string past its end, which the sanitizer's strict
    // string checks stop at; run again without them.
    const QByteArray asan = qgetenv("ASAN_OPTIONS");
    if (xcb && asan.contains("strict_string_checks=1")) {
        QByteArray relaxed = asan;
        relaxed.replace("strict_string_checks=1", "strict_string_checks=0");
        qputenv("ASAN_OPTIONS", relaxed);
        ::execv("/proc/self/exe", argv);
    }
    qputenv("QT_QPA_PLATFORM", xcb ? "xcb" : "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quirewright-tests"));
    return RUN_ALL_TESTS();
}
