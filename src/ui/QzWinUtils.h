#pragma once

// Window helpers with meaning for the program's own windows: the foreground and root window,
// finding our own windows by title or class, and rectangle conversion. Other programs' windows
// cannot be reached from here.

#include <QRect>
#include <QString>

class QWidget;

namespace QzWinUtils {
/// The active window of this program, or null.
QWidget* GetForegroundWindow();
/// The top-level window that holds `w`.
QWidget* GetRootWindow(QWidget* w);
/// The first visible top-level window of this program whose title is `title` (exact) and, when
/// given, whose class name is `className`.
QWidget* FindOwnWindow(const QString& className, const QString& title);
QRect ClientRectToScreen(const QWidget* w, const QRect& clientRect);
QRect ScreenRectToClient(const QWidget* w, const QRect& screenRect);
} // namespace QzWinUtils
