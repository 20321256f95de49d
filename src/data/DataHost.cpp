/*
 * Gives the failure report an empty default that hosts may override.
 */
#include "data/DataHost.h"

void IDataHost::AsyncWriteFailed(const QzDataHooks::TAsyncWriteFailure&) {}
