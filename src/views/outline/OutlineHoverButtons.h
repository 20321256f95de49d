#pragma once

// The small buttons drawn at the right end of the name cell of the row under the mouse: insert a
// child from a template (right click: a sibling below) and move the row up or down. A fourth, open
// in a new tab, is made but never shown. The placement is plain geometry, kept apart so it can be
// checked without a window.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRect>

class QTimer;
class QToolButton;
class TfrmFolderTreeView;

/// Where the buttons go for a name cell (viewport coordinates).
struct TOutlineHoverButtonRects
{
    QRect Insert; ///< empty when the row takes no child
    QRect MoveUp;
    QRect MoveDown;

    /// `aCell` the row's name cell, `aViewportWidth` the width the rows have, `aButtonWidth` one
    /// button's width; `aCanInsert` whether the row may get the insert button.
    static TOutlineHoverButtonRects Place(const QRect& aCell, int aViewportWidth, int aButtonWidth, bool aCanInsert);
};

/// Lightness changed by `aDelta` units of the 0..240 luma scale the colours are designed in.
QColor ColorAdjustLuma(const QColor& aColor, int aDelta);

class TOutlineHoverButtons : public QObject
{
    Q_OBJECT
public:
    explicit TOutlineHoverButtons(TfrmFolderTreeView* aView);

    /// The mouse moved onto another row (or off the rows); shows the buttons a moment later.
    void HotNodeChanged();
    /// Shows the buttons for the row of the path (empty: the hot row, else the first selected).
    void ShowFor(const QString& aPath);
    void Hide();
    /// The row the buttons belong to (empty while hidden).
    const QString& NodePath() const { return FNodePath; }
    /// The button width at design size.
    static constexpr int DesignButtonWidth = 28;

    QToolButton* btnInsertNewNode = nullptr;
    QToolButton* btnEditDoc = nullptr;
    QToolButton* btnHotMoveUp = nullptr;
    QToolButton* btnHotMoveDown = nullptr;
    QTimer* timerShowHotButtons = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool canShowFor(const QString& aPath) const;
    void setColors(const QColor& aColor);
    void moveClicked(bool aIsUp);
    bool mouseOverAny() const;
    TfrmFolderTreeView* FView;
    QString FNodePath;
    QColor FColor;
};
