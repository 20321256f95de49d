/*
 * Gives each file type an index into a list of small or large icons. Requests by path are reduced
 * to a type key by CacheKey, requests by extension use the extension as the key, and both end in
 * IndexOf, which asks the provider on a miss and appends its answer. The default provider,
 * DesktopIcon, works from the icon theme and the MIME database. An index holds until
 * SetIconProvider empties the lists.
 */
#include "ui/QzShellIconServiceU.h"
#include "foundation/QzFileUtils.h"

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

const QString TQzShellIconService::FolderKey = QStringLiteral("_Folderj98vk");

TQzShellIconService& TQzShellIconService::GetInst()
{
    static TQzShellIconService inst;
    // The initializer of a static runs once, so the routine is registered a single time however
    // often GetInst is called.
    static const bool cleanUp = [] {
        // icons must go while the application that drew them still exists
        qAddPostRoutine([] { inst.SetIconProvider({}); });
        return true;
    }();
    Q_UNUSED(cleanUp);
    return inst;
}

// An empty std::function tests as false and is replaced by the default, so IndexOf can call
// FProvider without a check.
TQzShellIconService::TQzShellIconService(TIconProvider provider)
    : FProvider(provider ? std::move(provider) : TIconProvider(&TQzShellIconService::DesktopIcon))
{}

QString TQzShellIconService::CacheKey(const QString& path)
{
    QString name = QzFileUtils::RemoveTrailingPathDelimiters(path);
    // Cut to the last element first, so a dot in a folder name does not count: "/a.d/file" gives
    // FolderKey, "/a/b.tar.gz" gives ".gz".
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return FolderKey;
    return name.mid(dot);
}

QIcon TQzShellIconService::DesktopIcon(const QString& key, const QString& path, bool large)
{
    Q_UNUSED(large);
    // a desktop without an icon theme (or one without file-type icons) still gets typed icons
    static const bool fallback = [] {
        if (QIcon::themeName().isEmpty()) {
            // no desktop theme at all (a bare session): the installed themes, breeze first
            QStringList paths = QIcon::themeSearchPaths();
            paths << QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                               QStandardPaths::LocateDirectory);
            QIcon::setThemeSearchPaths(paths);
            QIcon::setThemeName(QStringLiteral("breeze"));
        } else if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        return true;
    }();
    Q_UNUSED(fallback);
    QFileIconProvider provider;
    // FolderKey also stands for names without an extension, so when there is a path the disk
    // decides.
    const bool isFolder = path.isEmpty() ? key == FolderKey : QFileInfo(path).isDir();
    if (isFolder) {
        QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
        return icon.isNull() ? provider.icon(QAbstractFileIconProvider::Folder) : icon;
    }
    // the type by the name alone: the file need not exist, and its content is never read
    static const QMimeDatabase db;
    // Key ".txt" is looked up as "x.txt", a file without an extension as plain "x".
    const QMimeType mt = db.mimeTypeForFile(key == FolderKey ? QStringLiteral("x") : QStringLiteral("x") + key,
                                            QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mt.iconName(), QIcon::fromTheme(mt.genericIconName()));
    return icon.isNull() ? provider.icon(QAbstractFileIconProvider::File) : icon;
}

int TQzShellIconService::IndexOf(const QString& key, const QString& path, bool large)
{
    QHash<QString, int>& cache = large ? FLargeCache : FSmallCache;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return it.value();
    QList<QIcon>& list = large ? FLargeList : FSmallList;
    list.append(FProvider(key, path, large));
    // The lists only grow between resets, so an index handed out stays right. A null icon is
    // cached too and not asked for again.
    const int index = static_cast<int>(list.size()) - 1;
    cache.insert(key, index);
    return index;
}

int TQzShellIconService::GetShellSmallIconIndexFromPath(const QString& path)
{
    return IndexOf(CacheKey(path), path, false);
}

int TQzShellIconService::GetShellLargeIconIndexFromPath(const QString& path)
{
    return IndexOf(CacheKey(path), path, true);
}

int TQzShellIconService::GetShellSmallIconIndexByExt(const QString& ext)
{
    return IndexOf(ext.isEmpty() ? FolderKey : ext, QString(), false);
}

int TQzShellIconService::GetShellLargeIconIndexByExt(const QString& ext)
{
    return IndexOf(ext.isEmpty() ? FolderKey : ext, QString(), true);
}

void TQzShellIconService::SetIconProvider(TIconProvider provider)
{
    // Caches and lists are cleared together: a cached index left behind would point into an
    // emptied list.
    FProvider = provider ? std::move(provider) : TIconProvider(&TQzShellIconService::DesktopIcon);
    FSmallCache.clear();
    FLargeCache.clear();
    FSmallList.clear();
    FLargeList.clear();
}
