// libzip is opened on first use: where it cannot be opened, or lacks a function the program calls,
// every call fails as libzip reports a failure, and reading or writing a document says why.

#include "DocxFixture.h"
#include "docx/DocxPackage.h"
#include "docx/QzZipLoader.h"
#include "docx/WordObjectModel.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>

namespace {

struct TNoLibzipCase
{
    const char* Soname;
    std::string Failure; // how the failure starts
};

// Runs `fn`, which must raise; the message of what it raised.
template <typename F>
QString RaisedBy(F fn)
{
    try {
        fn();
    } catch (const EOleException& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

} // namespace

TEST(QzZipLoader, WithoutLibzipOrOneOfItsFunctionsEveryCallFailsAndSaysWhy)
{
    const QByteArray docx = DocxFixture::Package({{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("")}});
    const TNoLibzipCase cases[] = {
        {"libquire-no-such-library.so.1", "libzip (libquire-no-such-library.so.1) could not be loaded: "},
        // zlib is there, but has none of libzip's functions.
        {"libz.so.1", "the installed libzip lacks zip_close"},
    };
    for (const TNoLibzipCase& c : cases) {
        SCOPED_TRACE(c.Soname);
        std::unique_ptr<TDocxPackage> blank = TDocxPackage::CreateBlank();
        const QzZipLoader::TScopedLibrary without(c.Soname);
        std::string why;
        EXPECT_FALSE(QzZipLoader::Available(&why));
        EXPECT_EQ(why.rfind(c.Failure, 0), 0u) << why;

        int ze = ZIP_ER_OK;
        EXPECT_EQ(zip_open("/nonexistent/quire.docx", ZIP_RDONLY, &ze), nullptr);
        EXPECT_EQ(ze, ZIP_ER_INTERNAL);
        zip_error_t error;
        zip_error_init_with_code(&error, ze);
        EXPECT_EQ(zip_error_strerror(&error), why);
        zip_error_fini(&error);

        zip_error_init(&error);
        EXPECT_EQ(zip_source_buffer_create(docx.constData(), zip_uint64_t(docx.size()), 0, &error), nullptr);
        EXPECT_EQ(zip_error_code_zip(&error), ZIP_ER_INTERNAL);
        zip_error_fini(&error);

        const QString wanted = QStringLiteral("(%1)").arg(QString::fromStdString(why));
        const QString reading = RaisedBy([&] { TDocxPackage::FromBytes(docx, QStringLiteral("Chapter 1.docx")); });
        EXPECT_EQ(reading, QStringLiteral("Cannot read the document %1: Chapter 1.docx").arg(wanted));
        const QString writing = RaisedBy([&] { blank->SaveToBytes(); });
        EXPECT_TRUE(writing.startsWith(QStringLiteral("Cannot write the document %1: ").arg(wanted)))
            << writing.toStdString();
    }
    // The installed libzip serves again.
    EXPECT_TRUE(QzZipLoader::Available());
    EXPECT_TRUE(
        TDocxPackage::FromBytes(docx, QStringLiteral("Chapter 1.docx"))->HasPart(QStringLiteral("word/document.xml")));
}
