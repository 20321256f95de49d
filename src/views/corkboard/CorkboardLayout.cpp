/*
 * Places cards by one left-to-right pass that keeps a running x, y, row and column, and finds a
 * drop position by testing a point against the resulting rectangles. The column count and next
 * slot from Flow are the kind of values FindInsertPosition takes back in its query. Neither
 * function keeps state between calls.
 */
#include "views/corkboard/CorkboardLayout.h"

#include <cmath>

namespace CorkboardLayout {

int Scaled(double scale, int n)
{
    // Cuts toward zero rather than rounding: 0.75 x 190 = 142.5 gives 142.
    return int(std::trunc(scale * n));
}

TFlowResult Flow(const TFlowParams& p, const std::vector<bool>& visible)
{
    TFlowResult r;
    r.Cells.resize(visible.size());
    const int cw = Scaled(p.Scale, p.CardWidth), ch = Scaled(p.Scale, p.CardHeight);
    const int hm = Scaled(p.Scale, p.HorzMargin), vm = Scaled(p.Scale, p.VertMargin);
    int x = hm, y = vm, row = 0, column = 0;
    auto wrap = [&] {
        // With the defaults and a control width of 600 the limit is 597. The second card ends at
        // 290 + 260 = 550 and fits; a third would end at 820, so it wraps and the column count is
        // fixed at 2.
        if (x + cw > p.ControlWidth - Scaled(p.Scale, 3)) {
            if (r.ActualHorzCardCount == 0)
                r.ActualHorzCardCount = column;
            x = hm;
            y += ch + p.VertSpacing;
            ++row;
            column = 0;
        }
    };
    for (size_t i = 0; i < visible.size(); ++i) {
        TFlowCell& cell = r.Cells[i];
        if (!visible[i]) {
            cell.Visible = false;
            continue;
        }
        // The first card stays in the first row even when the control is narrower than a card.
        if (i > 0)
            wrap();
        cell.Pos = QPoint(x, y);
        cell.Row = row;
        cell.Column = column;
        x += cw + p.HorzSpacing;
        ++column;
    }
    r.ActualVertCardCount = row;
    // Also sets the column count when the cards just fill the first row. If nothing has wrapped
    // even now, the count stays 0 and FindInsertPosition skips its blank-space test.
    wrap();
    r.NextCardSlot = QRect(x, y, cw, ch);
    return r;
}

TInsertResult FindInsertPosition(const TInsertQuery& q)
{
    TInsertResult none;
    const QPoint& pt = q.Point;
    const int n = int(q.Cards.size());
    // a. In the blank space right of a row's last card.
    if (q.ActualHorzCardCount != 0)
        for (int i = 0; i < n; ++i) {
            const TInsertCard& c = q.Cards[size_t(i)];
            if (c.Selected || c.Column != q.ActualHorzCardCount - 1)
                continue;
            // One card width to the right of the row's last card, cut to the bitmap so the marker
            // cannot lie outside it.
            const QRect blank = QRect(c.Rect.left() + c.Rect.width(), c.Rect.top(), q.CardWidth, c.Rect.height())
                                    .intersected(q.BitmapRect);
            if (blank.contains(pt))
                return {true, i, QPoint(blank.left() + q.HorzSpacing / 2, blank.top())};
        }
    // b. On a card (with half the gaps around it): the drop goes before it.
    for (int i = 0; i < n; ++i) {
        const TInsertCard& c = q.Cards[size_t(i)];
        if (c.Selected)
            continue;
        // Takes in the gap on the left but nothing on the right, so zones in a row meet without
        // overlapping: with a gap of 10, a card at 290 has a zone from 280, just past a neighbour
        // ending at 279.
        const QRect zone = c.Rect.adjusted(-q.HorzSpacing, -(q.VertSpacing / 2), 0, q.VertSpacing / 2);
        if (!zone.contains(pt))
            continue;
        if (q.MouseDownIndex >= 0 && i == q.MouseDownIndex + 1)
            return none; // right behind the dragged card: nothing would change
        // Before the first card this gives -1, the front of the list.
        return {true, i - 1, QPoint(c.Rect.left() - q.HorzSpacing / 2, c.Rect.top())};
    }
    // c. On the slot after the last card.
    const QRect slot =
        q.NextCardSlot.adjusted(-(q.HorzSpacing / 2), -(q.VertSpacing / 2), q.HorzSpacing / 2, q.VertSpacing / 2);
    // Needs a drag under way, and not of the last card, which already stands there.
    if (slot.contains(pt) && q.MouseDownIndex >= 0 && q.MouseDownIndex != n - 1)
        return {true, n - 1, QPoint(q.NextCardSlot.left() - q.HorzSpacing / 2, q.NextCardSlot.top())};
    return none;
}

} // namespace CorkboardLayout
