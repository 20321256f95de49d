#pragma once

// The outline display options dropdown of the word-processor edition. The outline's own options
// (shared by the editions) come with the outline view; this edition adds a row of buttons whose one
// button, for column widths and visibility, it keeps hidden.

#include <QFrame>

class QPushButton;

class TfrmPlotvellumOptions : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmPlotvellumOptions(QObject* aOwner = nullptr);

    QWidget* pnlButtons = nullptr;
    QPushButton* btnAdjustColumns = nullptr;
};
