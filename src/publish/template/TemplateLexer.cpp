/*
 * Cuts template source into tokens in a single pass from left to right, switching between two
 * modes: outside a script it copies literal text up to the next start token, inside one it reads
 * words, numbers, strings and operators up to the end token. Each turn of the main loop moves
 * `pos` forward, leaves the loop or throws. `line` advances with `pos`, so a token carries the
 * line on which it begins.
 */
#include "publish/template/TemplateLexer.h"

#include "publish/template/TemplateContext.h"

namespace {

// The range is half open, [from, to). Only LF is counted, so CR LF adds one line.
int CountLines(const QString& s, qsizetype from, qsizetype to)
{
    int n = 0;
    for (qsizetype i = from; i < to; ++i)
        if (s.at(i) == QLatin1Char('\n'))
            ++n;
    return n;
}

// Digits are excluded, so "2x" splits into the number 2 and the word x.
bool IsIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

std::vector<TTemplateToken> TemplateLexer::Tokenize(const QString& src, const QString& startToken,
                                                    const QString& endToken, const QString& name)
{
    // An empty token would match at any position without moving `pos`, so the scan could go round
    // forever.
    if (startToken.isEmpty() || endToken.isEmpty())
        throw MakeTemplateError(name, 1, QStringLiteral("The script start and end tokens must not be empty"));
    std::vector<TTemplateToken> out;
    const qsizetype n = src.size();
    qsizetype pos = 0;
    int line = 1;
    bool inScript = false;
    int scriptLine = 1;
    auto pushTok = [&](TTemplateToken::TKind k, const QString& text, int atLine) {
        TTemplateToken t;
        t.Kind = k;
        t.Text = text;
        if (k == TTemplateToken::TKind::Ident)
            t.Lower = text.toLower();
        t.Line = atLine;
        out.push_back(std::move(t));
    };

    while (pos < n) {
        if (!inScript) {
            const qsizetype at = src.indexOf(startToken, pos);
            const qsizetype textEnd = at < 0 ? n : at;
            if (textEnd > pos)
                pushTok(TTemplateToken::TKind::Text, src.mid(pos, textEnd - pos), line);
            // Counted after the text is pushed, so the text keeps its first line and the start
            // token gets its own.
            line += CountLines(src, pos, textEnd);
            if (at < 0)
                break;
            pushTok(TTemplateToken::TKind::ScriptStart, startToken, line);
            scriptLine = line;
            pos = at + startToken.size();
            inScript = true;
            continue;
        }
        const QChar c = src.at(pos);
        if (c.isSpace()) {
            if (c == QLatin1Char('\n'))
                ++line;
            ++pos;
            continue;
        }
        // Tested ahead of the operators, so an end token that begins with an operator character
        // still closes the script. Strings and comments are consumed whole below, so an end token
        // inside them is not seen here.
        if (QStringView(src).mid(pos, endToken.size()) == endToken) {
            pushTok(TTemplateToken::TKind::ScriptEnd, endToken, line);
            pos += endToken.size();
            inScript = false;
            continue;
        }
        // Must come before the operator table, which would take "(" alone. The search starts two
        // characters on, so "(*)" does not close itself. The first "*)" ends the comment: comments
        // do not nest.
        if (c == QLatin1Char('(') && pos + 1 < n && src.at(pos + 1) == QLatin1Char('*')) {
            const qsizetype close = src.indexOf(QLatin1String("*)"), pos + 2);
            if (close < 0)
                throw MakeTemplateError(name, line, QStringLiteral("A comment \"(*\" is not closed by \"*)\""));
            line += CountLines(src, pos, close);
            pos = close + 2;
            continue;
        }
        if (IsIdentStart(c)) {
            const qsizetype b = pos;
            while (pos < n && IsIdentPart(src.at(pos)))
                ++pos;
            pushTok(TTemplateToken::TKind::Ident, src.mid(b, pos - b), line);
            continue;
        }
        if (c.isDigit()) {
            const qsizetype b = pos;
            while (pos < n && src.at(pos).isDigit())
                ++pos;
            // The dot joins the number only when a digit follows: "1.5" is one token, "1.x" gives
            // 1, "." and x.
            if (pos + 1 < n && src.at(pos) == QLatin1Char('.') && src.at(pos + 1).isDigit()) {
                ++pos;
                while (pos < n && src.at(pos).isDigit())
                    ++pos;
            }
            pushTok(TTemplateToken::TKind::Number, src.mid(b, pos - b), line);
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Strings in either quote; the quote itself is written twice inside. Backslashes stay
            // as they are, so Windows-style paths in shortcodes keep working.
            const int startLine = line;
            QString value;
            ++pos;
            bool closed = false;
            while (pos < n) {
                const QChar d = src.at(pos);
                // 'it''s' yields it's, and '' alone yields an empty string.
                if (d == c) {
                    if (pos + 1 < n && src.at(pos + 1) == c) {
                        value += c;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                if (d == QLatin1Char('\n'))
                    ++line;
                value += d;
                ++pos;
            }
            if (!closed)
                throw MakeTemplateError(name, startLine, QStringLiteral("A string is not closed"));
            pushTok(TTemplateToken::TKind::String, value, startLine);
            continue;
        }
        // The first match wins, so longer operators stand before their own prefixes: with "<"
        // first, "<=" would come out as two tokens.
        static const char* const kOps[] = {":=", "==", "<>", "!=", "<=", ">=", "=", "<", ">", "+", "-",
                                           "*",  "/",  "(",  ")",  "[",  "]",  ",", ".", ";", "?", ":"};
        bool matched = false;
        for (const char* op : kOps) {
            const QLatin1String o(op);
            if (QStringView(src).mid(pos, o.size()) == o) {
                pushTok(TTemplateToken::TKind::Op, QString(o), line);
                pos += o.size();
                matched = true;
                break;
            }
        }
        if (!matched)
            throw MakeTemplateError(name, line, QStringLiteral("Unexpected character '%1'").arg(c));
    }
    // Reported at the line where the script was opened, not at the end of the source.
    if (inScript)
        throw MakeTemplateError(name, scriptLine,
                                QStringLiteral("\"%1\" is not closed by \"%2\"").arg(startToken, endToken));
    pushTok(TTemplateToken::TKind::Eof, QString(), line);
    return out;
}
