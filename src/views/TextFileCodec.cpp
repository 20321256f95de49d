/*
 * Converts between a text file's bytes and text whose line breaks are all "\n". Decode takes a
 * whole file at once, while DecodeHead and then repeated DecodeLines calls deliver a long UTF-8
 * file in pieces, with the caller carrying the byte position `next` between them. DecodeHead must
 * succeed first, because DecodeLines checks no bytes itself. The format filled in at load is what
 * Encode and FileOffsetToTextOffset later need to restore or measure the file's own form.
 */
#include "views/TextFileCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace TextFileCodec {

namespace {

// The first break decides for the whole text: "a\r\nb\nc" gives "\r\n". A "\r" that is the last
// character counts as a lone one.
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
    // The pairs must go first; replacing single "\r" first would turn "a\r\nb" into "a\n\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool decodeStrict(QStringConverter::Encoding enc, QByteArrayView bytes, QString& out)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of being held
    // back for a further call.
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    // The conversion runs during this assignment, so hasError() tells something only after it.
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
        // Two bytes of mark plus two per unit make an even total, so an odd size means a broken
        // last unit.
        if (bytes.size() % 2 != 0
            || !decodeStrict(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE, all.sliced(2), text))
            format.ReadOnly = true;
    } else if (!decodeStrict(QStringConverter::Utf8, all, text)) {
        format.ReadOnly = true;
    }
    // Latin-1 maps each byte to one character and cannot fail. It starts again from all bytes, the
    // mark included, and replaces whatever the failed attempt left in `text`.
    if (format.ReadOnly) {
        format.Encoding = TTextFileFormat::TEncoding::Unknown;
        text = QString::fromLatin1(bytes);
    }
    format.LineBreak = firstLineBreak(text);
    return normaliseLineBreaks(std::move(text));
}

bool DecodeHead(const QByteArray& bytes, qsizetype headBytes, TTextFileFormat& format, QString& head, qsizetype& next)
{
    // In UTF-16 the byte 0x0A can be half of another character, so the byte searches below would
    // not work.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return false;
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const qsizetype start = bom ? 3 : 0;
    // A line break byte is never part of a longer UTF-8 sequence, so cutting after one splits no
    // character, and a CR LF pair stays together.
    const qsizetype cut = bytes.lastIndexOf('\n', start + headBytes - 1) + 1;
    // Without a "\n" in range lastIndexOf gives -1 and `cut` becomes 0. With no mark and headBytes
    // 10, the search goes back from index 9; a break at 7 gives `cut` 8.
    if (cut <= start)
        return false;
    // The whole file must be UTF-8, as Decode asks: checked in pieces that end at line breaks, so
    // that no character is split and the text of the rest is not made yet.
    QString scratch;
    for (qsizetype at = start; at < bytes.size();) {
        // The search starts at the last byte of a 64 KiB piece, so a piece runs on to the end of
        // its line. The min keeps the start inside the array for the final piece.
        const qsizetype lineEnd = bytes.indexOf('\n', std::min(bytes.size(), at + (qsizetype(64) << 10)) - 1);
        const qsizetype upTo = lineEnd < 0 ? bytes.size() : lineEnd + 1;
        // UTF-8 yields at most one UTF-16 unit per byte, so this is room enough. The buffer only
        // grows and is reused.
        if (scratch.size() < upTo - at)
            scratch.resize(upTo - at);
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        dec.appendToBuffer(scratch.data(), QByteArrayView(bytes).sliced(at, upTo - at));
        if (dec.hasError())
            return false;
        at = upTo;
    }
    // The outputs are written only from here on, so a false return leaves them untouched.
    format = TTextFileFormat();
    format.Bom = bom;
    const QString text = QString::fromUtf8(QByteArrayView(bytes).sliced(start, cut - start));
    format.LineBreak = firstLineBreak(text);
    head = normaliseLineBreaks(text);
    next = cut;
    return true;
}

QString DecodeLines(const QByteArray& bytes, qsizetype& next, qsizetype maxBytes)
{
    if (next >= bytes.size())
        return QString();
    // With `next` 20 and maxBytes 10 the search starts at index 29; a break at 33 moves `next` to
    // 34. maxBytes must be above 0, or the search finds the break just before `next` and nothing
    // advances.
    const qsizetype lineEnd = bytes.indexOf('\n', std::min(bytes.size(), next + maxBytes) - 1);
    const qsizetype upTo = lineEnd < 0 ? bytes.size() : lineEnd + 1;
    const QString text = QString::fromUtf8(QByteArrayView(bytes).sliced(next, upTo - next));
    next = upTo;
    return normaliseLineBreaks(text);
}

QByteArray Encode(const QString& text, const TTextFileFormat& format)
{
    // Empty text without a mark also encodes to no bytes, so a caller has to look at ReadOnly to
    // tell the two apart.
    if (format.ReadOnly)
        return QByteArray();
    QString out = text;
    // Relies on the text holding plain "\n" only: an existing "\r\n" would become "\r\r\n".
    if (format.LineBreak != QLatin1String("\n"))
        out.replace(QLatin1Char('\n'), format.LineBreak);
    switch (format.Encoding) {
    case TTextFileFormat::TEncoding::Utf16LE:
    case TTextFileFormat::TEncoding::Utf16BE: {
        const bool le = format.Encoding == TTextFileFormat::TEncoding::Utf16LE;
        QStringEncoder enc(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        // The encoder writes no mark unless told to, so it is put in front by hand.
        QByteArray bytes = le ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        bytes += QByteArray(enc.encode(out));
        return bytes;
    }
    default: return (format.Bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + out.toUtf8();
    }
}

qsizetype FileOffsetToTextOffset(const QString& text, const TTextFileFormat& format, qsizetype fileOffset)
{
    // 1 for "\r\n", 0 for a single-character break, where both offsets are equal. Offsets count
    // UTF-16 units, not bytes.
    const qsizetype extra = format.LineBreak.size() - 1;
    if (extra <= 0)
        return fileOffset;
    // Each line break before the offset counts one character more in the file than in the text.
    qsizetype file = 0;
    // For "ab\r\ncd", file offset 4 (the "c") gives 3, as the break moves `file` from 2 to 4.
    // Offset 3, inside the pair, also gives 3; one past the end gives the text's size.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (file >= fileOffset)
            return i;
        file += text[i] == QLatin1Char('\n') ? 1 + extra : 1;
    }
    return text.size();
}

} // namespace TextFileCodec
