#pragma once

#include "foundation/AppBaseException.h"
#include "publish/template/TemplateValue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>

/// A template that cannot be parsed or evaluated; the message names the template and the line.
QUIRE_DECLARE_EXCEPTION(ETemplateError, EAppBaseException)

/// The error for `line` of the template `templateName`: "Template 'name', line N: message".
ETemplateError MakeTemplateError(const QString& templateName, int line, const QString& message);

/// Evaluation options of a template context (bit n of `TTemplateEvaluationOptions` for ordinal n).
enum class TTemplateEvaluationOption : int {
    /// Accepted for themes written for it; our parsed trees are always compact.
    eoOptimiseTemplate,
    /// Collapses line breaks that follow each other in the template's own text into one.
    eoStripRecurringNewlines,
};
using TTemplateEvaluationOptions = unsigned;

constexpr TTemplateEvaluationOptions TemplateOption(TTemplateEvaluationOption o)
{
    return 1u << unsigned(o);
}

/// A function templates can call by name: takes the evaluated arguments, gives a value, and throws
/// (any exception) to fail the evaluation.
using TTemplateFunction = std::function<TTemplateValue(const QList<TTemplateValue>& args)>;

/// How templates are read and run: the script tokens, the options, the functions they may call and
/// the bounds every render keeps to. Read-only while templates render with it.
class TTemplateContext
{
public:
    struct TFunctionEntry
    {
        QString Name;
        int MinArgs = 0;
        int MaxArgs = 0; // -1: any number
        TTemplateFunction Fn;
    };

    TTemplateContext() = default;

    QString StartToken() const { return FStartToken; }
    void SetStartToken(const QString& v) { FStartToken = v; }
    QString EndToken() const { return FEndToken; }
    void SetEndToken(const QString& v) { FEndToken = v; }

    TTemplateEvaluationOptions Options() const { return FOptions; }
    void SetOptions(TTemplateEvaluationOptions v) { FOptions = v; }
    bool HasOption(TTemplateEvaluationOption o) const { return (FOptions & TemplateOption(o)) != 0; }

    /// Adds (or replaces) the function `name`, callable with `minArgs` to `maxArgs` arguments
    /// (`maxArgs` -1: no upper bound). Names are matched without case.
    void AddFunction(const QString& name, int minArgs, int maxArgs, TTemplateFunction fn);
    /// Adds the common functions: trim, lowercase, uppercase, len, isempty, default, replace, fmt, str,
    /// int, htmlescape.
    void RegisterDefaultFunctions();
    /// The function of that (lower-case) name, or null.
    const TFunctionEntry* FindFunction(const QString& lowerName) const;

    /// Wall-clock bound of one render in milliseconds; a render that runs longer fails.
    int MaxRunTimeMs() const { return FMaxRunTimeMs; }
    void SetMaxRunTimeMs(int v) { FMaxRunTimeMs = v; }
    /// Bound on the statements and loop rounds one render may execute.
    qint64 MaxSteps() const { return FMaxSteps; }
    void SetMaxSteps(qint64 v) { FMaxSteps = v; }
    /// How deeply local templates may include one another.
    int MaxIncludeDepth() const { return FMaxIncludeDepth; }
    void SetMaxIncludeDepth(int v) { FMaxIncludeDepth = v; }
    /// Longest text (in characters) a render may produce or build.
    qsizetype MaxOutputLength() const { return FMaxOutputLength; }
    void SetMaxOutputLength(qsizetype v) { FMaxOutputLength = v; }

private:
    QString FStartToken = QStringLiteral("<%");
    QString FEndToken = QStringLiteral("%>");
    TTemplateEvaluationOptions FOptions = 0;
    QHash<QString, TFunctionEntry> FFunctions;
    int FMaxRunTimeMs = 10000;
    qint64 FMaxSteps = 50'000'000;
    int FMaxIncludeDepth = 100;
    qsizetype FMaxOutputLength = 64 * 1024 * 1024;
};
