#pragma once

#include "publish/template/TemplateAst.h"

#include <QHash>
#include <QString>
#include <memory>

class TTemplateContext;

/// A template read into its tree, with the local templates it defines (by lower-case name).
struct TParsedTemplate
{
    QString Name;
    TemplateAst::TBlock Body;
    QHash<QString, std::shared_ptr<const TemplateAst::TBlock>> LocalTemplates;
};

namespace TemplateParser {

/// Parses `text` with the context's script tokens and options; throws `ETemplateError` (naming
/// `name` and the line) for bad syntax.
std::unique_ptr<TParsedTemplate> Parse(const QString& text, const TTemplateContext& ctx, const QString& name);

/// `text` with every run of line breaks (and the blanks on the empty lines between them) reduced to
/// its first line break.
QString CollapseNewlines(const QString& text);

} // namespace TemplateParser
