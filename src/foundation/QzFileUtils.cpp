/*
 * Works on path texts without touching the disk, makes and checks file names, and lists, counts
 * and searches folders. The walks read through DirReader, which turns each directory entry into a
 * TSearchRec through fillFacts and attrOf. The walks then decide by the attribute bits what to
 * count, report or enter. Since a link gets faSymLink and not faDirectory, recursion on
 * faDirectory cannot run in a circle through links. Existence tests go through statPath, and the
 * unique-name functions build on those tests and on the extension rule of ExtractFileExtView.
 */
#include "foundation/QzFileUtils.h"
#include "foundation/QzParallelWalk.h"
#include "foundation/QzStrUtils.h"

#include "foundation/StringList.h"
#include "foundation/UnreadableNames.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace QzFileUtils;

// strerror answers in the encoding of the current locale, so the text is read as local 8-bit.
QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Expects facts read without following links; with a followed stat the link branch could not be
// reached. Kind, hidden and read-only bits add up: a folder ".x" with mode 0555 gives 0x10 + 0x2 +
// 0x1 = 0x13.
int attrOf(const QString& name, const struct stat& st)
{
    int attr = 0;
    if (S_ISLNK(st.st_mode))
        attr |= faSymLink;
    else if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (!S_ISREG(st.st_mode))
        attr |= faSysFile;
    if (name.startsWith(u'.'))
        attr |= faHidden;
    if (!(st.st_mode & S_IWUSR))
        attr |= faReadOnly;
    // Reached with no bit set by a visible regular file its owner may write, so faArchive stands
    // alone and is not joined with faHidden or faReadOnly.
    if (attr == 0)
        attr = faArchive;
    return attr;
}

// rec.Name must be set before the call, because the hidden bit is taken from it.
void fillFacts(TSearchRec& rec, const struct stat& st)
{
    // The size the system reports for a folder is that of its own directory data, so it is left
    // out of the totals.
    rec.Size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
    rec.Attr = attrOf(rec.Name, st);
    rec.ModTimeSecs = qint64(st.st_mtim.tv_sec);
}

// Reads a folder entry by entry, without following links; "." and ".." are skipped. An entry whose
// name cannot be read as text is left out and noted (TUnreadableNames): a path made of its text
// would name no file. Readers that only count entries keep it (`aKeepUnreadable`).
class DirReader
{
public:
    // Does not raise when the folder cannot be opened: Next then answers false at once, as for an
    // empty folder. A caller that must tell the two apart asks IsOpen and Error.
    explicit DirReader(const QString& folder, bool aKeepUnreadable = false)
        : FFolder(folder), FKeepUnreadable(aKeepUnreadable)
    {
        FDir = ::opendir(QFile::encodeName(folder).constData());
        FError = FDir ? 0 : errno;
    }
    ~DirReader()
    {
        if (FDir)
            ::closedir(FDir);
    }
    // The object owns the open directory stream; a copy would close the same stream a second time.
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    bool IsOpen() const { return FDir != nullptr; }
    int Error() const { return FError; }

    /// The next entry with its facts. With `aFoldersOnly`, entries the directory itself says are
    /// no folders are passed over without a stat (a symbolic link is none: links are not followed).
    bool Next(TSearchRec& rec, bool aFoldersOnly = false)
    {
        if (!FDir)
            return false;
        // Entries come in the order the file system hands them out; nothing here sorts them.
        while (dirent* e = ::readdir(FDir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            // Some file systems do not report a type and give DT_UNKNOWN. Such an entry goes on to
            // the stat and may turn out to be no folder, so callers that ask for folders only
            // still have to test faDirectory.
            if (aFoldersOnly && e->d_type != DT_UNKNOWN && e->d_type != DT_DIR)
                continue;
            // A name of ASCII characters alone (nearly every one) reads as itself; any other is read as
            // the file system's text and kept only when that text names it again.
            const qsizetype length = qsizetype(std::strlen(e->d_name));
            bool ascii = true;
            for (qsizetype i = 0; i < length && ascii; ++i)
                ascii = static_cast<unsigned char>(e->d_name[i]) < 0x80;
            if (ascii) {
                rec.Name = QString::fromLatin1(e->d_name, length);
            } else {
                const QByteArray raw(e->d_name, length);
                rec.Name = QFile::decodeName(raw);
                // Encoding the text again shows whether it still names the entry. With UTF-8
                // names, a lone byte 0xFF decodes to U+FFFD, which encodes to three other bytes,
                // so the entry is noted and passed over.
                if (!FKeepUnreadable && QFile::encodeName(rec.Name) != raw) {
                    TUnreadableNames::Note(FFolder, raw);
                    continue;
                }
            }
            struct stat st
            {};
            // Uses the raw name relative to the open folder, so the stat works even for a name
            // whose text would not lead back to it, and no full path has to be built per entry.
            if (::fstatat(::dirfd(FDir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // Gone since it was listed, or not readable: an entry without facts.
                rec.Size = 0;
                rec.Attr = rec.Name.startsWith(u'.') ? faHidden : 0;
                rec.ModTimeSecs = 0;
                return true;
            }
            fillFacts(rec, st);
            return true;
        }
        return false;
    }

private:
    // Kept for the note about an unreadable name, which needs the folder beside the raw bytes.
    QString FFolder;
    bool FKeepUnreadable;
    DIR* FDir = nullptr;
    // The errno of a failed opendir, 0 when the folder was opened; reading entries does not change
    // it.
    int FError = 0;
};

// Name masks of the classic kind ("*", "*.docx", "a?c"), matched ignoring case; "*.*" takes every name.
bool matchesMask(const QString& name, const QString& mask)
{
    // "*.*" has to be caught here because fnmatch would ask for a real dot, and "README" would not
    // match. An empty mask takes every name too.
    if (mask.isEmpty() || mask == QStringLiteral("*") || mask == QStringLiteral("*.*"))
        return true;
    // FNM_PERIOD is not given, so "*" and "?" also match a leading dot and hidden names are found.
    // Besides these two, fnmatch gives "[...]" and the backslash a special meaning.
    return ::fnmatch(QFile::encodeName(mask).constData(), QFile::encodeName(name).constData(), FNM_CASEFOLD) == 0;
}

// A NUL character would end the C string handed to opendir: a text of "a", NUL, "b" would list the
// folder "a".
void checkPathChars(const QString& folder)
{
    if (folder.contains(QChar(0)))
        throw EArgumentError(QStringLiteral("Illegal characters in path: ") + folder);
}

// Reads with unreadable names kept, so that they are counted as well. A folder that cannot be
// opened adds 0, at the top as well as further down.
int countSubFolders(const QString& folder, bool recursive)
{
    int n = 0;
    DirReader dir(folder, true);
    TSearchRec rec;
    while (dir.Next(rec)) {
        if (rec.Attr & faDirectory) {
            ++n;
            if (recursive)
                n += countSubFolders(JoinPath(folder, rec.Name), true);
        }
    }
    return n;
}

// Hidden files are left out of the number, but hidden folders are still entered and their visible
// files count. Links are neither counted nor entered.
int countFiles(const QString& folder, bool recursive)
{
    int n = 0;
    DirReader dir(folder, true);
    TSearchRec rec;
    while (dir.Next(rec)) {
        if (IsRegularFileEntry(rec, false))
            ++n;
        else if (recursive && (rec.Attr & faDirectory))
            n += countFiles(JoinPath(folder, rec.Name), true);
    }
    return n;
}

// Appends a folder before the folders below it. The flag `top` marks the folder the caller named:
// failing to open that one raises, while an unreadable folder deeper in the tree is passed over
// and the walk goes on.
void collectSubFolders(const QString& folder, bool recursive, const QString& pattern, QStringList& out, bool top)
{
    DirReader dir(folder);
    if (!dir.IsOpen()) {
        if (top)
            throw EFileUtilsError(systemError(dir.Error()) + QStringLiteral(": ") + folder);
        return;
    }
    TSearchRec rec;
    while (dir.Next(rec)) {
        if (!(rec.Attr & faDirectory))
            continue;
        const QString path = JoinPath(folder, rec.Name);
        // The pattern decides what is reported, not what is entered: a folder that does not match
        // is still searched for matching ones below it.
        if (matchesMask(rec.Name, pattern))
            out.append(path);
        if (recursive)
            collectSubFolders(path, true, pattern, out, false);
    }
}

// With `follow` the facts are those of a link's target, without it those of the link itself. `st`
// may be used after a true answer only.
bool statPath(const QString& path, struct stat& st, bool follow)
{
    if (path.isEmpty())
        return false;
    const QByteArray p = QFile::encodeName(path);
    return (follow ? ::stat(p.constData(), &st) : ::lstat(p.constData(), &st)) == 0;
}

bool hasValidNameChars(QStringView name)
{
    for (QChar c : name)
        if (!IsValidFileNameChar(c))
            return false;
    return true;
}

} // namespace

namespace QzFileUtils {

// An empty text becomes "/", the root; a caller for whom empty means "no folder" has to test for
// that first, as GetParentFolder does.
QString AddTrailingPathDelimiter(const QString& path)
{
    return EndsWithPathDelimiter(path) ? path : path + PathDelim;
}

QString RemoveTrailingPathDelimiter(const QString& path)
{
    if (path.size() > 1 && EndsWithPathDelimiter(path))
        return path.left(path.size() - 1);
    return path;
}

QString RemoveLeadingPathDelimiter(const QString& path)
{
    return path.startsWith(PathDelim) ? path.mid(1) : path;
}

bool EndsWithPathDelimiter(const QString& path)
{
    return !path.isEmpty() && path.back() == PathDelim;
}

QString NormalizePathDelimiters(const QString& path)
{
    QString r = path;
    return r.replace(u'\\', PathDelim);
}

QString RemoveTrailingPathDelimiters(const QString& path)
{
    qsizetype end = path.size();
    // Stopping at one character keeps the root: "///" becomes "/", and "/a//" becomes "/a".
    while (end > 1 && path.at(end - 1) == PathDelim)
        --end;
    return path.left(end);
}

// Strips the delimiters at the end of the folder and at the start of the name, then puts one back:
// "/a//" and "//b" give base "/a" and tail "b", so "/a/b". An empty name leaves the delimiter at
// the end, "/a/".
QString JoinPath(const QString& folder, const QString& name)
{
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == PathDelim)
        ++start;
    if (folder.isEmpty())
        return name.mid(start);
    const QString base = RemoveTrailingPathDelimiters(folder);
    const QStringView tail = QStringView(name).mid(start);
    // The root is the one base that still ends with a delimiter; adding another would give "//b".
    const bool root = base.size() == 1 && base.at(0) == PathDelim;
    // Made in one piece: a project's open joins a path for each of its entries.
    QString path;
    path.reserve(base.size() + 1 + tail.size());
    path.append(base);
    if (!root)
        path.append(PathDelim);
    path.append(tail);
    return path;
}

QString NormalizePath(const QString& path)
{
    return RemoveTrailingPathDelimiters(NormalizePathDelimiters(path));
}

QString ProjectKey(const QString& projectFolder)
{
    if (projectFolder.isEmpty())
        return QString();
    return RemoveTrailingPathDelimiters(QDir::cleanPath(projectFolder));
}

bool IsPathInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    if (p == f)
        return true;
    // The boundary test below looks for "/" right after the folder's text, which for the root
    // would be the second character, so "/a" would fail it.
    if (f == QStringLiteral("/"))
        return p.startsWith(PathDelim);
    // The character after the prefix must be a delimiter: "/a/bc" starts with "/a/b", but its
    // character at index 4 is "c", so it is not inside.
    return p.size() > f.size() && p.startsWith(f) && p.at(f.size()) == PathDelim;
}

// The root has no last element and gives an empty text; a path without a delimiter is its own last
// element.
QString GetLastPathElement(const QString& path)
{
    const QString p = RemoveTrailingPathDelimiter(path);
    if (p == QStringLiteral("/"))
        return QString();
    const qsizetype i = p.lastIndexOf(PathDelim);
    return i < 0 ? p : p.mid(i + 1);
}

QString GetPathWithoutLastElement(const QString& path, bool withoutTrailingDelimiter)
{
    const QString p = RemoveTrailingPathDelimiter(path);
    const qsizetype i = p.lastIndexOf(PathDelim);
    if (i < 0)
        return p;
    if (i == 0) // an element right below the root
        return QStringLiteral("/");
    return withoutTrailingDelimiter ? p.left(i) : p.left(i + 1);
}

// A trailing delimiter is lost: "/a/b/" with "c" gives "/a/c". The root, having no last element,
// comes back unchanged.
QString ChangeLastPathElement(const QString& path, const QString& newName)
{
    const QString last = GetLastPathElement(path);
    if (last.isEmpty())
        return path;
    const QString p = RemoveTrailingPathDelimiter(path);
    return p.left(p.size() - last.size()) + newName;
}

QString GetSiblingPath(const QString& path, const QString& name)
{
    // A trailing delimiter counts here, unlike in GetParentFolder: "/a/b/" with "x" gives
    // "/a/b/x". Without any delimiter the index is -1, the left part is empty and the name stands
    // alone.
    const qsizetype i = path.lastIndexOf(PathDelim);
    return path.left(i + 1) + name;
}

// "/a/b" gives "/a" and "/a" gives "/", which is also the answer for the root itself. A bare name
// gives an empty text, with or without the trailing delimiter asked for.
QString GetParentFolder(const QString& path, bool withTrailingDelimiter)
{
    const QString p = RemoveTrailingPathDelimiter(path);
    const qsizetype i = p.lastIndexOf(PathDelim);
    QString parent;
    if (i == 0)
        parent = QStringLiteral("/");
    else if (i > 0)
        parent = p.left(i);
    if (withTrailingDelimiter && !parent.isEmpty())
        parent = AddTrailingPathDelimiter(parent);
    return parent;
}

QString CutBaseFolder(const QString& path, const QString& baseFolder)
{
    const QString base = RemoveTrailingPathDelimiter(baseFolder);
    if (base.size() < path.size())
        return path.mid(base.size() + 1);
    return path;
}

// Skips the elements both paths share, goes up once for each element left in the base, then down
// the rest of the target. From "/p/doc" to "/p/img/a.png" one element is shared, giving
// "../img/a.png"; from "/p" it is "./img/a.png". Equal paths give ".".
QString MakeRelativePath(const QString& target, const QString& base, bool targetIsFile, bool baseIsFolder)
{
    Q_UNUSED(targetIsFile);
    if (!target.startsWith(PathDelim) || !base.startsWith(PathDelim))
        return target;
    // Cleaned first, so that a doubled delimiter or a "." element does not upset the comparison
    // element by element.
    QString from = QDir::cleanPath(base);
    if (!baseIsFolder)
        from = GetParentFolder(from);
    const QStringList fromParts = from.split(PathDelim, Qt::SkipEmptyParts);
    const QStringList toParts = QDir::cleanPath(target).split(PathDelim, Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < fromParts.size() && common < toParts.size() && fromParts[common] == toParts[common])
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < fromParts.size(); ++i)
        parts.append(QStringLiteral(".."));
    for (qsizetype i = common; i < toParts.size(); ++i)
        parts.append(toParts[i]);
    if (parts.isEmpty())
        return QStringLiteral(".");
    if (parts.front() != QStringLiteral(".."))
        parts.prepend(QStringLiteral("."));
    return parts.join(PathDelim);
}

// The relative text is always put below the base, even when it starts with "/": "/x" on "/base"
// gives "/base/x". Elements of ".." can still lead out of the base.
QString ExpandRelativePath(const QString& relativePath, const QString& baseFolder)
{
    return QDir::cleanPath(AddTrailingPathDelimiter(baseFolder) + NormalizePathDelimiters(relativePath));
}

bool PathsEqual(const QString& path1, const QString& path2, bool caseSensitive)
{
    // Two empty texts are not equal here, while SamePathText answers true for them.
    if (path1.isEmpty() || path2.isEmpty())
        return false;
    return QString::compare(RemoveTrailingPathDelimiters(path1), RemoveTrailingPathDelimiters(path2),
                            caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
        == 0;
}

bool SamePathText(const QString& path1, const QString& path2)
{
    return RemoveTrailingPathDelimiters(path1) == RemoveTrailingPathDelimiters(path2);
}

// Cuts by length, so everything before the extension, folders included, stays as written;
// ".hidden" leaves an empty text.
QString RemoveFileExt(const QString& fileName)
{
    return fileName.left(fileName.size() - ExtractFileExt(fileName).size());
}

QString ExtractFileNameNoExt(const QString& path)
{
    return RemoveFileExt(GetLastPathElement(path));
}

QString ExtractFileExt(const QString& path)
{
    return ExtractFileExtView(path).toString();
}

// The view points into the characters of `path` and must not outlive them; ExtractFileExt makes a
// copy of its own.
QStringView ExtractFileExtView(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype delim = path.lastIndexOf(PathDelim);
    // A dot before the last delimiter belongs to a folder's name.
    if (dot < 0 || dot < delim)
        return QStringView();
    return path.mid(dot);
}

bool SameFileExt(const QString& path1, const QString& path2)
{
    return ExtractFileExt(path1).compare(ExtractFileExt(path2), Qt::CaseInsensitive) == 0;
}

bool IsDriveRoot(const QString& text)
{
    return text == QStringLiteral("/");
}

bool IsDriveOrUncPath(const QString& text)
{
    return text.size() >= 2 && text.startsWith(PathDelim) && text != QStringLiteral("//");
}

bool ContainsDriveSpec(const QString& text)
{
    for (qsizetype i = 1; i + 1 < text.size(); ++i)
        if (text[i] == u':' && (text[i + 1] == u'\\' || text[i + 1] == u'/') && text[i - 1].isLetter())
            return true;
    return false;
}

bool IsRelativePath(const QString& path)
{
    if (path.startsWith(PathDelim))
        return false;
    if (path.size() >= 2 && path[1] == u':')
        return false;
    return true;
}

// With the default reserve of 20 the answer turns true at 260 - 20 = 240 characters, leaving room
// for something to be added to the path.
bool IsPathTooLong(const QString& path, int reserve)
{
    return path.size() >= MaxPathLength - reserve;
}

bool IsValidFileNameChar(QChar c)
{
    if (c.unicode() < 0x20)
        return false;
    switch (c.unicode()) {
    case '\\':
    case '/':
    case '*':
    case '?':
    case '<':
    case '>':
    case ':':
    case '|':
    case '"': return false;
    default: return true;
    }
}

// Copies the trimmed text character by character while the result fits in the byte limit. With "_"
// as replacement, "a:?b" becomes "a_b": the second bad character finds the result already ending
// in "_". With `alwaysReplace` it becomes "a__b", without a replacement "ab".
QString ToValidFileName(const QString& text, const QString& replacement, bool trimResult, bool alwaysReplace)
{
    const QString src = QzStrUtils::TrimBlanks(text);
    QString out;
    qsizetype bytes = 0;
    // Adds a piece whole or not at all, so a multi-byte character is not cut in two. 127 letters
    // of two bytes make 254; one more would make 256, over the limit of 255, and is refused.
    auto append = [&](QStringView piece) {
        const qsizetype b = piece.toUtf8().size();
        if (bytes + b > MaxFileNameBytes)
            return false;
        out += piece;
        bytes += b;
        return true;
    };
    for (qsizetype i = 0; i < src.size(); ++i) {
        const QChar c = src[i];
        bool ok;
        if (IsValidFileNameChar(c)) {
            // A surrogate pair is one character and is kept or dropped whole.
            const qsizetype len = (c.isHighSurrogate() && i + 1 < src.size() && src[i + 1].isLowSurrogate()) ? 2 : 1;
            ok = append(QStringView(src).mid(i, len));
            // The loop adds one itself, so only the second half of a pair is skipped here.
            i += len - 1;
        } else if (replacement.isEmpty()) {
            continue;
        } else if (alwaysReplace || !out.endsWith(replacement)) {
            ok = append(replacement);
        } else {
            continue;
        }
        // The first piece that does not fit ends the name; going on could let a later, shorter
        // character in after a gap.
        if (!ok || out.size() > MaxPathLength)
            break;
    }
    // Trimmed once more because a replacement, or the cut at the byte limit, can leave a blank at
    // the end.
    if (trimResult)
        out = QzStrUtils::TrimBlanks(out);
    // "." and ".." name this folder and its parent; a name of dots only is no name.
    if (!out.isEmpty() && std::all_of(out.begin(), out.end(), [](QChar c) { return c == u'.'; }))
        return QString();
    return out;
}

bool IsValidPath(const QString& path, bool allowExisting)
{
    if (path.isEmpty() || !IsDriveOrUncPath(path))
        return false;
    const QStringList elements = path.split(PathDelim, Qt::SkipEmptyParts);
    // A text of delimiters only, such as "///", passes the test above but has no element.
    if (elements.isEmpty())
        return false;
    for (const QString& e : elements)
        if (!hasValidNameChars(e) || e.toUtf8().size() > MaxFileNameBytes)
            return false;
    if (!allowExisting && PathExists(path))
        return false;
    return true;
}

// The exact name is looked up first, which costs one lstat; only when it is absent is the folder
// listed and each name compared ignoring case. A bare name has no folder part, so for it the exact
// test alone decides.
bool PathOrCaseTwinExists(const QString& path)
{
    if (PathExists(path))
        return true;
    const QString name = GetLastPathElement(RemoveTrailingPathDelimiters(path));
    const QString folder = GetParentFolder(RemoveTrailingPathDelimiters(path), false);
    if (name.isEmpty() || folder.isEmpty())
        return false;
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return false;
    bool found = false;
    while (const dirent* e = ::readdir(d)) {
        if (QFile::decodeName(e->d_name).compare(name, Qt::CaseInsensitive) == 0) {
            // Leaves the loop instead of returning, so that the directory stream is closed below.
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Tries numbers from 2 upwards and leaves `path` alone when it is free. If "/a/b.docx" is taken,
// the next tries are "/a/b02.docx" and "/a/b03.docx"; from 100 on the number simply grows wider.
// The name is not reserved: nothing is created here, so it is free only as of the test.
bool MakeFileNameUnique(QString& path)
{
    if (!PathOrCaseTwinExists(path))
        return false;
    const QString stem = RemoveFileExt(path);
    // Holds because RemoveFileExt cuts only at the end, so the rest of the path after the stem is
    // the extension with its dot.
    const QString ext = path.mid(stem.size());
    for (int n = 2;; ++n) {
        const QString candidate = stem + QString::number(n).rightJustified(2, u'0') + ext;
        if (!PathOrCaseTwinExists(candidate)) {
            path = candidate;
            return true;
        }
    }
}

bool MakePathUnique(QString& path)
{
    return MakeFileNameUnique(path);
}

QString GetUniqueFileName(const QString& path)
{
    QString p = path;
    MakeFileNameUnique(p);
    return p;
}

bool IsPlainTextExt(const QString& path)
{
    static const QStringList exts = {".txt",  ".md",   ".json", ".xml", ".csv", ".log", ".ini", ".sql",  ".php", ".rss",
                                     ".xhml", ".html", ".htm",  ".css", ".js",  ".pas", ".tex", ".text", ".toml"};
    const QString ext = ExtractFileExt(GetLastPathElement(path));
    // The list is in lower case, so the extension is lowered before the lookup; a new entry has to
    // be lower case and start with the dot.
    return !ext.isEmpty() && exts.contains(ext.toLower());
}

bool PathExists(const QString& path)
{
    struct stat st
    {};
    // Looks at the entry itself, so a link whose target is gone still takes up its name.
    return statPath(path, st, false);
}

// Follows links first, so a link to a folder is not a file here.
bool IsExistingFile(const QString& path)
{
    struct stat st
    {};
    if (statPath(path, st, true))
        return !S_ISDIR(st.st_mode);
    return statPath(path, st, false); // a dangling link is an entry, not a folder
}

bool IsExistingFolder(const QString& path)
{
    struct stat st
    {};
    return statPath(path, st, true) && S_ISDIR(st.st_mode);
}

bool IsHiddenPath(const QString& path)
{
    return GetLastPathElement(path).startsWith(u'.');
}

bool IsEmptyFolder(const QString& folder)
{
    // Unreadable names are kept, otherwise a folder holding nothing else would pass as empty.
    DirReader dir(folder, true);
    if (!dir.IsOpen())
        throw EFileUtilsError(systemError(dir.Error()) + QStringLiteral(": ") + folder);
    TSearchRec rec;
    return !dir.Next(rec);
}

bool FolderHasNoFiles(const QString& folder)
{
    if (!IsExistingFolder(folder))
        return true;
    qint64 size = 0;
    int files = 0, folders = 0;
    // The same folder is given as root and as current one, which makes GetFolderStats set the
    // totals to zero first. Every entry that is not a folder counts as a file there, hidden ones
    // and links included.
    GetFolderStats(folder, folder, size, files, folders, true);
    return files == 0;
}

bool IsOnlyFileInFolder(const QString& file)
{
    if (!IsExistingFile(file))
        return false;
    const QString folder = GetParentFolder(file);
    // Hidden files beside it do not count, so they do not change the answer, but a hidden
    // sub-folder does.
    return CountFiles(folder, false) == 1 && CountSubFolders(folder, false) == 0;
}

bool IsRegularFileEntry(const TSearchRec& entry, bool includeHidden)
{
    if (entry.Attr & (faDirectory | faSysFile | faTemporary | faSymLink | faVirtual))
        return false;
    return includeHidden || !(entry.Attr & faHidden);
}

bool IsHiddenEntry(const TSearchRec& entry)
{
    return entry.Attr & faHidden;
}

bool IsReadOnlyEntry(const TSearchRec& entry)
{
    return entry.Attr & faReadOnly;
}

// Each level keeps its folder open while the visitor runs and while deeper levels are walked. A
// false from the visitor goes up through all levels and ends the whole walk.
bool IterateFolder(const QString& folder, const TFolderVisitor& visitor, bool recursive)
{
    DirReader dir(folder);
    TSearchRec rec;
    while (dir.Next(rec)) {
        if (!visitor(folder, rec))
            return false;
        if (recursive && (rec.Attr & faDirectory))
            if (!IterateFolder(JoinPath(folder, rec.Name), visitor, true))
                return false;
    }
    return true;
}

bool ReadFolderEntry(const QString& folder, const QString& name, TSearchRec& rec)
{
    // A name with a "/" would reach into another folder, so it is refused along with the two dot
    // entries. `rec` is left untouched whenever the answer is false.
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(u'/'))
        return false;
    struct stat st
    {};
    if (::lstat(QFile::encodeName(JoinPath(folder, name)).constData(), &st) != 0)
        return false;
    rec.Name = name;
    fillFacts(rec, st);
    return true;
}

void GetFolderStats(const QString& rootFolder, const QString& currentFolder, qint64& totalSize, int& fileCount,
                    int& folderCount, bool recursive, const QString& nameMask)
{
    // Compared as text, so the first call must spell both folders alike to start from zero. With a
    // different current folder the counts are added to what the caller passes in, which is what
    // the recursion relies on.
    if (currentFolder == rootFolder) {
        totalSize = 0;
        fileCount = 0;
        folderCount = 0;
    }
    DirReader dir(currentFolder, true);
    TSearchRec rec;
    while (dir.Next(rec)) {
        // A folder that does not match the mask is neither counted nor entered. Below a matching
        // one everything counts, since the recursion passes "*".
        if (!matchesMask(rec.Name, nameMask))
            continue;
        if (rec.Attr & faDirectory) {
            ++folderCount;
            if (recursive)
                GetFolderStats(rootFolder, JoinPath(currentFolder, rec.Name), totalSize, fileCount, folderCount, true,
                               QStringLiteral("*"));
        } else {
            totalSize += rec.Size;
            ++fileCount;
        }
    }
}

int CountSubFolders(const QString& folder, bool recursive)
{
    checkPathChars(folder);
    return countSubFolders(folder, recursive);
}

int CountFiles(const QString& folder, bool recursive)
{
    checkPathChars(folder);
    return countFiles(folder, recursive);
}

void GetSubFolderList(const QString& folder, TStringList& list, bool fullPaths)
{
    list.BeginUpdate();
    DirReader dir(folder);
    TSearchRec rec;
    while (dir.Next(rec))
        if (rec.Attr & faDirectory)
            list.Add(fullPaths ? JoinPath(folder, rec.Name) : rec.Name);
    list.EndUpdate();
}

// The folder given here is the top one for collectSubFolders, so failing to open it raises instead
// of giving an empty list.
QStringList GetSubFolders(const QString& folder, TSearchOption option, const QString& pattern)
{
    QStringList out;
    collectSubFolders(folder, option == TSearchOption::soAllDirectories, pattern, out, true);
    return out;
}

TSearchOption ToSearchOption(bool recursive)
{
    return recursive ? TSearchOption::soAllDirectories : TSearchOption::soTopDirectoryOnly;
}

QString FindFirstTooLongPath(const QString& folder, int attrMask, int lengthLimit, bool recursive,
                             const QString& nameMask)
{
    DirReader dir(folder);
    TSearchRec rec;
    // Only folders can match a mask that asks for them: a project's tens of thousands of documents
    // then cost no stat each.
    const bool foldersOnly = (attrMask & faDirectory) != 0;
    while (dir.Next(rec, foldersOnly)) {
        // Every bit of the mask must be set, not just one of them. An entry that fails either test
        // is skipped before the recursion, so nothing below it is looked at.
        if (!matchesMask(rec.Name, nameMask) || (rec.Attr & attrMask) != attrMask)
            continue;
        const QString path = JoinPath(folder, rec.Name);
        // Tested before going down, so a folder is answered ahead of anything inside it.
        if (path.size() >= lengthLimit)
            return path;
        if (recursive && (rec.Attr & faDirectory)) {
            const QString found = FindFirstTooLongPath(path, attrMask, lengthLimit, true, nameMask);
            if (found.size() >= lengthLimit)
                return found;
        }
    }
    return QString();
}

QString FindFirstTooLongFolder(const QString& folder, int lengthLimit)
{
    // Each folder with its place in the order FindFirstTooLongPath walks them: the index of each of
    // its ancestors, and its own, among the folders listed beside it. The first too long in that
    // order is the one FindFirstTooLongPath answers; the folders below one too long come after it.
    struct TPlace
    {
        QString Path;
        // Vectors compare element by element and a prefix comes first, so {0} < {0, 1} < {1}: a
        // folder, then what is below it, then the folder beside it. That is the order of a
        // depth-first walk.
        std::vector<int> Order;
    };
    // Guards `first` and `firstOrder`, which the threads share and which must change together. It
    // is not held while a folder is being read.
    std::mutex lock;
    QString first;
    std::vector<int> firstOrder;
    QzParallelWalk::Walk(
        std::vector<TPlace>{TPlace{folder, {}}}, QzParallelWalk::DiskWalkThreads(),
        [&](const TPlace& place, std::vector<TPlace>& below) {
            {
                // Nothing below a folder that comes after the one found can come before it.
                const std::lock_guard<std::mutex> g(lock);
                if (!first.isEmpty() && !(place.Order < firstOrder))
                    return;
            }
            DirReader dir(place.Path);
            TSearchRec rec;
            int index = 0;
            while (dir.Next(rec, true)) {
                // Needed although only folders were asked for, since an entry of unknown type also
                // comes through. Passing over it before `index` moves on keeps the numbers to
                // folders alone.
                if ((rec.Attr & faDirectory) != faDirectory)
                    continue;
                std::vector<int> order = place.Order;
                order.push_back(index++);
                QString path = JoinPath(place.Path, rec.Name);
                if (path.size() >= lengthLimit) {
                    const std::lock_guard<std::mutex> g(lock);
                    // Threads finish in any order, so a later find replaces the stored one only
                    // when its place comes earlier: {0, 3} replaces {1}, but {2} does not.
                    if (first.isEmpty() || order < firstOrder) {
                        first = path;
                        firstOrder = std::move(order);
                    }
                    // Not walked further: every folder below has this place as a prefix and so
                    // comes after it.
                    continue;
                }
                below.push_back(TPlace{std::move(path), std::move(order)});
            }
        },
        [] { return false; });
    return first;
}

} // namespace QzFileUtils
