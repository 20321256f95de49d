#pragma once

// A program host for the data layer's tests: failed queued writes go to the test's function.

#include "data/DataHost.h"

#include <functional>

struct TWriteFailureHost : IDataHost
{
    explicit TWriteFailureHost(std::function<void(const QzDataHooks::TAsyncWriteFailure&)> onFailure)
        : OnFailure(std::move(onFailure))
    {}
    void AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure& f) override { OnFailure(f); }
    std::function<void(const QzDataHooks::TAsyncWriteFailure&)> OnFailure;
};
