#pragma once

// The animated preloader: a ring of dots turning while the program works (drawn, so that it scales
// to any size without a picture file).

#include <QTimer>
#include <QWidget>

class TQzSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit TQzSpinner(QWidget* parent = nullptr);
    void Start();
    void Stop();
    bool IsAnimating() const { return FTimer.isActive(); }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QTimer FTimer;
    int FStep = 0;
};
