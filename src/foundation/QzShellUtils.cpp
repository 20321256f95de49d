/*
 * Opens files and links through the application host, shows files in the file manager over D-Bus,
 * and gives files an index into a table of icon names. ShellOpen checks its argument first, and
 * only a URL that passes reaches the host; ShowInExplorer falls back on the same host call. The
 * icon functions share one table for the whole process, guarded by a mutex. It only grows, so an
 * index once handed out keeps its meaning until the process ends.
 */
#include "foundation/QzShellUtils.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <mutex>

namespace QzShellUtils {

namespace {

// The desktop opens it through the program's host (QDesktopServices with a display, else xdg-open).
bool openUrl(const QUrl& url)
{
    return QzAppHost::Get()->OpenUrl(url.toString(QUrl::FullyEncoded));
}

// Turns the argument into a URL the desktop may open, or an invalid URL when it is refused.
QUrl toOpenableUrl(const QString& fileOrUrl, int& code)
{
    code = ShellOpenOk;
    // A path is not parsed as a URL, so a "#", "?" or "%" in a file name stays part of the name.
    if (fileOrUrl.startsWith(u'/')) {
        if (!QFileInfo::exists(fileOrUrl)) {
            code = ShellOpenFileNotFound;
            return QUrl();
        }
        return QUrl::fromLocalFile(fileOrUrl);
    }
    // A relative name such as "notes.txt" has no scheme and is refused below.
    const QUrl url(fileOrUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")
            && scheme != QLatin1String("file"))) {
        code = ShellOpenRefused;
        return QUrl();
    }
    if (scheme == QLatin1String("file") && !QFileInfo::exists(url.toLocalFile())) {
        code = ShellOpenFileNotFound;
        return QUrl();
    }
    return url;
}

// Position in `names` is the index handed out. Entry 0 is not in `indexByName`, so lookups must
// test it apart.
struct IconTable
{
    std::mutex lock;
    QStringList names{QStringLiteral("application-octet-stream")}; // index 0: the generic icon
    QHash<QString, int> indexByName;
};

IconTable& iconTable()
{
    static IconTable t;
    return t;
}

// The first new name gets index 1, and asking for it again finds 1 in the hash. The lock covers
// both search and insert, so two threads cannot add one name twice.
int indexOfIconName(const QString& name)
{
    auto& t = iconTable();
    std::lock_guard<std::mutex> g(t.lock);
    if (name == t.names.first())
        return 0;
    auto it = t.indexByName.constFind(name);
    if (it != t.indexByName.cend())
        return it.value();
    t.names << name;
    const int index = int(t.names.size() - 1);
    t.indexByName.insert(name, index);
    return index;
}

} // namespace

int ShellOpen(const QString& fileOrUrl, bool busyCursor, bool raiseOnError)
{
    // Remembers whether the cursor was really set, so that only then it is put back.
    const bool cursorSet = busyCursor && QzAppHooks::SetScreenBusyCursor(true);
    int code = ShellOpenOk;
    try {
        const QUrl url = toOpenableUrl(fileOrUrl, code);
        // Only ShellOpenOk (42) is above 32 here; a host that cannot open the URL turns it into
        // 31.
        if (code > 32 && !openUrl(url))
            code = ShellOpenNoAssociation;
    } catch (...) {
        // Caught so that the cursor is still restored below.
        code = ShellOpenNoAssociation;
    }
    if (cursorSet)
        QzAppHooks::SetScreenBusyCursor(false);
    // Thrown only after the cursor is back. A missing "/x" gives "ShellExecute error: 2; URL: /x".
    if (code <= 32 && raiseOnError)
        throw EAppBaseException(QStringLiteral("ShellExecute error: %1; URL: %2").arg(code).arg(fileOrUrl));
    return code;
}

void ShowInExplorer(const QString& path, bool busyCursor)
{
    const bool cursorSet = busyCursor && QzAppHooks::SetScreenBusyCursor(true);
    try {
        const QFileInfo fi(path);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of URIs and a startup id, left empty here.
        call << QStringList{QUrl::fromLocalFile(fi.absoluteFilePath()).toString()} << QString();
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Blocks the caller for up to 5000 ms. No session bus, an error reply or a timeout all
        // lead to the fallback.
        const bool shown = bus.isConnected() && bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        // For "/a/b" this opens "/a", without selecting the item.
        if (!shown)
            openUrl(QUrl::fromLocalFile(fi.absolutePath()));
    } catch (...) {
        // Showing a file is a convenience; a failure is not reported.
    }
    if (cursorSet)
        QzAppHooks::SetScreenBusyCursor(false);
}

void ShowInExplorer(const QString& path, const QObject*, bool busyCursor)
{
    ShowInExplorer(path, busyCursor);
}

int GetIconIndex(const QString& path, bool)
{
    try {
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        if (!type.isValid())
            return 0;
        return indexOfIconName(type.iconName());
    } catch (...) {
        return 0;
    }
}

int GetSmallIconIndex(const QString& path)
{
    return GetIconIndex(path, true);
}

int GetLargeIconIndex(const QString& path)
{
    return GetIconIndex(path, false);
}

int GetFileTypeIconIndex(const QString& fileName)
{
    // Matching by extension alone works for a name whose file does not exist.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid())
        return -1;
    return indexOfIconName(type.iconName());
}

QString IconNameByIndex(int index)
{
    auto& t = iconTable();
    std::lock_guard<std::mutex> g(t.lock);
    // Read under the lock, as another thread may be appending. An index of -1 from
    // GetFileTypeIconIndex gives an empty name.
    return index >= 0 && index < t.names.size() ? t.names.at(index) : QString();
}

QString GetSmallSystemImageList()
{
    return QStringLiteral("system-icons-small");
}

QString GetLargeSystemImageList()
{
    return QStringLiteral("system-icons-large");
}

} // namespace QzShellUtils
