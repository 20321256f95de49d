/*
 * Runs a parsed template against a data value and returns the text it produces. Parsing gives a
 * shared, constant tree; a render walks it with an evaluator of its own, whose statements append
 * to one output string and whose expressions are evaluated recursively. Names are looked up in a
 * stack of variable scopes and then in a stack of data values, both from the innermost outwards.
 * Break and continue travel as return values, errors as exceptions with the template's name and
 * line. Steps, time, text length and nesting are checked during the walk, so a runaway template
 * ends in an error.
 */
#include "publish/template/TemplateEngine.h"

#include "publish/template/TemplateBuiltins.h"
#include "publish/template/TemplateParser.h"

#include <QElapsedTimer>
#include <cmath>
#include <algorithm>
#include <limits>
#include <unordered_map>

using namespace TemplateAst;
using VK = TTemplateValue::TKind;

namespace {

/// The variables of one scope. Scopes hold a handful of names, so a flat list compared by text beats
/// hashing every lookup; names from one parsed template share their text, which makes equal names
/// compare fast.
class TVarScope
{
public:
    // The result points into the vector, so it must be used before the next insert, which may move
    // the entries.
    const TTemplateValue* Find(const QString& name) const
    {
        for (const auto& v : FVars)
            if (v.first.size() == name.size() && v.first == name)
                return &v.second;
        return nullptr;
    }
    TTemplateValue* Find(const QString& name)
    {
        return const_cast<TTemplateValue*>(static_cast<const TVarScope*>(this)->Find(name));
    }
    // Overwrites a name already present, so a loop variable set anew in each round keeps a single
    // entry.
    void insert(const QString& name, TTemplateValue value)
    {
        if (TTemplateValue* v = Find(name))
            *v = std::move(value);
        else
            FVars.emplace_back(name, std::move(value));
    }

private:
    std::vector<std::pair<QString, TTemplateValue>> FVars;
};

// Tells the enclosing block whether to go on. Anything but Normal stops blocks on the way up,
// through "if" and "with", until a loop or an include takes it.
enum class TFlow { Normal, Break, Continue };

/// How deeply blocks may run inside one another in one render, local templates included in one
/// another counted. Each template is bounded when it is parsed; this bounds what includes add on top,
/// so a render never exhausts the stack.
constexpr int kMaxRunNesting = 1000;

// The state of a single render. It keeps references to the context and the tree, so both must
// outlive it. An error leaves the stacks and counters as they stand, which does no harm because
// the evaluator is discarded with it.
class TEvaluator
{
public:
    TEvaluator(const TTemplateContext& ctx, const TParsedTemplate& tpl, const TTemplateValue& data)
        : FCtx(ctx), FTpl(tpl), FStrip(ctx.HasOption(TTemplateEvaluationOption::eoStripRecurringNewlines))
    {
        // The root data and one base scope are pushed first, so back() on either stack is valid
        // from the start and top-level assignments have a place to go.
        FData.push_back(data);
        FScopes.emplace_back();
        FTimer.start();
    }

    QString Run()
    {
        ExecBlock(FTpl.Body);
        return FOut;
    }

private:
    const TTemplateContext& FCtx;
    const TParsedTemplate& FTpl;
    const bool FStrip;
    QString FOut;
    std::vector<TTemplateValue> FData; // current data: root, then with/include
    std::vector<TVarScope> FScopes;
    std::unordered_map<const TCallExpr*, const TTemplateContext::TFunctionEntry*>
        FFunctionCache; // variables, innermost last
    // Counts statements and loop rounds together, over includes as well.
    qint64 FSteps = 0;
    int FIncludeDepth = 0;
    int FRunNesting = 0;
    QElapsedTimer FTimer;

    // Being noreturn, it can stand at the end of methods that must return a value, such as Lookup.
    [[noreturn]] void Fail(int line, const QString& msg) const { throw MakeTemplateError(FTpl.Name, line, msg); }

    void Tick(int line)
    {
        ++FSteps;
        // Exactly MaxSteps steps are allowed; the next one fails.
        if (FSteps > FCtx.MaxSteps())
            Fail(line,
                 QStringLiteral("The template was stopped after %1 steps: it runs too long (an endless loop?)")
                     .arg(FCtx.MaxSteps()));
        // The clock is read once in 1024 steps, when the low ten bits are zero, to keep the check
        // cheap. A render of fewer steps is therefore not timed.
        if ((FSteps & 1023) == 0 && FTimer.elapsed() > FCtx.MaxRunTimeMs())
            Fail(line,
                 QStringLiteral("The template was stopped after running %1 ms: it runs too long (an endless loop?)")
                     .arg(FCtx.MaxRunTimeMs()));
    }

    void CheckLength(int line, qsizetype len) const
    {
        if (len > FCtx.MaxOutputLength())
            Fail(line, QStringLiteral("The template produced more than %1 characters").arg(FCtx.MaxOutputLength()));
    }

    void Append(int line, QStringView text)
    {
        // Checked before appending, so the output itself never passes the bound.
        CheckLength(line, FOut.size() + text.size());
        FOut += text;
    }

    static bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
    static bool IsBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

    /// Template text, with the line breaks that would repeat the output's last one dropped when the
    /// context collapses recurring newlines.
    void AppendTemplateText(int line, const QString& text)
    {
        if (!FStrip || FOut.isEmpty()) {
            Append(line, text);
            return;
        }
        // Looks back over trailing blanks to see whether the output ends in a line break. Printed
        // values count as well, because the finished output is examined and not the previous piece
        // of template text.
        qsizetype k = FOut.size() - 1;
        while (k >= 0 && IsBlank(FOut.at(k)))
            --k;
        if (k < 0 || !IsBreak(FOut.at(k))) {
            Append(line, text);
            return;
        }
        // Moves past each leading line break together with the blanks before it, but keeps the
        // indentation after the last one. When the output ends in a break, "\n  \n  b" moves this
        // to 1 and then to 4, so "  b" is appended.
        qsizetype from = 0;
        for (;;) {
            qsizetype j = from;
            while (j < text.size() && IsBlank(text.at(j)))
                ++j;
            if (j >= text.size() || !IsBreak(text.at(j)))
                break;
            // A "\r\n" pair is one break and is skipped whole.
            j +=
                (text.at(j) == QLatin1Char('\r') && j + 1 < text.size() && text.at(j + 1) == QLatin1Char('\n')) ? 2 : 1;
            from = j;
        }
        Append(line, QStringView(text).mid(from));
    }

    TFlow ExecBlock(const TBlock& block)
    {
        // Empty blocks, such as loop sections a template does not use, return before the depth is
        // counted.
        if (block.empty())
            return TFlow::Normal;
        if (FRunNesting >= kMaxRunNesting)
            Fail(block.front()->Line, QStringLiteral("The template runs more than %1 blocks deep").arg(kMaxRunNesting));
        ++FRunNesting;
        for (const TStmtPtr& s : block) {
            const TFlow f = Exec(*s);
            if (f != TFlow::Normal) {
                // The count has to drop on this early way out too, or each break would leave the
                // render one level deeper.
                --FRunNesting;
                return f;
            }
        }
        --FRunNesting;
        return TFlow::Normal;
    }

    TFlow Exec(const TStmt& s)
    {
        // Counted before the statement runs, so even a break or an empty "if" uses a step.
        Tick(s.Line);
        switch (s.Kind) {
        case TStmt::TKind::Text:
            AppendTemplateText(s.Line, static_cast<const TTextStmt&>(s).Text);
            return TFlow::Normal;
        case TStmt::TKind::Print:
            Append(s.Line, Eval(*static_cast<const TPrintStmt&>(s).Expr).ToText());
            return TFlow::Normal;
        case TStmt::TKind::If: {
            const auto& st = static_cast<const TIfStmt&>(s);
            // The first true condition wins and later ones are not evaluated. The block's flow is
            // returned, so a break inside an "if" reaches the loop around it.
            for (const auto& b : st.Branches)
                if (Eval(*b.Cond).ToBool())
                    return ExecBlock(b.Body);
            return ExecBlock(st.Else);
        }
        case TStmt::TKind::ForIn: return ExecForIn(static_cast<const TForInStmt&>(s));
        case TStmt::TKind::ForRange: return ExecForRange(static_cast<const TForRangeStmt&>(s));
        case TStmt::TKind::While: return ExecWhile(static_cast<const TWhileStmt&>(s));
        case TStmt::TKind::Break: return TFlow::Break;
        case TStmt::TKind::Continue: return TFlow::Continue;
        // Changes the innermost variable of that name, or creates one in the current scope if
        // there is none. A total set before a loop is thus updated from inside it, while a
        // variable first set in the loop is gone after it.
        case TStmt::TKind::Assign: {
            const auto& st = static_cast<const TAssignStmt&>(s);
            TTemplateValue v = Eval(*st.Expr);
            for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it) {
                if (TTemplateValue* found = it->Find(st.VarLower)) {
                    *found = std::move(v);
                    return TFlow::Normal;
                }
            }
            FScopes.back().insert(st.VarLower, std::move(v));
            return TFlow::Normal;
        }
        case TStmt::TKind::Include: return ExecInclude(static_cast<const TIncludeStmt&>(s));
        case TStmt::TKind::With: {
            const auto& st = static_cast<const TWithStmt&>(s);
            // The expression is evaluated before the push, so it still sees the outer data. That
            // data stays below on the stack, and Lookup falls back to it for names the new data
            // lacks.
            FData.push_back(Eval(*st.Data));
            const TFlow f = ExecBlock(st.Body);
            FData.pop_back();
            return f;
        }
        }
        return TFlow::Normal;
    }

    /// Runs a loop: `next` advances to the next round (false when done) and sets the loop variable.
    template <typename Next>
    TFlow RunLoop(const TLoopStmt& loop, Next next)
    {
        // One scope serves all rounds, so a variable first assigned in the body keeps its value
        // into the next round.
        FScopes.emplace_back();
        int rounds = 0;
        TFlow result = TFlow::Normal;
        while (next(FScopes.back())) {
            // Rounds are counted here as well, so a loop with an empty body still runs into the
            // step and time bounds.
            Tick(loop.Line);
            // Three rounds run OnBegin, body, BetweenItems, body, BetweenItems, body, OnEnd.
            // BetweenItems waits until a further round is certain, so nothing follows the last
            // item.
            if (rounds == 0)
                ExecBlock(loop.OnBegin);
            else
                ExecBlock(loop.BetweenItems);
            ++rounds;
            const TFlow f = ExecBlock(loop.Body);
            // Continue needs no case of its own: ExecBlock has already left the rest of the body.
            // After a break OnEnd still runs, as the round was counted before the body.
            if (f == TFlow::Break)
                break;
        }
        if (rounds == 0)
            ExecBlock(loop.OnEmpty);
        else
            ExecBlock(loop.OnEnd);
        FScopes.pop_back();
        // Stays Normal, so a break ends this loop and not one around it.
        return result;
    }

    TFlow ExecForIn(const TForInStmt& st)
    {
        const TTemplateValue listValue = Eval(*st.List);
        const ITemplateList* list = listValue.AsList();
        // Null counts as a list without items and leads to OnEmpty; other values that are not
        // lists are an error.
        if (!list && !listValue.IsNull())
            Fail(st.Line, QStringLiteral("'for ... in' needs a list"));
        // A negative offset counts as 0. One past the end gives no rounds, so OnEmpty runs.
        qsizetype i = st.Offset ? qsizetype(std::max<qint64>(0, ToNumber(st.Line, Eval(*st.Offset)).ToInt())) : 0;
        qsizetype end = list ? list->Count() : 0;
        if (st.Limit) {
            // Offset and limit may each be near the 64-bit maximum: their sum must not overflow.
            const qint64 limit = std::max<qint64>(0, ToNumber(st.Line, Eval(*st.Limit)).ToInt());
            // Compares the limit with what remains instead of adding it to the offset. With 10
            // items, offset 4 and limit 3, 3 is less than 6, so end becomes 7 and items 4, 5 and 6
            // are visited.
            if (limit < qint64(end) - qint64(i))
                end = qsizetype(qint64(i) + limit);
        }
        return RunLoop(st, [&](TVarScope& scope) {
            if (!list || i >= end)
                return false;
            scope.insert(st.VarLower, list->At(i++));
            return true;
        });
    }

    TFlow ExecForRange(const TForRangeStmt& st)
    {
        const qint64 from = ToNumber(st.Line, Eval(*st.From)).ToInt();
        const qint64 to = ToNumber(st.Line, Eval(*st.To)).ToInt();
        const qint64 step = st.Step ? ToNumber(st.Line, Eval(*st.Step)).ToInt() : 1;
        // The direction comes from Down and the step is a plain distance; a step of 0 would never
        // reach the end.
        if (step <= 0)
            Fail(st.Line, QStringLiteral("The step of a 'for' loop must be above 0"));
        // Kept outside the scope, so assigning to the loop variable in the body does not change
        // the number of rounds.
        qint64 cur = from;
        bool first = true;
        return RunLoop(st, [&](TVarScope& scope) {
            if (!first) {
                // Tests the room left before stepping, because signed overflow is undefined in
                // C++. A loop that ends at the largest 64-bit value stops here.
                if (st.Down ? cur < std::numeric_limits<qint64>::min() + step
                            : cur > std::numeric_limits<qint64>::max() - step)
                    return false;
                cur = st.Down ? cur - step : cur + step;
            }
            first = false;
            // Both ends are included: 1 to 10 with step 4 gives 1, 5 and 9. A start already past
            // the end gives no rounds.
            if (st.Down ? cur < to : cur > to)
                return false;
            scope.insert(st.VarLower, TTemplateValue(cur));
            return true;
        });
    }

    TFlow ExecWhile(const TWhileStmt& st)
    {
        // The condition is evaluated again before each round with the loop's scope in place, so it
        // sees variables the body has set.
        return RunLoop(st, [&](TVarScope&) { return Eval(*st.Cond).ToBool(); });
    }

    TFlow ExecInclude(const TIncludeStmt& st)
    {
        const QString name = Eval(*st.Name).ToText();
        // Local templates are found without case by the lower-case name, which may come from any
        // expression.
        const auto it = FTpl.LocalTemplates.constFind(name.toLower());
        if (it == FTpl.LocalTemplates.constEnd())
            Fail(st.Line, QStringLiteral("Unknown template '%1'").arg(name));
        if (FIncludeDepth >= FCtx.MaxIncludeDepth())
            Fail(st.Line,
                 QStringLiteral("Templates include one another more than %1 levels deep").arg(FCtx.MaxIncludeDepth()));
        const bool hasData = st.Data != nullptr;
        if (hasData)
            FData.push_back(Eval(*st.Data));
        // Variables first set in the included template vanish with this scope. Those of the caller
        // stay visible and can be changed, since the lookup goes on through the outer scopes.
        FScopes.emplace_back();
        ++FIncludeDepth;
        // A break or continue does not leave the included template.
        ExecBlock(*it.value());
        --FIncludeDepth;
        FScopes.pop_back();
        if (hasData)
            FData.pop_back();
        return TFlow::Normal;
    }

    TTemplateValue Lookup(const TVarExpr& e) const
    {
        // Variables come first, so one named like a data member hides that member.
        for (auto it = FScopes.rbegin(); it != FScopes.rend(); ++it)
            if (const TTemplateValue* found = it->Find(e.Lower))
                return *found;
        if (e.Lower == QLatin1String("_"))
            return FData.back();
        TTemplateValue v;
        // Searches from the innermost data to the root, passing over values that are not objects
        // or lack the member. A name found nowhere is an error and does not print as blank.
        for (auto it = FData.rbegin(); it != FData.rend(); ++it)
            if (const ITemplateObject* obj = it->AsObject(); obj && obj->GetMember(e.Lower, v))
                return v;
        Fail(e.Line, QStringLiteral("Unknown name '%1'").arg(e.Name));
    }

    static QString KindName(const TTemplateValue& v)
    {
        switch (v.Kind()) {
        case VK::Null: return QStringLiteral("nothing");
        case VK::Bool: return QStringLiteral("a Boolean");
        case VK::Int:
        case VK::Float: return QStringLiteral("a number");
        case VK::Text: return QStringLiteral("a text");
        case VK::List: return QStringLiteral("a list");
        case VK::Object: return QStringLiteral("an object");
        }
        return QString();
    }

    /// The value as a number; text must hold one.
    TTemplateValue ToNumber(int line, const TTemplateValue& v) const
    {
        if (v.IsNumeric())
            return v;
        if (v.Kind() == VK::Bool)
            return TTemplateValue(v.ToInt());
        if (v.IsText()) {
            bool ok = false;
            const QString t = v.ToText().trimmed();
            // Whole numbers are tried first, so "12" becomes an integer and keeps all its digits,
            // while "1.5" becomes a float. Empty text fits neither and fails below, as do null,
            // lists and objects.
            const qint64 i = t.toLongLong(&ok);
            if (ok)
                return TTemplateValue(i);
            const double d = t.toDouble(&ok);
            if (ok)
                return TTemplateValue(d);
        }
        Fail(line, QStringLiteral("Expected a number but found %1").arg(KindName(v)));
    }

    static bool Equal(const TTemplateValue& a, const TTemplateValue& b)
    {
        // The order of the tests decides mixed cases: a Boolean on either side compares truth, two
        // numbers compare by value, objects and lists by identity, and the rest as text.
        if (a.Kind() == VK::Bool || b.Kind() == VK::Bool)
            return a.ToBool() == b.ToBool();
        // Two integers are compared as such, because a double cannot tell all whole numbers above
        // 2^53 apart.
        if (a.IsNumeric() && b.IsNumeric())
            return a.Kind() == VK::Int && b.Kind() == VK::Int ? a.ToInt() == b.ToInt() : a.ToFloat() == b.ToFloat();
        if (a.Kind() == VK::Object || b.Kind() == VK::Object)
            return a.AsObject() == b.AsObject();
        if (a.Kind() == VK::List || b.Kind() == VK::List)
            return a.AsList() == b.AsList();
        return a.ToText() == b.ToText();
    }

    static int Compare(const TTemplateValue& a, const TTemplateValue& b)
    {
        if (a.IsNumeric() && b.IsNumeric()) {
            if (a.Kind() == VK::Int && b.Kind() == VK::Int)
                return a.ToInt() < b.ToInt() ? -1 : (a.ToInt() > b.ToInt() ? 1 : 0);
            return a.ToFloat() < b.ToFloat() ? -1 : (a.ToFloat() > b.ToFloat() ? 1 : 0);
        }
        // Unless both are numbers, the texts are compared character by character and with case, so
        // the text "10" comes before "9".
        return a.ToText().compare(b.ToText());
    }

    TTemplateValue Arith(int line, TOp op, const TTemplateValue& l, const TTemplateValue& r) const
    {
        // A plus joins texts unless both sides are numbers, so "1" + 2 gives "12", whereas "3" - 1
        // is calculated and gives 2.
        if (op == TOp::Add && !(l.IsNumeric() && r.IsNumeric())) {
            if (l.Kind() == VK::List || l.Kind() == VK::Object || r.Kind() == VK::List || r.Kind() == VK::Object)
                Fail(line, QStringLiteral("Cannot add %1 and %2").arg(KindName(l), KindName(r)));
            const QString a = l.ToText();
            const QString b = r.ToText();
            // The joined length is checked before the text is built, as repeated doubling in a
            // loop would soon fill the memory.
            CheckLength(line, a.size() + b.size());
            return TTemplateValue(a + b);
        }
        const TTemplateValue a = ToNumber(line, l);
        const TTemplateValue b = ToNumber(line, r);
        const bool ints = a.Kind() == VK::Int && b.Kind() == VK::Int;
        const qint64 x = a.ToInt();
        const qint64 y = b.ToInt();
        qint64 res = 0;
        switch (op) {
        case TOp::Add:
            // An integer result that does not fit 64 bits is calculated again as a float;
            // subtraction and multiplication do the same.
            if (ints && !__builtin_add_overflow(x, y, &res))
                return TTemplateValue(res);
            return TTemplateValue(a.ToFloat() + b.ToFloat());
        case TOp::Sub:
            if (ints && !__builtin_sub_overflow(x, y, &res))
                return TTemplateValue(res);
            return TTemplateValue(a.ToFloat() - b.ToFloat());
        case TOp::Mul:
            if (ints && !__builtin_mul_overflow(x, y, &res))
                return TTemplateValue(res);
            return TTemplateValue(a.ToFloat() * b.ToFloat());
        // Always divides as floats: 7 / 2 gives 3.5.
        case TOp::Div:
            if (b.ToFloat() == 0.0)
                Fail(line, QStringLiteral("Division by zero"));
            return TTemplateValue(a.ToFloat() / b.ToFloat());
        case TOp::IntDiv:
        case TOp::Mod:
            // Tests y and not b, because the division below uses the integers. It truncates
            // towards zero: for -7 and 2 the quotient is -3 and the remainder -1.
            if (y == 0)
                Fail(line, QStringLiteral("Division by zero"));
            // The quotient would be one above the largest 64-bit value, which is undefined in C++
            // and stops the program on common processors.
            if (x == std::numeric_limits<qint64>::min() && y == -1)
                return TTemplateValue(op == TOp::Mod ? qint64(0) : x);
            return TTemplateValue(op == TOp::Mod ? x % y : x / y);
        default: break;
        }
        return TTemplateValue();
    }

    // Calls itself for operands; the parser's bound on Depth limits how far that goes.
    TTemplateValue Eval(const TExpr& e)
    {
        switch (e.Kind) {
        case TExpr::TKind::Literal: return static_cast<const TLiteralExpr&>(e).Value;
        case TExpr::TKind::Var: return Lookup(static_cast<const TVarExpr&>(e));
        case TExpr::TKind::Member: {
            const auto& m = static_cast<const TMemberExpr&>(e);
            const TTemplateValue obj = Eval(*m.Object);
            const ITemplateObject* o = obj.AsObject();
            // Lists tell templates their length, as the themes' language lets them.
            if (!o && obj.AsList() && m.Lower == QLatin1String("count"))
                return TTemplateValue(qint64(obj.AsList()->Count()));
            if (!o)
                Fail(e.Line, QStringLiteral("Cannot read '%1' of %2").arg(m.Name, KindName(obj)));
            TTemplateValue v;
            // GetMember reports a missing member by returning false, so a member that exists but
            // holds null is no error.
            if (!o->GetMember(m.Lower, v))
                Fail(e.Line, QStringLiteral("Unknown member '%1'").arg(m.Name));
            return v;
        }
        case TExpr::TKind::Index: {
            const auto& ix = static_cast<const TIndexExpr&>(e);
            const TTemplateValue obj = Eval(*ix.Object);
            const TTemplateValue key = Eval(*ix.Index);
            if (const ITemplateList* l = obj.AsList()) {
                const qint64 i = ToNumber(e.Line, key).ToInt();
                // Indexes start at 0, so a list of three items takes 0 to 2; negative ones do not
                // count from the end.
                if (i < 0 || i >= l->Count())
                    Fail(e.Line,
                         QStringLiteral("Index %1 is outside the list (%2 %3)")
                             .arg(i)
                             .arg(l->Count())
                             .arg(l->Count() == 1 ? QStringLiteral("item") : QStringLiteral("items")));
                return l->At(i);
            }
            if (const ITemplateObject* o = obj.AsObject()) {
                TTemplateValue v;
                // The key is lowered as a member name is, so indexing with "Name" reads the same
                // member as ".Name".
                if (!o->GetMember(key.ToText().toLower(), v))
                    Fail(e.Line, QStringLiteral("Unknown member '%1'").arg(key.ToText()));
                return v;
            }
            Fail(e.Line, QStringLiteral("Cannot index %1").arg(KindName(obj)));
        }
        case TExpr::TKind::Call: return Call(static_cast<const TCallExpr&>(e));
        case TExpr::TKind::Unary: {
            const auto& u = static_cast<const TUnaryExpr&>(e);
            const TTemplateValue v = Eval(*u.Operand);
            if (u.Op == TOp::Not)
                return TTemplateValue(!v.ToBool());
            const TTemplateValue n = ToNumber(e.Line, v);
            // The smallest 64-bit integer has no positive counterpart, so it is negated as a
            // float.
            if (n.Kind() == VK::Int && n.ToInt() != std::numeric_limits<qint64>::min())
                return TTemplateValue(-n.ToInt());
            return TTemplateValue(-n.ToFloat());
        }
        case TExpr::TKind::Binary: {
            const auto& b = static_cast<const TBinaryExpr&>(e);
            // The right side is skipped once the left decides, so a test on the left can guard an
            // access on the right. The result is a Boolean and not one of the operands.
            if (b.Op == TOp::And)
                return TTemplateValue(Eval(*b.Left).ToBool() && Eval(*b.Right).ToBool());
            if (b.Op == TOp::Or)
                return TTemplateValue(Eval(*b.Left).ToBool() || Eval(*b.Right).ToBool());
            const TTemplateValue l = Eval(*b.Left);
            const TTemplateValue r = Eval(*b.Right);
            switch (b.Op) {
            case TOp::Eq: return TTemplateValue(Equal(l, r));
            case TOp::Ne: return TTemplateValue(!Equal(l, r));
            case TOp::Lt: return TTemplateValue(Compare(l, r) < 0);
            case TOp::Le: return TTemplateValue(Compare(l, r) <= 0);
            case TOp::Gt: return TTemplateValue(Compare(l, r) > 0);
            case TOp::Ge: return TTemplateValue(Compare(l, r) >= 0);
            default: return Arith(e.Line, b.Op, l, r);
            }
        }
        case TExpr::TKind::Ternary: {
            const auto& t = static_cast<const TTernaryExpr&>(e);
            // Evaluates just the chosen side, so an error in the other one does not surface.
            return Eval(*t.Cond).ToBool() ? Eval(*t.IfTrue) : Eval(*t.IfFalse);
        }
        }
        return TTemplateValue();
    }

    TTemplateValue Call(const TCallExpr& c)
    {
        // A call inside a loop runs many times in one render: its function is looked up once.
        const TTemplateContext::TFunctionEntry*& cached = FFunctionCache[&c];
        if (!cached)
            cached = FCtx.FindFunction(c.Lower);
        // Points to the context's own entry, which must stay in place until the render ends.
        const TTemplateContext::TFunctionEntry* fn = cached;
        if (!fn)
            Fail(c.Line, QStringLiteral("Unknown function '%1'").arg(c.Name));
        const int argc = int(c.Args.size());
        // Checked before the arguments are evaluated, so a wrong count is reported ahead of errors
        // inside them.
        if (argc < fn->MinArgs || (fn->MaxArgs >= 0 && argc > fn->MaxArgs)) {
            // Words the expected count: "at least 1" for fmt, "3" for replace, "1 to 2" for a
            // range.
            const QString wanted = fn->MaxArgs < 0 ? QStringLiteral("at least %1").arg(fn->MinArgs)
                : fn->MinArgs == fn->MaxArgs       ? QString::number(fn->MinArgs)
                                                   : QStringLiteral("%1 to %2").arg(fn->MinArgs).arg(fn->MaxArgs);
            const bool one = fn->MinArgs == 1 && (fn->MaxArgs < 0 || fn->MaxArgs == 1);
            Fail(c.Line,
                 QStringLiteral("'%1' takes %2 %3, not %4")
                     .arg(fn->Name, wanted, one ? QStringLiteral("argument") : QStringLiteral("arguments"))
                     .arg(argc));
        }
        // Arguments are evaluated from left to right and outside the try, so an error in one keeps
        // its own line and does not get this function's name put before it.
        QList<TTemplateValue> args;
        args.reserve(argc);
        for (const TExprPtr& a : c.Args)
            args.append(Eval(*a));
        try {
            // Whatever function made it, a text may not outgrow the render's bound; the common
            // functions also check before they build.
            const TemplateBuiltins::TTextLengthScope bound(FCtx.MaxOutputLength());
            TTemplateValue result = fn->Fn(args);
            if (result.Kind() == VK::Text)
                TemplateBuiltins::CheckTextLength(result.ToText().size());
            return result;
        } catch (const EAppBaseException& ex) {
            // Errors from the function carry no template position, so they are thrown again with
            // its name and the line of the call.
            Fail(c.Line, QStringLiteral("%1: %2").arg(fn->Name, ex.Message()));
        } catch (const std::exception& ex) {
            Fail(c.Line, QStringLiteral("%1: %2").arg(fn->Name, QString::fromUtf8(ex.what())));
        }
    }
};

} // namespace

TTemplate::TTemplate(std::unique_ptr<TParsedTemplate> parsed) : FParsed(std::move(parsed)) {}

TTemplate::~TTemplate() = default;

std::shared_ptr<const TTemplate> TTemplate::Parse(const TTemplateContext& ctx, const QString& text, const QString& name)
{
    // The tree is shared as const, so one parsed template can be rendered many times.
    return std::shared_ptr<const TTemplate>(new TTemplate(TemplateParser::Parse(text, ctx, name)));
}

QString TTemplate::Name() const
{
    return FParsed->Name;
}

QString TTemplate::Render(const TTemplateContext& ctx, const TTemplateValue& data) const
{
    // A new evaluator for each call gives each render its own output, variables, step count and
    // clock. Options and functions come from the context passed here, not from the one used for
    // parsing.
    TEvaluator ev(ctx, *FParsed, data);
    return ev.Run();
}

QString TemplateEngine::Eval(const TTemplateContext& ctx, const QString& text, const TTemplateValue& data,
                             const QString& name)
{
    // Parses the text on each call; for repeated renders, keep the result of Parse instead.
    return TTemplate::Parse(ctx, text, name)->Render(ctx, data);
}
