#pragma once

#include "office/OfficeInstallation.h"

#include <gtest/gtest.h>

/// Skips a test that needs LibreOffice when it is not installed.
#define REQUIRE_OFFICE()                                                                                               \
    do {                                                                                                               \
        if (!TOfficeInstallation::IsInstalled())                                                                       \
            GTEST_SKIP() << "LibreOffice is not installed";                                                            \
    } while (0)
