#pragma once
// The publish benchmarks that go through the private office need a Qt application object and an
// installed LibreOffice; without one the benchmark is skipped with the reason.

#include "office/OfficeInstallation.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace PublishBench {

/// Makes the application object once per process; false (the run skipped) without LibreOffice.
inline bool StartAppWithOffice(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_publish";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(app);
    if (!TOfficeInstallation::IsInstalled()) {
        state.SkipWithError("LibreOffice is not installed");
        return false;
    }
    return true;
}

} // namespace PublishBench
