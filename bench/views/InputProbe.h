#pragma once

// What a writer feels while the window is busy: how long a click waits before a widget receives it,
// and the longest frame (the gap between two paints of a widget that asks to be painted again 16 ms
// after every paint, as an animation on a 60 Hz screen does).
//
// The click is a real one as far as the program can tell: a button press and release sent to the
// probe's window through the X server, from a thread of its own, so it reaches the program through
// the same queue as the mouse's. Without an X display (the offscreen platform) the clicks are
// not sent and the delay is reported as -1.

#include <QElapsedTimer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class TInputProbe : public QWidget
{
public:
    TInputProbe();
    ~TInputProbe() override;

    /// Starts clicking and timing the frames; the figures start again from nothing.
    void Start();
    /// Stops clicking (waits for the clicking thread).
    void Stop();
    /// The longest wait of a click for its delivery, in ms; -1 when no click could be sent.
    double LongestInputDelayMs() const;
    /// The longest gap between two paints, in ms.
    double LongestFrameMs() const { return double(FLongestFrameNs.load()) / 1e6; }
    /// Clicks delivered since `Start`.
    int Clicks() const { return FDelivered.load(); }
    /// Clicks sent since `Start` (a run where none was sent, or none arrived, is no good run).
    int ClicksSent() const { return FSent.load(); }
    /// Clicks delivered more than 100 ms after they were sent, and those still not delivered
    /// after 100 ms when the probe stopped.
    int ClicksHeldOver100Ms() const { return FHeld.load(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Clicker(unsigned long window);

    QElapsedTimer FClock;
    std::atomic<qint64> FLastPaintNs{-1};
    std::atomic<qint64> FLongestFrameNs{0};
    std::atomic<int> FDelivered{0};
    std::atomic<int> FSent{0};
    std::atomic<int> FHeld{0};
    std::atomic<qint64> FLongestDelayNs{-1};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FRunning{false};
    std::thread FThread;
};
