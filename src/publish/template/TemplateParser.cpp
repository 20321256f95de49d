/*
 * Builds the statement and expression tree of a template by recursive descent over the lexer's
 * tokens. Statement methods call `ParseBlock` for their bodies, and it stops in front of a closing
 * word that the caller then examines; expression methods call one another from the loosest to the
 * tightest binding. All of them share one cursor and the counters for nesting, loops and newline
 * removal. Local template definitions go into a table beside the body instead of into the tree.
 * Errors are thrown with the template's name and a line, which abandons the whole parse.
 */
#include "publish/template/TemplateParser.h"

#include "publish/template/TemplateContext.h"
#include "publish/template/TemplateLexer.h"

#include <QSet>
#include <algorithm>

using namespace TemplateAst;
using TK = TTemplateToken::TKind;

namespace {

// Words in this set cannot be assigned to, used as a loop variable or bare template name, or read
// as a variable. Entries are lower case because they are compared with `Lower`. "of", "offset" and
// "limit" are left out, so they remain usable as names, and member names after "." are not
// checked, so "x.end" parses.
const QSet<QString>& ReservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("if"),       QStringLiteral("elif"),         QStringLiteral("else"),
        QStringLiteral("end"),      QStringLiteral("for"),          QStringLiteral("in"),
        QStringLiteral("to"),       QStringLiteral("downto"),       QStringLiteral("step"),
        QStringLiteral("while"),    QStringLiteral("with"),         QStringLiteral("template"),
        QStringLiteral("include"),  QStringLiteral("ignorenl"),     QStringLiteral("break"),
        QStringLiteral("continue"), QStringLiteral("onbegin"),      QStringLiteral("onend"),
        QStringLiteral("onempty"),  QStringLiteral("betweenitems"), QStringLiteral("and"),
        QStringLiteral("or"),       QStringLiteral("not"),          QStringLiteral("mod"),
        QStringLiteral("div")};
    return words;
}

/// How deeply statements and expressions may nest. Real templates stay far below it; a deeper one
/// (a hostile document's "((((..." or a chain of a million "+") is refused before it can exhaust the
/// stack while it is parsed, evaluated or freed.
constexpr int kMaxNesting = 200;

bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

/// Length of the line break at `i` (CR LF counts as one), 0 when there is none.
qsizetype LineBreakAt(const QString& s, qsizetype i)
{
    // The bounds check lets `CollapseNewlines` ask about the position just past the end of the
    // text.
    if (i >= s.size() || !IsLineBreak(s.at(i)))
        return 0;
    if (s.at(i) == QLatin1Char('\r') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\n'))
        return 2;
    return 1;
}

// Parses one token list into one `TParsedTemplate`. The context and the output are held by
// reference and must outlive the parser. The token list is not changed after construction, so
// references returned by `Cur` stay valid when the cursor moves on.
class TParser
{
public:
    TParser(std::vector<TTemplateToken> toks, const TTemplateContext& ctx, TParsedTemplate& out)
        : FToks(std::move(toks)), FCtx(ctx), FOut(out)
    {}

    // The outermost block has no terminators, so it ends only at Eof. A stray "end" is therefore
    // passed on as a statement and fails in `ParsePrimary` as a reserved word.
    void Run()
    {
        FOut.Body = ParseBlock({});
        if (Cur().Kind != TK::Eof)
            Fail(QStringLiteral("Unexpected '%1'").arg(Cur().Text));
    }

private:
    std::vector<TTemplateToken> FToks;
    const TTemplateContext& FCtx;
    TParsedTemplate& FOut;
    size_t FPos = 0;
    // A counter rather than a flag, so that the "end" of an inner "ignorenl" does not switch off
    // the outer one.
    int FIgnoreNl = 0;
    int FLoopDepth = 0; // break and continue make sense only inside a loop
    // Counts the open `TNest` guards. Blocks and expressions draw on the same budget.
    int FNesting = 0;

    /// Counts one level of nesting while it lives; fails beyond the bound.
    class TNest
    {
    public:
        explicit TNest(TParser& p) : FP(p)
        {
            // The 201st open guard fails. Throwing from a constructor skips the destructor, so the
            // count stays raised, which does not matter because the exception ends the parse.
            if (++FP.FNesting > kMaxNesting)
                FP.Fail(QStringLiteral("The template nests more than %1 levels deep").arg(kMaxNesting));
        }
        ~TNest() { --FP.FNesting; }
        TNest(const TNest&) = delete;
        TNest& operator=(const TNest&) = delete;

    private:
        TParser& FP;
    };

    /// `e`, refused when its tree has grown deeper than the bound (long operator chains).
    TExprPtr Bounded(TExprPtr e) const
    {
        // Operator chains are built in loops, so "a + b + c" deepens the tree without deepening
        // the parser's recursion and `TNest` cannot see it. The tree's own `Depth` is checked
        // instead: 200 passes, 201 fails.
        if (e->Depth > kMaxNesting)
            Fail(QStringLiteral("The expression nests more than %1 levels deep").arg(kMaxNesting), e->Line);
        return e;
    }

    // `FPos` cannot pass the last token, because `Next` stops there and `Peek` clamps to it. That
    // token is the lexer's Eof, so repeated reading at the end keeps returning Eof.
    const TTemplateToken& Cur() const { return FToks[FPos]; }
    const TTemplateToken& Peek(size_t ahead = 1) const { return FToks[std::min(FPos + ahead, FToks.size() - 1)]; }
    void Next()
    {
        if (FPos + 1 < FToks.size())
            ++FPos;
    }

    // Without `line` the current token's line is reported. Callers pass a line when the cause lies
    // earlier, such as the opening of an unclosed block.
    [[noreturn]] void Fail(const QString& msg, int line = -1) const
    {
        throw MakeTemplateError(FOut.Name, line < 0 ? Cur().Line : line, msg);
    }

    // Compares the lower-case form, so keywords match in any case and `w` must be given in lower
    // case. A quoted "end" is a String token and does not match.
    bool IsWord(const char* w) const { return Cur().Kind == TK::Ident && Cur().Lower == QLatin1String(w); }
    bool IsOp(const char* op) const { return Cur().Kind == TK::Op && Cur().Text == QLatin1String(op); }
    void ExpectOp(const char* op)
    {
        if (!IsOp(op))
            Fail(QStringLiteral("Expected '%1' but found %2").arg(QLatin1String(op), Describe(Cur())));
        Next();
    }
    void ExpectWord(const char* w)
    {
        if (!IsWord(w))
            Fail(QStringLiteral("Expected '%1' but found %2").arg(QLatin1String(w), Describe(Cur())));
        Next();
    }
    static QString Describe(const TTemplateToken& t)
    {
        switch (t.Kind) {
        case TK::Eof: return QStringLiteral("the end of the template");
        case TK::Text: return QStringLiteral("text");
        case TK::ScriptEnd: return QStringLiteral("'%1'").arg(t.Text);
        case TK::String: return QStringLiteral("a string");
        default: return QStringLiteral("'%1'").arg(t.Text);
        }
    }

    // Script tokens count as separators just like ";", so one block can run across several scripts
    // with text between them, as in "<% if a %>yes<% end %>".
    bool IsSeparator() const { return Cur().Kind == TK::ScriptStart || Cur().Kind == TK::ScriptEnd || IsOp(";"); }
    /// A statement inside a script ends at the end token or a ";".
    void ExpectStatementEnd()
    {
        // The separator is only checked, not consumed; `ParseBlock` skips it on its next turn.
        if (Cur().Kind == TK::ScriptEnd || IsOp(";") || Cur().Kind == TK::Eof)
            return;
        Fail(QStringLiteral("Unexpected %1").arg(Describe(Cur())));
    }

    // Reads statements until one of `terminators` stands where a statement would begin, and leaves
    // that word unread so the caller can tell "elif" from "end". A null `opener` marks the
    // outermost block, where Eof is a normal end; otherwise Eof is an error reported at
    // `openLine`.
    TBlock ParseBlock(const QSet<QString>& terminators, int openLine = 0, const char* opener = nullptr)
    {
        const TNest nest(*this);
        TBlock block;
        for (;;) {
            while (IsSeparator())
                Next();
            const TTemplateToken& t = Cur();
            if (t.Kind == TK::Eof) {
                if (opener)
                    Fail(QStringLiteral("'%1' is not closed by 'end'").arg(QLatin1String(opener)), openLine);
                return block;
            }
            if (t.Kind == TK::Ident && terminators.contains(t.Lower))
                return block;
            if (t.Kind == TK::Text) {
                QString text = t.Text;
                // Newlines are handled here, once, while parsing. Inside "ignorenl" all CR and LF
                // go but spaces stay, and this takes precedence over the collapsing option.
                // Collapsing works on one text token at a time, so line breaks on either side of a
                // script are not merged.
                if (FIgnoreNl > 0)
                    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
                else if (FCtx.HasOption(TTemplateEvaluationOption::eoStripRecurringNewlines))
                    text = TemplateParser::CollapseNewlines(text);
                if (!text.isEmpty())
                    block.push_back(std::make_unique<TTextStmt>(t.Line, text));
                Next();
                continue;
            }
            // A local template definition returns null and adds nothing to the block.
            if (TStmtPtr s = ParseStatement())
                block.push_back(std::move(s));
        }
    }

    // Chooses by the first word; whatever is neither a keyword statement nor an assignment is
    // parsed as an expression to print. The result is null only for a local template definition,
    // which has already been stored by then.
    TStmtPtr ParseStatement()
    {
        const int line = Cur().Line;
        if (Cur().Kind == TK::Ident) {
            const QString w = Cur().Lower;
            if (w == QLatin1String("if"))
                return ParseIf();
            if (w == QLatin1String("for"))
                return ParseFor();
            if (w == QLatin1String("while")) {
                Next();
                auto s = std::make_unique<TWhileStmt>(line);
                s->Cond = ParseExpr();
                ExpectStatementEnd();
                // `ParseLoopSections` consumes the closing "end" itself, whereas the "with" branch
                // below has to expect it.
                ParseLoopSections(*s, "while");
                return s;
            }
            if (w == QLatin1String("with")) {
                Next();
                auto s = std::make_unique<TWithStmt>(line);
                s->Data = ParseExpr();
                ExpectStatementEnd();
                s->Body = ParseBlock({QStringLiteral("end")}, line, "with");
                ExpectWord("end");
                return s;
            }
            if (w == QLatin1String("template")) {
                ParseTemplateDef();
                return nullptr;
            }
            if (w == QLatin1String("include")) {
                Next();
                auto s = std::make_unique<TIncludeStmt>(line);
                ExpectOp("(");
                // The name is a full expression, so it can be computed. `Data` is set only when a
                // second argument is given.
                s->Name = ParseExpr();
                if (IsOp(",")) {
                    Next();
                    s->Data = ParseExpr();
                }
                ExpectOp(")");
                ExpectStatementEnd();
                return s;
            }
            if (w == QLatin1String("ignorenl")) {
                Next();
                ExpectStatementEnd();
                // The counter must be raised around `ParseBlock`, since that is where text is
                // stripped. It is not reset for a template defined inside, so that template's text
                // loses its newlines too.
                ++FIgnoreNl;
                // The block's statements are lifted into the enclosing block: only their text changed.
                TBlock body = ParseBlock({QStringLiteral("end")}, line, "ignorenl");
                --FIgnoreNl;
                ExpectWord("end");
                // `ParseStatement` can return only one statement, so the body is wrapped in an
                // "if" whose condition is the literal true.
                auto group = std::make_unique<TIfStmt>(line);
                TIfStmt::TBranch b;
                b.Cond = std::make_unique<TLiteralExpr>(line, TTemplateValue(true));
                b.Body = std::move(body);
                group->Branches.push_back(std::move(b));
                return group;
            }
            if (w == QLatin1String("break") || w == QLatin1String("continue")) {
                if (FLoopDepth == 0)
                    Fail(QStringLiteral("'%1' outside a loop").arg(w));
                Next();
                ExpectStatementEnd();
                return std::make_unique<TStmt>(
                    w == QLatin1String("break") ? TStmt::TKind::Break : TStmt::TKind::Continue, line);
            }
            // One token of lookahead tells "x := 1" from a printed expression such as "x + 1"; "x
            // = 1" prints a comparison. The variable is stored in lower case.
            if (!ReservedWords().contains(w) && Peek().Kind == TK::Op && Peek().Text == QLatin1String(":=")) {
                const QString var = w;
                Next();
                Next();
                auto s = std::make_unique<TAssignStmt>(line, var, ParseExpr());
                ExpectStatementEnd();
                return s;
            }
        }
        auto s = std::make_unique<TPrintStmt>(line, ParseExpr());
        ExpectStatementEnd();
        return s;
    }

    // Each "if" or "elif" becomes one entry in `Branches`, in source order, so a long "elif" chain
    // adds no nesting. "if a; 1; elif b; 2; else; 3; end" gives two branches and an `Else`. All
    // the blocks pass the line of the "if", so an unclosed one is reported there.
    TStmtPtr ParseIf()
    {
        const int line = Cur().Line;
        Next();
        auto s = std::make_unique<TIfStmt>(line);
        const QSet<QString> stops = {QStringLiteral("elif"), QStringLiteral("else"), QStringLiteral("end")};
        TIfStmt::TBranch first;
        first.Cond = ParseExpr();
        ExpectStatementEnd();
        first.Body = ParseBlock(stops, line, "if");
        s->Branches.push_back(std::move(first));
        while (IsWord("elif")) {
            Next();
            TIfStmt::TBranch b;
            b.Cond = ParseExpr();
            ExpectStatementEnd();
            b.Body = ParseBlock(stops, line, "if");
            s->Branches.push_back(std::move(b));
        }
        if (IsWord("else")) {
            Next();
            ExpectStatementEnd();
            // Only "end" stops this block, so an "elif" or a second "else" after it fails as an
            // unexpected reserved word.
            s->Else = ParseBlock({QStringLiteral("end")}, line, "if");
        }
        ExpectWord("end");
        return s;
    }

    TStmtPtr ParseFor()
    {
        const int line = Cur().Line;
        Next();
        if (Cur().Kind != TK::Ident || ReservedWords().contains(Cur().Lower))
            Fail(QStringLiteral("Expected a variable name after 'for'"));
        const QString var = Cur().Lower;
        Next();
        // "for x in list" and "for x of list" both go through the list's items.
        if (IsWord("in") || IsWord("of")) {
            Next();
            auto s = std::make_unique<TForInStmt>(line);
            s->VarLower = var;
            s->List = ParseExpr();
            // "offset" and "limit" are words only here, so templates may still name variables so.
            for (;;) {
                // Either order is accepted, each at most once; a repeated word leaves the loop and
                // fails in `ExpectStatementEnd`. The list expression stops before these words
                // because they are not operators, so in "for x in limit limit 3" the first "limit"
                // is the list and the second the keyword.
                if (IsWord("offset") && !s->Offset) {
                    Next();
                    s->Offset = ParseExpr();
                } else if (IsWord("limit") && !s->Limit) {
                    Next();
                    s->Limit = ParseExpr();
                } else {
                    break;
                }
            }
            ExpectStatementEnd();
            ParseLoopSections(*s, "for");
            return s;
        }
        if (IsOp(":=")) {
            Next();
            auto s = std::make_unique<TForRangeStmt>(line);
            s->VarLower = var;
            s->From = ParseExpr();
            // `ParseExpr` stops before "to" and "downto" since neither is an operator. The `Next`
            // after this check consumes whichever one was found.
            if (IsWord("downto"))
                s->Down = true;
            else if (!IsWord("to"))
                Fail(QStringLiteral("Expected 'to' or 'downto' but found %1").arg(Describe(Cur())));
            Next();
            s->To = ParseExpr();
            if (IsWord("step")) {
                Next();
                s->Step = ParseExpr();
            }
            ExpectStatementEnd();
            ParseLoopSections(*s, "for");
            return s;
        }
        Fail(QStringLiteral("Expected 'in', 'of' or ':=' after 'for %1'").arg(var));
    }

    // The main body comes first; the named sections follow in any order, each running up to the
    // next section word or "end". In "for x in list; x; betweenitems; ', '; end" the body prints x
    // and `BetweenItems` prints the comma.
    void ParseLoopSections(TLoopStmt& loop, const char* opener)
    {
        const QSet<QString> stops = {QStringLiteral("end"), QStringLiteral("onbegin"), QStringLiteral("onend"),
                                     QStringLiteral("onempty"), QStringLiteral("betweenitems")};
        ++FLoopDepth;
        loop.Body = ParseBlock(stops, loop.Line, opener);
        // Lowered before the sections are parsed, so a "break" in "onbegin" or "betweenitems" is
        // accepted only if another loop encloses this one.
        --FLoopDepth;
        QSet<QString> seen;
        // `ParseBlock` returns only at one of `stops`, so here the current word is one of the four
        // section names. That is why the last branch below can take "betweenitems" without testing
        // for it.
        while (!IsWord("end")) {
            const QString section = Cur().Lower;
            if (seen.contains(section))
                Fail(QStringLiteral("'%1' appears twice in one loop").arg(section));
            seen.insert(section);
            Next();
            ExpectStatementEnd();
            TBlock body = ParseBlock(stops, loop.Line, opener);
            if (section == QLatin1String("onbegin"))
                loop.OnBegin = std::move(body);
            else if (section == QLatin1String("onend"))
                loop.OnEnd = std::move(body);
            else if (section == QLatin1String("onempty"))
                loop.OnEmpty = std::move(body);
            else
                loop.BetweenItems = std::move(body);
        }
        Next(); // end
    }

    // Stores the body under its lower-case name while parsing, so a definition inside an "if" is
    // registered whatever the condition, and "Row" and "row" count as the same name. The quoted
    // form also allows reserved words and names with spaces.
    void ParseTemplateDef()
    {
        const int line = Cur().Line;
        Next();
        QString name;
        if (Cur().Kind == TK::String || (Cur().Kind == TK::Ident && !ReservedWords().contains(Cur().Lower)))
            name = Cur().Text;
        else
            Fail(QStringLiteral("Expected a template name after 'template'"));
        Next();
        ExpectStatementEnd();
        const int outerLoops = FLoopDepth;
        FLoopDepth = 0; // a local template runs wherever it is included, never inside the loop around it
        auto body = std::make_shared<TBlock>(ParseBlock({QStringLiteral("end")}, line, "template"));
        FLoopDepth = outerLoops;
        ExpectWord("end");
        const QString key = name.toLower();
        if (FOut.LocalTemplates.contains(key))
            Fail(QStringLiteral("The template '%1' is defined twice").arg(name), line);
        FOut.LocalTemplates.insert(key, std::move(body));
    }

    // Expressions, loosest binding first.
    TExprPtr ParseExpr()
    {
        // Parentheses, indexes, call arguments and both ternary arms come back through here, so
        // each adds a level. With the outer block and the statement's expression using two, 198
        // nested parentheses fit and the 199th fails.
        const TNest nest(*this);
        TExprPtr cond = ParseNot();
        if (!IsOp("?"))
            return cond;
        const int line = Cur().Line;
        Next();
        // Both arms are full expressions, so the operator groups to the right: "a ? 1 : b ? 2 : 3"
        // means "a ? 1 : (b ? 2 : 3)". The condition comes from `ParseNot`, so "not a ? 1 : 2"
        // negates only a.
        TExprPtr a = ParseExpr();
        ExpectOp(":");
        TExprPtr b = ParseExpr();
        return Bounded(std::make_unique<TTernaryExpr>(line, std::move(cond), std::move(a), std::move(b)));
    }

    // Operands come from `ParseAnd`, so "a or b and c" means "a or (b and c)". The loop makes the
    // tree built so far the left operand of the next node, which groups equal operators from the
    // left.
    TExprPtr ParseOr()
    {
        TExprPtr l = ParseAnd();
        while (IsWord("or")) {
            const int line = Cur().Line;
            Next();
            l = Bounded(std::make_unique<TBinaryExpr>(line, TOp::Or, std::move(l), ParseAnd()));
        }
        return l;
    }

    TExprPtr ParseAnd()
    {
        TExprPtr l = ParseCompare();
        while (IsWord("and")) {
            const int line = Cur().Line;
            Next();
            l = Bounded(std::make_unique<TBinaryExpr>(line, TOp::And, std::move(l), ParseCompare()));
        }
        return l;
    }

    /// The themes' language binds "not" loosest: "not a and b" is "not (a and b)". Where an operand
    /// starts with "not" ("x = not y", "a and not b") it takes the rest of the expression the same way.
    TExprPtr ParseNot()
    {
        if (IsWord("not")) {
            const int line = Cur().Line;
            Next();
            // A run of "not" recurses without passing through `ParseExpr`, so it has to count its
            // own levels.
            const TNest nest(*this);
            return std::make_unique<TUnaryExpr>(line, TOp::Not, ParseNot());
        }
        return ParseOr();
    }

    // Takes at most one comparison: in "a < b < c" the second "<" is left unread and the statement
    // fails, while "(a < b) < c" parses. `IsOp` compares whole tokens, so unlike in the lexer the
    // order of this table does not matter.
    TExprPtr ParseCompare()
    {
        TExprPtr l = ParseAdd();
        struct
        {
            const char* Text;
            TOp Op;
        } const ops[] = {{"=", TOp::Eq}, {"==", TOp::Eq}, {"<>", TOp::Ne}, {"!=", TOp::Ne},
                         {"<", TOp::Lt}, {"<=", TOp::Le}, {">", TOp::Gt},  {">=", TOp::Ge}};
        for (const auto& o : ops) {
            if (IsOp(o.Text)) {
                const int line = Cur().Line;
                Next();
                return Bounded(std::make_unique<TBinaryExpr>(line, o.Op, std::move(l), ParseAdd()));
            }
        }
        return l;
    }

    // Groups from the left, so "10 - 3 - 2" is (10 - 3) - 2 = 5 and not 9.
    TExprPtr ParseAdd()
    {
        TExprPtr l = ParseMul();
        while (IsOp("+") || IsOp("-")) {
            const TOp op = IsOp("+") ? TOp::Add : TOp::Sub;
            const int line = Cur().Line;
            Next();
            l = Bounded(std::make_unique<TBinaryExpr>(line, op, std::move(l), ParseMul()));
        }
        return l;
    }

    // "div" and "mod" reach the parser as words, hence `IsWord` beside `IsOp`. They share one
    // level with "*" and "/", so "a div b * c" means "(a div b) * c".
    TExprPtr ParseMul()
    {
        TExprPtr l = ParseUnary();
        for (;;) {
            TOp op;
            if (IsOp("*"))
                op = TOp::Mul;
            else if (IsOp("/"))
                op = TOp::Div;
            else if (IsWord("div"))
                op = TOp::IntDiv;
            else if (IsWord("mod"))
                op = TOp::Mod;
            else
                return l;
            const int line = Cur().Line;
            Next();
            l = Bounded(std::make_unique<TBinaryExpr>(line, op, std::move(l), ParseUnary()));
        }
    }

    // A "not" found in an operand goes back up to `ParseNot` and takes everything that follows: "a
    // and not b or c" means "a and (not (b or c))". Minus binds tighter than "*" but looser than
    // "." and "[": "-a.b" negates the member. Negative numbers are built here too, since the lexer
    // gives them no sign.
    TExprPtr ParseUnary()
    {
        if (IsWord("not"))
            return ParseNot();
        if (IsOp("-")) {
            const int line = Cur().Line;
            Next();
            const TNest nest(*this);
            return std::make_unique<TUnaryExpr>(line, TOp::Neg, ParseUnary());
        }
        return ParsePostfix();
    }

    // Wraps the expression once for each suffix, from left to right: "a.items[0].name" takes the
    // member items of a, then index 0, then name. Calls are recognised only after a plain name in
    // `ParsePrimary`, so "a.b(1)" stops before the "(".
    TExprPtr ParsePostfix()
    {
        TExprPtr e = ParsePrimary();
        for (;;) {
            const int line = Cur().Line;
            if (IsOp(".")) {
                Next();
                if (Cur().Kind != TK::Ident)
                    Fail(QStringLiteral("Expected a member name after '.'"));
                e = Bounded(std::make_unique<TMemberExpr>(line, std::move(e), Cur().Text));
                Next();
            } else if (IsOp("[")) {
                Next();
                TExprPtr idx = ParseExpr();
                ExpectOp("]");
                e = Bounded(std::make_unique<TIndexExpr>(line, std::move(e), std::move(idx)));
            } else {
                return e;
            }
        }
    }

    TExprPtr ParsePrimary()
    {
        // `t` refers to the token, not to the cursor, so it still names the same token after
        // `Next`.
        const TTemplateToken& t = Cur();
        const int line = t.Line;
        switch (t.Kind) {
        case TK::Number: {
            // The dot decides the type: "3" becomes an integer and "3.0" a double.
            TTemplateValue v = t.Text.contains(QLatin1Char('.')) ? TTemplateValue(t.Text.toDouble())
                                                                 : TTemplateValue(t.Text.toLongLong());
            Next();
            return std::make_unique<TLiteralExpr>(line, v);
        }
        case TK::String: {
            TTemplateValue v(t.Text);
            Next();
            return std::make_unique<TLiteralExpr>(line, v);
        }
        case TK::Op:
            if (t.Text == QLatin1String("(")) {
                Next();
                TExprPtr e = ParseExpr();
                // Parentheses leave no node of their own; the grouping survives in the shape of
                // the tree.
                ExpectOp(")");
                return e;
            }
            break;
        case TK::Ident: {
            if (t.Lower == QLatin1String("true") || t.Lower == QLatin1String("false")) {
                const bool b = t.Lower == QLatin1String("true");
                Next();
                return std::make_unique<TLiteralExpr>(line, TTemplateValue(b));
            }
            if (t.Lower == QLatin1String("nil")) {
                Next();
                return std::make_unique<TLiteralExpr>(line, TTemplateValue());
            }
            // Breaks to the failure at the end, which is where a misplaced "end" or "else" is
            // reported.
            if (ReservedWords().contains(t.Lower))
                break;
            const QString name = t.Text;
            Next();
            if (IsOp("(")) {
                Next();
                auto call = std::make_unique<TCallExpr>(line, name);
                // "f()" leaves `Args` empty. A trailing comma, as in "f(a,)", fails because
                // another expression must follow it.
                if (!IsOp(")")) {
                    call->Args.push_back(ParseExpr());
                    while (IsOp(",")) {
                        Next();
                        call->Args.push_back(ParseExpr());
                    }
                }
                ExpectOp(")");
                // The arguments are added after the node is constructed, so its depth has to be
                // raised by hand to one more than the deepest argument: depths 2 and 5 require at
                // least 6.
                for (const TExprPtr& a : call->Args)
                    call->Depth = std::max(call->Depth, a->Depth + 1);
                return Bounded(std::move(call));
            }
            return std::make_unique<TVarExpr>(line, name);
        }
        default: break;
        }
        Fail(QStringLiteral("Unexpected %1").arg(Describe(t)));
    }
};

} // namespace

// Keeps the first line break of a run in its own form and drops the blank lines after it. For "a",
// LF, space, LF, LF, two spaces, "b" the result is "a", LF, two spaces, "b".
QString TemplateParser::CollapseNewlines(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype br = LineBreakAt(text, i);
        if (br == 0) {
            out += text.at(i++);
            continue;
        }
        out += QStringView(text).mid(i, br);
        i += br;
        // Swallow following blank lines: blanks then another line break.
        for (;;) {
            qsizetype j = i;
            while (j < n && (text.at(j) == QLatin1Char(' ') || text.at(j) == QLatin1Char('\t')))
                ++j;
            const qsizetype next = LineBreakAt(text, j);
            if (next == 0)
                break;
            // `i` moves only past blanks that end in a line break, so the indentation of the next
            // line with content is kept.
            i = j + next;
        }
    }
    return out;
}

std::unique_ptr<TParsedTemplate> TemplateParser::Parse(const QString& text, const TTemplateContext& ctx,
                                                       const QString& name)
{
    auto out = std::make_unique<TParsedTemplate>();
    // Set before parsing because `Fail` reads the name from the output object. If parsing throws,
    // `out` is released and the caller gets no partial tree.
    out->Name = name;
    TParser parser(TemplateLexer::Tokenize(text, ctx.StartToken(), ctx.EndToken(), name), ctx, *out);
    parser.Run();
    return out;
}
