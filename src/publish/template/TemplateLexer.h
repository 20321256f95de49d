#pragma once

#include <QString>
#include <vector>

/// One token of a template: literal text outside the script tokens, the script tokens themselves, or
/// a word, number, string or operator inside them.
struct TTemplateToken
{
    enum class TKind { Text, ScriptStart, ScriptEnd, Ident, Number, String, Op, Eof };
    TKind Kind = TKind::Eof;
    QString Text;  // the literal text, word, operator, number or string value
    QString Lower; // `Text` in lower case, for words
    int Line = 1;
};

/// Splits a template into tokens. The script tokens are configurable ("<%" "%>" by default, "{{" "}}"
/// for page templates). Comments "(* ... *)" inside scripts are dropped.
namespace TemplateLexer {

/// Throws `ETemplateError` naming `templateName` for an unclosed script, string or comment and for a
/// character that starts no token.
std::vector<TTemplateToken> Tokenize(const QString& text, const QString& startToken, const QString& endToken,
                                     const QString& templateName);

} // namespace TemplateLexer
