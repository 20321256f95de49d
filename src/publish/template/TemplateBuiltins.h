#pragma once

#include "publish/template/TemplateValue.h"

#include <QList>
#include <QString>

class TTemplateContext;

/// The common functions every template context can offer.
namespace TemplateBuiltins {

/// Adds trim, lowercase, uppercase, len, isempty, default, replace, fmt, str, int, print and htmlescape (which escapes braces too).
void RegisterAll(TTemplateContext& ctx);

/// `text` with &, <, >, " and ' written as entities, safe inside elements and quoted attributes.
QString HtmlEscape(const QString& text);

/// Fills "%s" and "%d" of `format` in order from `args` ("%%" is a percent sign). Fails once the
/// text grows past MaxTextLength().
QString Format(const QString& format, const QList<TTemplateValue>& args);

/// The longest text a function may build while a render runs on this thread: the render's output
/// bound (unbounded outside a render). A function whose text can grow faster than its arguments
/// checks against it before building, so one call cannot take the memory the bound protects.
qsizetype MaxTextLength();
/// Throws ETemplateError when a text of `length` characters would pass MaxTextLength().
void CheckTextLength(qsizetype length);

/// Sets MaxTextLength() on this thread while it lives (the engine does so around every call).
class TTextLengthScope
{
public:
    explicit TTextLengthScope(qsizetype maxLength);
    ~TTextLengthScope();
    TTextLengthScope(const TTextLengthScope&) = delete;
    TTextLengthScope& operator=(const TTextLengthScope&) = delete;

private:
    qsizetype FOuter;
};

} // namespace TemplateBuiltins
