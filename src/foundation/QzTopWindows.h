#pragma once
// The top-level windows of the X display, as a task bar sees them, and a way to bring one to the
// front: the office shows its questions (a document in use, a file to repair) in windows of its own
// process, which another window may cover. Where there is no X display (a Wayland session without
// XWayland, a terminal), there is nothing to list and nothing to raise.

#include <QString>

#include <memory>
#include <vector>

namespace QzTopWindows {

struct TTopWindow
{
    quint32 Id = 0;
    QString Title;
    /// The two parts of the window's class: its instance name and its class name.
    QString InstanceName;
    QString ClassName;
    /// The process that made it, as it says (0 when it does not).
    qint64 Pid = 0;
    /// A dialog: the window stands for another one (a transient), or says it is a dialog.
    bool IsDialog = false;
};

/// One connection to the X display of the process's environment, for one thread at a time.
class TDisplay
{
public:
    TDisplay();
    ~TDisplay();
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;

    /// False when no X display could be reached: every call below then answers nothing.
    bool IsOpen() const;
    /// True when a window manager runs (one that says so, as desktops' do).
    bool HasWindowManager();
    /// The top-level windows shown on the screen (mapped, not menus or tooltips), bottom first.
    std::vector<TTopWindow> List();
    /// True when the window is the one in front: the active window under a window manager, else the
    /// topmost shown window holding the input focus.
    bool IsInFront(quint32 window);
    /// The window in front: the active window under a window manager, else the top-level window
    /// holding the input focus; 0 when none is (the focus on the screen itself, or nowhere).
    quint32 FrontWindow();
    /// Raises the window and gives it the input focus: through the window manager where one runs
    /// (as a task bar asks it to), else directly.
    void BringToFront(quint32 window);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

/// True when a class list entry names the window's class: the instance or the class name, ignoring
/// case, or the class name followed by the version or the module the office adds ("LibreOffice 7.4",
/// "libreoffice-writer").
bool ClassMatches(const QString& entry, const TTopWindow& window);

} // namespace QzTopWindows
