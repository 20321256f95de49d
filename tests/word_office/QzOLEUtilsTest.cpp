/*
 * Checks how an error's code and source are added to its message, how an error is raised again
 * under another message, and when a refused call is tried again.
 */
#include "QzOLEUtils.h"
#include "QzOleMessageFilterU.h"

#include <gtest/gtest.h>
#include <stdexcept>

TEST(QzOLEUtils, ErrorDetailsCarryTheSignedCode)
{
    // The code is printed as a signed 32-bit number: 0x800A1520 is 2148144416, and less 4294967296
    // that gives -2146822880.
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(EOleSysError("Save failed", qint32(0x800A1520u))),
              "Save failed; ErrorCode: -2146822880");
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(EOleException("Open failed", 5, "LibreOffice"), true),
              "Open failed; ErrorCode: 5; ErrorSource: LibreOffice");
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(EOleException("Open failed", 5, "LibreOffice")), "Open failed; ErrorCode: 5");
    // exceptions without a code pass unchanged
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(EOfficeError("plain")), "plain");
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(std::runtime_error("std")), "std");
}

TEST(QzOLEUtils, RaiseWithMessageKeepsClassAndCode)
{
    try {
        try {
            throw EOleSysError("inner", -7);
        } catch (...) {
            QzOLEUtils::RaiseWithMessage(std::current_exception(), "outer");
        }
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message(), "outer");
        EXPECT_EQ(e.ErrorCode(), -7);
    }
}

TEST(TOleMessageFilter, RetriesRefusedCallsUntilTheTimeOut)
{
    const TOleMessageFilter filter; // 5000 ms
    // 99 asks for another try and -1 gives up. The limit itself is too late: 4999 retries, 5000
    // does not. A call that was not refused is never retried, even at 0.
    EXPECT_EQ(filter.RetryRejectedCall(0, TOfficeRejectType::ortRejected), 99);
    EXPECT_EQ(filter.RetryRejectedCall(4999, TOfficeRejectType::ortRetryLater), 99);
    EXPECT_EQ(filter.RetryRejectedCall(5000, TOfficeRejectType::ortRetryLater), -1);
    EXPECT_EQ(filter.RetryRejectedCall(0, TOfficeRejectType::ortNone), -1);
}
