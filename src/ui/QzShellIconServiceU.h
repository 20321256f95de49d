#pragma once

// The desktop's file icons for every view: one image list of small (16 px) and one of large (32 px)
// icons, filled on demand and indexed by file type. A file type is its extension with the dot, as
// written; names without an extension and folders share one entry. Icons come from the desktop's
// icon theme (by the type's MIME type), with the style's generic file and folder icons where the
// theme has none. UI thread only.

#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

class TQzShellIconService
{
public:
    /// The key shared by folders and names without an extension.
    static const QString FolderKey;
    /// Gives the icon for a cache key; `path` is the path asked about (empty when asked by type).
    using TIconProvider = std::function<QIcon(const QString& key, const QString& path, bool large)>;

    /// The process's service, made on first use.
    static TQzShellIconService& GetInst();
    explicit TQzShellIconService(TIconProvider provider = {});

    /// The extension of the last element, dot included and case kept; FolderKey when it has none.
    static QString CacheKey(const QString& path);
    /// The theme's icon for a key (the default provider).
    static QIcon DesktopIcon(const QString& key, const QString& path, bool large);

    const QList<QIcon>& ShellSmallIconList() const { return FSmallList; }
    const QList<QIcon>& ShellLargeIconList() const { return FLargeList; }
    int GetShellSmallIconIndexFromPath(const QString& path);
    int GetShellLargeIconIndexFromPath(const QString& path);
    /// By type alone: no file needs to exist. An empty extension means the folder entry.
    int GetShellSmallIconIndexByExt(const QString& ext);
    int GetShellLargeIconIndexByExt(const QString& ext);
    /// The small icon at an index (a null icon when out of range).
    QIcon SmallIcon(int index) const { return FSmallList.value(index); }
    QIcon LargeIcon(int index) const { return FLargeList.value(index); }
    /// Replaces the provider and forgets every cached icon (tests).
    void SetIconProvider(TIconProvider provider);

private:
    int IndexOf(const QString& key, const QString& path, bool large);

    TIconProvider FProvider;
    QHash<QString, int> FSmallCache;
    QHash<QString, int> FLargeCache;
    QList<QIcon> FSmallList;
    QList<QIcon> FLargeList;
};
