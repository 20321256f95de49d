/*
 * Does the program's file work with Linux system calls, std::filesystem and Qt: times, sizes,
 * checksums, lock tests, copies, moves, deletions and special folders. System failures mostly
 * become an EFileOpError holding the system's text, while some functions answer with false, -1 or
 * an invalid time instead. Two process-wide tables, each behind its own mutex, hold the documents
 * open in editors and the files to delete at exit. WriteFileReplacing prepares a temporary file
 * and renames it over the old one; MoveNoReplace tries a rename, then a hard link, and copies only
 * between file systems.
 */
#include "foundation/QzFileOps.h"

#include "foundation/QzAppHooks.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QUIRE_VERSION_TEXT
#define QUIRE_VERSION_TEXT "0.0.0"
#endif

namespace fs = std::filesystem;

namespace QzFileUtils {

namespace {

// The bytes belong to the returned array. A pointer from constData lasts only as long as that
// array, so code that needs it beyond one call keeps the array in a variable.
QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString sysError(int err)
{
    return qt_error_string(err);
}

// Takes the error number as a value, so a caller can save errno, clean up with calls that may
// change it, and still report the first cause.
[[noreturn]] void throwErrno(int err, const QString& suffix)
{
    throw EFileOpError(sysError(err) + suffix);
}

// Closes a descriptor on every way out.
struct Fd
{
    // -1 means nothing to close. Code that closes the descriptor itself sets this, or the
    // destructor would close a number that may already belong to another file.
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Looks at the entry itself, so a link whose target is gone still exists here, while QFile::exists
// would say no.
bool lexists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

QDateTime fromTimespec(qint64 sec, qint64 nsec, Qt::TimeSpec spec)
{
    // Nanoseconds are cut to whole milliseconds: 1 s and 1,999,999 ns give 1001 ms.
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(sec * 1000 + nsec / 1000000, Qt::UTC);
    return spec == Qt::UTC ? utc : utc.toLocalTime();
}

// Reads the birth and modification times; errno is kept for the caller on failure. A link whose
// target is gone gives its own times, so one broken link cannot fail a whole folder's listing.
bool readTimes(const QString& path, struct statx& sx)
{
    const QByteArray p = native(path);
    constexpr unsigned mask = STATX_BTIME | STATX_MTIME | STATX_ATIME;
    if (::statx(AT_FDCWD, p.constData(), 0, mask, &sx) == 0)
        return true;
    // Only a missing target leads to the second call. For other errors the test stops early, and
    // errno still belongs to the first call.
    return errno == ENOENT && ::statx(AT_FDCWD, p.constData(), AT_SYMLINK_NOFOLLOW, mask, &sx) == 0;
}

QDateTime birthOrModTime(const struct statx& sx, Qt::TimeSpec spec)
{
    // Not every file system keeps a birth time; the modification time stands in for it then.
    if (sx.stx_mask & STATX_BTIME)
        return fromTimespec(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec, spec);
    return fromTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec, spec);
}

QDateTime clamp(const QDateTime& t, bool clampFuture)
{
    if (!clampFuture || !t.isValid())
        return t;
    // The present time is taken in the same spec as t. With now at 12:00:00, a file stamped 12:05
    // is given as 11:59:00, which is clearly in the past.
    const QDateTime now = t.timeSpec() == Qt::UTC ? QDateTime::currentDateTimeUtc() : QDateTime::currentDateTime();
    return t > now ? now.addSecs(-60) : t;
}

QDateTime localFileTime(const QString& path, bool clampFuture, bool creation)
{
    // A path that is not there gives an invalid time, and only a failure on an existing entry
    // throws. utcFileTime differs: it gives an invalid time for both.
    if (!lexists(native(path)))
        return QDateTime();
    struct statx sx;
    if (!readTimes(path, sx))
        throwErrno(errno, QStringLiteral(": ") + path);
    const QDateTime t = creation ? birthOrModTime(sx, Qt::LocalTime)
                                 : fromTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec, Qt::LocalTime);
    return clamp(t, clampFuture);
}

QDateTime utcFileTime(const QString& path, bool clampFuture, bool creation)
{
    struct statx sx;
    if (!readTimes(path, sx))
        return QDateTime();
    const QDateTime t =
        creation ? birthOrModTime(sx, Qt::UTC) : fromTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec, Qt::UTC);
    return clamp(t, clampFuture);
}

// ---- CRC-32C ----

constexpr quint32 kCastagnoliReflected = 0x82F63B78u;

// Builds the table at compile time, one entry for each byte value, by eight shift steps. For 128
// the first seven steps only shift the bit down to 1, and the eighth leaves the constant itself.
constexpr std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> t{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ kCastagnoliReflected : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<quint32, 256> kCrcTable = makeCrcTable();

// ---- Documents open in our own editors ----

struct OpenDocs
{
    std::mutex lock;
    // Registrations by path; an entry exists only while its count is at least 1.
    QHash<QString, int> counts;
};

OpenDocs& openDocs()
{
    static OpenDocs d;
    return d;
}

// Makes one key for different spellings: "/d/x/../a.odt" and "/d/a.odt" are the same document.
// Links are not resolved, so a link and its target have separate keys.
QString docKey(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// ---- LibreOffice lock files ----

// The lock file is one CSV line: name, user, host, date, profile URL; "," ";" and "\" inside a
// field are escaped with "\".
QStringList parseOfficeLockLine(const QString& text)
{
    QStringList fields;
    QString cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The next character is taken literally: "A\,B,x;" gives the fields "A,B" and "x". A
        // backslash at the very end is kept as an ordinary character.
        if (c == u'\\' && i + 1 < text.size()) {
            cur += text.at(++i);
        } else if (c == u',') {
            fields << cur;
            cur.clear();
        } else if (c == u';') {
            // The semicolon ends the record, and text after it is ignored.
            break;
        } else {
            cur += c;
        }
    }
    // The last field has no comma after it, so it is added here. Empty text therefore gives one
    // empty field, not an empty list.
    fields << cur;
    return fields;
}

// A profile URL as a local path without trailing "/", so that escapes or a trailing slash never make
// two spellings of one profile differ.
QString normaliseUrl(const QString& url)
{
    QString local = QUrl(url).toLocalFile();
    if (local.isEmpty())
        local = url;
    return RemoveTrailingPathDelimiters(local);
}

// The profile assumed for an office process whose command line names none.
QString defaultOfficeProfileUrl()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return QStringLiteral("file://") + config + QStringLiteral("/libreoffice/4");
}

} // namespace

// Looks through the running processes for an office program that uses the given profile. Without
// /proc the question cannot be answered, and the answer is yes, so a lock is rather kept than
// ignored.
bool IsOfficeProfileInUse(const QString& profileUrl)
{
    QDir proc(QStringLiteral("/proc"));
    if (!proc.exists())
        return true;
    const QString wanted = normaliseUrl(profileUrl);
    const QString fallbackProfile = normaliseUrl(defaultOfficeProfileUrl());
    const QString envPrefix = QStringLiteral("-env:UserInstallation=");
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        // Only folders with a number as their name are processes.
        bool isPid = false;
        e.toInt(&isPid);
        if (!isPid)
            continue;
        QFile f(QStringLiteral("/proc/") + e + QStringLiteral("/cmdline"));
        // A process may have ended since the folder was listed; it is passed over.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with zero bytes, and the first one is the program.
        const QList<QByteArray> args = f.readAll().split('\0');
        if (args.isEmpty())
            continue;
        const QString exe = QFileInfo(QString::fromLocal8Bit(args.first())).fileName();
        // The prefix test also accepts names such as "soffice.bin".
        if (!exe.startsWith(QLatin1String("soffice")) && exe != QLatin1String("oosplash"))
            continue;
        // Replaced when an argument names a profile; if several do, the last one counts.
        QString profile = fallbackProfile;
        for (const QByteArray& a : args) {
            const QString arg = QString::fromLocal8Bit(a);
            if (arg.startsWith(envPrefix))
                profile = normaliseUrl(arg.mid(envPrefix.size()));
        }
        if (profile == wanted)
            return true;
    }
    return false;
}

bool ReadOfficeLockFile(const QString& lockPath, TOfficeLockInfo& info)
{
    QFile f(lockPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // At most 64 KiB are read, so a huge file under this name cannot fill the memory.
    const QStringList fields = parseOfficeLockLine(QString::fromUtf8(f.read(64 * 1024)).trimmed());
    // Checked before the first assignment, so info is unchanged when false is returned. Fields
    // after the fifth are ignored.
    if (fields.size() < 5)
        return false;
    info.UserName = fields.at(0);
    info.SystemUserName = fields.at(1).trimmed();
    info.HostName = fields.at(2).trimmed();
    info.Date = fields.at(3).trimmed();
    info.ProfileUrl = fields.at(4).trimmed();
    return true;
}

namespace {

// Decides whether a lock file still counts. Doubtful cases hold; the lock is dropped only when it
// was written on this machine and no office process uses its profile, as after a crash.
bool officeLockIsLive(const QString& lockPath)
{
    if (!QFile::exists(lockPath))
        return false;
    TOfficeLockInfo info;
    if (!ReadOfficeLockFile(lockPath, info))
        return true; // unreadable or not understood: it holds
    const QString host = info.HostName;
    const QString ours = QSysInfo::machineHostName();
    // Compares the part before the first dot, so "pc1" and "pc1.lan" are one machine.
    const auto firstLabel = [](const QString& h) { return h.section(u'.', 0, 0); };
    if (host.compare(ours, Qt::CaseInsensitive) != 0
        && firstLabel(host).compare(firstLabel(ours), Qt::CaseInsensitive) != 0)
        return true; // written by another machine (a shared folder): we cannot look, so it holds
    return IsOfficeProfileInUse(info.ProfileUrl);
}

// ---- Copies ----

// Copies one regular file to a target that must not exist yet (created exclusively with `mode`).
// A failure removes the partial target and throws.
void copyFileExclusive(const QString& source, const QString& target, mode_t mode, bool keepTimes)
{
    Fd in(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        throwErrno(errno, QStringLiteral(": ") + source);
    const QByteArray t = native(target);
    // O_EXCL makes the call fail when the name exists, even as a broken link. The file is
    // therefore new, and the unlink calls below remove what this function made. The process mask
    // still reduces the mode.
    Fd out(::open(t.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (out.fd < 0)
        throwErrno(errno, QStringLiteral(": ") + target);
    std::array<char, 256 * 1024> buf;
    for (;;) {
        const ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n == 0)
            break;
        if (n < 0) {
            // A signal interrupted the call before any data came; this is no failure, so it is
            // tried again.
            if (errno == EINTR)
                continue;
            // Saved first, because unlink may change errno.
            const int err = errno;
            ::unlink(t.constData());
            throwErrno(err, QStringLiteral(": ") + source);
        }
        // write may take fewer bytes than offered, so the loop goes on from the first byte not yet
        // written.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.fd, buf.data() + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                const int err = errno;
                ::unlink(t.constData());
                throwErrno(err, QStringLiteral(": ") + target);
            }
            done += w;
        }
    }
    // Set after the last write, since writing changes the modification time. A failure here does
    // not fail the copy.
    if (keepTimes) {
        struct stat st;
        if (::fstat(in.fd, &st) == 0) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            ::futimens(out.fd, times);
        }
    }
    // Closed by hand because a late write error can show up only here, and a destructor could not
    // report it. In both outcomes fd becomes -1, so it is not closed again.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        const int err = errno;
        ::unlink(t.constData());
        throwErrno(err, QStringLiteral(": ") + target);
    }
    out.fd = -1;
}

// Writes all of `data`, retrying short writes; false with errno set on the first failure.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        // One call is offered at most 1 GiB; the loop handles the rest.
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so EIO is put in to give the caller a cause to
            // report.
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Copies a file, link or folder tree to a target that does not exist; nothing is replaced.
void copyTreeExclusive(const QString& source, const QString& target)
{
    const QByteArray s = native(source);
    struct stat st;
    // lstat describes a link itself, so links are copied as links and a link to a parent folder
    // cannot lead into an endless descent.
    if (::lstat(s.constData(), &st) != 0)
        throwErrno(errno, QStringLiteral(": ") + source);
    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const fs::path linkTarget = fs::read_symlink(fs::path(s.toStdString()), ec);
        // read_symlink reports through ec and symlink through errno, hence the choice in the next
        // line.
        if (ec || ::symlink(linkTarget.c_str(), native(target).constData()) != 0)
            throwErrno(ec ? ec.value() : errno, QStringLiteral(": ") + target);
    } else if (S_ISDIR(st.st_mode)) {
        // mkdir fails when the name exists, so a copy is not mixed into an existing folder.
        if (::mkdir(native(target).constData(), st.st_mode & 07777) != 0)
            throwErrno(errno, QStringLiteral(": ") + target);
        // Hidden adds names that begin with a dot, System adds broken links and special files.
        // Without them such entries would be skipped unnoticed, and MoveNoReplace would then
        // delete them with the source.
        const QStringList names =
            QDir(source).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& n : names)
            copyTreeExclusive(source + u'/' + n, target + u'/' + n);
    } else if (S_ISREG(st.st_mode)) {
        copyFileExclusive(source, target, st.st_mode & 07777, true);
    } else {
        // Sockets, pipes and devices stop the copy, so a move fails instead of losing them.
        throw EFileOpError(QStringLiteral("Unsupported file type: ") + source);
    }
}

// ---- Deletion at exit ----

struct ExitList
{
    std::mutex lock;
    QSet<QString> paths;
    // Runs when static objects are destroyed at a normal end of the process and removes what
    // DeleteFilesRegisteredForExit has not already taken. Errors are ignored, as there is nobody
    // left to tell.
    ~ExitList()
    {
        for (const QString& p : std::as_const(paths))
            ::unlink(native(p).constData());
    }
};

ExitList& exitList()
{
    static ExitList l;
    return l;
}

} // namespace

// ---- File facts ----

qint64 GetFileSizeByName(const QString& path)
{
    // Follows links, so a link gives the size of its target. Failure is -1 because 0 is the size
    // of an empty file.
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

QString FormatFileSize(qint64 size, const QLocale& locale)
{
    if (size == 0)
        return QStringLiteral("0B");
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // "#.#": at most one decimal and no trailing zero.
    const auto fmt = [&loc](double v) {
        QString s = loc.toString(v, 'f', 1);
        // Uses the locale's own decimal sign and zero, so both "2.0" and "2,0" become "2".
        const QString zero = loc.decimalPoint() + loc.zeroDigit();
        if (s.endsWith(zero))
            s.chop(zero.size());
        return s;
    };
    constexpr qint64 kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
    // The limits belong to the smaller unit: 1024 gives "1024B", 1025 gives "1KB" and 1536 gives
    // "1.5KB" with a decimal point.
    if (size > kGiB)
        return fmt(double(size) / double(kGiB)) + QStringLiteral("GB");
    if (size > kMiB)
        return fmt(double(size) / double(kMiB)) + QStringLiteral("MB");
    if (size > kKiB)
        return fmt(double(size) / double(kKiB)) + QStringLiteral("KB");
    return loc.toString(size) + QStringLiteral("B");
}

QString FormatFileSize(qint64 size)
{
    return FormatFileSize(size, QLocale());
}

QDateTime FileTimeToLocalDateTime(qint64 secsSinceEpoch, qint64 nsec)
{
    return fromTimespec(secsSinceEpoch, nsec, Qt::LocalTime);
}

QDateTime GetFileCreationTime(const QString& path, bool clampFuture)
{
    return localFileTime(path, clampFuture, true);
}

QDateTime GetFileModificationTime(const QString& path, bool clampFuture)
{
    return localFileTime(path, clampFuture, false);
}

QDateTime GetFileCreationTimeUtc(const QString& path, bool clampFuture)
{
    return utcFileTime(path, clampFuture, true);
}

QDateTime GetFileModificationTimeUtc(const QString& path, bool clampFuture)
{
    return utcFileTime(path, clampFuture, false);
}

bool GetFileTimes(const QString& path, QDateTime& creation, QDateTime& lastAccess, QDateTime& lastWrite)
{
    struct statx sx;
    if (!readTimes(path, sx))
        return false;
    creation = birthOrModTime(sx, Qt::UTC);
    lastAccess = fromTimespec(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec, Qt::UTC);
    lastWrite = fromTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec, Qt::UTC);
    return true;
}

bool IsFileNewerThan(const QString& file1, const QString& file2)
{
    // Future stamps are pulled back to a minute before now, so a wrong clock does not keep a file
    // newest for long.
    const QDateTime t1 = GetFileModificationTimeUtc(file1, true);
    const QDateTime t2 = GetFileModificationTimeUtc(file2, true);
    // A missing first file is not newer than anything; a missing second file makes an existing
    // first one newer.
    if (!t1.isValid())
        return false;
    if (!t2.isValid())
        return true;
    // A difference of 1000 ms is not enough, 1001 ms is, so stamps rounded to whole seconds do not
    // look like a change.
    return t2.msecsTo(t1) > 1000;
}

QString GetFileVersionStr(const QString& path)
{
    // Only the running program has a version here. Canonical paths let a link to the program pass,
    // and an empty path means the program itself.
    if (!path.isEmpty() && QFileInfo(path).canonicalFilePath() != QFileInfo(GetOwnModuleName()).canonicalFilePath())
        throw EFileOpError(QStringLiteral("The file has no version information: ") + path);
    QStringList parts = QString::fromLatin1(QUIRE_VERSION_TEXT).split(u'.');
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(u'.');
}

TBinaryBitness GetExeBitness(const QString& path)
{
    QFile f(path.isEmpty() ? GetOwnModuleName() : path);
    if (!f.open(QIODevice::ReadOnly))
        return TBinaryBitness::bbUnknown;
    // An ELF file: "\x7FELF", then its class byte (1: 32-bit, 2: 64-bit).
    const QByteArray head = f.read(5);
    // The literal is split because a hex escape takes in all hex digits after it; unsplit, the E
    // of "ELF" would become part of the number.
    if (head.size() < 5
        || !head.startsWith("\x7F"
                            "ELF"))
        return TBinaryBitness::bbUnknown;
    if (head.at(4) == 1)
        return TBinaryBitness::bb32bit;
    if (head.at(4) == 2)
        return TBinaryBitness::bb64bit;
    return TBinaryBitness::bbUnknown;
}

// The inversions at start and end cancel out between calls, so passing one block's result as crc
// for the next gives the checksum of both together. The first block starts with 0.
quint32 Crc32c(const char* data, qsizetype size, quint32 crc)
{
    crc = ~crc;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < size; ++i)
        crc = kCrcTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

quint32 GetFileCrc32c(const QString& path)
{
    Fd in(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        throwErrno(errno, QStringLiteral(": ") + path);
    std::array<char, 256 * 1024> buf;
    // An empty file keeps this 0 as its checksum.
    quint32 crc = 0;
    for (;;) {
        const ssize_t n = ::read(in.fd, buf.data(), buf.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(errno, QStringLiteral(": ") + path);
        }
        crc = Crc32c(buf.data(), n, crc);
    }
    return crc;
}

bool IsTextFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(512);
    const qsizetype n = head.size();
    // Two zero bytes at an even offset mark the file as binary. Latin letters in UTF-16 have a
    // single zero byte each, so such text passes. An empty file counts as text.
    for (qsizetype i = 0; i + 3 <= n; i += 2) {
        if (head.at(i) == 0 && head.at(i + 1) == 0)
            return false;
    }
    return true;
}

// "/d/a.odt" gives "/d/.~lock.a.odt#", in the same folder as the document.
QString OfficeLockFileName(const QString& path)
{
    const QFileInfo fi(path);
    return fi.absolutePath() + QStringLiteral("/.~lock.") + fi.fileName() + u'#';
}

bool IsFileLocked(const QString& path)
{
    if (!lexists(native(path)))
        return false;
    // The table of our own editors is asked first, as it is far cheaper than reading a lock file
    // and perhaps going through /proc.
    if (IsDocumentOpenInEditor(path))
        return true;
    return officeLockIsLive(OfficeLockFileName(path));
}

bool WaitForFileAccess(const QString& path, int timeoutMs, int pauseMs)
{
    // There is nothing to wait for when the file is missing, so this returns at once.
    if (!lexists(native(path)))
        return false;
    QElapsedTimer timer;
    timer.start();
    // A timeout of 0 waits without limit. A negative one skips the loop and gives false without
    // looking at the lock.
    while (timeoutMs == 0 || timer.elapsed() < timeoutMs) {
        if (!IsFileLocked(path))
            return true;
        if (pauseMs > 0)
            QThread::msleep(ulong(pauseMs));
        else
            QThread::yieldCurrentThread();
    }
    return false;
}

void RegisterOpenDocument(const QString& path)
{
    auto& d = openDocs();
    std::lock_guard<std::mutex> g(d.lock);
    // A new key starts at 0, so the first registration makes it 1. Two editors on one document
    // need two calls of UnregisterOpenDocument before it counts as closed.
    ++d.counts[docKey(path)];
}

void UnregisterOpenDocument(const QString& path)
{
    auto& d = openDocs();
    std::lock_guard<std::mutex> g(d.lock);
    auto it = d.counts.find(docKey(path));
    // A path that is not registered is ignored.
    if (it == d.counts.end())
        return;
    // Erased at zero, because IsDocumentOpenInEditor only asks whether the key is there.
    if (--it.value() <= 0)
        d.counts.erase(it);
}

bool IsDocumentOpenInEditor(const QString& path)
{
    auto& d = openDocs();
    std::lock_guard<std::mutex> g(d.lock);
    return d.counts.contains(docKey(path));
}

// ---- File operations ----

bool ForceFolder(const QString& folder)
{
    std::error_code ec;
    // Creates missing parents too, and a folder that already exists is no error.
    fs::create_directories(fs::path(native(folder).toStdString()), ec);
    if (ec)
        throw EFileOpError(QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(" :") + folder);
    // isDir follows links, so a link to a folder is accepted; anything else at this path raises
    // the error.
    if (!QFileInfo(folder).isDir())
        throw EFileOpError(sysError(ENOTDIR) + QStringLiteral(" :") + folder);
    return true;
}

bool TryDeleteFile(const QString& path, bool silent)
{
    // Removes a link and not its target, and does not remove folders. A file that is already gone
    // counts as a failure.
    if (::unlink(native(path).constData()) == 0)
        return true;
    if (silent)
        return false;
    throwErrno(errno, QStringLiteral(": ") + path);
}

// Without silent the first failure throws, which leaves the remaining files in place and loses the
// count.
int DeleteFiles(const QStringList& paths, bool silent)
{
    int deleted = 0;
    for (const QString& p : paths) {
        if (TryDeleteFile(p, silent))
            ++deleted;
    }
    return deleted;
}

void DeleteFileAtExit(const QString& path)
{
    auto& l = exitList();
    std::lock_guard<std::mutex> g(l.lock);
    // A set, so registering a path twice has no further effect. The text is stored as given, and a
    // relative path is resolved only when the file is deleted.
    l.paths.insert(path);
}

QStringList FilesRegisteredForExit()
{
    auto& l = exitList();
    std::lock_guard<std::mutex> g(l.lock);
    QStringList result(l.paths.cbegin(), l.paths.cend());
    result.sort();
    return result;
}

int DeleteFilesRegisteredForExit()
{
    // The list is taken out and emptied under the lock, and the slow deletion runs after it. Since
    // the paths have left the list, a file that could not be deleted is not tried again at exit.
    QStringList paths;
    {
        auto& l = exitList();
        std::lock_guard<std::mutex> g(l.lock);
        paths = QStringList(l.paths.cbegin(), l.paths.cend());
        l.paths.clear();
    }
    paths.sort();
    return DeleteFiles(paths, true);
}

bool ShellDelete(const QString& path, QString& errorText, bool toRecycleBin, bool silent)
{
    errorText.clear();
    const QByteArray p = native(path);
    // Tests the entry itself, so a broken link can be deleted too.
    if (!lexists(p)) {
        errorText = sysError(ENOENT) + QStringLiteral(": ") + path;
    } else if (toRecycleBin) {
        if (!QFile::moveToTrash(path))
            errorText = QStringLiteral("Cannot move to the trash: ") + path;
    } else {
        std::error_code ec;
        // Removes a folder with its contents; links inside are removed without following them.
        fs::remove_all(fs::path(p.toStdString()), ec);
        if (ec)
            errorText = QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(": ") + path;
    }
    if (errorText.isEmpty())
        return true;
    if (!silent)
        QzAppHooks::MsgBoxErr(errorText);
    return false;
}

bool ShellCopy(const QString& source, const QString& target, bool silent, bool noErrorDisplay)
{
    QString error;
    const QFileInfo src(source);
    // exists is false for a broken link, so links are asked for separately and can be copied as
    // well.
    if (!src.exists() && !src.isSymLink()) {
        error = sysError(ENOENT) + QStringLiteral(": ") + source;
    } else {
        QString dest = target;
        // A target that is a folder receives the source inside it: "a.txt" to "/d" becomes
        // "/d/a.txt".
        if (QFileInfo(target).isDir())
            dest = QDir(target).filePath(src.fileName());
        // Cleaned absolute paths make the comparisons below reliable for different spellings. The
        // added "/" keeps "/a/bc" from counting as inside "/a/b". Copying something onto itself
        // does nothing and succeeds.
        const QString srcAbs = QDir::cleanPath(src.absoluteFilePath());
        const QString destAbs = QDir::cleanPath(QFileInfo(dest).absoluteFilePath());
        // A folder copied into itself would grow while it is being copied.
        if (src.isDir() && !src.isSymLink() && (destAbs == srcAbs || destAbs.startsWith(srcAbs + u'/'))) {
            error = QStringLiteral("Cannot copy a folder into itself: ") + source;
        } else if (srcAbs != destAbs) {
            std::error_code ec;
            // Files of the same name in the target are overwritten and its other files stay. After
            // an error, what was already copied is not taken back.
            fs::copy(fs::path(native(source).toStdString()), fs::path(native(dest).toStdString()),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing
                         | fs::copy_options::copy_symlinks,
                     ec);
            if (ec)
                error = QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(": ") + source;
        }
    }
    if (error.isEmpty())
        return true;
    if (!silent && !noErrorDisplay)
        QzAppHooks::MsgBoxErr(error);
    return false;
}

bool ShellCopy(QObject*, const QString& source, const QString& target, bool silent, bool noErrorDisplay)
{
    return ShellCopy(source, target, silent, noErrorDisplay);
}

void WriteFileReplacing(const QString& path, const QByteArray& bytes, int mode)
{
    QString target = path;
    const QFileInfo info(path);
    // Follows a link first, because the rename would otherwise replace the link and leave the file
    // behind it unchanged.
    if (info.isSymLink()) {
        const QString resolved = info.symLinkTarget();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QByteArray t = native(target);
    struct stat old;
    // old holds the mode and owner of the present file and may be read only when exists is true.
    const bool exists = ::stat(t.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        throwErrno(EISDIR, QStringLiteral(": ") + path);

    // The new file lives beside the old one so the rename stays on one file system.
    QByteArray tmp = t + ".XXXXXX";
    // Fills in the X characters inside tmp and creates a file that only this user can read, so tmp
    // holds the real name from here on.
    Fd out(::mkostemp(tmp.data(), O_CLOEXEC));
    if (out.fd < 0)
        throwErrno(errno, QStringLiteral(": ") + path);
    // Each failure before the rename ends here: the temporary file goes, the old file is
    // untouched, and out closes itself while the exception passes.
    const auto fail = [&](int err) {
        ::unlink(tmp.constData());
        throwErrno(err, QStringLiteral(": ") + path);
    };
    // A mode given by the caller comes first, then the old file's mode, then that of an ordinary
    // new file.
    mode_t bits = 0;
    if (mode >= 0) {
        bits = mode_t(mode) & 07777;
    } else if (exists) {
        bits = old.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        bits = 0666 & ~mask;
    }
    // fchmod is not reduced by the mask, so the file gets exactly these bits, and it gets them
    // before any content is written.
    if (::fchmod(out.fd, bits) != 0)
        fail(errno);
    if (exists && ::geteuid() == 0)
        (void)::fchown(out.fd, old.st_uid, old.st_gid); // root keeps the owner of a file it rewrites
    // A full disk shows at the write, at the flush or (on network file systems) at the close;
    // each one is checked before the rename, which is the only step that touches the old file.
    if (!writeAll(out.fd, bytes.constData(), bytes.size()) || ::fsync(out.fd) != 0)
        fail(errno);
    const int closed = ::close(out.fd);
    // Set before the test, as fail throws and the destructor would close the number a second time.
    out.fd = -1;
    if (closed != 0)
        fail(errno);
    // Swaps the files in one step: whoever opens the path finds the whole old content or the whole
    // new one.
    if (::rename(tmp.constData(), t.constData()) != 0)
        fail(errno);
    // The rename itself reaches the disk when the folder is synced; a folder that cannot be
    // opened or synced (some network file systems) still holds the new file.
    const QByteArray dir = native(QFileInfo(target).absolutePath());
    Fd d(::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0)
        ::fsync(d.fd);
}

// Widens a file made with tight rights, such as the 0600 of CopyToTempFile, to those of an
// ordinary new file: 0644 with a mask of 022.
bool GiveNewFilePermissions(const QString& path)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::chmod(native(path).constData(), 0666 & ~mask) == 0;
}

void MoveNoReplace(const QString& source, const QString& target)
{
    const QByteArray s = native(source);
    const QByteArray t = native(target);
    struct stat st;
    // Reports a missing source before anything is tried, and st later decides between the ways for
    // files and folders.
    if (::lstat(s.constData(), &st) != 0)
        throwErrno(errno, QStringLiteral(": ") + source);
    // The kernel checks for the target and renames in one step, so a target that appears at the
    // last moment is not overwritten.
    if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // The file system does not know RENAME_NOREPLACE. A hard link cannot replace anything, so
        // files go through link + unlink; a folder is checked first and renamed.
        if (S_ISDIR(st.st_mode)) {
            if (lexists(t))
                throwErrno(EEXIST, QStringLiteral(": ") + target);
            if (::rename(s.constData(), t.constData()) == 0)
                return;
            err = errno;
        } else if (::link(s.constData(), t.constData()) == 0) {
            if (::unlink(s.constData()) == 0)
                return;
            // The file now has both names. Removing the new one brings back the state before the
            // call.
            err = errno;
            ::unlink(t.constData());
        } else {
            err = errno;
        }
    }
    // err holds the cause from the last attempt. Only a move between file systems goes on to the
    // copy; an existing target, for example, ends here.
    if (err != EXDEV)
        throwErrno(err, QStringLiteral(": ") + source + QStringLiteral(" -> ") + target);

    // Another file system: copy (creating every entry exclusively), then remove the source.
    if (lexists(t))
        throwErrno(EEXIST, QStringLiteral(": ") + target);
    try {
        copyTreeExclusive(source, target);
    } catch (...) {
        // The source has not been touched yet, so only the partial copy is removed and the first
        // error is passed on.
        std::error_code ec;
        fs::remove_all(fs::path(t.toStdString()), ec);
        throw;
    }
    if (!S_ISDIR(st.st_mode)) {
        // When the source file cannot be removed, its copy is taken away again, so a failed move
        // does not leave the file in two places.
        if (::unlink(s.constData()) != 0) {
            const int e = errno;
            ::unlink(t.constData());
            throwErrno(e, QStringLiteral(": ") + source);
        }
        return;
    }
    std::error_code ec;
    fs::remove_all(fs::path(s.toStdString()), ec);
    // A folder that could be removed only in part stays beside its full copy: nothing is lost.
    if (ec)
        throw EFileOpError(QString::fromLocal8Bit(ec.message().c_str()) + QStringLiteral(": ") + source
                           + QStringLiteral(" (copied to ") + target + u')');
}

bool RetryMoveFile(const QString& source, const QString& target, int tries, int pauseMs)
{
    // An existing target gives false at once; waiting and trying again is meant for other
    // failures, which arrive as exceptions.
    if (lexists(native(target)))
        return false;
    TQzRetryExec::RetryExec(
        [&] {
            // A move after which the target cannot be seen is reported as a failure too.
            MoveNoReplace(source, target);
            if (!lexists(native(target)))
                throw EFileOpError(QString());
        },
        nullptr, tries, pauseMs, QStringLiteral("; "));
    return true;
}

// 5 March 2024 at 14:07 gives "TEMP_202403051407". Names made within one minute are equal unless a
// unique id is added.
QString GenerateTempName(bool withUniqueId)
{
    QString name = QStringLiteral("TEMP_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmm"));
    if (withUniqueId)
        name += u'_' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return name;
}

QString CopyToTempFile(const QString& source, const QString& prefix)
{
    const QString ext = ExtractFileExt(source);
    const QString first = GetTempFolder(true) + prefix + GenerateTempName(false) + ext;
    // The name is taken by exclusive creation: a name that appears meanwhile moves on to the next
    // free one instead of being written through.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString target = first;
        // Needed because the name changes only once a minute. It starts from first each time, so
        // the attempts do not add to each other's endings.
        MakeFileNameUnique(target);
        try {
            // Only this user can read the copy, whatever the rights of the source. Its times are
            // not taken over, so it is dated by its creation.
            copyFileExclusive(source, target, 0600, false);
            return target;
        } catch (const EFileOpError&) {
            // A failed copy removes its own target, so a target that exists now was made by
            // someone else, and another name is tried. Without one, or with the source gone, a new
            // name would not help.
            if (!lexists(native(target)) || !QFileInfo::exists(source))
                throw;
        }
    }
    throw EFileOpError(sysError(EEXIST) + QStringLiteral(": ") + first);
}

// ---- Special folders ----

QString GetSpecialFolder(int csidl)
{
    QStandardPaths::StandardLocation location;
    // Only the low byte counts, so 0x8005 is looked up as 0x05. Unknown numbers give empty text.
    switch (csidl & 0xFF) {
    case CSIDL_PERSONAL: location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_MYMUSIC: location = QStandardPaths::MusicLocation; break;
    case CSIDL_MYVIDEO: location = QStandardPaths::MoviesLocation; break;
    case CSIDL_DESKTOPDIRECTORY: location = QStandardPaths::DesktopLocation; break;
    case CSIDL_APPDATA: location = QStandardPaths::GenericConfigLocation; break;
    case CSIDL_LOCAL_APPDATA: location = QStandardPaths::GenericDataLocation; break;
    case CSIDL_INTERNET_CACHE: location = QStandardPaths::GenericCacheLocation; break;
    case CSIDL_MYPICTURES: location = QStandardPaths::PicturesLocation; break;
    case CSIDL_PROFILE: location = QStandardPaths::HomeLocation; break;
    default: return QString();
    }
    return QStandardPaths::writableLocation(location);
}

QString GetMyDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString GetLocalAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString GetTempFolder(bool withTrailingDelimiter)
{
    // Copies of the user's documents go here.
    const QString folder = GetLocalAppDataFolder() + QStringLiteral("/Quirewright/Temp");
    // Runs at each call, so the folder comes back if it was deleted meanwhile; it also means that
    // asking for the path can throw.
    ForcePrivateFolder(folder);
    return withTrailingDelimiter ? folder + u'/' : folder;
}

void ForcePrivateFolder(const QString& folder)
{
    ForceFolder(folder);
    const QByteArray f = native(folder);
    struct stat st;
    // lstat does not follow links, so a link at this path is refused even when it leads to a
    // folder of this user.
    if (::lstat(f.constData(), &st) != 0)
        throwErrno(errno, QStringLiteral(": ") + folder);
    // The owner is tested before the mode is changed, as root could otherwise change another
    // user's folder.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw EFileOpError(QStringLiteral("The folder is not a private folder of this user: ") + folder);
    if ((st.st_mode & 07777) != 0700 && ::chmod(f.constData(), 0700) != 0)
        throwErrno(errno, QStringLiteral(": ") + folder);
}

QString GetSystemDrive()
{
    return QStringLiteral("/");
}

QString GetSystemDriveRoot()
{
    return QStringLiteral("/");
}

QString GetOwnModuleName()
{
    // Qt knows the path only once an application object exists; before that, the link the kernel
    // keeps for the process gives it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString GetDropboxFolder()
{
    QFile f(QDir::homePath() + QStringLiteral("/.dropbox/info.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    // Broken JSON or a missing key gives empty objects on the way, so each such case ends in empty
    // text.
    return doc.object().value(QStringLiteral("personal")).toObject().value(QStringLiteral("path")).toString();
}

QString GetOneDriveFolder()
{
    return QString();
}

// ---- Dialog helpers ----

bool SelectFolderDlg(QString& folder, QObject* owner, const QString& caption, bool useOlderDialog)
{
    TFolderDialogRequest request;
    request.Owner = owner;
    request.Caption = caption.isEmpty() ? QStringLiteral("Please Select a Folder:") : caption;
    const QFileInfo fi(folder);
    // An existing folder is opened itself; otherwise the dialog starts in the folder above the
    // given path.
    request.StartFolder = fi.isDir() ? folder : fi.absolutePath();
    request.FileNameText = folder;
    request.OkButtonText = QzAppHooks::TranslateText(QStringLiteral("lngSelect"), QStringLiteral("Select"));
    request.UseOlderDialog = useOlderDialog;
    const QString chosen = QzAppHost::Get()->ChooseFolder(request);
    // Empty text means that nothing was chosen. The caller's folder changes only at the very end,
    // so it keeps its value here and after the error below.
    if (chosen.isEmpty())
        return false;
    if (!QFileInfo(chosen).isDir()) {
        QzAppHooks::MsgBoxErr(
            QzAppHooks::TranslateText(
                QStringLiteral("lngFolderNotExistTryAgain"),
                QStringLiteral("The selected folder (shown below) does NOT exist...Please try again."))
            + u'\n' + chosen);
        return false;
    }
    folder = chosen;
    return true;
}

bool SelectFolderDlg(QString& folder, const QString& caption, bool useOlderDialog)
{
    return SelectFolderDlg(folder, nullptr, caption, useOlderDialog);
}

// "Text", "txt" and addAllFiles give "Text (*.txt);;All Files (*)" when the text is not
// translated. Without an extension the filter is empty, even with addAllFiles.
QString MakeFileDialogFilter(const QString& description, const QString& extension, bool addAllFiles)
{
    QString ext = extension.trimmed();
    if (ext.isEmpty())
        return QString();
    if (!ext.startsWith(u'.'))
        ext.prepend(u'.');
    QString filter = description + QStringLiteral(" (*") + ext + u')';
    if (addAllFiles)
        filter += QStringLiteral(";;")
            + QzAppHooks::TranslateText(QStringLiteral("lngAllFiles"), QStringLiteral("All Files"))
            + QStringLiteral(" (*)");
    return filter;
}

} // namespace QzFileUtils
