/*
 * Advances a twelve-position counter on a 90 ms timer and repaints from it, so the darkest dot
 * runs clockwise round the ring in about 1.1 seconds.
 */
#include "ui/QzSpinner.h"

#include "foundation/QzCallbackGuard.h"

#include <QPainter>
#include <QtMath>

TQzSpinner::TQzSpinner(QWidget* parent) : QWidget(parent)
{
    FTimer.setInterval(90);
    connect(&FTimer, &QTimer::timeout, this, QzCallbackGuard::Guard(QStringLiteral("QzSpinner"), [this] {
        FStep = (FStep + 1) % 12;
        update();
    }));
}

void TQzSpinner::Start()
{
    FTimer.start();
}

void TQzSpinner::Stop()
{
    FTimer.stop();
}

void TQzSpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    const QPointF c(width() / 2.0, height() / 2.0);
    const qreal radius = side * 0.36;
    const qreal dot = qMax<qreal>(1.5, side * 0.08);
    for (int i = 0; i < 12; ++i) {
        const qreal angle = (i * 30 - 90) * M_PI / 180.0;
        // The dot at FStep has age 0 and is opaque. Adding 12 keeps the remainder non-negative:
        // with FStep 2, dot 5 has age 9 and alpha 4/13.
        const int age = (FStep - i + 12) % 12;
        QColor col(0x4A, 0x8A, 0x3A);
        col.setAlphaF(1.0 - age / 13.0);
        p.setBrush(col);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c + QPointF(qCos(angle) * radius, qSin(angle) * radius), dot, dot);
    }
}
