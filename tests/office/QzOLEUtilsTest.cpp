/*
 * Checks the error, retry and variant helpers of the office layer without starting an office. The
 * error helpers append a code to a message or replace the message while keeping the exception's
 * class. The message filter is kept per thread, and its retry answer depends on the waiting time
 * and the kind of refusal.
 */
#include "office/QzOLEUtils.h"
#include "office/QzVariantUtils.h"
#include "office/QzOleMessageFilterU.h"

#include <gtest/gtest.h>
#include <thread>
#include <stdexcept>

TEST(QzOLEUtils, ErrorDetailsCarryTheSignedCode)
{
    // The code is printed as a signed 32-bit number: 0x800A1520 is 2148144416 unsigned, and less
    // 4294967296 that is -2146822880.
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(EOleSysError("Save failed", qint32(0x800A1520u))),
              "Save failed; ErrorCode: -2146822880");
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(EOleException("Open failed", 5, "LibreOffice"), true),
              "Open failed; ErrorCode: 5; ErrorSource: LibreOffice");
    // The source is added only on request, by the second argument.
    EXPECT_EQ(QzOLEUtils::AppendOleErrorDetails(EOleException("Open failed", 5, "LibreOffice")),
              "Open failed; ErrorCode: 5");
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
    // 99 asks for another try and -1 gives up. The limit is exclusive: 4999 ms still retries, 5000
    // ms does not.
    EXPECT_EQ(filter.RetryRejectedCall(0, TOfficeRejectType::ortRejected), 99);
    EXPECT_EQ(filter.RetryRejectedCall(4999, TOfficeRejectType::ortRetryLater), 99);
    EXPECT_EQ(filter.RetryRejectedCall(5000, TOfficeRejectType::ortRetryLater), -1);
    EXPECT_EQ(filter.RetryRejectedCall(0, TOfficeRejectType::ortNone), -1);
}

TEST(TOleMessageFilter, RegistrationIsPerThreadAndTheLastOneHolds)
{
    const TOleMessageFilter filter;
    EXPECT_EQ(TOleMessageFilter::ThreadFilter(), nullptr);
    filter.RegisterFilter();
    const TOleMessageFilter* first = TOleMessageFilter::ThreadFilter();
    ASSERT_NE(first, nullptr);
    filter.RegisterFilter();
    ASSERT_NE(TOleMessageFilter::ThreadFilter(), nullptr);
    EXPECT_EQ(TOleMessageFilter::ThreadFilter()->RejectedCallTimeout(), 5000);
    std::thread([] { EXPECT_EQ(TOleMessageFilter::ThreadFilter(), nullptr); }).join();
    // A second registration replaces the first, so one call clears the thread's filter.
    filter.UnregisterFilter();
    EXPECT_EQ(TOleMessageFilter::ThreadFilter(), nullptr);
}

TEST(QzVariantUtils, AssignedMeansNeitherInvalidNorNull)
{
    EXPECT_FALSE(QzVariantUtils::IsVarAssigned(QVariant()));
    // A typed variant without a value is null and counts as unassigned, whereas 0 and the empty
    // string are values.
    EXPECT_FALSE(QzVariantUtils::IsVarAssigned(QVariant(QMetaType::fromType<QString>())));
    EXPECT_TRUE(QzVariantUtils::IsVarAssigned(QVariant(0)));
    EXPECT_TRUE(QzVariantUtils::IsVarAssigned(QVariant(QString(""))));
}
