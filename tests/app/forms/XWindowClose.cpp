/*
 * Builds a WM_PROTOCOLS client message and sends it to one window over a connection opened just
 * for this call, so the program that owns the window still decides how to close.
 */
#include "XWindowClose.h"

#ifdef QUIRE_EXE_PATH

// Xlib's macros (None, Status, Bool...) stay in this file.
#include <X11/Xlib.h>

bool AskXWindowToClose(unsigned long window)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &ev);
    // Waits until the server has handled the request, before the connection goes.
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

#endif
