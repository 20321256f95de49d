#pragma once

// How a plain-text file's bytes become the editor's text and back without changing anything the user
// did not edit: the encoding (UTF-8 with or without its byte-order mark, UTF-16 with its mark) and
// the line breaks are remembered at load and written back the same way. Bytes that are none of
// these encodings are shown read-only, never re-encoded.

#include <QByteArray>
#include <QString>

struct TTextFileFormat
{
    enum class TEncoding { Utf8, Utf16LE, Utf16BE, Unknown };
    TEncoding Encoding = TEncoding::Utf8;
    bool Bom = false;
    /// The line break found first in the file ("\n" when it has none).
    QString LineBreak = QStringLiteral("\n");
    /// The bytes are not text of a known encoding: shown as Latin-1, never written back.
    bool ReadOnly = false;
};

namespace TextFileCodec {

/// The text with every line break as "\n", and the format to write it back in.
QString Decode(const QByteArray& bytes, TTextFileFormat& format);
/// For a long UTF-8 file (with or without its mark), decoded as it is shown: its format and its
/// first lines, to the last line break within about `headBytes`, without decoding the rest (whose
/// bytes are only checked); `next` is where the rest starts. False for any other file (not UTF-8,
/// UTF-16, no line break that early): `Decode` it whole.
bool DecodeHead(const QByteArray& bytes, qsizetype headBytes, TTextFileFormat& format, QString& head, qsizetype& next);
/// The whole lines from byte `next` on, to the first line break after about `maxBytes`, or to the
/// end, decoded as `Decode` does; `next` moves past them. Empty at the end.
QString DecodeLines(const QByteArray& bytes, qsizetype& next, qsizetype maxBytes);
/// The bytes of the text (lines separated by "\n") in the format; empty for a read-only format.
QByteArray Encode(const QString& text, const TTextFileFormat& format);
/// The offset in the file's own text (its line breaks as found) turned into the offset in the
/// decoded text, where each line break is one character.
qsizetype FileOffsetToTextOffset(const QString& text, const TTextFileFormat& format, qsizetype fileOffset);

} // namespace TextFileCodec
