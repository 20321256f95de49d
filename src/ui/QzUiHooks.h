#pragma once

// Installs what the widget kit provides to the layers below it: the busy cursor, the error box,
// the folder picker, the clipboard, opening links with the desktop, and the red HTML span. The
// start-up calls Install once, after the QApplication exists. The translate function belongs to
// the application core, which installs it itself.

namespace QzUiHooks {
void Install();
} // namespace QzUiHooks
