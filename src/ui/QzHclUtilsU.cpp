/*
 * Opens clicked links, downloads pages and bytes, shows a downloaded page in a text browser, and
 * cleans or searches HTML. The downloads share fetch, which takes http and https addresses and
 * reports failure through an error text; the blocking callers turn that into an exception, while
 * the asynchronous one shows it in the panel. An asynchronous download marks its panel as running,
 * fetches on a worker thread and hands the result back through qApp, where the mark is cleared and
 * the panel filled. The remaining helpers keep no state.
 */
#include "ui/QzHclUtilsU.h"

#include "data/rest/QzSqlHttpClient.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzShellUtils.h"
#include "foundation/QzStrUtils.h"
#include "ui/QzHtmlUtils.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzOwnedThreads.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <libxml/tree.h>

#include <atomic>
#include <memory>

Q_LOGGING_CATEGORY(lcHcl, "quire.ui.html")

namespace {

constexpr int kTimeoutMs = 30000;

// Panels with a download under way. The pointers serve as identities and are not dereferenced
// through the set. There is no lock, so it must be used from the GUI thread alone; the worker's
// own code does not touch it.
QSet<const QTextBrowser*>& runningPanels()
{
    static QSet<const QTextBrowser*> set;
    return set;
}

constexpr int kConnectTimeoutMs = 10000;

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// One GET through libcurl (opened on first use), following redirects that keep or raise the safety.
bool fetch(const QString& aUrl, QByteArray& body, QString& error, const std::atomic<bool>* abort = nullptr)
{
    if (!isWebAddress(QUrl(aUrl, QUrl::StrictMode))) {
        error = QStringLiteral("Invalid address: %1").arg(aUrl);
        return false;
    }
    auto r = TQzSqlHttpClient::HttpGet(aUrl, kConnectTimeoutMs, kTimeoutMs, abort, true);
    // A completed transfer is not enough: a 404 without an error text fails with "HTTP status
    // 404", while a 204 succeeds with an empty body.
    const bool ok = r.Transferred && r.Status >= 200 && r.Status < 300;
    if (ok)
        body = std::move(r.Body);
    else
        error = r.Error.isEmpty() ? QStringLiteral("HTTP status %1").arg(r.Status) : r.Error;
    return ok;
}

} // namespace

bool TQzHclUtils::HtLabelDefaultUrlClickEventHandler(const QString& href)
{
    switch (TQzHtmlUtils::ClassifyLink(href)) {
    // As with ShellExecute, a result above 32 means success.
    case TLinkKind::lkWeb: return QzShellUtils::ShellOpen(href.trimmed(), true, false) > 32;
    case TLinkKind::lkLocalPath: return TQzHtmlUtils::TryShowLinkedFileInExplorer(href);
    case TLinkKind::lkRefused: break;
    }
    qCWarning(lcHcl).noquote() << "Link not opened (not http, https, mailto or a local path):" << href;
    return false;
}

QString TQzHclUtils::DownloadHtmlPageAsString(const QString& aUrl, bool aRemoveControlChars)
{
    Q_UNUSED(aRemoveControlChars);
    if (!QUrl(aUrl, QUrl::StrictMode).isValid())
        return QString();
    QByteArray body;
    QString error;
    if (!fetch(aUrl, body, error))
        throw EAppBaseException(error);
    return QString::fromUtf8(body);
}

QByteArray TQzHclUtils::DownloadBinAsBytes(const QString& aUrl, bool aIgnoreError)
{
    QByteArray body;
    QString error;
    if (!fetch(aUrl, body, error)) {
        // The caller cannot tell this empty array from a successful download with an empty body.
        if (aIgnoreError)
            return QByteArray();
        throw EAppBaseException(error);
    }
    return body;
}

void TQzHclUtils::AsyncDownloadAndShowHtml(const QString& aUrl, QTextBrowser* aHtmlPanel,
                                           const QString& aErrorPrefixedMsg, const QString& aErrorPostfixMsg)
{
    // A second request for a busy panel is dropped, even when it names another address.
    if (!aHtmlPanel || runningPanels().contains(aHtmlPanel))
        return;
    runningPanels().insert(aHtmlPanel);
    // Without this a destroyed panel would stay marked, and a new one created at the same memory
    // address would be refused. The handler uses the pointer as a key only, since the browser part
    // of the object is already gone.
    QObject::connect(
        aHtmlPanel, &QObject::destroyed, qApp,
        QzCallbackGuard::Guard(QStringLiteral("QzHclUtilsU"), [aHtmlPanel] { runningPanels().remove(aHtmlPanel); }));

    auto finish = [aUrl, aErrorPrefixedMsg, aErrorPostfixMsg](QTextBrowser* panel, bool ok, const QByteArray& body,
                                                              const QString& error) {
        // A panel no longer marked was destroyed or already served, so it must not be touched.
        if (!runningPanels().contains(panel))
            return;
        runningPanels().remove(panel);
        QString html;
        if (ok) {
            html = QString::fromUtf8(body);
        } else {
            // The error and the address are escaped because they are inserted into markup; the
            // prefix and postfix go in as HTML. The placeholder is found in any case, so {{URL}}
            // works too.
            html = aErrorPrefixedMsg
                + QStringLiteral("<p style=\"color: red\">%1</p>").arg(TQzHtmlUtils::EscapeHtmlTags(error))
                + QzStrUtils::ReplaceAllIgnoreCase(aErrorPostfixMsg, QStringLiteral("{{url}}"),
                                                   TQzHtmlUtils::EscapeHtmlTags(aUrl));
        }
        // Set before the content, so code reacting to the new text already finds the new address.
        panel->setProperty("currentFile", aUrl);
        panel->setHtml(html);
    };

    QPointer<QTextBrowser> guarded(aHtmlPanel);
    if (!isWebAddress(QUrl(aUrl, QUrl::StrictMode))) {
        const QString error = QStringLiteral("Invalid address: %1").arg(aUrl);
        // Even this immediate failure arrives through the event loop, so the panel never changes
        // during the call itself. With the panel as context, the timer is dropped if the panel
        // goes first.
        QTimer::singleShot(0, aHtmlPanel,
                           QzCallbackGuard::Guard(QStringLiteral("QzHclUtilsU"), [guarded, finish, error] {
                               if (guarded)
                                   finish(guarded.data(), false, QByteArray(), error);
                           }));
        return;
    }
    // The transfer runs on a thread of its own; when the panel goes, or the program ends, it is broken
    // off and its answer dropped. The program's end waits for that thread, so that the transfer's
    // connection and the TLS library's state of the thread are freed while the library is still there.
    auto abort = std::make_shared<std::atomic<bool>>(false);
    QObject::connect(aHtmlPanel, &QObject::destroyed, qApp,
                     QzCallbackGuard::Guard(QStringLiteral("QzHclUtilsU"), [abort] { abort->store(true); }));
    QzOwnedThreads::Start(
        QStringLiteral("download of %1").arg(aUrl),
        [aUrl, abort, guarded, finish] {
            QByteArray body;
            QString error;
            const bool ok = fetch(aUrl, body, error, abort.get());
            // Once aborted, nothing is posted. The worker only carries the guarded pointer along
            // and leaves testing it to the code run through qApp.
            if (abort->load())
                return;
            QzCallbackGuard::Later(qApp, QStringLiteral("QzHclUtilsU"), [guarded, finish, ok, body, error] {
                // The panel may have gone between posting and running, so it is tested again here.
                if (guarded)
                    finish(guarded.data(), ok, body, error);
            });
        },
        abort);
}

bool TQzHclUtils::IsDownloadRunning(const QTextBrowser* aHtmlPanel)
{
    return runningPanels().contains(aHtmlPanel);
}

QString TQzHclUtils::RemoveControlCharactersFromHtml(const QString& aHtmlCode, bool aRemoveTab, bool aRemoveLineBreaks)
{
    QString r;
    r.reserve(aHtmlCode.size());
    for (QChar c : aHtmlCode) {
        // With tabs kept, "a", code 1, tab, "b" becomes "a", tab, "b". Codes from 0x20 up,
        // including 0x7F, pass through.
        if (c.unicode() < 0x20) {
            const bool keep = (c == u'\t' && !aRemoveTab) || ((c == u'\n' || c == u'\r') && !aRemoveLineBreaks);
            if (!keep)
                continue;
        }
        r += c;
    }
    return r;
}

QString TQzHclUtils::ConvertLinebreaksToBr(const QString& aHtmlCode)
{
    QString s = aHtmlCode;
    // The pair must go first, or each Windows line end would become two breaks: "a\r\nb\n" gives
    // "a<br>b<br>".
    s.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    s.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return s;
}

_xmlNode* TQzHclUtils::GetFirstTextChild(_xmlNode* aParent)
{
    // Searches depth first in document order and ignores the parent's own type. A text node of
    // mere white space counts as found. A null parent gives null, and the node returned still
    // belongs to its tree.
    for (xmlNode* child = aParent ? aParent->children : nullptr; child; child = child->next) {
        if (child->type == XML_TEXT_NODE)
            return child;
        if (child->children)
            if (xmlNode* found = GetFirstTextChild(child))
                return found;
    }
    return nullptr;
}

_xmlNode* TQzHclUtils::FindChildElementByTagClass(_xmlNode* aParent, const QString& aTag,
                                                  const QString& aStyleClassName)
{
    const QByteArray tag = aTag.toUtf8();
    const QByteArray cls = aStyleClassName.toUtf8();
    for (xmlNode* child = aParent ? aParent->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // Tag and class are compared exactly, case included, and the class as the whole attribute:
        // looking for "note" does not match class="note big".
        if (child->name && tag == reinterpret_cast<const char*>(child->name)) {
            // libxml2 returns a copy that the caller must free, so the comparison is finished and
            // the copy released before either way out. A missing attribute gives null and never
            // matches, not even an empty class name.
            xmlChar* value = xmlGetProp(child, reinterpret_cast<const xmlChar*>("class"));
            const bool match = value && cls == reinterpret_cast<const char*>(value);
            xmlFree(value);
            if (match)
                return child;
        }
        // A child's whole subtree is searched before its next sibling, so the first match in
        // document order wins.
        if (xmlNode* found = FindChildElementByTagClass(child, aTag, aStyleClassName))
            return found;
    }
    return nullptr;
}

bool TQzHclUtils::IsHtml(const QString& aText)
{
    const QString t = aText.trimmed();
    // A cheap test on the first non-blank character, not a parse: "<5 items" counts as HTML, "see
    // <b>this</b>" does not.
    return !t.isEmpty() && t.startsWith(QLatin1Char('<'));
}

QString TQzHclUtils::ExtractTextFromHtml(const QString& aStr)
{
    // Plain text comes back untouched, entities included: "a &amp; b" stays as it is, while
    // "<b>a</b> &amp; b" becomes "a & b".
    if (!IsHtml(aStr))
        return aStr;
    try {
        QTextDocument doc;
        doc.setHtml(aStr);
        return doc.toPlainText();
    } catch (...) {
        return aStr;
    }
}
