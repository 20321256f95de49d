#pragma once

// Keyboard aid for edit boxes: Ctrl+Backspace clears the whole text (after the box has handled the
// key), Ctrl+A selects all. It filters the box's key events, so it runs before the form's own key
// handling, which still sees every key.

#include <QObject>

class QLineEdit;

class TQzEditControlKeyboardEnhancer : public QObject
{
    Q_OBJECT
public:
    /// Owned by `aOwner` (the form), or by the edit box when no owner is given.
    TQzEditControlKeyboardEnhancer(QLineEdit* aEdit, QObject* aOwner = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* FEdit;
};
