#include "InputProbe.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <chrono>

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {
/// The gap the probe asks for between two frames: a 60 Hz screen's.
constexpr int cFrameMs = 16;
} // namespace

TInputProbe::TInputProbe()
{
    setWindowTitle(QStringLiteral("input probe"));
    resize(40, 40);
    FClock.start();
}

TInputProbe::~TInputProbe()
{
    Stop();
}

void TInputProbe::Start()
{
    Stop();
    // The first frame counts from now: a window held from the start shows as a long first frame.
    FLastPaintNs = FClock.nsecsElapsed();
    FLongestFrameNs = 0;
    FDelivered = 0;
    FSent = 0;
    FHeld = 0;
    FLongestDelayNs = -1;
    FStop = false;
    show();
    update();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        FRunning = true;
        FThread = std::thread([this, w = static_cast<unsigned long>(winId())] { Clicker(w); });
    }
}

void TInputProbe::Stop()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    FRunning = false;
}

double TInputProbe::LongestInputDelayMs() const
{
    const qint64 ns = FLongestDelayNs.load();
    return ns < 0 ? -1.0 : double(ns) / 1e6;
}

void TInputProbe::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), (FDelivered.load() & 1) ? Qt::darkGreen : Qt::darkBlue);
    const qint64 now = FClock.nsecsElapsed();
    const qint64 last = FLastPaintNs.exchange(now);
    if (last >= 0 && now - last > FLongestFrameNs.load())
        FLongestFrameNs = now - last;
    // The next frame at a screen's refresh rate, as an animation would ask for it. Painted again at
    // once instead, under Xvfb (which has no refresh to wait for) the probe alone kept the UI thread
    // and the X server busy, and slowed what it was there to watch.
    QTimer::singleShot(cFrameMs, this, qOverload<>(&QWidget::update));
}

void TInputProbe::mousePressEvent(QMouseEvent*)
{
    ++FDelivered;
}

void TInputProbe::Clicker(unsigned long window)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    const auto send = [&](int type) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.display = dpy;
        ev.xbutton.window = window;
        ev.xbutton.root = DefaultRootWindow(dpy);
        ev.xbutton.subwindow = 0;
        ev.xbutton.time = CurrentTime;
        ev.xbutton.x = 10;
        ev.xbutton.y = 10;
        ev.xbutton.button = Button1;
        ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        ev.xbutton.same_screen = True;
        XSendEvent(dpy, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
        XFlush(dpy);
    };
    using Clock = std::chrono::steady_clock;
    while (!FStop.load()) {
        const int before = FDelivered.load();
        const Clock::time_point sent = Clock::now();
        send(ButtonPress);
        ++FSent;
        while (FDelivered.load() == before && !FStop.load())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - sent).count();
        if (FDelivered.load() != before && ns > FLongestDelayNs.load())
            FLongestDelayNs = ns;
        if (ns > 100 * 1000 * 1000)
            ++FHeld;
        send(ButtonRelease);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(dpy);
}
