#pragma once

// Builders of small HTML snippets with exact mark-up, escaping and stripping, colour conversion,
// and what a click on a link in our HTML may do. The builders take HTML, not text: a caller that
// puts plain text (a file name, an error message) into one escapes it with EscapeHtmlTags first.
//
// The builders need no widgets, so they live here where every layer reaches them (the preview
// server's pages among them); ScrollToBottom, the one member that works on a widget, is defined by
// the widget kit (ui/QzHtmlUtils.cpp).

#include <QString>

/// A colour as the program stores it: red in the low byte, blue in the high byte (as in
/// ui/QzTaggedText.h, which adds the special values).
using TColor = qint32;

class QTextBrowser;

inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clWhite = 0xFFFFFF;

/// What a click on a link may do.
enum class TLinkKind : int { lkRefused, lkWeb, lkLocalPath };

class TQzHtmlUtils
{
public:
    static QString WrapAsGraySpan(const QString& aHtmlCode, const QString& aExtraStyles = QString());
    static bool TryWrapAsGraySpan(QString& aHtmlCode, const QString& aExtraStyles = QString());
    static bool GrayOutDomainNameOfEmailAddress(QString& aEmailAddr);
    static bool BoldUserNameOfEmailAddress(QString& aEmailAddr);
    static QString WrapAsRedSpan(const QString& aContent, const QString& aExtraStyles = QString());
    static QString WrapAsStrongTag(const QString& aText, const QString& aExtraStyles = QString());
    static QString WrapAsDiv(const QString& aHtml, const QString& aExtraStyles = QString());
    /// With the check, a text that (after blanks and control characters) starts with "<" stays as
    /// it is; otherwise "<p>" + text + "</p>".
    static QString WrapAsPTag(const QString& aText, bool aCheckTagExistence);
    static QString WrapAsNoWordwrapPTag(const QString& aContent);
    static QString WrapAsCompactParagraph(const QString& aContent);
    /// Empty when the caption is empty.
    static QString GenATag(const QString& aCaption, const QString& aHref);
    /// A centred full page; the preview server's waiting and error pages. The content is replaced
    /// first, so a placeholder inside the content is replaced as well.
    static QString WrapAsCenteredHtmlPage(const QString& aPageContent, const QString& aPageTitle,
                                          int aAutoRefreshSeconds);
    /// & < > " as character references.
    static QString EscapeHtmlTags(const QString& aHtml);
    /// Drops every "<…>" run; an unclosed "<" drops the rest.
    static QString StripHtmlMarkups(const QString& aHtmlCode);
    static QString DelphiColorToHtml(TColor color);
    /// Six hexadecimal digits, with or without "#"; anything else gives 0 (black).
    static TColor HtmlColorToDelphiColor(const QString& aHtmlHexColor);

    /// http, https and mailto links may be opened; an absolute path or file: URL may be shown in the
    /// file manager; nothing else is launched.
    static TLinkKind ClassifyLink(const QString& href);
    /// Shows an existing linked file selected in the file manager, or opens an existing linked
    /// folder there; false for anything else.
    static bool TryShowLinkedFileInExplorer(const QString& href);
    /// Scrolls the panel to the end of its document. Defined in the widget kit.
    static void ScrollToBottom(QTextBrowser* panel);
};
