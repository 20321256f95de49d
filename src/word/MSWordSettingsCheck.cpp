/*
 * Checks whether LibreOffice can serve the editor and reports each step as a log line with a style
 * number. The run goes from finding the program, through writing and rereading a probe .docx, to
 * looking up fonts; a missing office or a failed round trip ends it early. Lines leave through the
 * callback as plain text and style, and FormatLogLine turns such a pair into HTML on its own, so
 * the check holds no display state. Missing fonts lead to a warning and still let the result be
 * true.
 */
#include "word/MSWordSettingsCheck.h"

#include "foundation/QzAppHooks.h"
#include "app/AppGlobals.h"
#include "app/AppLang.h"
#include "ui/QzHclUtilsU.h"
#include "ui/QzHtmlUtils.h"
#include "office/OfficeDocument.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "office/QzOLEUtils.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace MSWordSettingsCheck {

namespace {
/// The text with the program's name in place of "{{appName}}".
QString TrWithAppName(const char* key, const char* text)
{
    // The placeholder is matched without regard to case, so a translation that writes {{APPNAME}}
    // is filled in as well.
    return QzAppHooks::Tr(key, text).replace(QStringLiteral("{{appName}}"), AppGlobals::AppDisplayName(),
                                             Qt::CaseInsensitive);
}
} // namespace

QString FormatLogLine(const QString& text, int style)
{
    // Style 0 returns before the "===" test, so even that text comes back unchanged instead of
    // becoming a rule.
    if (style == 0)
        return text;
    // the line under a heading of the check
    if (text == QLatin1String("==="))
        return QStringLiteral("<hr/>");
    const QString t = TQzHclUtils::RemoveControlCharactersFromHtml(text, true, true);
    switch (style) {
    case 2: return QStringLiteral("<p style=\"color: #ff9f1c\">%1</p>").arg(t);
    case 3: return QStringLiteral("<p style=\"color: red\">%1</p>").arg(t);
    case 4: return QStringLiteral("<p style=\"color: #006400\">%1</p>").arg(t);
    case 5: return TQzHtmlUtils::WrapAsPTag(TQzHtmlUtils::WrapAsStrongTag(t), false);
    default: return QStringLiteral("<p>%1</p>").arg(t);
    }
}

QString InitialHtml()
{
    return FormatLogLine(TrWithAppName("lngNeedToCheckSettings",
                                       "Need to check the following settings for {{appName}} to work properly")
                             + QStringLiteral(":"),
                         1)
        + FormatLogLine(QStringLiteral("&nbsp;"), 1)
        + FormatLogLine(QStringLiteral(" - ")
                            + TrWithAppName("lngWordInstalledProperly", "LibreOffice is installed properly"),
                        1)
        + FormatLogLine(
               QStringLiteral(" - ")
                   + TrWithAppName("lngNoConflictingAddinsInstalled", "The fonts and the editor bridge are in place"),
               1);
}

QStringList MissingFonts(const QStringList& wanted)
{
    // If fc-list cannot be started or runs longer than 10 seconds, `families` stays empty and each
    // wanted name is reported as missing: the caller gets a warning to show, not an exception.
    QProcess fc;
    // The pattern ":" matches all installed fonts, and "family" limits the output to their family
    // names.
    fc.start(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
    QString families;
    if (fc.waitForFinished(10000))
        families = QString::fromUtf8(fc.readAllStandardOutput());
    QStringList missing;
    for (const QString& f : wanted)
        if (!families.contains(f, Qt::CaseInsensitive))
            missing << f;
    return missing;
}

bool Run(const TAddLine& addLine)
{
    addLine(TrWithAppName("lngStartSettingsCheckAt", "Starting settings check at") + QLatin1Char(' ')
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
            1);
    addLine(QString(), 1);
    // the texts table words this line for Word; the program checks LibreOffice
    addLine(QStringLiteral("Checking the LibreOffice installation"), 5);
    addLine(QStringLiteral("==="), 1);
    // Asked first, since the path, the version and the probe below mean nothing without an
    // installed office.
    if (!TOfficeInstallation::IsInstalled()) {
        addLine(QStringLiteral("LibreOffice was not found (soffice). Please install LibreOffice Writer."), 3);
        return false;
    }
    addLine(QStringLiteral("LibreOffice: ") + TOfficeInstallation::SofficePath(), 1);
    addLine(QStringLiteral("Your LibreOffice Version: ") + TOfficeInstallation::VersionText(), 1);
    addLine(QString(), 1);

    // A round trip through the office's .docx filter, in an office of its own (a private profile,
    // ended afterwards), over the same UNO bridge the editor uses.
    addLine(QStringLiteral("Checking a conversion through LibreOffice"), 5);
    addLine(QStringLiteral("==="), 1);
    // The folder and the probe in it are deleted when `dir` goes out of scope. It is declared
    // outside the office's block, so it still exists while that office shuts down.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("No temporary folder for the probe document");
    const QString probe = dir.filePath(QStringLiteral("probe.docx"));
    {
        TOfficeInstance::Options o;
        o.CallTimeoutMs = 60000;
        o.StartTimeoutMs = 60000;
        TOfficeInstance office(o);
        {
            auto doc = office.NewDocument();
            doc->SetText(QStringLiteral("Settings check probe"));
            // The second argument is LibreOffice's own name for its .docx export filter; the file
            // extension alone does not choose the format here.
            doc->StoreTo(probe, QStringLiteral("MS Word 2007 XML"));
            doc->Close();
        }
        addLine(QStringLiteral("UNO bridge to LibreOffice: OK"), 4);
        auto back = office.LoadDocument(probe, {});
        // Only the beginning is compared, so a paragraph end that the reread text may carry after
        // the probe sentence does not count as a difference.
        const bool same = back->Text().startsWith(QStringLiteral("Settings check probe"));
        back->Close();
        if (!same) {
            addLine(QStringLiteral("A .docx written by LibreOffice did not read back the same."), 3);
            return false;
        }
        addLine(QStringLiteral("Converting a .docx document: OK"), 4);
    }
    addLine(QString(), 1);

    addLine(QStringLiteral("Checking fonts"), 5);
    addLine(QStringLiteral("==="), 1);
    // Fonts affect page counts, not editing, so this step warns with style 2 and never changes the
    // result. With both absent the line begins "Not installed: Carlito, Caladea."
    const QStringList missing = MissingFonts({QStringLiteral("Carlito"), QStringLiteral("Caladea")});
    if (missing.isEmpty())
        addLine(QStringLiteral("Carlito and Caladea (the metrics of Calibri and Cambria): OK"), 4);
    else
        addLine(QStringLiteral(
                    "Not installed: %1. Page counts of documents set in Calibri or Cambria may differ from Word's "
                    "(Debian: fonts-crosextra-carlito, fonts-crosextra-caladea).")
                    .arg(missing.join(QStringLiteral(", "))),
                2);
    addLine(QString(), 1);
    addLine(TrWithAppName("lngFinsihedSettingsCheck", "Checking finished."), 1);
    return true;
}

} // namespace MSWordSettingsCheck
