#pragma once

// Helpers around our HTML views: what a click on a link does, fetching a page, showing a page
// fetched in the background in a panel, plain-text helpers, and finding nodes in a parsed page.

#include <QByteArray>
#include <QString>

class QTextBrowser;
struct _xmlNode; // an element or text of a parsed HTML document (libxml2's tree)

class TQzHclUtils
{
public:
    /// Opens an http, https or mailto link with the desktop and shows a local path in the file
    /// manager; anything else is refused and logged. Answers whether something was done.
    static bool HtLabelDefaultUrlClickEventHandler(const QString& href);
    /// GET of `aUrl` as UTF-8 text; an address that cannot be parsed gives an empty text; a
    /// failed request raises. `aRemoveControlChars` is accepted and the text returned as received.
    static QString DownloadHtmlPageAsString(const QString& aUrl, bool aRemoveControlChars = true);
    /// GET of `aUrl` as bytes; a failure raises unless `aIgnoreError` (then empty).
    static QByteArray DownloadBinAsBytes(const QString& aUrl, bool aIgnoreError);
    /// Fetches the page in the background and shows it in the panel; a failure shows the prefix,
    /// the escaped message in red and the postfix (with "{{url}}" filled). A panel that is still
    /// loading ignores a second call; a panel destroyed meanwhile gets nothing.
    static void AsyncDownloadAndShowHtml(const QString& aUrl, QTextBrowser* aHtmlPanel,
                                         const QString& aErrorPrefixedMsg, const QString& aErrorPostfixMsg);
    /// Whether a download into the panel is running.
    static bool IsDownloadRunning(const QTextBrowser* aHtmlPanel);
    static QString RemoveControlCharactersFromHtml(const QString& aHtmlCode, bool aRemoveTab, bool aRemoveLineBreaks);
    static QString ConvertLinebreaksToBr(const QString& aHtmlCode);
    /// Depth first, children in order: the first text node below `aParent` (a child with children
    /// of its own is searched before its next sibling); null when there is none.
    static _xmlNode* GetFirstTextChild(_xmlNode* aParent);
    /// Depth first, in document order: the first element below `aParent` whose tag is `aTag` and
    /// whose "class" attribute is `aStyleClassName` (both exactly, with case); null when none.
    static _xmlNode* FindChildElementByTagClass(_xmlNode* aParent, const QString& aTag, const QString& aStyleClassName);
    static bool IsHtml(const QString& aText);
    /// The text of an HTML text; anything else comes back unchanged.
    static QString ExtractTextFromHtml(const QString& aStr);
};
