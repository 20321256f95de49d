/*
 * Builds HTML fragments by joining strings, converts colours and decides what a link may lead to,
 * keeping no state between calls. The styled wrappers share one placeholder for extra styles,
 * filled with the caller's text or with nothing. Arguments go into the mark-up as they are, so
 * escaping has to happen before a builder is called. For links, ClassifyLink gives the verdict and
 * TryShowLinkedFileInExplorer acts on local ones; both ask localPathOf, so they agree on what
 * counts as local.
 */
#include "foundation/QzHtmlUtils.h"

#include "foundation/QzShellUtils.h"
#include "foundation/QzStrUtils.h"

#include <QFileInfo>
#include <QUrl>

namespace {
const QString kGraySpanOpen = QStringLiteral("<span style=\"color:#6e6e6e; {{extraStyles}}\">");
const QString kExtra = QStringLiteral("{{extraStyles}}");

// Gives the path behind a file: URL or an absolute path, and an empty string for anything else,
// which callers read as "not local". It neither trims nor looks at the disk, so both callers trim
// first.
QString localPathOf(const QString& href)
{
    const QUrl url(href);
    if (url.isLocalFile())
        return url.toLocalFile();
    if (href.startsWith(QLatin1Char('/')))
        return href;
    return QString();
}
} // namespace

QString TQzHtmlUtils::WrapAsGraySpan(const QString& aHtmlCode, const QString& aExtraStyles)
{
    if (aHtmlCode.isEmpty())
        return QString();
    // The styles go into the opening tag before the code is appended, so a placeholder inside
    // aHtmlCode stays untouched.
    return QzStrUtils::ReplaceAll(kGraySpanOpen, kExtra, aExtraStyles) + aHtmlCode + QStringLiteral("</span>");
}

bool TQzHtmlUtils::TryWrapAsGraySpan(QString& aHtmlCode, const QString& aExtraStyles)
{
    if (aHtmlCode.isEmpty())
        return false;
    aHtmlCode = WrapAsGraySpan(aHtmlCode, aExtraStyles);
    return true;
}

bool TQzHtmlUtils::GrayOutDomainNameOfEmailAddress(QString& aEmailAddr)
{
    const int at = aEmailAddr.indexOf(QLatin1Char('@'));
    // Covers a missing "@" (-1) and an empty user name (0); the address is then left unchanged.
    if (at <= 0)
        return false;
    aEmailAddr.insert(at, QzStrUtils::ReplaceAll(kGraySpanOpen, kExtra, QString()));
    aEmailAddr += QStringLiteral("</span>");
    return true;
}

bool TQzHtmlUtils::BoldUserNameOfEmailAddress(QString& aEmailAddr)
{
    const int at = aEmailAddr.indexOf(QLatin1Char('@'));
    if (at <= 0)
        return false;
    aEmailAddr = QStringLiteral("<b>") + aEmailAddr.left(at) + QStringLiteral("</b>") + aEmailAddr.mid(at);
    return true;
}

QString TQzHtmlUtils::WrapAsRedSpan(const QString& aContent, const QString& aExtraStyles)
{
    // Unlike the grey span, the content is joined before the styles are filled in, so a
    // placeholder within the content is replaced too.
    const QString html =
        QStringLiteral("<span style=\"color: red; {{extraStyles}}\">") + aContent + QStringLiteral("</span>");
    return QzStrUtils::ReplaceAll(html, kExtra, aExtraStyles);
}

QString TQzHtmlUtils::WrapAsStrongTag(const QString& aText, const QString& aExtraStyles)
{
    const QString html = QStringLiteral("<strong style=\"{{extraStyles}}\">") + aText + QStringLiteral("</strong>");
    return QzStrUtils::ReplaceAll(html, kExtra, aExtraStyles);
}

QString TQzHtmlUtils::WrapAsDiv(const QString& aHtml, const QString& aExtraStyles)
{
    const QString html = QStringLiteral("<div style=\"{{extraStyles}}\">") + aHtml + QStringLiteral("</div>");
    return QzStrUtils::ReplaceAll(html, kExtra, aExtraStyles);
}

QString TQzHtmlUtils::WrapAsPTag(const QString& aText, bool aCheckTagExistence)
{
    if (aCheckTagExistence) {
        int i = 0;
        while (i < aText.size() && aText.at(i).unicode() <= 32)
            ++i;
        // An empty or all-blank text has run past its end here and is wrapped like any other.
        if (i < aText.size() && aText.at(i) == QLatin1Char('<'))
            return aText;
    }
    return QStringLiteral("<p>") + aText + QStringLiteral("</p>");
}

QString TQzHtmlUtils::WrapAsNoWordwrapPTag(const QString& aContent)
{
    return QStringLiteral("<p style=\"white-space: nowrap\">") + aContent + QStringLiteral("</p>");
}

QString TQzHtmlUtils::WrapAsCompactParagraph(const QString& aContent)
{
    // Zero margins let successive lines stack without the usual gap between paragraphs.
    return QStringLiteral("<p style=\"white-space: nowrap; margin-top: 0; margin-bottom: 0\">") + aContent
        + QStringLiteral("</p>");
}

QString TQzHtmlUtils::GenATag(const QString& aCaption, const QString& aHref)
{
    if (aCaption.isEmpty())
        return QString();
    // The two-argument arg fills both places in one pass; with chained calls, a sequence such as
    // "%1F" in aHref could be taken for a place marker.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(aHref, aCaption);
}

QString TQzHtmlUtils::WrapAsCenteredHtmlPage(const QString& aPageContent, const QString& aPageTitle,
                                             int aAutoRefreshSeconds)
{
    static const QString page = QStringLiteral("<!DOCTYPE html>\r\n"
                                               "<html>\r\n"
                                               "<head>\r\n"
                                               "<meta charset=\"utf-8\"/>\r\n"
                                               "{{autoReload}}\r\n"
                                               "<title>{{title}}</title>\r\n"
                                               "<style>\r\n"
                                               ".center {\r\n"
                                               "  margin: auto;\r\n"
                                               "  width: 60%;\r\n"
                                               "  padding: 100px;\r\n"
                                               "  font-size: 22px;\r\n"
                                               "}\r\n"
                                               "</style>\r\n"
                                               "</head>\r\n"
                                               "<body>\r\n"
                                               "<div class=\"center\">{{content}}</div>\r\n"
                                               "</body>\r\n"
                                               "</html>\r\n");
    QString s = QzStrUtils::ReplaceAllIgnoreCase(page, QStringLiteral("{{content}}"), aPageContent);
    s = QzStrUtils::ReplaceAllIgnoreCase(s, QStringLiteral("{{title}}"), aPageTitle);
    // A value of 5 makes the browser reload the page every five seconds; zero or less leaves that
    // line of the head blank.
    const QString reload = aAutoRefreshSeconds > 0
        ? QStringLiteral("<meta http-equiv=\"refresh\" content=\"%1\"/>").arg(aAutoRefreshSeconds)
        : QString();
    return QzStrUtils::ReplaceAll(s, QStringLiteral("{{autoReload}}"), reload);
}

// Works in one pass over the input, so the "&" of an inserted reference is not escaped again. A
// second call would do that, turning "&lt;" into "&amp;lt;", so a text must be escaped once only.
QString TQzHtmlUtils::EscapeHtmlTags(const QString& aHtml)
{
    QString out;
    out.reserve(aHtml.size() + 16);
    for (const QChar c : aHtml) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString TQzHtmlUtils::StripHtmlMarkups(const QString& aHtmlCode)
{
    QString out;
    out.reserve(aHtmlCode.size());
    int i = 0;
    while (i < aHtmlCode.size()) {
        const int lt = aHtmlCode.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            out += QStringView(aHtmlCode).mid(i);
            break;
        }
        out += QStringView(aHtmlCode).mid(i, lt - i);
        const int gt = aHtmlCode.indexOf(QLatin1Char('>'), lt + 1);
        // No closing bracket follows: "1 < 2" ends up as "1 " with the rest dropped.
        if (gt < 0)
            break;
        i = gt + 1;
    }
    return out;
}

// Red sits in the lowest byte but is written first: 0x0080FF yields FF, 80 and 00, hence
// "#FF8000". Zero-filling to width 2 keeps six digits for small bytes, and bits above the third
// byte are ignored.
QString TQzHtmlUtils::DelphiColorToHtml(TColor color)
{
    const quint32 c = static_cast<quint32>(color);
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Swaps the byte order back: "#FF8000" is read as 0xFF8000 and returned as 0x0080FF. A caller
// cannot tell real black from unreadable input, since both give 0.
TColor TQzHtmlUtils::HtmlColorToDelphiColor(const QString& aHtmlHexColor)
{
    const QString hex = aHtmlHexColor.startsWith(QLatin1Char('#')) ? aHtmlHexColor.mid(1) : aHtmlHexColor;
    bool ok = false;
    // A wrong length leaves ok false, so a short form such as "#F80" takes the same exit as bad
    // digits.
    const uint rgb = hex.size() == 6 ? hex.toUInt(&ok, 16) : 0;
    if (!ok)
        return 0;
    return static_cast<TColor>(((rgb >> 16) & 0xFF) | (((rgb >> 8) & 0xFF) << 8) | ((rgb & 0xFF) << 16));
}

TLinkKind TQzHtmlUtils::ClassifyLink(const QString& href)
{
    const QString h = href.trimmed();
    if (h.isEmpty())
        return TLinkKind::lkRefused;
    // Local paths are settled before the strict URL parsing, so a path with blanks in it is not
    // refused for its spelling.
    if (!localPathOf(h).isEmpty())
        return TLinkKind::lkLocalPath;
    const QUrl url(h, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid()
        && ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty()))
        return TLinkKind::lkWeb;
    // A mailto address has no host, so it cannot share the test above, which refuses a bare
    // "https:".
    if (url.isValid() && scheme == QLatin1String("mailto"))
        return TLinkKind::lkWeb;
    return TLinkKind::lkRefused;
}

bool TQzHtmlUtils::TryShowLinkedFileInExplorer(const QString& href)
{
    const QString path = localPathOf(href.trimmed());
    if (path.isEmpty())
        return false;
    const QFileInfo fi(path);
    // The disk decides here, as the link may name something that has since gone. True means the
    // request was passed on; its outcome is not examined.
    if (fi.isFile()) {
        QzShellUtils::ShowInExplorer(fi.absoluteFilePath());
        return true;
    }
    if (fi.isDir()) {
        QzShellUtils::ShellOpen(fi.absoluteFilePath(), true);
        return true;
    }
    return false;
}
