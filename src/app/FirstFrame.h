#pragma once
// Work the first window's first frame does not need waits for that frame.

#include <QString>

#include <functional>

class QObject;

namespace AppFirstFrame {

/// The program holds such work before it makes its first window, which says when it has painted its
/// first frame; held work runs then, in the order it was asked for, once the painting pass has ended.
/// Without a hold (a program part without a window, the tests) the work is only queued. A hold also
/// ends by itself after `maxWaitMs`: a window started minimised paints nothing. GUI thread only.
void HoldUntilFirstFrame(int maxWaitMs = 3000);
/// The first window has painted its first frame (later calls change nothing).
void FirstFramePainted();
/// True while work waits for the first frame.
bool IsHeld();
/// Runs `fn` on the GUI thread after the first frame, guarded; nothing runs when `context` is gone
/// by then. False without a context or a step.
bool AfterFirstFrame(QObject* context, const QString& where, std::function<void()> fn);

} // namespace AppFirstFrame
