#pragma once

// The data layer's part of the program's host (IQzAppHost): where a queued database write that
// failed after its caller went on is reported, so the user can be told. The application core's
// IAppHost extends it; without a host that does, the failure is only logged.

#include "data/QzDataHooks.h"
#include "foundation/QzAppHost.h"

class IDataHost : public virtual IQzAppHost
{
public:
    /// Called on the worker thread that ran the write, after the failure was logged. Base: nothing.
    virtual void AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure& failure);
};
