/*
 * Stores a context's functions under lower-case names, so that calls match without case, and words
 * the errors that name a template and a line.
 */
#include "publish/template/TemplateContext.h"

#include "publish/template/TemplateBuiltins.h"

void TTemplateContext::AddFunction(const QString& name, int minArgs, int maxArgs, TTemplateFunction fn)
{
    FFunctions.insert(name.toLower(), TFunctionEntry{name, minArgs, maxArgs, std::move(fn)});
}

void TTemplateContext::RegisterDefaultFunctions()
{
    TemplateBuiltins::RegisterAll(*this);
}

const TTemplateContext::TFunctionEntry* TTemplateContext::FindFunction(const QString& lowerName) const
{
    const auto it = FFunctions.constFind(lowerName);
    // Points into the hash: adding functions later can invalidate it, so none may be added during
    // a render.
    return it == FFunctions.constEnd() ? nullptr : &it.value();
}

ETemplateError MakeTemplateError(const QString& templateName, int line, const QString& message)
{
    const QString name = templateName.isEmpty() ? QStringLiteral("(unnamed)") : templateName;
    return ETemplateError(QStringLiteral("Template '%1', line %2: %3").arg(name).arg(line).arg(message));
}
