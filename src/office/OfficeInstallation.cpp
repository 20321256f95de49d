/*
 * Locates the LibreOffice launcher, checks that the word processor's library lies beside it, and
 * runs it once for its version. One mutex guards the override and the cached report, and the
 * helpers ending in Locked expect it held. It is not recursive, so a method holding it must not
 * call another that locks it.
 */
#include "office/OfficeInstallation.h"

#include "office/QzOLEUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <mutex>

#ifndef QUIRE_LO_PROGRAM
#define QUIRE_LO_PROGRAM "/usr/lib/libreoffice/program"
#endif

namespace {

std::mutex gFactsMutex;
QString gOverride;
bool gOverrideSet = false;
bool gVersionRead = false;
QString gVersionReport;

QString LauncherLocked()
{
    // A set override is final: when it is not executable the answer is empty, with no fallback to
    // the installed office.
    if (gOverrideSet)
        return QFileInfo(gOverride).isExecutable() ? gOverride : QString();
    const QString own = QStringLiteral(QUIRE_LO_PROGRAM "/soffice");
    if (QFileInfo(own).isExecutable())
        return own;
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

// The word processor is a separate package; without it the launcher starts but loads no text document.
bool HasWriterLocked(const QString& launcher)
{
    if (launcher.isEmpty())
        return false;
    // Links are resolved first, since a launcher found on PATH may be a link into the program
    // folder, and the library is looked for beside the real file.
    const QString program = QFileInfo(QFileInfo(launcher).canonicalFilePath()).absolutePath();
    return QFileInfo::exists(program + QStringLiteral("/libswlo.so"));
}

} // namespace

QString TOfficeInstallation::SofficePath()
{
    std::lock_guard lock(gFactsMutex);
    return LauncherLocked();
}

bool TOfficeInstallation::IsInstalled()
{
    std::lock_guard lock(gFactsMutex);
    return HasWriterLocked(LauncherLocked());
}

void TOfficeInstallation::RequireInstalled()
{
    if (!IsInstalled())
        throw EOfficeNotInstalled(QStringLiteral("LibreOffice is not installed"));
}

QString TOfficeInstallation::VersionReport()
{
    std::lock_guard lock(gFactsMutex);
    if (gVersionRead)
        return gVersionReport;
    const QString launcher = LauncherLocked();
    // Set before the launch, so a missing launcher or a time-out is remembered as an empty report
    // and not tried again until the override is next set.
    gVersionRead = true;
    if (launcher.isEmpty())
        return gVersionReport;
    QProcess p;
    p.start(launcher, {QStringLiteral("--version")});
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished(2000);
        return gVersionReport;
    }
    gVersionReport = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return gVersionReport;
}

QString TOfficeInstallation::VersionText()
{
    return ParseVersionReport(VersionReport());
}

QString TOfficeInstallation::ParseVersionReport(const QString& report)
{
    static const QRegularExpression re(QStringLiteral("\\b(\\d+(?:\\.\\d+)+)\\b"));
    const auto m = re.match(report);
    return m.hasMatch() ? m.captured(1) : QString();
}

void TOfficeInstallation::SetSofficePathOverride(const QString& path)
{
    std::lock_guard lock(gFactsMutex);
    gOverride = path;
    gOverrideSet = !path.isEmpty();
    gVersionRead = false;
    gVersionReport.clear();
}
