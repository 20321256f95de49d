#pragma once

// How many write transactions the databases' connections committed on the calling thread: each is a
// write made durable on the disk (a sync), which a busy disk can make slow.

#include <QtGlobal>

namespace QzDbCommits {

/// The write transactions committed on this thread so far, on any database of this process.
quint64 OnThisThread();

} // namespace QzDbCommits
