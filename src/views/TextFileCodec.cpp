#include "views/TextFileCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextFileCodec {

namespace {

QString firstLineBreak(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n'))
            return QStringLiteral("\n");
        if (text[i] == QLatin1Char('\r'))
            return i + 1 < text.size() && text[i + 1] == QLatin1Char('\n') ? QStringLiteral("\r\n")
                                                                           : QStringLiteral("\r");
    }
    return QStringLiteral("\n");
}

QString normaliseLineBreaks(QString text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool decodeStrict(QStringConverter::Encoding enc, QByteArrayView bytes, QString& out)
{
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    out = dec.decode(bytes);
    return !dec.hasError();
}

} // namespace

QString Decode(const QByteArray& bytes, TTextFileFormat& format)
{
    format = TTextFileFormat();
    QString text;
    const QByteArrayView all(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        format.Bom = true;
        if (!decodeStrict(QStringConverter::Utf8, all.sliced(3), text))
            format.ReadOnly = true;
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        format.Bom = true;
        const bool le = bytes.startsWith("\xFF\xFE");
        format.Encoding = le ? TTextFileFormat::TEncoding::Utf16LE : TTextFileFormat::TEncoding::Utf16BE;
        if (bytes.size() % 2 != 0
            || !decodeStrict(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, all.sliced(2), text))
            format.ReadOnly = true;
    } else if (!decodeStrict(QStringConverter::Utf8, all, text)) {
        format.ReadOnly = true;
    }
    if (format.ReadOnly) {
        format.Encoding = TTextFileFormat::TEncoding::Unknown;
        text = QString::fromLatin1(bytes);
    }
    format.LineBreak = firstLineBreak(text);
    return normaliseLineBreaks(std::move(text));
}

QByteArray Encode(const QString& text, const TTextFileFormat& format)
{
    if (format.ReadOnly)
        return QByteArray();
    QString out = text;
    if (format.LineBreak != QLatin1String("\n"))
        out.replace(QLatin1Char('\n'), format.LineBreak);
    switch (format.Encoding) {
    case TTextFileFormat::TEncoding::Utf16LE:
    case TTextFileFormat::TEncoding::Utf16BE: {
        const bool le = format.Encoding == TTextFileFormat::TEncoding::Utf16LE;
        QStringEncoder enc(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        QByteArray bytes = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        bytes += QByteArray(enc.encode(out));
        return bytes;
    }
    default: return (format.Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + out.toUtf8();
    }
}

qsizetype FileOffsetToTextOffset(const QString& text, const TTextFileFormat& format, qsizetype fileOffset)
{
    const qsizetype extra = format.LineBreak.size() - 1;
    if (extra <= 0)
        return fileOffset;
    // Each line break before the offset counts one character more in the file than in the text.
    qsizetype file = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (file >= fileOffset)
            return i;
        file += text[i] == QLatin1Char('\n') ? 1 + extra : 1;
    }
    return text.size();
}

} // namespace TextFileCodec
