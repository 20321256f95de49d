#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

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

/// Runs the Qt event loop until `done` answers true or `timeoutMs` passes; answers `done()`.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

/// The source tree's root (for fixture files under tests/).
QString sourceDir();

} // namespace QuireTest
