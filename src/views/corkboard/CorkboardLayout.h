#pragma once

// The corkboard's arithmetic, apart from any widget so that it can be checked on its own: the flow
// layout that puts cards in rows, and where a dragged card would be dropped.

#include <QPoint>
#include <QRect>

#include <vector>

namespace CorkboardLayout {

/// Trunc(scale x n), as every scaled size of the board.
int Scaled(double scale, int n);

struct TFlowParams
{
    int ControlWidth = 0;
    double Scale = 1.0;
    int CardWidth = 260; ///< unscaled
    int CardHeight = 190;
    int HorzSpacing = 10; ///< never scaled
    int VertSpacing = 10;
    int HorzMargin = 20; ///< unscaled (scaled here)
    int VertMargin = 20;
};

struct TFlowCell
{
    bool Visible = true;
    QPoint Pos;   ///< meaningful only for a visible card
    int Row = -1; ///< -1 for a hidden card
    int Column = -1;
};

struct TFlowResult
{
    std::vector<TFlowCell> Cells;
    int ActualHorzCardCount = 0;
    int ActualVertCardCount = 0;
    QRect NextCardSlot; ///< where a card after the last one would go
};

/// Rows of cards from the margins, wrapping when a card would pass the control width less 3 scaled
/// pixels. Hidden cards take no cell.
TFlowResult Flow(const TFlowParams& p, const std::vector<bool>& visible);

struct TInsertCard
{
    QRect Rect; ///< the full card rectangle, scene pixels
    int Column = -1;
    bool Selected = false;
};

struct TInsertQuery
{
    std::vector<TInsertCard> Cards; ///< in list order
    int ActualHorzCardCount = 0;
    QRect BitmapRect;
    QRect NextCardSlot;
    int HorzSpacing = 10;
    int VertSpacing = 10;
    int CardWidth = 260;     ///< scaled
    int MouseDownIndex = -1; ///< the card under the mouse-down, -1 for none
    QPoint Point;
};

struct TInsertResult
{
    bool Show = false;
    int InsertAfter = -1; ///< the list index a drop follows; -1: at the front
    QPoint Pos;
};

/// Where a drop at the point would insert: right of a row's last card, before a card, or after the
/// last card; no marker where the drop would change nothing.
TInsertResult FindInsertPosition(const TInsertQuery& q);

} // namespace CorkboardLayout
