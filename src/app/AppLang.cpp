/*
 * Parses the built-in text table into a hash and looks up texts in it by key. The first caller on
 * any thread triggers the parse and the hash is only read afterwards; ReadTextsInBackground just
 * makes a separate thread that first caller. Translate and TLangDkLang share the hash but differ
 * on a missing key: the first falls back to a default text, the second gives an error text or
 * raises. FormatPattern fills patterns with its own parser over typed arguments, and TWinSystem
 * forwards desktop requests to the shell helpers and the host.
 */
#include "app/AppLang.h"

#include "app/AppHost.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzShellUtils.h"

#include <QHash>
#include <QLoggingCategory>

#include <mutex>
#include <thread>

namespace AppLang {
const char* LngTableData(); // the generated source
}

namespace {

// Each escape is consumed in one step from left to right, so two backslashes followed by "n" give
// a backslash and the letter, not a line break.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash that ends the text has nothing to escape and is kept as a plain character.
        if (c != u'\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        const QChar n = text[i + 1];
        if (n == u'n') {
            out += u'\n';
            ++i;
        } else if (n == u'r') {
            // "\r\n" in the table is one line break; Qt's widgets and files here use "\n".
            if (i + 3 < text.size() && text[i + 2] == u'\\' && text[i + 3] == u'n')
                i += 2;
            // For "\r\n" the index has already moved by 2; the increment below and the loop's own
            // make it 4, the length of both escapes. A lone "\r" also becomes a line break.
            out += u'\n';
            ++i;
        } else if (n == u't') {
            out += u'\t';
            ++i;
        } else if (n == u'\\') {
            out += u'\\';
            ++i;
        } else {
            // An unknown escape keeps its backslash, and the next round adds the character after
            // it.
            out += c;
        }
    }
    return out;
}

const QHash<QString, QString>& table()
{
    // Initialising a local static is thread-safe: threads that arrive during the first parse wait
    // for it and then share the result.
    static const QHash<QString, QString> t = AppLang::ParseTable(QString::fromUtf8(AppLang::LngTableData()));
    return t;
}

bool isIntegral(const QVariant& v)
{
    // Bool is not in the list, so a bool argument for "%d" raises.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort: return true;
    default: return false;
    }
}

bool isFloating(const QVariant& v)
{
    // Integers also fit the floating specifiers, so "%f" with 3 gives "3.00"; the reverse is
    // refused.
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isIntegral(v);
}

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QChar;
}

} // namespace

namespace AppLang {

std::optional<QString> FindText(const QString& key)
{
    const auto& t = table();
    auto it = t.constFind(key);
    if (it == t.constEnd())
        return std::nullopt;
    return *it;
}

int TextCount()
{
    return int(table().size());
}

void ReadTextsInBackground()
{
    // Started by the first call only (a local static). The table is one too: a `Translate` that comes
    // first waits for this read, not a second one.
    static std::jthread reader([] { (void)table(); });
}

QHash<QString, QString> ParseTable(const QString& data)
{
    QHash<QString, QString> h;
    const auto lines = QStringView(data).split(u'\n');
    for (QStringView line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        // Only the first "=" separates, so "a = b = c" gives the key "a" and the text "b = c". A
        // line without "=", or starting with it, is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        QStringView value = line.mid(eq + 1);
        // Only one space after "=" belongs to the notation; further leading spaces and all
        // trailing ones are part of the text.
        if (value.startsWith(u' '))
            value = value.mid(1);
        // insert replaces an earlier value, so the last line of a repeated key wins.
        h.insert(key, unescape(value));
    }
    return h;
}

QString TranslateFrom(const QHash<QString, QString>& t, const QString& key, const QString& defaultText)
{
    auto it = t.constFind(key);
    if (it != t.constEnd())
        return *it;
    if (!defaultText.isEmpty())
        return defaultText;
    return QStringLiteral("ERROR:") + key;
}

QString Translate(const QString& key, const QString& defaultText)
{
    return TranslateFrom(table(), key, defaultText);
}

// Reads each specifier in the order index, "-", width, precision, type. `next` is the argument
// cursor and carries over from one specifier to the next: "%1:s %s %0:s" takes arguments 1, 2 and
// 0.
QString FormatPattern(const QString& pattern, const QVariantList& args)
{
    QString out;
    int next = 0;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = pattern[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        // Moves j past the digits and tells whether there were any; `value` is 0 when there were
        // none.
        auto readNumber = [&](int& value) {
            const qsizetype start = j;
            value = 0;
            while (j < n && pattern[j].isDigit())
                value = value * 10 + pattern[j++].digitValue();
            return j > start;
        };
        int number = 0;
        const qsizetype specStart = j;
        // Digits here may be an index or a width, and only a following colon decides. For "%5d"
        // the 5 is read, no colon follows, and j goes back so that it is read again as the width.
        if (readNumber(number) && j < n && pattern[j] == u':') {
            next = number;
            ++j;
        } else {
            j = specStart;
        }
        bool left = false;
        if (j < n && pattern[j] == u'-') {
            left = true;
            ++j;
        }
        int width = 0;
        readNumber(width);
        // -1 stands for no precision, which keeps "%s" (the whole text) apart from "%.0s" (no
        // text).
        int precision = -1;
        if (j < n && pattern[j] == u'.') {
            ++j;
            if (!readNumber(precision))
                throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
        }
        if (j >= n)
            throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
        const QChar type = pattern[j].toLower();
        // Covers both a list that is used up and an explicit index beyond its end.
        if (next >= args.size())
            throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
        const QVariant& arg = args[next++];
        QString piece;
        const auto mismatch = [&] {
            return EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(pattern));
        };
        switch (type.unicode()) {
        case 'd':
        case 'u':
            if (!isIntegral(arg))
                throw mismatch();
            piece = QString::number(arg.toLongLong());
            // For integers the precision is a minimum number of digits and the sign is not
            // counted: -7 with "%.3d" gives "-007".
            if (precision > 0) {
                const bool neg = piece.startsWith(u'-');
                QString digits = neg ? piece.mid(1) : piece;
                digits = digits.rightJustified(precision, u'0');
                piece = neg ? QStringLiteral("-") + digits : digits;
            }
            break;
        case 'x':
            if (!isIntegral(arg))
                throw mismatch();
            piece = QString::number(arg.toULongLong(), 16).toUpper();
            if (precision > 0)
                piece = piece.rightJustified(precision, u'0');
            break;
        case 's':
            if (!isText(arg))
                throw mismatch();
            // For texts the precision is a maximum length: "abcdef" with "%.3s" gives "abc".
            piece = arg.toString();
            if (precision >= 0)
                piece.truncate(precision);
            break;
        case 'f':
        case 'n':
        case 'm':
            if (!isFloating(arg))
                throw mismatch();
            // All three print plain decimals, two by default, without grouping or currency sign:
            // 2.5 gives "2.50".
            piece = QString::number(arg.toDouble(), 'f', precision < 0 ? 2 : precision);
            break;
        case 'g':
            if (!isFloating(arg))
                throw mismatch();
            piece = QString::number(arg.toDouble(), 'g', precision < 0 ? 15 : precision);
            break;
        case 'e':
            if (!isFloating(arg))
                throw mismatch();
            piece = QString::number(arg.toDouble(), 'e', precision < 0 ? 15 : precision);
            break;
        case 'p':
            if (!isIntegral(arg))
                throw mismatch();
            // Padded to 16 hexadecimal digits: 255 gives "00000000000000FF".
            piece = QString::number(arg.toULongLong(), 16).toUpper().rightJustified(16, u'0');
            break;
        default: throw mismatch();
        }
        // The width only pads and never cuts: 42 with "%5d" gets three spaces in front, "ab" with
        // "%-5s" three behind.
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        // i now stands on the type letter, and the loop's increment steps past it.
        i = j;
    }
    return out;
}

QString FillPercentPlaceholders(const QString& text, const QStringList& values)
{
    QString out;
    int next = 0;
    for (QChar c : text) {
        // Once the values are used up, further percent signs stay as they are: "% of %" with the
        // single value "A" gives "A of %".
        if (c == u'%' && next < values.size())
            out += values[next++];
        else
            out += c;
    }
    return out;
}

} // namespace AppLang

QString TLangDkLang::GetConst(const QString& key, bool raiseOnError) const
{
    if (auto text = AppLang::FindText(key))
        return *text;
    if (raiseOnError)
        throw ELangError(QStringLiteral("Text not found: %1").arg(key));
    return QStringLiteral("Error: Lang ID: ") + key;
}

QString TLangDkLang::GetConstFmt(const QString& key, const QVariantList& args, bool raiseOnError) const
{
    // ELangError and EConvertError both derive from EAppBaseException, so a missing key and an
    // unfitting argument end in the same handler.
    try {
        auto text = AppLang::FindText(key);
        if (!text)
            throw ELangError(QStringLiteral("Text not found: %1").arg(key));
        return AppLang::FormatPattern(*text, args);
    } catch (const EAppBaseException&) {
        if (raiseOnError)
            throw;
        return QStringLiteral("Error: Lang ID: ") + key;
    }
}

void TWinSystem::ScreenBusy(bool busy)
{
    QzAppHooks::SetScreenBusyCursor(busy, true);
}

void TWinSystem::ShellOpenUrl(const QString& url)
{
    // Raises "ShellExecute error: %d; URL: %s" itself when the desktop refuses.
    QzShellUtils::ShellOpen(url, true, true);
}

void TWinSystem::SelectFileInShellExplorer(const QString& filePath)
{
    QzShellUtils::ShowInExplorer(filePath, true);
}

void TWinSystem::ShowAlert(const QString& text, TAlertType alertType)
{
    // The host is fetched on each call, so one installed after this object was made is used as
    // well.
    AppHost::Get()->ShowAlert(text, alertType);
}

int TWinSystem::ShowDlg(const QString& text, TMsgDlgType dlgType, int buttons)
{
    return AppHost::Get()->ShowDlg(text, dlgType, buttons);
}
