#pragma once

// Long work behind a wait window: the data layer hands the work to whatever runner the widget kit
// installed (its modal wait form running the work on a thread of its own). Without an installed
// runner the work runs on the calling thread and shows nothing, so tests and tools need no display.

#include <QString>

#include <exception>
#include <functional>

class QObject;

namespace QzWaitHook {

/// What running work may tell the user; every call returns once the change is shown. Calls may come
/// from the work's own thread.
class IWaitProgress
{
public:
    virtual ~IWaitProgress() = default;
    virtual void SetProgressText(const QString& text) = 0;
    virtual void SetFormCaption(const QString& caption) = 0;
    /// Shows the bar when hidden and sets its maximum.
    virtual void SetProgressBarMaxValue(int maxValue) = 0;
    /// Shows the bar when hidden and moves it on by `step`.
    virtual void StepProgressBar(int step) = 0;
};

using TWork = std::function<void(IWaitProgress& progress)>;
/// Runs `work` behind a wait window over `popupParent` (may be null) and returns when it has ended.
/// An exception of the work is shown to the user and does not reach the caller.
using TRunner =
    std::function<void(QObject* popupParent, const QString& caption, const QString& text, const TWork& work)>;

/// The text a user is shown for an exception that ended the work: its message ("Unknown error" for a
/// thrown object that carries none).
QString ExceptionMessage(std::exception_ptr error);

/// Installs the runner (empty: back to running on the calling thread).
void SetRunner(TRunner runner);
/// Runs the work through the installed runner; see TRunner.
void Run(QObject* popupParent, const QString& caption, const QString& text, const TWork& work);

} // namespace QzWaitHook
