#pragma once

// Spreads work over the idle turns of the UI thread: one queued procedure per turn, so input
// stays responsive between them.

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <functional>

class QTimer;

/// The process's idle queue (UI thread only). A 0 ms timer fires once pending events are handled;
/// each firing runs the oldest procedure, and the timer stops when the queue is empty.
class TIdleQueue : public QObject
{
    Q_OBJECT
public:
    using TProc = std::function<void()>;

    /// The queue of the process, created on first use.
    static TIdleQueue& Instance();

    void Enqueue(TProc proc);
    int Count() const { return int(FQueue.size()); }
    /// One idle turn: runs the oldest procedure; `done` becomes true once the queue is empty.
    void AppIdleHandler(bool& done);

private:
    TIdleQueue();
    void onIdle();

    QQueue<TProc> FQueue;
    QTimer* FTimer;
};

namespace QzIdledAction {

/// Appends a procedure to the idle queue (UI thread only).
void QueueIdleAction(std::function<void()> proc);

} // namespace QzIdledAction
