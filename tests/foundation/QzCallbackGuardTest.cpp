#include "foundation/QzCallbackGuard.h"

#include "foundation/AppBaseException.h"
#include "TestHost.h"
#include "TestUtils.h"

#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

// An exception out of a slot would pass through the event loop and end the program: the guard
// hands it to the crash reporter and the loop goes on.
TEST(QzCallbackGuard, ExceptionsOfSlotsReachTheReporterNotTheEventLoop)
{
    QStringList reports;
    auto host = std::make_shared<QuireTest::TTestHost<>>();
    host->OnReport = [&](std::exception_ptr e, const QString& where, bool canContinue) {
        reports << where + " | " + QzAppHooks::DescribeException(e) + (canContinue ? " | goes on" : " | ends");
    };
    QzAppHost::TScopedHost installed(host);

    QObject context;
    QTimer timer;
    timer.setSingleShot(true);
    int calls = 0;
    // The timer's signal carries a private argument the function does not take: it is left out.
    QObject::connect(&timer, &QTimer::timeout, &context, QzCallbackGuard::Guard(QStringLiteral("test timer"), [&] {
        ++calls;
        throw EAppBaseException(QStringLiteral("broken slot"));
    }));
    QTimer::singleShot(0, &context, QzCallbackGuard::Guard(QStringLiteral("other"), [] { throw 42; }));
    timer.start(0);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(calls, 1);
    reports.sort();
    EXPECT_EQ(
        reports,
        QStringList({"other | Unknown exception | goes on", "test timer | EAppBaseException: broken slot | goes on"}));

    // Arguments a function does take are handed on; a call that throws nothing reports nothing.
    QObject sender;
    QString renamedTo;
    QObject::connect(&sender, &QObject::objectNameChanged, &context,
                     QzCallbackGuard::Guard(QStringLiteral("rename"), [&](const QString& name) { renamedTo = name; }));
    sender.setObjectName(QStringLiteral("Chapter 1"));
    EXPECT_EQ(renamedTo, "Chapter 1");
    EXPECT_EQ(reports.size(), 2);

    int value = 0;
    auto ok = [&](int v) { value = v; };
    EXPECT_TRUE(QzCallbackGuard::Invoke(QStringLiteral("direct"), ok, 7));
    EXPECT_EQ(value, 7);
    auto bad = [] { throw std::runtime_error("no"); };
    EXPECT_FALSE(QzCallbackGuard::Invoke(QStringLiteral("direct"), bad));
    EXPECT_EQ(reports.size(), 3);
}
