/*
 * Shows a text in a modal dialog filled by a plain-text box, with a Cancel button in a bar below
 * it. ShowModalTextEditor builds the dialog on the stack over the main window and blocks in exec.
 * The button's click ends that loop through done, and a plain Esc takes the same path by clicking
 * the button.
 */
#include "ui/QzModalTextEditorFormU.h"

#include "ui/QzUiUtils.h"
#include "foundation/QzCallbackGuard.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

TfrmQzModalTextEditor::TfrmQzModalTextEditor(QWidget* aOwner, const QString& aText) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("frmQzModalTextEditor"));
    setWindowTitle(tr("Text Viewer/Editor"));
    const float f = QzUiUtils::ScreenFactor();
    resize(QzUiUtils::ScaleSizeByFactors(784, f, 1.0f), QzUiUtils::ScaleSizeByFactors(486, f, 1.0f));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    memText = new QPlainTextEdit(this);
    memText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memText->setTabChangesFocus(false);
    memText->setPlainText(aText);
    lay->addWidget(memText, 1);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(QzUiUtils::ScaleSizeByFactors(36, f, 1.0f));
    auto* bl = new QHBoxLayout(bar);
    bl->setContentsMargins(0, 2, 20, 2);
    bl->addStretch(1);
    btnCancel = new QPushButton(tr("&Cancel"), bar);
    btnCancel->setFlat(true);
    btnCancel->setMinimumWidth(100);
    // Push buttons in a dialog are auto-default unless told otherwise; switched off, Enter does
    // not press Cancel.
    btnCancel->setAutoDefault(false);
    bl->addWidget(btnCancel);
    lay->addWidget(bar);
    connect(btnCancel, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(QStringLiteral("QzModalTextEditorFormU"), [this] { done(mrCancel); }));
}

void TfrmQzModalTextEditor::keyPressEvent(QKeyEvent* e)
{
    // Other modifier bits are masked out, so Esc counts as plain even if, say, the keypad flag is
    // set.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (e->key() == Qt::Key_Escape) {
        if (mods == Qt::NoModifier)
            btnCancel->click();
        e->accept(); // Shift+Esc and the like must not close the window through QDialog's own rule
        return;
    }
    QDialog::keyPressEvent(e);
}

int ShowModalTextEditor(const QString& aText)
{
    TfrmQzModalTextEditor dlg(QzUiUtils::MainWindow(), aText);
    return dlg.exec();
}
