#pragma once

#include "publish/template/TemplateValue.h"

#include <QList>
#include <QString>

class TTemplateContext;

/// The common functions every template context can offer.
namespace TemplateBuiltins {

/// Adds trim, lowercase, uppercase, len, isempty, default, replace, fmt, str, int and htmlescape.
void RegisterAll(TTemplateContext& ctx);

/// `text` with &, <, >, " and ' written as entities, safe inside elements and quoted attributes.
QString HtmlEscape(const QString& text);

/// Fills "%s" and "%d" of `format` in order from `args` ("%%" is a percent sign).
QString Format(const QString& format, const QList<TTemplateValue>& args);

} // namespace TemplateBuiltins
