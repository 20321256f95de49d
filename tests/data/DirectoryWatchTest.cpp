#include "TestUtils.h"
#include "data/project/DirectoryWatch.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TEvent = std::pair<TWatchAction, QString>;

struct TRecorder
{
    std::vector<TEvent> Events;
    TFileChangeNotifyEvent Handler()
    {
        return [this](TDirectoryWatch*, TWatchAction a, const QString& name) { Events.emplace_back(a, name); };
    }
    bool Has(TWatchAction a, const QString& name) const
    {
        for (const auto& e : Events)
            if (e.first == a && e.second == name)
                return true;
        return false;
    }
    int IndexOf(TWatchAction a, const QString& name) const
    {
        for (size_t i = 0; i < Events.size(); ++i)
            if (Events[i].first == a && Events[i].second == name)
                return int(i);
        return -1;
    }
};

} // namespace

TEST(TDirectoryWatch, ReportsChangesAnywhereInTheSubtree)
{
    QuireTest::TempDir dir;
    const QString root = dir.file(QStringLiteral("prj"));
    dir.write(QStringLiteral("prj/Writings/a.docx"), "a");
    TRecorder rec;
    TDirectoryWatch w;
    w.SetDirectory(root + u'/');
    w.SetOnNotify(rec.Handler());
    ASSERT_TRUE(w.Start());
    EXPECT_EQ(w.WatchedFolderCount(), 2);

    // Create deep inside a folder made after the start.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Writings/Ch1")));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waAdded, QStringLiteral("Writings/Ch1")); }));
    dir.write(QStringLiteral("prj/Writings/Ch1/b.docx"), "b");
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waAdded, QStringLiteral("Writings/Ch1/b.docx")); }));
    EXPECT_TRUE(
        QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waModified, QStringLiteral("Writings/Ch1/b.docx")); }));

    // A rename is reported as old then new name.
    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/Writings/a.docx"), root + QStringLiteral("/Writings/c.docx")));
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waRenamedNew, QStringLiteral("Writings/c.docx")); }));
    const int oldAt = rec.IndexOf(TWatchAction::waRenamedOld, QStringLiteral("Writings/a.docx"));
    ASSERT_GE(oldAt, 0);
    EXPECT_EQ(rec.IndexOf(TWatchAction::waRenamedNew, QStringLiteral("Writings/c.docx")), oldAt + 1);

    // A renamed folder keeps being watched under its new name.
    ASSERT_TRUE(QDir().rename(root + QStringLiteral("/Writings/Ch1"), root + QStringLiteral("/Writings/Part1")));
    ASSERT_TRUE(
        QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waRenamedNew, QStringLiteral("Writings/Part1")); }));
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/Writings/Part1/b.docx")));
    EXPECT_TRUE(QuireTest::waitUntil(
        [&] { return rec.Has(TWatchAction::waRemoved, QStringLiteral("Writings/Part1/b.docx")); }));
}

TEST(TDirectoryWatch, MovesAcrossTheTreeBoundaryAreAdditionsAndRemovals)
{
    QuireTest::TempDir dir;
    const QString root = dir.file(QStringLiteral("prj"));
    const QString outside = dir.file(QStringLiteral("outside"));
    dir.write(QStringLiteral("prj/in.docx"), "in");
    dir.write(QStringLiteral("outside/Folder/x.docx"), "x");
    TRecorder rec;
    TDirectoryWatch w;
    w.SetDirectory(root);
    w.SetOnNotify(rec.Handler());
    ASSERT_TRUE(w.Start());

    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/in.docx"), outside + QStringLiteral("/in.docx")));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waRemoved, QStringLiteral("in.docx")); }));
    ASSERT_TRUE(QDir().rename(outside + QStringLiteral("/Folder"), root + QStringLiteral("/Folder")));
    ASSERT_TRUE(QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waAdded, QStringLiteral("Folder")); }));
    EXPECT_EQ(w.WatchedFolderCount(), 2); // the folder moved in is watched too
    dir.write(QStringLiteral("prj/Folder/y.docx"), "y");
    EXPECT_TRUE(QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waAdded, QStringLiteral("Folder/y.docx")); }));
    EXPECT_FALSE(rec.Has(TWatchAction::waRenamedOld, QStringLiteral("in.docx")));

    w.Stop();
    const size_t before = rec.Events.size();
    dir.write(QStringLiteral("prj/after.docx"), "z");
    QuireTest::waitUntil([] { return false; }, 100);
    EXPECT_EQ(rec.Events.size(), before);
    EXPECT_FALSE(TDirectoryWatch().Start()); // no folder set
}

TEST(TDirectoryWatch, WatchesRealFoldersOnlyHiddenOnesToo)
{
    QuireTest::TempDir dir;
    const QString root = dir.file(QStringLiteral("prj"));
    dir.write(QStringLiteral("prj/Writings/Part A/a.docx"), "a");
    dir.write(QStringLiteral("prj/.hidden/b.docx"), "b");
    dir.write(QStringLiteral("prj/c.docx"), "c");
    dir.write(QStringLiteral("outside/d.docx"), "d");
    // A link to a folder (inside or outside the tree) is not part of the tree.
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("outside")), root + QStringLiteral("/Linked")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Writings"), root + QStringLiteral("/Writings/Part A/Back")));
    TDirectoryWatch w;
    w.SetDirectory(root);
    ASSERT_TRUE(w.Start());
    EXPECT_EQ(w.WatchedFolderCount(), 4); // prj, Writings, Part A, .hidden
}

TEST(TDirectoryWatch, WatchesAddedOnAWorkerLoseNothingBeforeTheStart)
{
    QuireTest::TempDir dir;
    const QString root = dir.file(QStringLiteral("prj"));
    dir.write(QStringLiteral("prj/Writings/Part A/a.docx"), "a");
    TRecorder rec;
    TDirectoryWatch w;
    w.SetDirectory(root);
    w.SetOnNotify(rec.Handler());
    // The walk of the tree on a thread of its own; nothing is listened to yet.
    bool added = false;
    std::thread walk([&] { added = w.AddWatches(); });
    walk.join();
    ASSERT_TRUE(added);
    EXPECT_EQ(w.WatchedFolderCount(), 3);
    EXPECT_FALSE(w.IsRunning());

    // Changed between the walk and the start: told once the watch listens.
    dir.write(QStringLiteral("prj/Writings/Part A/b.docx"), "b");
    ASSERT_TRUE(w.Start());
    EXPECT_TRUE(w.IsRunning());
    EXPECT_EQ(w.WatchedFolderCount(), 3); // the walk is not made again
    EXPECT_TRUE(
        QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waAdded, QStringLiteral("Writings/Part A/b.docx")); }));

    // A second start walks again; a folder that cannot be watched is refused before any walk.
    ASSERT_TRUE(w.Start());
    EXPECT_EQ(w.WatchedFolderCount(), 3);
    w.Stop();
    EXPECT_FALSE(w.IsRunning());
    TDirectoryWatch none;
    none.SetDirectory(dir.file(QStringLiteral("missing")));
    EXPECT_FALSE(none.AddWatches());
}

TEST(TDirectoryWatch, EveryFolderOfALargeTreeIsWatchedUnderItsOwnName)
{
    // The folders are listed on several threads: each watch must still name its own folder, none
    // twice and none left out.
    QuireTest::TempDir dir;
    const QString root = dir.file(QStringLiteral("prj"));
    for (int part = 0; part < 30; ++part)
        for (int chapter = 0; chapter < 10; ++chapter)
            QDir().mkpath(root + QStringLiteral("/Writings/Part %1/Chapter %2/.notes").arg(part).arg(chapter));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Writings"), root + QStringLiteral("/Writings/Part 3/Back")));
    TRecorder rec;
    TDirectoryWatch w;
    w.SetDirectory(root);
    w.SetOnNotify(rec.Handler());
    ASSERT_TRUE(w.AddWatches());
    EXPECT_EQ(w.WatchedFolderCount(), 2 + 30 + 300 + 300); // prj, Writings, the parts, chapters, notes
    ASSERT_TRUE(w.Start());
    const QStringList written{QStringLiteral("Writings/Part 29/Chapter 9/.notes/a.txt"),
                              QStringLiteral("Writings/Part 0/Chapter 0/b.docx"),
                              QStringLiteral("Writings/Part 17/c.docx"), QStringLiteral("d.docx")};
    for (const QString& rel : written)
        dir.write(QStringLiteral("prj/") + rel, "x");
    for (const QString& rel : written)
        EXPECT_TRUE(QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waAdded, rel); })) << qPrintable(rel);
}

TEST(TDirectoryWatch, AnEntryWhoseNameIsNotTextIsNeverReported)
{
    // Its name read as text leads to no file: a rename to such a name takes the entry out of the
    // tree, a rename from one brings it in, and nothing else about it is told.
    QuireTest::TempDir dir;
    const QString root = dir.file(QStringLiteral("prj"));
    dir.write(QStringLiteral("prj/a.docx"), "a");
    TRecorder rec;
    TDirectoryWatch w;
    w.SetDirectory(root);
    w.SetOnNotify(rec.Handler());
    ASSERT_TRUE(w.Start());
    const QByteArray base = QFile::encodeName(root) + '/';
    ASSERT_EQ(::rename((base + "a.docx").constData(), (base + "caf\xe9.docx").constData()), 0);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waRemoved, QStringLiteral("a.docx")); }));
    ASSERT_EQ(::mkdir((base + "Sc\xe8nes").constData(), 0700), 0);
    ASSERT_EQ(::rename((base + "caf\xe9.docx").constData(), (base + "b.docx").constData()), 0);
    ASSERT_TRUE(QuireTest::waitUntil([&] { return rec.Has(TWatchAction::waAdded, QStringLiteral("b.docx")); }));
    for (const auto& e : rec.Events)
        EXPECT_FALSE(e.second.contains(QChar::ReplacementCharacter)) << e.second.toStdString();
    EXPECT_EQ(w.WatchedFolderCount(), 1);
    (void)::rmdir((base + "Sc\xe8nes").constData()); // the temporary folder's clean-up cannot name it
}
