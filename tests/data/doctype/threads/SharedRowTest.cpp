// A page count a worker brings in is saved at once, but the cached row it also changes is read by the
// UI thread without a lock: the row changes on the UI thread only (the ThreadSanitizer build checks it).

#include "TestUtils.h"
#include "DocTypeTestHost.h"
#include "data/MetadataDbMgr.h"
#include "data/doctype/MsWordDocTypeServiceImpl.h"
#include "foundation/QzThreadPool.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct TProject
{
    QuireTest::TempDir Dir;
    QString Prj = Dir.path() + QStringLiteral("/Book");
    QString Path = Prj + QStringLiteral("/Writings/a.docx");
    TQzThreadPool Pool;
    TMetadataDbMgr Mgr{&Pool};
    std::shared_ptr<TDocTypeTestHost> Host = std::make_shared<TDocTypeTestHost>(&Mgr, &Pool, Prj);
    std::shared_ptr<TSQLFileMeta> Row;
    TProject()
    {
        QDir().mkpath(Prj + QStringLiteral("/Writings"));
        Row = Mgr.GetCachedFileMetadata(Prj, Path, true, true);
    }
    int Stored()
    {
        TSQLFileMeta fromDb;
        return Mgr.LoadFileMetadata(Prj, Path, fromDb) ? fromDb.PageCount : -1;
    }
};

} // namespace

TEST(SharedRow, AWorkersPageCountReachesTheCachedRowOnTheUiThread)
{
    TProject p;
    ASSERT_NE(p.Row, nullptr);
    const qint64 id = p.Row->ID;
    std::thread worker([&] { TMsWordDocTypeServiceImpl::StoreLayoutPageCount(p.Host, &p.Mgr, p.Path, id, 7); });
    // Read as the outline reads it, with no lock, while the worker runs.
    int seen = 0;
    const bool arrived = QuireTest::waitUntil(
        [&] {
            seen = p.Row->PageCount;
            return seen == 7;
        },
        10000);
    worker.join();
    EXPECT_TRUE(arrived) << seen;
    EXPECT_EQ(p.Stored(), 7);
}

TEST(SharedRow, AManagerGoneBeforeTheUiThreadsTurnLeavesTheRowAlone)
{
    TProject p;
    ASSERT_NE(p.Row, nullptr);
    const qint64 id = p.Row->ID;
    std::thread([&] { TMsWordDocTypeServiceImpl::StoreLayoutPageCount(p.Host, &p.Mgr, p.Path, id, 5); }).join();
    EXPECT_EQ(p.Stored(), 5);
    p.Host->FMgr = nullptr; // the program closes: the host has no manager any more
    // A later queued call has run once this one does, so the page count's turn has passed.
    bool turned = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { turned = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return turned; }));
    EXPECT_NE(p.Row->PageCount, 5);
}
