#include "data/project/DirectoryWatch.h"

#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzParallelWalk.h"
#include "foundation/UnreadableNames.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <mutex>
#include <vector>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDirWatch, "quire.data.dirwatch")

namespace {
constexpr uint32_t cWatchMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
// How long the first half of a move waits for its second half before it counts as a move out of the
// tree. The kernel writes both halves together, so this only matters when a read splits them.
constexpr int cPendingMoveMs = 50;

/// The names of the folder's real subfolders, hidden ones too; a link to a folder is none. The
/// directory's own entry types spare a stat of each of the thousands of documents beside them.
QStringList SubfolderNames(const QString& folder)
{
    QStringList names;
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st
            {};
            isDir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        // A folder whose name is not text cannot be named again to be watched: it is not in the tree.
        if (isDir && !TUnreadableNames::IsUnreadable(QByteArray(e->d_name)))
            names << QFile::decodeName(e->d_name);
    }
    ::closedir(d);
    return names;
}

bool IsUnder(const QString& rel, const QString& folderRel)
{
    return rel == folderRel || folderRel.isEmpty() || rel.startsWith(folderRel + u'/');
}
} // namespace

TDirectoryWatch::TDirectoryWatch(QObject* parent) : QObject(parent)
{
    FPendingTimer = new QTimer(this);
    FPendingTimer->setSingleShot(true);
    FPendingTimer->setInterval(cPendingMoveMs);
    connect(FPendingTimer, &QTimer::timeout, this,
            QzCallbackGuard::Guard(QStringLiteral("folder watch"), [this] { FlushPendingMove(); }));
}

TDirectoryWatch::~TDirectoryWatch()
{
    FOnNotify = nullptr; // nothing is reported while going
    FOnOverflow = nullptr;
    Stop();
}

void TDirectoryWatch::SetDirectory(const QString& dir)
{
    FDirectory = QzFileUtils::RemoveTrailingPathDelimiters(dir);
}

QString TDirectoryWatch::Abs(const QString& rel) const
{
    return rel.isEmpty() ? FDirectory : FDirectory + u'/' + rel;
}

bool TDirectoryWatch::AddWatches()
{
    if (FNotifier)
        return true; // listening: Start walks the tree again when asked to
    CloseWatches();
    if (FDirectory.isEmpty() || !QFileInfo(FDirectory).isDir())
        return false;
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0) {
        qCWarning(lcDirWatch) << "inotify_init1 failed:" << strerror(errno);
        return false;
    }
    if (!AddWatch(QString())) {
        CloseWatches();
        return false;
    }
    if (FWatchSubTree)
        AddWatchTreeOnThreads();
    return true;
}

bool TDirectoryWatch::Start()
{
    // Watches added beforehand (AddWatches) are kept: what changed since waits in the kernel's queue.
    if (FNotifier || FFd < 0) {
        Stop();
        if (!AddWatches())
            return false;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this,
            QzCallbackGuard::Guard(QStringLiteral("folder watch"), [this] { ReadEvents(); }));
    return true;
}

void TDirectoryWatch::Stop()
{
    FPendingTimer->stop();
    FPendingCookie = 0;
    FNotifier.reset();
    CloseWatches();
}

void TDirectoryWatch::CloseWatches()
{
    if (FFd >= 0) {
        ::close(FFd); // frees every watch
        FFd = -1;
    }
    FWatches.clear();
}

int TDirectoryWatch::WatchOf(const QString& rel) const
{
    const QByteArray path = QFile::encodeName(Abs(rel));
    const int wd = inotify_add_watch(FFd, path.constData(), cWatchMask);
    if (wd < 0) {
        // A folder that went again before its watch was added is no failure; a full watch table is.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            qCWarning(lcDirWatch) << "cannot watch" << Abs(rel) << ":" << strerror(error);
    }
    return wd;
}

bool TDirectoryWatch::AddWatch(const QString& rel)
{
    const int wd = WatchOf(rel);
    if (wd < 0)
        return false;
    FWatches.insert(wd, rel);
    return true;
}

void TDirectoryWatch::AddWatchTreeOnThreads()
{
    // The folders are listed on a few threads at once (most of the walk of a tree of thousands of
    // folders is their listing); the watches they find are kept here once all are listed.
    std::mutex lock;
    QHash<int, QString> found;
    QzParallelWalk::Walk(
        std::vector<QString>{QString()}, QzParallelWalk::DiskWalkThreads(),
        [this, &lock, &found](const QString& rel, std::vector<QString>& below) {
            QList<QPair<int, QString>> watched;
            for (const QString& name : SubfolderNames(Abs(rel))) {
                const QString child = QzFileUtils::JoinPath(rel, name);
                if (const int wd = WatchOf(child); wd >= 0) {
                    watched.append({wd, child});
                    below.push_back(child);
                }
            }
            const std::lock_guard<std::mutex> g(lock);
            for (const auto& [wd, child] : watched)
                found.insert(wd, child);
        },
        [] { return false; });
    FWatches.insert(found);
}

void TDirectoryWatch::AddWatchTree(const QString& rel)
{
    // Real subfolders only: a link to a folder is not part of the tree.
    const QStringList subs = SubfolderNames(Abs(rel));
    for (const QString& name : subs) {
        const QString child = QzFileUtils::JoinPath(rel, name);
        if (AddWatch(child))
            AddWatchTree(child);
    }
}

void TDirectoryWatch::RemoveWatchesUnder(const QString& rel)
{
    for (auto it = FWatches.begin(); it != FWatches.end();) {
        if (IsUnder(it.value(), rel)) {
            inotify_rm_watch(FFd, it.key());
            it = FWatches.erase(it);
        } else {
            ++it;
        }
    }
}

void TDirectoryWatch::RenameWatchesUnder(const QString& oldRel, const QString& newRel)
{
    for (auto it = FWatches.begin(); it != FWatches.end(); ++it)
        if (IsUnder(it.value(), oldRel))
            it.value() = newRel + it.value().mid(oldRel.size());
}

void TDirectoryWatch::Notify(TWatchAction action, const QString& rel)
{
    if (!FOnNotify)
        return;
    try {
        FOnNotify(this, action, rel);
    } catch (const std::exception& e) {
        // No exception leaves a slot; the next change is still reported.
        qCWarning(lcDirWatch) << "change handler failed:" << e.what();
    }
}

void TDirectoryWatch::FlushPendingMove()
{
    if (FPendingCookie == 0)
        return;
    const QString rel = FPendingRel;
    if (FPendingIsDir)
        RemoveWatchesUnder(rel);
    FPendingCookie = 0;
    FPendingRel.clear();
    Notify(TWatchAction::waRemoved, rel); // moved out of the tree
}

void TDirectoryWatch::ReadEvents()
{
    alignas(inotify_event) char buf[64 * 1024];
    bool overflowed = false;
    for (;;) {
        const ssize_t len = ::read(FFd, buf, sizeof buf);
        if (len <= 0) {
            if (len < 0 && errno == EINTR)
                continue;
            break; // EAGAIN: everything read
        }
        for (char* p = buf; p < buf + len;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            if (FFd < 0)
                return; // stopped by the handler

            if (ev->mask & IN_Q_OVERFLOW) {
                qCWarning(lcDirWatch) << "event queue overflowed under" << FDirectory << "- changes were lost";
                overflowed = true;
                continue;
            }
            if (ev->mask & IN_IGNORED) {
                FWatches.remove(ev->wd);
                continue;
            }
            auto w = FWatches.constFind(ev->wd);
            if (w == FWatches.constEnd() || ev->len == 0)
                continue;
            const QByteArray rawName(ev->name);
            const QString rel = QzFileUtils::JoinPath(w.value(), QFile::decodeName(rawName));
            const bool isDir = ev->mask & IN_ISDIR;

            // A pending first half of a move that this event does not complete moved out of the tree.
            if (FPendingCookie != 0 && !((ev->mask & IN_MOVED_TO) && ev->cookie == FPendingCookie))
                FlushPendingMove();

            // An entry whose name is not text is never in the tree: one renamed to such a name leaves
            // it, one renamed from such a name comes in new (its first half was not kept), and the
            // rest of what happens to it is not told.
            if (TUnreadableNames::IsUnreadable(rawName)) {
                if (ev->mask & (IN_CREATE | IN_MOVED_TO))
                    TUnreadableNames::Note(Abs(w.value()), rawName);
                FlushPendingMove();
                continue;
            }

            if (ev->mask & IN_MOVED_FROM) {
                FPendingCookie = ev->cookie;
                FPendingRel = rel;
                FPendingIsDir = isDir;
                FPendingTimer->start();
            } else if (ev->mask & IN_MOVED_TO) {
                if (FPendingCookie != 0 && ev->cookie == FPendingCookie) {
                    FPendingTimer->stop();
                    const QString oldRel = FPendingRel;
                    FPendingCookie = 0;
                    FPendingRel.clear();
                    if (isDir)
                        RenameWatchesUnder(oldRel, rel);
                    Notify(TWatchAction::waRenamedOld, oldRel);
                    Notify(TWatchAction::waRenamedNew, rel);
                } else {
                    if (isDir && FWatchSubTree && AddWatch(rel))
                        AddWatchTree(rel);
                    Notify(TWatchAction::waAdded, rel); // moved in from outside
                }
            } else if (ev->mask & IN_CREATE) {
                if (isDir && FWatchSubTree && AddWatch(rel))
                    AddWatchTree(rel);
                Notify(TWatchAction::waAdded, rel);
            } else if (ev->mask & IN_DELETE) {
                Notify(TWatchAction::waRemoved, rel);
            } else if (ev->mask & IN_CLOSE_WRITE) {
                Notify(TWatchAction::waModified, rel);
            }
        }
    }
    if (overflowed) {
        // Folders made while events were lost have no watch yet; a half of a move may never pair.
        FPendingTimer->stop();
        FPendingCookie = 0;
        FPendingRel.clear();
        if (FWatchSubTree)
            AddWatchTree(QString());
        if (FOnOverflow) {
            try {
                FOnOverflow(this);
            } catch (const std::exception& e) {
                qCWarning(lcDirWatch) << "overflow handler failed:" << e.what();
            }
        }
        return;
    }
    // A first half left at the end of what was read waits briefly for its second half.
    if (FPendingCookie != 0 && !FPendingTimer->isActive())
        FPendingTimer->start();
}
