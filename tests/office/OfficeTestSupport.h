#pragma once

#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"

#include <gtest/gtest.h>

/// Skips a test that needs LibreOffice when it is not installed.
#define REQUIRE_OFFICE()                                                                                               \
    do {                                                                                                               \
        if (!TOfficeInstallation::IsInstalled())                                                                       \
            GTEST_SKIP() << "LibreOffice is not installed";                                                            \
    } while (0)

/// The options of a test's office: its bounds on the start and on each call only guard against a
/// hang, so they stand well above what either takes on a busy machine.
inline TOfficeInstance::Options OfficeTestOptions(bool headless = true)
{
    TOfficeInstance::Options o;
    o.Headless = headless;
    o.CallTimeoutMs = 180000;
    o.StartTimeoutMs = 180000;
    return o;
}
