#include "ui/QzHclUtilsU.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzShellUtils.h"
#include "foundation/QzStrUtils.h"
#include "ui/QzHtmlUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcHcl, "quire.ui.html")

namespace {

constexpr int kTimeoutMs = 30000;

QSet<const QTextBrowser*>& runningPanels()
{
    static QSet<const QTextBrowser*> set;
    return set;
}

QNetworkRequest makeRequest(const QUrl& url)
{
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setTransferTimeout(kTimeoutMs);
    return req;
}

bool fetch(const QString& aUrl, QByteArray& body, QString& error)
{
    const QUrl url(aUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        error = QStringLiteral("Invalid address: %1").arg(aUrl);
        return false;
    }
    QNetworkAccessManager nam;
    QEventLoop loop;
    QNetworkReply* reply = nam.get(makeRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok)
        body = reply->readAll();
    else
        error = reply->errorString();
    delete reply;
    return ok;
}

} // namespace

bool TQzHclUtils::HtLabelDefaultUrlClickEventHandler(const QString& href)
{
    switch (TQzHtmlUtils::ClassifyLink(href)) {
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
        if (aIgnoreError)
            return QByteArray();
        throw EAppBaseException(error);
    }
    return body;
}

void TQzHclUtils::AsyncDownloadAndShowHtml(const QString& aUrl, QTextBrowser* aHtmlPanel,
                                           const QString& aErrorPrefixedMsg, const QString& aErrorPostfixMsg)
{
    if (!aHtmlPanel || runningPanels().contains(aHtmlPanel))
        return;
    runningPanels().insert(aHtmlPanel);
    QObject::connect(
        aHtmlPanel, &QObject::destroyed, qApp,
        QzCallbackGuard::Guard(QStringLiteral("QzHclUtilsU"), [aHtmlPanel] { runningPanels().remove(aHtmlPanel); }));

    auto finish = [aUrl, aErrorPrefixedMsg, aErrorPostfixMsg](QTextBrowser* panel, bool ok, const QByteArray& body,
                                                              const QString& error) {
        if (!runningPanels().contains(panel))
            return;
        runningPanels().remove(panel);
        QString html;
        if (ok) {
            html = QString::fromUtf8(body);
        } else {
            html = aErrorPrefixedMsg
                + QStringLiteral("<p style=\"color: red\">%1</p>").arg(TQzHtmlUtils::EscapeHtmlTags(error))
                + QzStrUtils::ReplaceAllIgnoreCase(aErrorPostfixMsg, QStringLiteral("{{url}}"),
                                                   TQzHtmlUtils::EscapeHtmlTags(aUrl));
        }
        panel->setProperty("currentFile", aUrl);
        panel->setHtml(html);
    };

    const QUrl url(aUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    QPointer<QTextBrowser> guarded(aHtmlPanel);
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        const QString error = QStringLiteral("Invalid address: %1").arg(aUrl);
        QTimer::singleShot(0, aHtmlPanel,
                           QzCallbackGuard::Guard(QStringLiteral("QzHclUtilsU"), [guarded, finish, error] {
                               if (guarded)
                                   finish(guarded.data(), false, QByteArray(), error);
                           }));
        return;
    }
    // The reply lives with the panel's own manager: when the panel goes, the request is aborted.
    auto* nam = new QNetworkAccessManager(aHtmlPanel);
    QNetworkReply* reply = nam->get(makeRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, aHtmlPanel,
                     QzCallbackGuard::Guard(QStringLiteral("QzHclUtilsU"), [guarded, reply, nam, finish] {
                         const bool ok = reply->error() == QNetworkReply::NoError;
                         const QByteArray body = ok ? reply->readAll() : QByteArray();
                         const QString error = ok ? QString() : reply->errorString();
                         reply->deleteLater();
                         nam->deleteLater();
                         if (guarded)
                             finish(guarded.data(), ok, body, error);
                     }));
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
    s.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    s.replace(QLatin1Char('\r'), QLatin1String("<br>"));
    return s;
}

bool TQzHclUtils::IsHtml(const QString& aText)
{
    const QString t = aText.trimmed();
    return !t.isEmpty() && t.startsWith(QLatin1Char('<'));
}

QString TQzHclUtils::ExtractTextFromHtml(const QString& aStr)
{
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
