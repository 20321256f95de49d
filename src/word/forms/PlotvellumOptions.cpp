/*
 * Builds the whole panel in its constructor; Qt parentage then owns the row, layouts and button.
 */
#include "word/forms/PlotvellumOptions.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPlotvellumOptions::TfrmPlotvellumOptions(QObject* aOwner)
{
    setObjectName(QStringLiteral("outlineOptionsForm"));
    // A frame built without a parent is a window; passing its own flags keeps it a separate window
    // under its owner, where the one-argument setParent would turn it into an embedded child.
    if (auto* owner = qobject_cast<QWidget*>(aOwner))
        setParent(owner, windowFlags());
    else if (aOwner)
        QObject::setParent(aOwner);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto* buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnAdjustColumns = new QPushButton(QStringLiteral("Adjust Column Widths and Visibility"), pnlButtons);
    btnAdjustColumns->setObjectName(QStringLiteral("btnAdjustColumns"));
    btnAdjustColumns->hide();
    buttons->addWidget(btnAdjustColumns);
    layout->addWidget(pnlButtons);
}
