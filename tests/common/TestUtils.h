#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

#ifdef QT_GUI_LIB
#include <QBuffer>
#include <QImage>
#endif

/// Lets GoogleTest print QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace QuireTest {

/// A fresh temporary folder for one test; removed when the object goes.
class TempDir
{
public:
    TempDir();
    QString path() const { return FDir.path(); }
    /// Absolute path of `rel` inside the folder.
    QString file(const QString& rel) const;
    /// Writes `data` to `rel` (creating parent folders) and returns its absolute path.
    QString write(const QString& rel, const QByteArray& data) const;

private:
    QTemporaryDir FDir;
};

/// A small file system of the test's own that it can fill up, to see how a writer meets a full
/// disk: a tmpfs mounted over a temporary folder in a mount namespace private to this thread, so
/// nothing outside the test process sees it and it goes with the process. Needs root or user
/// namespaces; where neither works, `available()` is false and `whyNot()` says why.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kib = 256);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool available() const { return FMounted; }
    QString whyNot() const { return FWhyNot; }
    QString path() const { return FDir.path(); }
    /// Takes every free byte with a filler file; a write of one more byte then fails (ENOSPC).
    void fill();
    /// Removes the filler file again.
    void release();

private:
    QTemporaryDir FDir;
    bool FMounted = false;
    QString FWhyNot;
};

/// Runs the Qt event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

/// The source tree's root (for fixture files under tests/).
QString sourceDir();

#ifdef QT_GUI_LIB
/// An image as the bytes of a PNG file.
inline QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
#endif

/// How many times longer a time bound that rests on the machine's speed (a synced commit, a
/// worker's turn) is given in this build: ThreadSanitizer runs code several times slower and its
/// threads are scheduled far less evenly, so such bounds are checked with this much room there;
/// every other build checks them as they stand.
constexpr int slowBuildFactor()
{
#if defined(__SANITIZE_THREAD__)
    return 3;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    return 3;
#else
    return 1;
#endif
#else
    return 1;
#endif
}

/// A loopback port held by a listening socket of this test (`Port` 0 when another listener has it);
/// port 0 lets the system choose one.
struct HeldPort
{
    int Fd = -1;
    int Port = 0;
    explicit HeldPort(int port = 0);
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
};

} // namespace QuireTest
