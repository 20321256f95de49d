#pragma once

// The outline's in-place editor: a borderless line edit holding the cell's edit text (a name without
// its extension, a target as a number). Enter accepts, Escape cancels, leaving the editor accepts,
// and Up or Down accept and move the tree's current row. Painting stays the tree's own.

#include <QPointer>
#include <QStyledItemDelegate>

class TfrmFolderTreeView;

class TOutlineEditDelegate : public QStyledItemDelegate
{
public:
    TOutlineEditDelegate(TfrmFolderTreeView* aView, QAbstractItemDelegate* aPainter);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TfrmFolderTreeView* FView;
    QPointer<QAbstractItemDelegate> FPainter;
};
