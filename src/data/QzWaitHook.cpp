/*
 * Keeps one process-wide runner behind a mutex and passes work to it, or runs the work on the spot
 * with progress calls that do nothing. In that second case an exception ends here: it is logged
 * with its description and shown as a message box.
 */
#include "data/QzWaitHook.h"

#include "foundation/AppBaseException.h"
#include "foundation/QzAppHooks.h"

#include <QLoggingCategory>

#include <mutex>

Q_LOGGING_CATEGORY(lcWait, "quire.data.wait")

namespace QzWaitHook {

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

TRunner& Installed()
{
    static TRunner runner;
    return runner;
}

/// Progress that goes nowhere (no window to show it in).
class TSilentProgress : public IWaitProgress
{
public:
    void SetProgressText(const QString&) override {}
    void SetFormCaption(const QString&) override {}
    void SetProgressBarMaxValue(int) override {}
    void StepProgressBar(int) override {}
};

} // namespace

QString ExceptionMessage(std::exception_ptr error)
{
    // Rethrowing recovers the type behind the pointer, so `error` must not be null. The
    // application's own exceptions are matched first, so that Message() is used rather than
    // what().
    try {
        std::rethrow_exception(error);
    } catch (const EAppBaseException& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {}
    return QStringLiteral("Unknown error");
}

void SetRunner(TRunner runner)
{
    std::lock_guard guard(Lock());
    Installed() = std::move(runner);
}

void Run(QObject* popupParent, const QString& caption, const QString& text, const TWork& work)
{
    TRunner runner;
    {
        // Copied under the lock but called after its release: a nested Run or SetRunner would
        // otherwise lock this non-recursive mutex twice.
        std::lock_guard guard(Lock());
        runner = Installed();
    }
    if (runner) {
        runner(popupParent, caption, text, work);
        return;
    }
    TSilentProgress silent;
    try {
        work(silent);
    } catch (...) {
        const QString message = ExceptionMessage(std::current_exception());
        qCWarning(lcWait).noquote() << caption << "ended with an error:"
                                    << QzAppHooks::DescribeException(std::current_exception());
        QzAppHooks::MsgBoxErr(message);
    }
}

} // namespace QzWaitHook
