/*
 * Supplies the functions templates call by name and the text bound they share. The functions take
 * evaluated arguments and give back a new value, writing nothing to the render's output
 * themselves. The bound is a variable of the thread, set and restored by TTextLengthScope; Format
 * and "replace" test it before they enlarge a text, and fail with ETemplateError when it would be
 * passed.
 */
#include "publish/template/TemplateBuiltins.h"

#include "publish/template/TemplateContext.h"

#include <limits>

namespace {

// One value per thread, so renders on different threads do not change each other's bound.
thread_local qsizetype tMaxTextLength = std::numeric_limits<qsizetype>::max();

// Decides for "isempty" and "default". Zero and false are not empty, so default(0, 5) gives 0; a
// text of blanks is not empty either.
bool IsEmptyValue(const TTemplateValue& v)
{
    switch (v.Kind()) {
    case TTemplateValue::TKind::Null: return true;
    case TTemplateValue::TKind::Text: return v.ToText().isEmpty();
    case TTemplateValue::TKind::List: return !v.AsList() || v.AsList()->Count() == 0;
    default: return false;
    }
}

} // namespace

qsizetype TemplateBuiltins::MaxTextLength()
{
    return tMaxTextLength;
}

void TemplateBuiltins::CheckTextLength(qsizetype length)
{
    // A text of exactly the maximum length passes.
    if (length > tMaxTextLength)
        throw ETemplateError(QStringLiteral("The text would grow to more than %1 characters").arg(tMaxTextLength));
}

// The former bound is kept and put back by the destructor, so scopes can nest and an exception
// also restores it.
TemplateBuiltins::TTextLengthScope::TTextLengthScope(qsizetype maxLength) : FOuter(tMaxTextLength)
{
    tMaxTextLength = maxLength;
}

TemplateBuiltins::TTextLengthScope::~TTextLengthScope()
{
    tMaxTextLength = FOuter;
}

QString TemplateBuiltins::HtmlEscape(const QString& text)
{
    // Braces are escaped too: a name holding "{{" must never reach a later template pass as code.
    // Runs of plain characters are appended whole; most texts have nothing to escape.
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    // Start of the plain characters not yet copied. For "a<b" the match at 1 copies "a", adds
    // "&lt;" and moves this to 2; the tail "b" follows after the loop.
    qsizetype runStart = 0;
    QString out;
    for (qsizetype i = 0; i < n; ++i) {
        QLatin1String rep;
        switch (data[i].unicode()) {
        case '&': rep = QLatin1String("&amp;"); break;
        case '<': rep = QLatin1String("&lt;"); break;
        case '>': rep = QLatin1String("&gt;"); break;
        case '"': rep = QLatin1String("&quot;"); break;
        case '\'': rep = QLatin1String("&#39;"); break;
        case '{': rep = QLatin1String("&#123;"); break;
        case '}': rep = QLatin1String("&#125;"); break;
        default: continue;
        }
        // True at the first replacement only, since an entity is appended right after it.
        if (out.isEmpty())
            out.reserve(n + n / 8 + 8);
        out.append(data + runStart, i - runStart);
        out.append(rep);
        runStart = i + 1;
    }
    // A replacement sets runStart to at least 1, so 0 means nothing was replaced and the text goes
    // back without a copy being built.
    if (runStart == 0)
        return text;
    out.append(data + runStart, n - runStart);
    return out;
}

// Scans once from left to right, so a "%" inside an inserted argument is not read as a
// placeholder. With "Done" and 40, "%s: %d%%" gives "Done: 40%". Surplus arguments are ignored,
// missing ones fail.
QString TemplateBuiltins::Format(const QString& format, const QList<TTemplateValue>& args)
{
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A "%" at the very end has no letter after it and is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar k = format.at(i + 1).toLower();
        if (k == QLatin1Char('%')) {
            out += QLatin1Char('%');
        } else if (k == QLatin1Char('s') || k == QLatin1Char('d')) {
            if (next >= args.size())
                throw ETemplateError(QStringLiteral("Too few arguments for \"%1\"").arg(format));
            const TTemplateValue& a = args.at(next++);
            const QString piece = k == QLatin1Char('d') ? QString::number(a.ToInt()) : a.ToText();
            CheckTextLength(out.size() + piece.size());
            out += piece;
        } else {
            throw ETemplateError(QStringLiteral("Unsupported placeholder \"%%%1\"").arg(format.at(i + 1)));
        }
        // Steps over the placeholder's second character.
        ++i;
    }
    return out;
}

void TemplateBuiltins::RegisterAll(TTemplateContext& ctx)
{
    using Args = QList<TTemplateValue>;
    ctx.AddFunction(QStringLiteral("trim"), 1, 1,
                    [](const Args& a) { return TTemplateValue(a[0].ToText().trimmed()); });
    ctx.AddFunction(QStringLiteral("lowercase"), 1, 1,
                    [](const Args& a) { return TTemplateValue(a[0].ToText().toLower()); });
    ctx.AddFunction(QStringLiteral("uppercase"), 1, 1,
                    [](const Args& a) { return TTemplateValue(a[0].ToText().toUpper()); });
    ctx.AddFunction(QStringLiteral("len"), 1, 1, [](const Args& a) {
        if (const ITemplateList* l = a[0].AsList())
            return TTemplateValue(qint64(l->Count()));
        return TTemplateValue(qint64(a[0].ToText().size()));
    });
    ctx.AddFunction(QStringLiteral("isempty"), 1, 1, [](const Args& a) { return TTemplateValue(IsEmptyValue(a[0])); });
    ctx.AddFunction(QStringLiteral("default"), 2, 2, [](const Args& a) { return IsEmptyValue(a[0]) ? a[1] : a[0]; });
    // Argument order: what to look for, what to put in its place, the text to change.
    ctx.AddFunction(QStringLiteral("replace"), 3, 3, [](const Args& a) {
        const QString search = a[0].ToText();
        QString text = a[2].ToText();
        // An empty search matches everywhere without moving the index on, so the counting loop
        // below would not end.
        if (search.isEmpty())
            return TTemplateValue(text);
        const QString with = a[1].ToText();
        if (with.size() > search.size()) {
            // Sized before it is built: each match can multiply the text.
            qint64 matches = 0;
            for (qsizetype i = text.indexOf(search); i >= 0; i = text.indexOf(search, i + search.size()))
                ++matches;
            // Ten characters with three matches of a one-character search and a five-character
            // replacement give 10 + 3 * 4 = 22. The sum is capped before it is narrowed to
            // qsizetype.
            CheckTextLength(qsizetype(qMin<qint64>(text.size() + matches * (with.size() - search.size()),
                                                   std::numeric_limits<qsizetype>::max())));
        }
        return TTemplateValue(text.replace(search, with));
    });
    // The first argument is the format and the rest fill it; -1 leaves their number open.
    ctx.AddFunction(QStringLiteral("fmt"), 1, -1,
                    [](const Args& a) { return TTemplateValue(Format(a[0].ToText(), a.mid(1))); });
    ctx.AddFunction(QStringLiteral("str"), 1, 1, [](const Args& a) { return TTemplateValue(a[0].ToText()); });
    ctx.AddFunction(QStringLiteral("int"), 1, 1, [](const Args& a) { return TTemplateValue(a[0].ToInt()); });
    ctx.AddFunction(QStringLiteral("print"), 1, 1, [](const Args& a) { return TTemplateValue(a[0].ToText()); });
    ctx.AddFunction(QStringLiteral("htmlescape"), 1, 1,
                    [](const Args& a) { return TTemplateValue(HtmlEscape(a[0].ToText())); });
}
