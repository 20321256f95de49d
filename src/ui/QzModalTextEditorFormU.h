#pragma once

// A modal window that shows a text in a large plain-text box. The text may be edited, but nothing
// is handed back: edits are discarded when the window closes.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmQzModalTextEditor : public QDialog
{
    Q_OBJECT
public:
    TfrmQzModalTextEditor(QWidget* aOwner, const QString& aText);
    QPlainTextEdit* memText = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void keyPressEvent(QKeyEvent* e) override;
};

/// Shows the text modally and answers the modal result.
int ShowModalTextEditor(const QString& aText);
