#pragma once

// Closing a top-level window the way a window manager does when its close button is pressed.

/// Sends WM_DELETE_WINDOW to the X window (its id as xdotool prints it) on the display of
/// $DISPLAY; false when the display or the send failed.
bool AskXWindowToClose(unsigned long window);
