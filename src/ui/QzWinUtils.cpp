/*
 * Answers window questions from Qt's own widget list and converts rectangles by mapping their
 * top-left corner and keeping the size; a null widget returns the rectangle unchanged.
 */
#include "ui/QzWinUtils.h"

#include <QApplication>
#include <QWidget>

namespace QzWinUtils {

QWidget* GetForegroundWindow()
{
    return QApplication::activeWindow();
}

QWidget* GetRootWindow(QWidget* w)
{
    return w ? w->window() : nullptr;
}

QWidget* FindOwnWindow(const QString& className, const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // An empty class name or title switches its test off; with both empty the first visible
        // top-level window is returned.
        if (!className.isEmpty() && QString::fromLatin1(w->metaObject()->className()) != className)
            continue;
        if (!title.isEmpty() && w->windowTitle() != title)
            continue;
        return w;
    }
    return nullptr;
}

QRect ClientRectToScreen(const QWidget* w, const QRect& clientRect)
{
    return w ? QRect(w->mapToGlobal(clientRect.topLeft()), clientRect.size()) : clientRect;
}

QRect ScreenRectToClient(const QWidget* w, const QRect& screenRect)
{
    return w ? QRect(w->mapFromGlobal(screenRect.topLeft()), screenRect.size()) : screenRect;
}

} // namespace QzWinUtils
