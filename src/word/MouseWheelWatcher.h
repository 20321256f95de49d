#pragma once

// On Windows the program hooked the mouse so that the wheel scrolled its inactive windows. X11 and
// Wayland already send the wheel to the window under the pointer whatever has the focus, and Qt
// scrolls an inactive window, so nothing needs watching here: the object stays so that the host
// object's start and end read as before, and Start/Stop do nothing.

class TMouseWheelWatcher
{
public:
    void Start() {}
    void Stop() {}
    bool Running() const { return false; }
};
