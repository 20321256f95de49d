/*
 * Runs a parameter manager, a line logger and the file helpers from four threads at once, then
 * checks the final state after the joins. Lost updates or torn lines show up as a wrong value,
 * count or line.
 */
#include "foundation/ParamManager.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzLogger.h"

#include "../EnvGuard.h"
#include "TestUtils.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ParamManagerThreads, ReadsAndWritesFromThreads)
{
    QuireTest::TempDir dir;
    // The variable is set before the manager is built, and the guard is declared after the
    // directory, so it goes first.
    EnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    TParamManager mgr;
    for (int i = 0; i < 4; ++i)
        mgr.RegisterParam(QString("confThread%1").arg(i), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&mgr, t] {
            const QString name = QString("confThread%1").arg(t);
            for (int i = 1; i <= 25; ++i) {
                mgr.SetParamValue(name, i);
                mgr.GetParamValue(name);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mgr.GetParamValue(QString("confThread%1").arg(t)).toString(), "25");
}

TEST(QzLoggerThreads, LinesFromSeveralThreadsStayWhole)
{
    QuireTest::TempDir dir;
    const QString path = dir.file("threads.txt");
    {
        TQzLogger log(path);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&log, t] {
                // Thread 2 ends its lines in 100 times 'c', so text mixed in from another thread
                // breaks the tail.
                for (int i = 0; i < 200; ++i)
                    log.Log(QString("thread %1 line %2 ").arg(t).arg(i) + QString(100, QChar('a' + t)));
            });
        for (auto& th : threads)
            th.join();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 800);
    for (const QString& line : lines) {
        const QString tail = line.right(100);
        EXPECT_EQ(tail, QString(100, tail.at(0))) << line.toStdString();
    }
}

TEST(QzFileOpsThreads, OpenDocumentRegistryAndExitListFromThreads)
{
    QuireTest::TempDir dir;
    const QString doc = dir.write("shared.docx", "x");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&dir, &doc, t] {
            for (int i = 0; i < 50; ++i) {
                QzFileUtils::RegisterOpenDocument(doc);
                // Another thread may unregister the same path just before this check, so it holds
                // only if registrations are counted, not kept as one flag.
                EXPECT_TRUE(QzFileUtils::IsFileLocked(doc));
                QzFileUtils::UnregisterOpenDocument(doc);
                QzFileUtils::DeleteFileAtExit(dir.file(QString("t%1.tmp").arg(t)));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(QzFileUtils::IsDocumentOpenInEditor(doc));
    // Each thread registers its one name 50 times, so 200 calls must leave 4 entries.
    EXPECT_EQ(QzFileUtils::FilesRegisteredForExit().size(), 4);
    QzFileUtils::DeleteFilesRegisteredForExit();
}
