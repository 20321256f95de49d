#pragma once

// The parsed form of a template: expressions and statements, each with its line for error messages.
// Built by the parser, run by the evaluator; immutable once parsed.

#include "publish/template/TemplateValue.h"

#include <QString>
#include <initializer_list>
#include <memory>
#include <vector>

namespace TemplateAst {

struct TExpr
{
    enum class TKind { Literal, Var, Member, Index, Call, Unary, Binary, Ternary };
    TExpr(TKind k, int line) : Kind(k), Line(line) {}
    virtual ~TExpr() = default;
    TKind Kind;
    int Line;
    /// Height of the tree below and including this node; the parser bounds it so that evaluating and
    /// freeing an expression never recurses deeper than that.
    int Depth = 1;
};
using TExprPtr = std::unique_ptr<TExpr>;

/// The depth of a node over the given children.
inline int DepthOver(std::initializer_list<const TExpr*> children)
{
    int d = 0;
    for (const TExpr* c : children)
        if (c && c->Depth > d)
            d = c->Depth;
    return d + 1;
}

struct TLiteralExpr : TExpr
{
    TLiteralExpr(int line, TTemplateValue v) : TExpr(TKind::Literal, line), Value(std::move(v)) {}
    TTemplateValue Value;
};

struct TVarExpr : TExpr
{
    TVarExpr(int line, QString name) : TExpr(TKind::Var, line), Name(std::move(name)), Lower(Name.toLower()) {}
    QString Name;
    QString Lower;
};

struct TMemberExpr : TExpr
{
    TMemberExpr(int line, TExprPtr obj, QString name)
        : TExpr(TKind::Member, line), Object(std::move(obj)), Name(std::move(name)), Lower(Name.toLower())
    {
        Depth = DepthOver({Object.get()});
    }
    TExprPtr Object;
    QString Name;
    QString Lower;
};

struct TIndexExpr : TExpr
{
    TIndexExpr(int line, TExprPtr obj, TExprPtr index)
        : TExpr(TKind::Index, line), Object(std::move(obj)), Index(std::move(index))
    {
        Depth = DepthOver({Object.get(), Index.get()});
    }
    TExprPtr Object;
    TExprPtr Index;
};

struct TCallExpr : TExpr
{
    TCallExpr(int line, QString name) : TExpr(TKind::Call, line), Name(std::move(name)), Lower(Name.toLower()) {}
    QString Name;
    QString Lower;
    std::vector<TExprPtr> Args;
};

enum class TOp { Neg, Not, And, Or, Eq, Ne, Lt, Le, Gt, Ge, Add, Sub, Mul, Div, IntDiv, Mod };

struct TUnaryExpr : TExpr
{
    TUnaryExpr(int line, TOp op, TExprPtr e) : TExpr(TKind::Unary, line), Op(op), Operand(std::move(e))
    {
        Depth = DepthOver({Operand.get()});
    }
    TOp Op;
    TExprPtr Operand;
};

struct TBinaryExpr : TExpr
{
    TBinaryExpr(int line, TOp op, TExprPtr l, TExprPtr r)
        : TExpr(TKind::Binary, line), Op(op), Left(std::move(l)), Right(std::move(r))
    {
        Depth = DepthOver({Left.get(), Right.get()});
    }
    TOp Op;
    TExprPtr Left;
    TExprPtr Right;
};

struct TTernaryExpr : TExpr
{
    TTernaryExpr(int line, TExprPtr c, TExprPtr t, TExprPtr f)
        : TExpr(TKind::Ternary, line), Cond(std::move(c)), IfTrue(std::move(t)), IfFalse(std::move(f))
    {
        Depth = DepthOver({Cond.get(), IfTrue.get(), IfFalse.get()});
    }
    TExprPtr Cond;
    TExprPtr IfTrue;
    TExprPtr IfFalse;
};

struct TStmt
{
    enum class TKind { Text, Print, If, ForIn, ForRange, While, Break, Continue, Assign, Include, With };
    TStmt(TKind k, int line) : Kind(k), Line(line) {}
    virtual ~TStmt() = default;
    TKind Kind;
    int Line;
};
using TStmtPtr = std::unique_ptr<TStmt>;
using TBlock = std::vector<TStmtPtr>;

struct TTextStmt : TStmt
{
    TTextStmt(int line, QString text) : TStmt(TKind::Text, line), Text(std::move(text)) {}
    QString Text;
};

struct TPrintStmt : TStmt
{
    TPrintStmt(int line, TExprPtr e) : TStmt(TKind::Print, line), Expr(std::move(e)) {}
    TExprPtr Expr;
};

struct TIfStmt : TStmt
{
    explicit TIfStmt(int line) : TStmt(TKind::If, line) {}
    struct TBranch
    {
        TExprPtr Cond;
        TBlock Body;
    };
    std::vector<TBranch> Branches;
    TBlock Else;
};

/// The parts every loop has: its body and the sections run on its events.
struct TLoopStmt : TStmt
{
    using TStmt::TStmt;
    TBlock Body;
    TBlock OnBegin;
    TBlock OnEnd;
    TBlock OnEmpty;
    TBlock BetweenItems;
};

struct TForInStmt : TLoopStmt
{
    explicit TForInStmt(int line) : TLoopStmt(TKind::ForIn, line) {}
    QString VarLower;
    TExprPtr List;
    TExprPtr Offset; ///< items skipped first; null: none
    TExprPtr Limit;  ///< most items visited; null: all
};

struct TForRangeStmt : TLoopStmt
{
    explicit TForRangeStmt(int line) : TLoopStmt(TKind::ForRange, line) {}
    QString VarLower;
    TExprPtr From;
    TExprPtr To;
    TExprPtr Step; // may be null: 1
    bool Down = false;
};

struct TWhileStmt : TLoopStmt
{
    explicit TWhileStmt(int line) : TLoopStmt(TKind::While, line) {}
    TExprPtr Cond;
};

struct TAssignStmt : TStmt
{
    TAssignStmt(int line, QString lower, TExprPtr e)
        : TStmt(TKind::Assign, line), VarLower(std::move(lower)), Expr(std::move(e))
    {}
    QString VarLower;
    TExprPtr Expr;
};

struct TIncludeStmt : TStmt
{
    explicit TIncludeStmt(int line) : TStmt(TKind::Include, line) {}
    TExprPtr Name;
    TExprPtr Data; // may be null: the current data
};

struct TWithStmt : TStmt
{
    explicit TWithStmt(int line) : TStmt(TKind::With, line) {}
    TExprPtr Data;
    TBlock Body;
};

} // namespace TemplateAst
