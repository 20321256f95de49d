/*
 * Edits an outline cell in place with a line edit, while painting and size hints go to the
 * delegate handed to the constructor. The text is read from the row's item rather than from the
 * model, and goes back through the model's setData under the edit role. The event filter turns a
 * plain Up or Down into three steps in a fixed order: commit, close, then replay the key on the
 * tree.
 */
#include "views/outline/OutlineEditDelegate.h"

#include "foundation/QzCallbackGuard.h"
#include "views/outline/FolderTreeView.h"
#include "views/outline/OutlineCellEditing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

TOutlineEditDelegate::TOutlineEditDelegate(TfrmFolderTreeView* aView, QAbstractItemDelegate* aPainter)
    : QStyledItemDelegate(aView), FView(aView), FPainter(aPainter)
{}

void TOutlineEditDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // FPainter is a QPointer, so it reads null once that delegate is destroyed, and the styled
    // default takes over.
    if (FPainter)
        FPainter->paint(painter, option, index);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

QSize TOutlineEditDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return FPainter ? FPainter->sizeHint(option, index) : QStyledItemDelegate::sizeHint(option, index);
}

QWidget* TOutlineEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edtOutlineCell"));
    edit->setFrame(false);
    edit->setMaxLength(2047);
    return edit;
}

void TOutlineEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        TFileSysObjEx* fso = FView->GetFileSysObjByNode(FView->treeOutline->NodeOf(index));
        edit->setText(OutlineCellEditing::GetCellEditText(fso, index.column()));
        edit->selectAll();
    }
}

void TOutlineEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

void TOutlineEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

bool TOutlineEditDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (edit && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // With a modifier held, Shift+Up for instance, the key falls through to the base filter
        // and the editor stays open.
        if ((ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down) && ke->modifiers() == Qt::NoModifier) {
            // Accept, then let the tree take the key so its current row moves.
            Q_EMIT commitData(edit);
            // The commit must come first, because closing gives up the editor whose text
            // setModelData reads. NoHint keeps the view from opening another editor.
            Q_EMIT closeEditor(edit, QAbstractItemDelegate::NoHint);
            // sendEvent delivers at once and takes no ownership, so an event on the stack is
            // enough.
            QKeyEvent forward(QEvent::KeyPress, ke->key(), Qt::NoModifier);
            QCoreApplication::sendEvent(FView->treeOutline, &forward);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
