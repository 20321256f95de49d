// Crafted packages: each must end in a clear error, never a crash or a runaway allocation.

#include "DocxFixture.h"
#include "docx/DocxPackage.h"
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

using QzWordEngine::TQzMsWordUtils;

namespace {

IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

/// Runs `work` and answers the message of the EOleException it raises ("" when none).
template <class F>
QString oleError(F work)
{
    try {
        work();
    } catch (const EOleException& e) {
        return e.Message();
    }
    return QString();
}

QByteArray relsXml(const QByteArray& type, const QByteArray& target)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        + type + "\" Target=\"" + target + "\"/></Relationships>";
}

QByteArray nested(const QByteArray& open, const QByteArray& inner, const QByteArray& close, int depth)
{
    QByteArray out;
    out.reserve((open.size() + close.size()) * depth + inner.size());
    for (int i = 0; i < depth; ++i)
        out += open;
    out += inner;
    for (int i = 0; i < depth; ++i)
        out += close;
    return out;
}

long peakMemoryKib()
{
    struct rusage ru
    {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

} // namespace

TEST(HostileFiles, RelationshipTargetAboveThePackageRootIsAnError)
{
    QuireTest::TempDir dir;
    // The package's own relationship climbs out of the package.
    const QString rootOut = dir.file(QStringLiteral("root.docx"));
    DocxFixture::Write(rootOut,
                       {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
                        {QStringLiteral("_rels/.rels"), relsXml("officeDocument", "../word/document.xml")}});
    ASSERT_LT(bytesOf(rootOut).size(), 2048);
    EXPECT_TRUE(oleError([&] { open(rootOut); }).contains(QStringLiteral("outside the package")));
    EXPECT_TRUE(oleError([&] {
                    TQzMsWordUtils::ExtractPlainTextFromWordFile(rootOut);
                }).contains(QStringLiteral("outside the package")));

    // A document part's styles climb two folders from one.
    const QString stylesOut = dir.file(QStringLiteral("styles.docx"));
    DocxFixture::Write(
        stylesOut,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p><w:r><w:t>Text</w:t></w:r></w:p>")},
         {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml("")},
         {QStringLiteral("word/_rels/document.xml.rels"), relsXml("styles", "../../styles.xml")}});
    const QByteArray original = bytesOf(stylesOut);
    IWordDocumentPtr doc;
    EXPECT_TRUE(oleError([&] {
                    doc = open(stylesOut);
                    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, QStringLiteral("New"));
                    doc->Save();
                }).contains(QStringLiteral("outside the package")));
    if (doc)
        doc->Close(false); // the application's list of open documents is shared by every test
    EXPECT_EQ(bytesOf(stylesOut), original);

    // Targets that stay inside resolve as before.
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
    const struct
    {
        const char* Part;
        const char* Target;
        const char* Resolved;
    } cases[] = {{"word/document.xml", "styles.xml", "word/styles.xml"},
                 {"word/document.xml", "../customXml/item1.xml", "customXml/item1.xml"},
                 {"word/document.xml", "./media/../media/a.png", "word/media/a.png"},
                 {"word/document.xml", "/docProps/app.xml", "docProps/app.xml"},
                 {"", "word/document.xml", "word/document.xml"},
                 {"word/sub/part.xml", "media/image1.png", "word/sub/media/image1.png"},
                 {"word/document.xml", "...xml", "word/...xml"},
                 {"word/document.xml", ".hidden/a.xml", "word/.hidden/a.xml"},
                 {"word/document.xml", "media//a.png", "word/media/a.png"},
                 {"word/document.xml", "media/./a.png", "word/media/a.png"},
                 {"word/document.xml", "media/a.png/", "word/media/a.png"},
                 {"word//document.xml", "a.xml", "word/a.xml"},
                 {"/word/document.xml", "a.xml", "word/a.xml"}};
    for (const auto& c : cases)
        EXPECT_EQ(pkg->ResolveTarget(QString::fromLatin1(c.Part), QString::fromLatin1(c.Target)),
                  QString::fromLatin1(c.Resolved))
            << c.Part << " -> " << c.Target;
    EXPECT_THROW(pkg->ResolveTarget(QStringLiteral("word/document.xml"), QStringLiteral("../../styles.xml")),
                 EOleException);
    EXPECT_THROW(pkg->ResolveTarget(QString(), QStringLiteral("../word/document.xml")), EOleException);
}

TEST(HostileFiles, TheMainPartFollowsChangesOfThePackage)
{
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
    EXPECT_EQ(pkg->MainDocumentPart(), QStringLiteral("word/document.xml"));
    pkg->SetPartBytes(QStringLiteral("word/main2.xml"), DocxFixture::DocumentXml("<w:p/>"));
    pkg->SetPartXml(QStringLiteral("_rels/.rels"),
                    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                    R"(relationships/officeDocument" Target="word/main2.xml"/></Relationships>)");
    EXPECT_EQ(pkg->MainDocumentPart(), QStringLiteral("word/main2.xml"));
    // The relationship now leads nowhere: the usual name is taken, as for a package without one.
    pkg->RemovePart(QStringLiteral("word/main2.xml"));
    EXPECT_EQ(pkg->MainDocumentPart(), QStringLiteral("word/document.xml"));
    pkg->RemovePart(QStringLiteral("word/document.xml"));
    EXPECT_EQ(pkg->MainDocumentPart(), QString());
}

TEST(HostileFiles, DeeplyNestedXmlIsAnErrorNotAStackOverflow)
{
    QuireTest::TempDir dir;
    const struct
    {
        const char* Name;
        QByteArray Body;
    } cases[] = {
        {"elements",
         "<w:p>" + nested("<w:customXml>", "<w:r><w:t>deep</w:t></w:r>", "</w:customXml>", 100000) + "</w:p>"},
        {"tables", nested("<w:tbl><w:tr><w:tc>", "<w:p/>", "</w:tc></w:tr></w:tbl>", 30000)},
    };
    for (const auto& c : cases) {
        const QString path = dir.file(QString::fromLatin1(c.Name) + QStringLiteral(".docx"));
        DocxFixture::WriteBody(path, c.Body);
        EXPECT_LT(bytesOf(path).size(), 16 * 1024) << c.Name;
        EXPECT_TRUE(oleError([&] {
                        TQzMsWordUtils::ExtractPlainTextFromWordFile(path);
                    }).contains(QStringLiteral("too deeply nested")))
            << c.Name;
        EXPECT_TRUE(
            oleError([&] { TQzMsWordUtils::GetWordCount(open(path)); }).contains(QStringLiteral("too deeply nested")))
            << c.Name;
    }

    // A bibliography source handed in as text is held to the same bound.
    const IWordDocumentPtr doc = TQzMsWordUtils::NativeApplication()->Documents()->Add();
    const QByteArray source =
        R"(<b:Source xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography">)"
        + nested("<b:x>", "", "</b:x>", 100000) + "</b:Source>";
    EXPECT_TRUE(oleError([&] {
                    doc->Bibliography()->Sources()->Add(QString::fromLatin1(source));
                }).contains(QStringLiteral("too deeply nested")));
    doc->Close(false);

    // Styles based on each other in a chain of 20,000 are walked by reference, not by nesting.
    const QString chain = dir.file(QStringLiteral("chain.dotx"));
    const QString target = dir.file(QStringLiteral("target.docx"));
    {
        QByteArray styles;
        for (int i = 0; i < 20000; ++i)
            styles += R"(<w:style w:type="paragraph" w:styleId="S)" + QByteArray::number(i) + R"("><w:name w:val="s)"
                + QByteArray::number(i) + R"("/><w:basedOn w:val="S)" + QByteArray::number(i + 1) + R"("/></w:style>)";
        DocxFixture::Write(chain,
                           {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
                            {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml(styles)}});
        DocxFixture::Write(target,
                           {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
                            {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml("")}});
    }
    const QByteArray targetBytes = bytesOf(target);
    EXPECT_TRUE(oleError([&] {
                    TQzMsWordUtils::NativeApplication()->OrganizerCopy(chain, target, QStringLiteral("s0"), 0);
                }).contains(QStringLiteral("too deeply nested")));
    EXPECT_EQ(bytesOf(target), targetBytes);

    // Nesting a real document has (tables in tables a few levels deep) reads as before.
    const QString fine = dir.file(QStringLiteral("fine.docx"));
    DocxFixture::WriteBody(
        fine, nested("<w:tbl><w:tr><w:tc>", "<w:p><w:r><w:t>cell</w:t></w:r></w:p>", "</w:tc></w:tr></w:tbl>", 60));
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(fine), QStringLiteral("cell\r"));
}

TEST(HostileFiles, InflatedSizeIsBoundedForTheWholePackage)
{
    QuireTest::TempDir dir;
    // Sixty parts of 100 MB of zeros each, copied compressed from one: about 6 MB on disk that
    // would unpack to 6 GB.
    const QString seedPath = dir.file(QStringLiteral("seed.zip"));
    {
        int err = 0;
        zip_t* seed = zip_open(QFile::encodeName(seedPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_TRUE(seed);
        const QByteArray zeros(100 * 1024 * 1024, '\0');
        zip_file_add(seed, "zeros", zip_source_buffer(seed, zeros.constData(), zip_uint64_t(zeros.size()), 0), 0);
        ASSERT_EQ(zip_close(seed), 0);
    }
    const QString bomb = dir.file(QStringLiteral("bomb.docx"));
    DocxFixture::WriteBody(bomb, "<w:p><w:r><w:t>Small</w:t></w:r></w:p>");
    {
        int err = 0;
        zip_t* seed = zip_open(QFile::encodeName(seedPath).constData(), ZIP_RDONLY, &err);
        zip_t* out = zip_open(QFile::encodeName(bomb).constData(), 0, &err);
        ASSERT_TRUE(seed && out);
        for (int i = 1; i <= 60; ++i) {
            const QByteArray name = "word/media/image" + QByteArray::number(i) + ".png";
            zip_file_add(out, name.constData(), zip_source_zip(out, seed, 0, ZIP_FL_COMPRESSED, 0, -1), 0);
        }
        ASSERT_EQ(zip_close(out), 0);
        zip_discard(seed);
    }
    EXPECT_LT(bytesOf(bomb).size(), 8 * 1024 * 1024);
    const long before = peakMemoryKib();
    EXPECT_TRUE(oleError([&] { open(bomb); }).contains(QStringLiteral("too large")));
    EXPECT_TRUE(
        oleError([&] { TQzMsWordUtils::ExtractPlainTextFromWordFile(bomb); }).contains(QStringLiteral("too large")));

    // Dense markup inside the byte bound: 25 million empty runs (150 MB of text from a few
    // hundred KB) would take gigabytes once parsed.
    const QString dense = dir.file(QStringLiteral("dense.docx"));
    {
        QByteArray runs;
        runs.reserve(25'000'000 * 6 + 16);
        runs += "<w:p>";
        for (int i = 0; i < 25'000'000; ++i)
            runs += "<w:r/>";
        runs += "</w:p>";
        DocxFixture::WriteBody(dense, runs);
    }
    EXPECT_TRUE(
        oleError([&] { TQzMsWordUtils::ExtractPlainTextFromWordFile(dense); }).contains(QStringLiteral("too large")));
    EXPECT_LT(peakMemoryKib() - before, 1024L * 1024); // well under a gigabyte at any moment
}
