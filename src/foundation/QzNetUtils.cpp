#include "foundation/QzNetUtils.h"

namespace QzNetUtils {

namespace {

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

bool IsFileUrl(const QString& url)
{
    return url.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive);
}

QString StripUrlQuery(const QString& url)
{
    const qsizetype pos = url.indexOf(u'?');
    if (pos <= 0)
        return url;
    return url.left(pos);
}

QString PercentDecode(const QString& text)
{
    // Decoded bytes are collected and turned into text as UTF-8, so multi-byte escapes
    // ("%C3%A9") come out as one character.
    QByteArray bytes;
    bytes.reserve(text.size());
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            bytes.append(c);
            continue;
        }
        const int hi = i + 1 < utf8.size() ? hexValue(char16_t(uchar(utf8.at(i + 1)))) : -1;
        const int lo = i + 2 < utf8.size() ? hexValue(char16_t(uchar(utf8.at(i + 2)))) : -1;
        if (hi < 0 || lo < 0)
            throw EUrlDecodeError(QStringLiteral("String to be decoded contains invalid % escape sequence"));
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    return QString::fromUtf8(bytes);
}

QString FileUrlToPath(const QString& url)
{
    // The query goes first: a decoded "%3F" is part of a Linux file name, not a query.
    QString path = PercentDecode(StripUrlQuery(url));
    // "file:///home/a" -> "/home/a": removing "file://" keeps the path's own leading "/".
    path.replace(QLatin1String("file://"), QString());
    return path;
}

QString GetUrlLastSegment(const QString& url)
{
    const qsizetype pos = url.lastIndexOf(u'/');
    if (pos < 0)
        return QString();
    return StripUrlQuery(url.mid(pos + 1));
}

bool EndsWithSlash(const QString& url)
{
    return url.endsWith(u'/');
}

} // namespace QzNetUtils
