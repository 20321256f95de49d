#include "TestUtils.h"
#include "data/QzSQLRestServerDB.h"
#include "ui/QzVirtualTreeStatesUtils.h"
#include "foundation/QzThreadPool.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

struct LayoutFixture
{
    QuireTest::TempDir dir;
    TQzSQLRestServerDB db{TQzModel({&TSQLColumnInfoGroup::RecordDef()})};
    QWidget form;
    QTreeView* tree = new QTreeView(&form);
    QStandardItemModel model;

    explicit LayoutFixture(int columns = 5)
    {
        db.Open(dir.file(QStringLiteral("layout.metad")));
        form.setObjectName(QStringLiteral("frmOutline"));
        tree->setObjectName(QStringLiteral("vstOutline"));
        model.setColumnCount(columns);
        tree->setModel(&model);
        tree->header()->setStretchLastSection(false);
        tree->header()->setMinimumSectionSize(5);
        for (int i = 0; i < columns; ++i)
            tree->header()->resizeSection(i, 100 + i);
    }
    QString stored(const QString& key)
    {
        return db.QueryValue(QStringLiteral("SELECT ColumnInfoList FROM ColumnInfoGroup WHERE GroupId=?"), {key})
            .toString();
    }
    QList<int> order() const
    {
        QList<int> out;
        for (int v = 0; v < tree->header()->count(); ++v)
            out << tree->header()->logicalIndex(v);
        return out;
    }
};

QString entry(bool visible, int pos, int size)
{
    QString s = QStringLiteral("{\"ClassName\":\"TQzColumnInfo\"");
    if (!visible)
        s += QStringLiteral(",\"Visible\":false");
    return s + QStringLiteral(",\"NewPosition\":%1,\"NewSize\":%2}").arg(pos).arg(size);
}

TEST(TQzMormotVirtualTreeStatesUtils, RestoresAStoredLiteralWithClampsPermutationAndAutoSize)
{
    LayoutFixture f;
    f.tree->header()->setSectionResizeMode(4, QHeaderView::Stretch);
    // a row as existing databases hold it: 4 entries for 5 columns, one extra unknown member
    const QString json =
        QStringLiteral("[%1,%2,%3,%4]")
            .arg(entry(true, 2, 800), entry(false, 0, 4),
                 QStringLiteral("{\"ClassName\":\"TQzColumnInfo\",\"NewPosition\":1,\"NewSize\":150,\"Later\":1}"),
                 entry(true, 3, 90));
    f.db.Execute(
        QStringLiteral(
            "INSERT INTO ColumnInfoGroup(ID,GroupId,ColumnInfoList) VALUES (1,'MultiOutlineViewColumns_DefaultNew',?)"),
        {json});
    f.tree->header()->resizeSection(4, 77);
    TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(
        f.tree, f.db, {}, QStringLiteral("MultiOutlineViewColumns_DefaultNew"));
    QHeaderView* h = f.tree->header();
    EXPECT_EQ(h->sectionSize(0), 500);
    EXPECT_TRUE(h->isSectionHidden(1));
    h->setSectionHidden(1, false);
    EXPECT_EQ(h->sectionSize(1), 10);
    EXPECT_EQ(h->sectionSize(2), 150);
    EXPECT_EQ(h->sectionSize(3), 90);
    // positions are applied one by one in column order (column 0 to 2 moves 1 and 2 up front)
    EXPECT_EQ(f.order(), (QList<int>{1, 2, 0, 3, 4}));
    EXPECT_EQ(h->visualIndex(4), 4); // no entry: untouched
    // a missing row changes nothing
    TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(f.tree, f.db, {}, QStringLiteral("other"));
    EXPECT_EQ(f.order(), (QList<int>{1, 2, 0, 3, 4}));
}

TEST(TQzMormotVirtualTreeStatesUtils, TheAutoSizeColumnKeepsItsWidthAndASubsetRestoresOnlyItsColumns)
{
    LayoutFixture f(3);
    f.tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    TQzColumnInfoList list;
    for (int i = 0; i < 3; ++i) {
        TQzColumnInfo* c = list.AddInfo();
        c->SetNewSize(200 + i);
        c->SetNewPosition(i);
        c->SetVisible(i == 1);
    }
    TQzMormotVirtualTreeStatesUtils::RestoreColumnStatus(f.tree, list, {0, 2});
    QHeaderView* h = f.tree->header();
    EXPECT_TRUE(h->isSectionHidden(0));
    EXPECT_FALSE(h->isSectionHidden(1));
    EXPECT_TRUE(h->isSectionHidden(2));
    EXPECT_EQ(TQzMormotVirtualTreeStatesUtils::AutoSizeColumn(f.tree), 1);
    const int stretched = h->sectionSize(1);
    TQzMormotVirtualTreeStatesUtils::RestoreColumnStatus(f.tree, list, {1});
    EXPECT_EQ(h->sectionSize(1), stretched);
    EXPECT_NE(stretched, 201);
}

TEST(TQzMormotVirtualTreeStatesUtils, SavingKeepsEntriesBeyondTheTreeAndRoundTrips)
{
    LayoutFixture f(5);
    const QString key = QStringLiteral("frmOutline.vstOutline"); // the control path of an empty key
    QStringList seven;
    for (int i = 0; i < 7; ++i)
        seven << entry(true, i, 60 + i);
    f.db.Execute(QStringLiteral("INSERT INTO ColumnInfoGroup(ID,GroupId,ColumnInfoList) VALUES (3,?,?)"),
                 {key, QStringLiteral("[") + seven.join(u',') + QStringLiteral("]")});
    f.tree->header()->moveSection(0, 4);
    f.tree->header()->setSectionHidden(2, true);
    TQzMormotVirtualTreeStatesUtils::SaveTreeViewColumnStatusToDb(f.tree, f.db, QString());
    EXPECT_EQ(
        f.stored(key),
        QStringLiteral("[%1,%2,%3,%4,%5,%6,%7]")
            .arg(entry(true, 4, 100), entry(true, 0, 101),
                 // a member set later goes after those read; a hidden column keeps its width
                 QStringLiteral("{\"ClassName\":\"TQzColumnInfo\",\"NewPosition\":1,\"NewSize\":62,\"Visible\":false}"),
                 entry(true, 2, 103), entry(true, 3, 104), entry(true, 5, 65), entry(true, 6, 66)));

    // a new row, then the same tree layout back from it
    LayoutFixture g(5);
    g.tree->header()->moveSection(3, 0);
    g.tree->header()->resizeSection(1, 222);
    TQzMormotVirtualTreeStatesUtils::SaveTreeViewColumnStatusToDb(g.tree, g.db, QStringLiteral("k"));
    EXPECT_EQ(g.db.QueryValue(QStringLiteral("SELECT COUNT(*) FROM ColumnInfoGroup")).toInt(), 1);
    // A new tree of the same columns takes the layout back.
    LayoutFixture fresh(5);
    TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(fresh.tree, g.db, {}, QStringLiteral("k"));
    EXPECT_EQ(fresh.order(), g.order());
    EXPECT_EQ(fresh.tree->header()->sectionSize(1), 222);
}

TEST(TQzMormotVirtualTreeStatesUtils, ASaveWaitsForNoOtherThreadsTransactionAndTheNextRestoreFindsIt)
{
    // Another thread writes in a transaction of its own (the records an open writes, say) while the
    // writer resizes a column: the save hands the layout to the database's worker and returns; a
    // restore after it finds the layout once the other thread has finished.
    LayoutFixture f(5);
    TQzThreadPool pool;
    f.db.SetThreadPool(&pool);
    std::promise<void> begun;
    std::atomic<bool> saved{false};
    std::atomic<bool> ended{false};
    std::thread other([&] {
        if (!f.db.TransactionBeginWait()) {
            begun.set_value();
            return;
        }
        begun.set_value();
        // A bound against a hang: the save below returns long before it.
        QElapsedTimer held;
        held.start();
        while (!saved && held.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ended = true;
        f.db.Commit();
    });
    begun.get_future().wait();
    f.tree->header()->moveSection(3, 0);
    f.tree->header()->resizeSection(1, 222);
    TQzMormotVirtualTreeStatesUtils::SaveTreeViewColumnStatusToDb(f.tree, f.db, QStringLiteral("k"));
    const bool returnedWhileHeld = !ended;
    saved = true;
    other.join();
    EXPECT_TRUE(returnedWhileHeld);

    // A new tree of the same columns takes the layout back.
    LayoutFixture fresh(5);
    TQzMormotVirtualTreeStatesUtils::RestoreTreeViewColumnStatusFromDb(fresh.tree, f.db, {}, QStringLiteral("k"));
    EXPECT_EQ(fresh.order(), f.order());
    EXPECT_EQ(fresh.tree->header()->sectionSize(1), 222);
    f.db.Shutdown();
}

} // namespace
