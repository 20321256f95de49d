/*
 * Listens to one line edit through an event filter and acts on two Ctrl shortcuts, without ever
 * consuming a key.
 */
#include "ui/QzEditControlKeyboardEnhancer.h"

#include "foundation/ProcQueue.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

TQzEditControlKeyboardEnhancer::TQzEditControlKeyboardEnhancer(QLineEdit* aEdit, QObject* aOwner)
    : QObject(aOwner ? aOwner : aEdit), FEdit(aEdit)
{
    if (FEdit)
        FEdit->installEventFilter(this);
}

bool TQzEditControlKeyboardEnhancer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FEdit && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, and the exact comparison below means Ctrl+Shift+A does
        // not count as Ctrl+A.
        const auto mods =
            ke->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (mods == Qt::ControlModifier) {
            if (ke->key() == Qt::Key_Backspace && !FEdit->text().isEmpty()) {
                // Clearing is queued so that the box handles the key first; the guarded pointer
                // covers a box destroyed before the queue runs.
                QPointer<QLineEdit> edit(FEdit);
                ProcQueue::Enqueue(
                    [edit] {
                        if (edit)
                            edit->clear();
                    },
                    this);
            } else if (ke->key() == Qt::Key_A) {
                FEdit->selectAll();
            }
        }
    }
    return false; // the key goes on unchanged
}
