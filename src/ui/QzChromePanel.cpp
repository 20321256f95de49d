/*
 * Paints a panel as a top-to-bottom gradient with selectable frame lines, and supplies a scroll
 * area that keeps its position on focus changes and the theme's one colour that is not a constant.
 */
#include "ui/QzChromePanel.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

TqzChromePanel::TqzChromePanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
}

// The look fields are public, but writing them directly schedules no repaint; this does.
void TqzChromePanel::SetLook(const QColor& c1, const QColor& c2, int frames)
{
    Color1 = c1;
    Color2 = c2;
    Frames = frames;
    update();
}

void TqzChromePanel::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, Color1);
    g.setColorAt(1, Color2);
    p.fillRect(rect(), g);
    p.setPen(ColorFrame);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    // Frames is a bit mask, so 10 (2 + 8) draws the top and bottom lines and 0 draws none.
    if (Frames & frLeft)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (Frames & frTop)
        p.drawLine(r.topLeft(), r.topRight());
    if (Frames & frRight)
        p.drawLine(r.topRight(), r.bottomRight());
    if (Frames & frBottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
    QFrame::paintEvent(e);
}

TQzScrollBox::TQzScrollBox(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
}

bool TQzScrollBox::focusNextPrevChild(bool next)
{
    // QScrollArea's own version calls ensureWidgetVisible on the newly focused child; moving the
    // focus through the plain widget rule keeps the view where the user left it.
    return QWidget::focusNextPrevChild(next);
}

QColor TBaseUiThemeProvider::GetButtonNormalColor() const
{
    // Read from the palette at each call, so it follows palette changes.
    return QApplication::palette().color(QPalette::Button);
}
