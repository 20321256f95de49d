#pragma once
// Small value types of the widget kit that the layers above share: one definition each, so that a
// file may include the kit and the application's types together.

/// Where a tree drop or paste lands, as the tree reports it.
enum class TVTNodeAttachMode : int { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };

/// Where a drop at a point of a tree lands relative to the row there.
enum class TDropMode : int { dmNowhere, dmAbove, dmOnNode, dmBelow };

/// Modal results of forms and dialogs.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7
};
