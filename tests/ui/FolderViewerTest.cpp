/*
 * Checks the icon cache and the folder viewer that loads its rows on a thread pool. The cache
 * tests count how often an injected provider is asked for an icon. The viewer tests set a root
 * folder and turn the event loop until the rows arrive. To test closing or changing the root
 * during a load, a special viewer holds its workers at a gate that the test opens, and its file
 * objects count themselves so that a dropped result can be shown to be freed.
 */
#include "foundation/QzThreadPool.h"
#include "ui/QzBaseFolderViewerFormU.h"
#include "ui/QzShellIconServiceU.h"

#include "TestUtils.h"

#include <QApplication>
#include <atomic>
#include <future>
#include <gtest/gtest.h>

TEST(TQzShellIconService, CachesOneIconPerType)
{
    QStringList asked;
    // The provider notes every request with S or L for the size, so `asked` lists exactly the
    // cache misses.
    TQzShellIconService svc([&](const QString& key, const QString&, bool large) {
        asked << key + (large ? "L" : "S");
        return QIcon();
    });
    const int a = svc.GetShellSmallIconIndexFromPath("/p/One.docx");
    EXPECT_EQ(svc.GetShellSmallIconIndexFromPath("/q/Two.docx"), a);
    EXPECT_NE(svc.GetShellSmallIconIndexFromPath("/p/Three.DOCX"), a); // keys keep their case
    // a folder and a name without extension share one entry
    const int folder = svc.GetShellSmallIconIndexFromPath("/p/Chapters/");
    EXPECT_EQ(svc.GetShellSmallIconIndexFromPath("/p/README"), folder);
    EXPECT_EQ(svc.GetShellSmallIconIndexByExt(""), folder);
    EXPECT_EQ(svc.GetShellSmallIconIndexByExt(".docx"), a);
    svc.GetShellLargeIconIndexFromPath("/p/One.docx");
    // Seven small lookups and one large one lead to only four requests. Sizes are cached apart,
    // which is why .docx is asked for again as large.
    EXPECT_EQ(asked, (QStringList{".docxS", ".DOCXS", "_Folderj98vkS", ".docxL"}));
    // The three entries are .docx, .DOCX and the folder. The provider's null icons are stored like
    // others, so they are not requested again.
    EXPECT_EQ(svc.ShellSmallIconList().size(), 3);
    // The dot belongs to a folder name here, so it must not be taken for an extension.
    EXPECT_EQ(TQzShellIconService::CacheKey("/a.b/c"), TQzShellIconService::FolderKey);
}

TEST(TQzShellIconService, DesktopIconsAreNeverNull)
{
    EXPECT_FALSE(TQzShellIconService::DesktopIcon(".png", QString(), false).isNull());
    EXPECT_FALSE(TQzShellIconService::DesktopIcon(TQzShellIconService::FolderKey, QString(), false).isNull());
    EXPECT_FALSE(TQzShellIconService::DesktopIcon(".zzzunknown", QString(), false).isNull());
}

namespace {
// Atomic because the objects are created on pool threads while the test reads the count on its
// own.
std::atomic<int> gLiveNodes{0};
class CountedFso : public TFileSysObj
{
public:
    CountedFso() { ++gLiveNodes; }
    ~CountedFso() override { --gLiveNodes; }
};

/// A viewer whose loads wait for a gate before they read the folder.
class GatedViewer : public TfrmQzBaseFolderViewer
{
public:
    GatedViewer(TQzThreadPool* pool, std::shared_future<void> gate) : TfrmQzBaseFolderViewer(nullptr, pool), FGate(gate)
    {}

protected:
    TFileSysObjClass GetFsoClass() const override
    {
        return [] { return new CountedFso; };
    }
    TOnAcceptFileSysObjProc MakeAcceptProc() const override
    {
        // The future is copied so that the procedure does not hold `this`: the viewer may be
        // deleted while a worker is still waiting.
        auto gate = FGate;
        return [gate](const QString&, const TSearchRec&, bool& accepted) {
            // Blocks the worker at the first entry it examines until the test sets the promise.
            gate.wait();
            accepted = true;
        };
    }

private:
    std::shared_future<void> FGate;
};
} // namespace

TEST(TfrmQzBaseFolderViewer, ListsOneLevelOnAWorker)
{
    QuireTest::TempDir dir;
    dir.write("b.txt", "x");
    dir.write("a.png", "x");
    dir.write("Sub/c.txt", "x");
    // Declared before the viewer, so it is destroyed after it; the viewer keeps using the pool
    // until then.
    TQzThreadPool pool;
    TfrmQzBaseFolderViewer viewer(nullptr, &pool);
    viewer.SetRootFolder(dir.path());
    // SetRootFolder only starts the load, so the rows have to be awaited.
    ASSERT_TRUE(QuireTest::waitUntil([&] { return viewer.treeOutline->Model()->rowCount() == 3; }));
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names << viewer.treeOutline->Text(viewer.treeOutline->GetNodeByIndex(viewer.treeOutline->RootNode(), i), 0);
    // The order of the rows is not under test. Sorting is case-sensitive, which puts "Sub" ahead
    // of "a.png". c.txt is absent because only one level is read.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Sub", "a.png", "b.txt"}));
    EXPECT_FALSE(viewer.IsLoading(viewer.treeOutline->RootNode()));
    const QModelIndex first = viewer.treeOutline->Model()->index(0, 0);
    EXPECT_FALSE(first.data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST(TfrmQzBaseFolderViewer, AMissingFolderEmptiesTheTreeAndSaysSo)
{
    QuireTest::TempDir dir;
    dir.write("a.txt", "x");
    TQzThreadPool pool;
    TfrmQzBaseFolderViewer viewer(nullptr, &pool);
    viewer.SetRootFolder(dir.path());
    ASSERT_TRUE(QuireTest::waitUntil([&] { return viewer.treeOutline->Model()->rowCount() == 1; }));
    const QString missing = dir.file("gone");
    viewer.SetRootFolder(missing);
    // Checked without waiting: a missing folder must clear the old rows within the call itself.
    EXPECT_EQ(viewer.treeOutline->Model()->rowCount(), 0);
    EXPECT_EQ(viewer.treeOutline->EmptyListMessage(), "Folder does not exist: " + missing);
}

TEST(TfrmQzBaseFolderViewer, AResultForAClosedViewerOrASupersededLoadIsDropped)
{
    QuireTest::TempDir one, two;
    one.write("x1.txt", "x");
    one.write("x2.txt", "x");
    two.write("y.txt", "x");
    TQzThreadPool pool;
    {
        // closed while its worker waits: the list is freed and the form is not touched
        std::promise<void> open;
        auto* viewer = new GatedViewer(&pool, open.get_future().share());
        viewer->SetRootFolder(one.path());
        viewer->SetRootFolder(one.path()); // the same folder again: no second load
        // No load can have finished, since the gate is still shut. The worker's result will find
        // no viewer.
        delete viewer;
        open.set_value();
        // First the worker has to finish, then the event loop may need to turn before the unwanted
        // objects are freed, hence two waits.
        ASSERT_TRUE(pool.WaitUntilIdle(5000));
        ASSERT_TRUE(QuireTest::waitUntil([] { return gLiveNodes == 0; }, 60000)) << gLiveNodes;
    }
    {
        // a root changed while the first load runs: only the second folder's rows arrive
        std::promise<void> open;
        GatedViewer viewer(&pool, open.get_future().share());
        viewer.SetRootFolder(one.path());
        // The first load is still held at the gate when the root changes, so its result is out of
        // date before it arrives.
        viewer.SetRootFolder(two.path());
        open.set_value();
        ASSERT_TRUE(QuireTest::waitUntil([&] { return viewer.treeOutline->Model()->rowCount() > 0; }));
        QuireTest::waitUntil([] { return false; }, 200); // let the first result come in, too
        // The folders hold two files and one file, so a count of 1 rules out both the old rows
        // alone and a mix of the two loads.
        ASSERT_EQ(viewer.treeOutline->Model()->rowCount(), 1);
        EXPECT_EQ(viewer.treeOutline->Text(viewer.treeOutline->GetNodeByIndex(viewer.treeOutline->RootNode(), 0), 0),
                  "y.txt");
    }
    // The viewer is gone by now, so its own rows and those of the superseded load must all have
    // been freed.
    EXPECT_TRUE(QuireTest::waitUntil([] { return gLiveNodes == 0; }, 60000));
}
