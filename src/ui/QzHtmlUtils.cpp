#include "ui/QzHtmlUtils.h"

#include <QScrollBar>
#include <QTextBrowser>

// The one member of TQzHtmlUtils that works on a widget (the others are in the foundation).
void TQzHtmlUtils::ScrollToBottom(QTextBrowser* panel)
{
    if (panel)
        panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum());
}
