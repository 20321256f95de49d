#pragma once

// Facts about the installed LibreOffice: where its launcher is, whether it can process text documents,
// and the version it reports for itself.

#include <QString>

class TOfficeInstallation
{
public:
    /// The `soffice` launcher (the wrapper script, never soffice.bin); empty when none is found.
    /// Looks in the office's program folder first, then on PATH.
    static QString SofficePath();
    /// True when the launcher exists and the word processor module is installed.
    static bool IsInstalled();
    /// Raises `EOfficeNotInstalled` ("LibreOffice is not installed") unless `IsInstalled()`.
    static void RequireInstalled();
    /// The office's own version report ("LibreOffice 7.4.7.2 40(Build:2)"), read once from
    /// `soffice --version`; empty when the office is missing or did not answer.
    static QString VersionReport();
    /// The version number of the report ("7.4.7.2"); empty when unknown.
    static QString VersionText();
    /// Parses the version number out of an office version report; empty when there is none.
    static QString ParseVersionReport(const QString& report);

    /// Points the facts at another launcher (tests use a missing one to act as if the office were not
    /// installed); an empty path returns to the real one. Clears the cached version.
    static void SetSofficePathOverride(const QString& path);
};
