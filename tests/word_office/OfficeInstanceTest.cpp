/*
 * Takes a generated three-page document through one office object: load, count pages, read the
 * text, store it as PDF, close. It skips itself where no office is installed.
 */
#include "DocxFixture.h"
#include "OfficeDocument.h"
#include "OfficeInstallation.h"
#include "OfficeInstance.h"
#include "QzOLEUtils.h"
#include "TestUtils.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// A macro, because GTEST_SKIP returns from the function it stands in, which a helper function
// could not do for the test.
#define REQUIRE_OFFICE()                                                                                \
    do {                                                                                                \
        if (!TOfficeInstallation::IsInstalled())                                                        \
            GTEST_SKIP() << "LibreOffice is not installed";                                             \
    } while (0)

TEST(OfficeInstance, LoadsCountsAndStores)
{
    REQUIRE_OFFICE();
    QuireTest::TempDir dir;
    const QString src = DocxFixture::WritePages(dir.file("three.docx"), 3);
    TOfficeInstance office;
    office.SetCallTimeoutMs(60000);
    auto doc = office.LoadDocument(src, {});
    EXPECT_EQ(doc->PageCount(), 3);
    EXPECT_TRUE(doc->Text().startsWith("Page 1\r"));
    doc->StoreTo(dir.file("three.pdf"), "writer_pdf_Export");
    EXPECT_TRUE(QFileInfo(dir.file("three.pdf")).size() > 0);
    doc->Close();
    // All the steps above shared one started office.
    EXPECT_EQ(office.StartCount(), 1);
}
