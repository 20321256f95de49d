#include "foundation/UnreadableNames.h"

#include "foundation/QzAppHooks.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <mutex>
#include <set>

Q_LOGGING_CATEGORY(lcUnreadableNames, "quire.foundation.names")

namespace {

// A walk of a folder full of such names must not grow this without end.
constexpr size_t cMaxNoted = 10000;
// The message names this many; the log names them all.
constexpr qsizetype cMaxShown = 20;

struct TNoted
{
    std::mutex Lock;
    std::set<QByteArray> Paths; // folder (as bytes) + '/' + raw name
};

TNoted& Noted()
{
    static TNoted noted;
    return noted;
}

QByteArray FolderKey(const QString& folder)
{
    QByteArray key = QFile::encodeName(folder);
    while (key.size() > 1 && key.endsWith('/'))
        key.chop(1);
    return key;
}

} // namespace

bool TUnreadableNames::IsUnreadable(const QByteArray& rawName)
{
    return QFile::encodeName(QFile::decodeName(rawName)) != rawName;
}

QString TUnreadableNames::Shown(const QByteArray& rawName)
{
    QString out;
    for (qsizetype i = 0; i < rawName.size();) {
        // The longest run of up to four bytes that is one character of text; else one byte escaped.
        qsizetype len = 0;
        for (qsizetype n = 1; n <= 4 && i + n <= rawName.size(); ++n) {
            if (!IsUnreadable(rawName.mid(i, n))) {
                len = n;
                break;
            }
        }
        if (len > 0) {
            out += QFile::decodeName(rawName.mid(i, len));
            i += len;
        } else {
            out += QStringLiteral("\\x%1").arg(uint(uchar(rawName.at(i))), 2, 16, QLatin1Char('0'));
            ++i;
        }
    }
    return out;
}

void TUnreadableNames::Note(const QString& folder, const QByteArray& rawName)
{
    TNoted& noted = Noted();
    std::lock_guard<std::mutex> g(noted.Lock);
    if (noted.Paths.size() < cMaxNoted)
        noted.Paths.insert(FolderKey(folder) + '/' + rawName);
}

QStringList TUnreadableNames::Take(const QString& folder)
{
    const QByteArray top = FolderKey(folder);
    const QByteArray prefix = top.endsWith('/') ? top : top + '/';
    QStringList out;
    TNoted& noted = Noted();
    std::lock_guard<std::mutex> g(noted.Lock);
    for (auto it = noted.Paths.lower_bound(prefix); it != noted.Paths.end() && it->startsWith(prefix);) {
        const QByteArray rel = it->mid(prefix.size());
        // Only the last element can be unreadable: a walk never enters a folder it cannot name.
        const qsizetype slash = rel.lastIndexOf('/');
        out << (slash < 0 ? Shown(rel) : QFile::decodeName(rel.left(slash + 1)) + Shown(rel.mid(slash + 1)));
        it = noted.Paths.erase(it);
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString TUnreadableNames::TakeNotice(const QString& folder)
{
    const QStringList names = Take(folder);
    if (names.isEmpty())
        return QString();
    qCWarning(lcUnreadableNames).noquote() << "Names that are not valid UTF-8 left out of the project" << folder << ":"
                                           << names.join(QStringLiteral(", "));
    QStringList shown = names.mid(0, cMaxShown);
    if (names.size() > cMaxShown)
        shown << QzAppHooks::TranslateText(QStringLiteral("lngUnreadableFileNamesMore"),
                                           QStringLiteral("... and %s more (the log lists them all)"))
                     .replace(QStringLiteral("%s"), QString::number(names.size() - cMaxShown));
    return QzAppHooks::TranslateText(
               QStringLiteral("lngUnreadableFileNames"),
               QStringLiteral("These files and folders are not part of the project, because their names are not "
                              "valid text (UTF-8); each \\xHH stands for a byte that is not text:\n\n%s\n\nRename "
                              "them (in a file manager or a terminal) and open the project again to make them part "
                              "of it. Nothing was changed on disk."))
        .replace(QStringLiteral("%s"), shown.join(u'\n'));
}
