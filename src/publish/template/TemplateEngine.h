#pragma once

#include "publish/template/TemplateContext.h"
#include "publish/template/TemplateValue.h"

#include <QString>
#include <memory>

struct TParsedTemplate;

/// A parsed template, ready to render any number of times (also from several threads at once).
class TTemplate
{
public:
    /// Parses `text` with the context's tokens and options. `name` appears in every error message.
    /// Throws `ETemplateError` for bad syntax.
    static std::shared_ptr<const TTemplate> Parse(const TTemplateContext& ctx, const QString& text,
                                                  const QString& name = QString());
    ~TTemplate();

    QString Name() const;
    /// Renders the template against `data` (its members are the template's top-level names). Values
    /// are inserted as they are: nothing is escaped unless the template asks for it. Throws
    /// `ETemplateError` naming the template and line for unknown names, failed functions and for a
    /// render that exceeds the context's bounds.
    QString Render(const TTemplateContext& ctx, const TTemplateValue& data) const;

private:
    explicit TTemplate(std::unique_ptr<TParsedTemplate> parsed);
    std::unique_ptr<TParsedTemplate> FParsed;
};

namespace TemplateEngine {

/// Parses and renders `text` in one go.
QString Eval(const TTemplateContext& ctx, const QString& text, const TTemplateValue& data,
             const QString& name = QString());

} // namespace TemplateEngine
