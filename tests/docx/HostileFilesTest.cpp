// Crafted packages: each must end in a clear error, never a crash or a runaway allocation.

#include "DocxFixture.h"
#include "docx/DocxPackage.h"
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QFile>
#include <cmath>
#include <tuple>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

using QzWordEngine::TQzMsWordUtils;

namespace {

// A document that opens joins the application's shared list, so a test that keeps the pointer has
// to close it.
IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

// The marker keeps a missing file apart from an empty one when contents are compared.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

/// Runs `work` and answers the message of the EOleException it raises ("" when none).
template <class F>
QString oleError(F work)
{
    // Only EOleException is turned into text. Any other exception passes through and fails the
    // test, so a wrong kind of error cannot be mistaken for the expected one.
    try {
        work();
    } catch (const EOleException& e) {
        return e.Message();
    }
    return QString();
}

// Writes a relationships part with a single entry, rId1. The type is only the last word, such as
// "styles", and is appended to the officeDocument prefix, so relationships of another family, such
// as the core properties, must be written out in full. The target goes in unchanged.
QByteArray relsXml(const QByteArray& type, const QByteArray& target)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        + type + "\" Target=\"" + target + "\"/></Relationships>";
}

// Repeats the opening text, then the inner text, then the closing text: "a", "x", "b" with depth 2
// gives "aaxbb". When a level consists of several elements, the closing text must already list
// them in reverse order. Reserving the full size first avoids regrowing a buffer of some
// megabytes, for example 27 bytes times 100,000 levels.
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

// On Linux ru_maxrss is in KiB and is the highest value the process has reached so far. It never
// falls, so the difference of two calls shows only growth beyond the earlier peak.
long peakMemoryKib()
{
    struct rusage ru
    {};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

} // namespace

// A target is resolved against the folder of the part that owns the relationship. One that rises
// above the package root resolves to nothing, and the document must then behave as if that
// relationship were absent, without an error.
TEST(HostileFiles, ARelationshipClimbingOutOfThePackageNamesNoPart)
{
    QuireTest::TempDir dir;
    // The package's own relationship to the document climbs out of the package: it is never
    // followed, and the document is found under its usual name.
    const QString rootOut = dir.file(QStringLiteral("root.docx"));
    // Because _rels/.rels is given, the fixture does not add its own, and this relationship is the
    // only one the package has to its document.
    DocxFixture::Write(
        rootOut,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p><w:r><w:t>Inside</w:t></w:r></w:p>")},
         {QStringLiteral("_rels/.rels"), relsXml("officeDocument", "../word/document.xml")}});
    ASSERT_LT(bytesOf(rootOut).size(), 2048);
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(rootOut).trimmed(), QStringLiteral("Inside"));

    // The properties' relationship climbs far above the root from deep down: the properties read
    // as absent, and the document saves, also under another name.
    const QString propsOut = dir.file(QStringLiteral("props.docx"));
    // The target goes down five folders and up six, one more than it went down, and so ends above
    // the root.
    DocxFixture::Write(
        propsOut,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p><w:r><w:t>Kept</w:t></w:r></w:p>")},
         {QStringLiteral("_rels/.rels"),
          R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
          "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" Target=\"word/document.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
          "core-properties\" Target=\"a/b/c/d/e/../../../../../../x\"/></Relationships>"}});
    {
        // Declared outside the lambda so that the document can still be closed when a later step
        // in the lambda raises.
        IWordDocumentPtr doc;
        EXPECT_EQ(oleError([&] {
                      doc = open(propsOut);
                      EXPECT_TRUE(doc->BuiltInDocumentProperty(WordBuiltinProperty::Title).toString().isEmpty());
                      TWordSaveAsArgs args;
                      args.FileName = dir.file(QStringLiteral("props copy.docx"));
                      doc->SaveAs(args);
                  }),
                  QString());
        if (doc)
            doc->Close(false); // the application's list of open documents is shared by every test
    }
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(dir.file(QStringLiteral("props copy.docx"))).trimmed(),
              QStringLiteral("Kept"));

    // A document part's styles climb two folders from one: the rest of the document is still
    // changed and saved, and the relationship stays as it was.
    const QString stylesOut = dir.file(QStringLiteral("styles.docx"));
    // The owner lies in word/, so the first step up reaches the root and the second leaves the
    // package. The existing word/styles.xml is therefore not what the relationship names.
    DocxFixture::Write(
        stylesOut,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p><w:r><w:t>Text</w:t></w:r></w:p>")},
         {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml("")},
         {QStringLiteral("word/_rels/document.xml.rels"), relsXml("styles", "../../styles.xml")}});
    {
        IWordDocumentPtr doc;
        EXPECT_EQ(oleError([&] {
                      doc = open(stylesOut);
                      TQzMsWordUtils::SetDocumentContentAsPlainText(doc, QStringLiteral("New"));
                      doc->Save();
                  }),
                  QString());
        if (doc)
            doc->Close(false);
    }
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(stylesOut).trimmed(), QStringLiteral("New"));
    EXPECT_TRUE(
        DocxFixture::ReadPart(stylesOut, QStringLiteral("word/_rels/document.xml.rels")).contains("../../styles.xml"));

    // Targets that stay inside resolve as before.
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
    // Part is the owner of the relationship, empty for the package itself, and Target is relative
    // to its folder. From word/document.xml, "../customXml/item1.xml" drops "word" and gives
    // customXml/item1.xml. Only segments that are exactly "." or ".." are special: "...xml" and
    // ".hidden" are ordinary names. Empty segments are dropped, and a leading slash starts at the
    // root.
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
    // The empty string is the answer for a target that leaves the package. In the last line five
    // folders stand against six steps up.
    EXPECT_EQ(pkg->ResolveTarget(QStringLiteral("word/document.xml"), QStringLiteral("../../styles.xml")), QString());
    EXPECT_EQ(pkg->ResolveTarget(QString(), QStringLiteral("../word/document.xml")), QString());
    EXPECT_EQ(pkg->ResolveTarget(QStringLiteral("a/b/c/d/e/f.xml"), QStringLiteral("../../../../../../x")), QString());
}

// Which part is the main one depends on the relationships and on the parts present, and both can
// change on a live package. The answer has to follow each change instead of keeping an earlier
// result.
TEST(HostileFiles, TheMainPartFollowsChangesOfThePackage)
{
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
    EXPECT_EQ(pkg->MainDocumentPart(), QStringLiteral("word/document.xml"));
    pkg->SetPartBytes(QStringLiteral("word/main2.xml"), DocxFixture::DocumentXml("<w:p/>"));
    // Adding the second part alone does not make it the main one; this relationship does. The two
    // literals join in the middle of the type address.
    pkg->SetPartXml(QStringLiteral("_rels/.rels"),
                    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                    R"(relationships/officeDocument" Target="word/main2.xml"/></Relationships>)");
    EXPECT_EQ(pkg->MainDocumentPart(), QStringLiteral("word/main2.xml"));
    // The relationship now leads nowhere: the usual name is taken, as for a package without one.
    pkg->RemovePart(QStringLiteral("word/main2.xml"));
    EXPECT_EQ(pkg->MainDocumentPart(), QStringLiteral("word/document.xml"));
    // With neither the related part nor the usual one left, the answer is an empty name and not an
    // error.
    pkg->RemovePart(QStringLiteral("word/document.xml"));
    EXPECT_EQ(pkg->MainDocumentPart(), QString());
}

// Depth has to be limited because work that recurses per level would use up the stack, which ends
// the process instead of raising an error.
TEST(HostileFiles, DeeplyNestedXmlIsAnErrorNotAStackOverflow)
{
    QuireTest::TempDir dir;
    // The first body nests one element per level. The second nests three (table, row, cell), so
    // its 30,000 levels are 90,000 elements deep.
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
        // Repeated tags compress so well that the file stays tiny, so the file size says nothing
        // about the depth inside.
        EXPECT_LT(bytesOf(path).size(), 16 * 1024) << c.Name;
        EXPECT_TRUE(oleError([&] {
                        TQzMsWordUtils::ExtractPlainTextFromWordFile(path);
                    }).contains(QStringLiteral("too deeply nested")))
            << c.Name;
        // The same bound through the object model. Opening and counting sit in one call, so the
        // error may come from either step.
        EXPECT_TRUE(
            oleError([&] { TQzMsWordUtils::GetWordCount(open(path)); }).contains(QStringLiteral("too deeply nested")))
            << c.Name;
    }

    // A bibliography source handed in as text is held to the same bound.
    const IWordDocumentPtr doc = TQzMsWordUtils::NativeApplication()->Documents()->Add();
    // This XML arrives as a string and never passes through a package part, so the limit has to
    // hold on this way in as well.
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
        // S0 is based on S1, S1 on S2 and so on up to S20000, which is not defined. The styles lie
        // side by side in the XML, so a limit on element depth does not catch them; the chain
        // shows only when the references are followed.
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
    // Kept to show that a copy which fails leaves the target file byte for byte as it was.
    const QByteArray targetBytes = bytesOf(target);
    // The style is asked for by its name, "s0", not by its id "S0". Its base styles have to be
    // followed, which is where the length of the chain raises.
    EXPECT_TRUE(oleError([&] {
                    TQzMsWordUtils::NativeApplication()->OrganizerCopy(chain, target, QStringLiteral("s0"), 0);
                }).contains(QStringLiteral("too deeply nested")));
    EXPECT_EQ(bytesOf(target), targetBytes);

    // Nesting a real document has (tables in tables a few levels deep) reads as before.
    const QString fine = dir.file(QStringLiteral("fine.docx"));
    // Sixty tables make 180 nested elements, which must still be accepted. Only the innermost cell
    // holds a paragraph, so the text is a single "cell\r".
    DocxFixture::WriteBody(
        fine, nested("<w:tbl><w:tr><w:tc>", "<w:p><w:r><w:t>cell</w:t></w:r></w:p>", "</w:tc></w:tr></w:tbl>", 60));
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(fine), QStringLiteral("cell\r"));
}

// The limit concerns what the parts unpack to, taken together, and not the size of the file. A
// second case stays within the limit on bytes but holds too many elements.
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
        // libzip does not copy this buffer and reads it only in zip_close, so it must live until
        // the archive is closed.
        const QByteArray zeros(100 * 1024 * 1024, '\0');
        zip_file_add(seed, "zeros", zip_source_buffer(seed, zeros.constData(), zip_uint64_t(zeros.size()), 0), 0);
        ASSERT_EQ(zip_close(seed), 0);
    }
    const QString bomb = dir.file(QStringLiteral("bomb.docx"));
    // The package is first written whole and valid, then reopened to add the images, so that the
    // size is the only thing wrong with it.
    DocxFixture::WriteBody(bomb, "<w:p><w:r><w:t>Small</w:t></w:r></w:p>");
    {
        int err = 0;
        zip_t* seed = zip_open(QFile::encodeName(seedPath).constData(), ZIP_RDONLY, &err);
        zip_t* out = zip_open(QFile::encodeName(bomb).constData(), 0, &err);
        ASSERT_TRUE(seed && out);
        for (int i = 1; i <= 60; ++i) {
            const QByteArray name = "word/media/image" + QByteArray::number(i) + ".png";
            // With ZIP_FL_COMPRESSED the entry is passed on in its packed form, so the test itself
            // never has to unpack or pack 6 GB.
            zip_file_add(out, name.constData(), zip_source_zip(out, seed, 0, ZIP_FL_COMPRESSED, 0, -1), 0);
        }
        // The added sources read from the seed archive while this call writes the file, so the
        // seed may be discarded only afterwards.
        ASSERT_EQ(zip_close(out), 0);
        zip_discard(seed);
    }
    EXPECT_LT(bytesOf(bomb).size(), 8 * 1024 * 1024);
    // Taken after the 100 MB buffer above has been used, so that buffer is already part of the
    // starting value and does not count as growth.
    const long before = peakMemoryKib();
    // Opening and direct text extraction are separate ways in, and both must refuse the package.
    EXPECT_TRUE(oleError([&] { open(bomb); }).contains(QStringLiteral("too large")));
    EXPECT_TRUE(
        oleError([&] { TQzMsWordUtils::ExtractPlainTextFromWordFile(bomb); }).contains(QStringLiteral("too large")));

    // Dense markup inside the byte bound: 25 million empty runs (150 MB of text from a few
    // hundred KB) would take gigabytes once parsed.
    const QString dense = dir.file(QStringLiteral("dense.docx"));
    {
        // Each empty run takes 6 bytes, which makes 150,000,000 for all of them. The extra 16
        // bytes cover the 11 of the opening and closing paragraph tags.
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
    // Both sides are in KiB, so the bound is 1 GiB. The test's own 150 MB of markup counts towards
    // the peak too.
    EXPECT_LT(peakMemoryKib() - before, 1024L * 1024); // well under a gigabyte at any moment
}

// When a document lacks a part the engine needs, a new one is added under the usual name. Here
// that name already belongs to a part with another role, so the new part has to take a free name
// and the relationship has to point to it.
TEST(HostileFiles, ANewPartNeverReplacesAPartInUse)
{
    QuireTest::TempDir dir;
    const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // The template's heading style is numbered, so copying it brings a list definition along.
    const QString tpl = dir.file(QStringLiteral("Styles.dotx"));
    // The heading refers to list 1, which refers to abstract list 0, so a complete copy has to
    // bring both definitions. The style After has no list and shows that plain styles arrive as
    // well.
    DocxFixture::Write(
        tpl,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/styles.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)"
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="After"><w:name w:val="After"/></w:style>)")},
         {QStringLiteral("word/numbering.xml"),
          "<w:numbering " + kW
              + R"(><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)"}});

    // The destination keeps its styles in a part named numbering.xml and has no numbering part.
    const QString dest = dir.file(QStringLiteral("dest.docx"));
    // What a part is follows from the relationship leading to it, not from its name: here
    // numbering.xml is the styles part. The relationships are given, so the fixture adds none of
    // its own that would call it the numbering.
    DocxFixture::Write(
        dest,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p><w:r><w:t>Text</w:t></w:r></w:p>")},
         {QStringLiteral("word/numbering.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)")},
         {QStringLiteral("word/_rels/document.xml.rels"), relsXml("styles", "numbering.xml")}});
    ASSERT_LT(bytesOf(dest).size(), 2048);
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    IWordDocumentPtr doc = open(dest);
    ASSERT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, tpl, doc));
    doc->Save();
    doc->Close(false);

    // The styles stay where the styles relationship leads; the list went to a part of its own.
    const QByteArray styles = DocxFixture::ReadPart(dest, QStringLiteral("word/numbering.xml"));
    EXPECT_TRUE(styles.contains("w:styleId=\"Normal\"")) << styles.constData();
    EXPECT_TRUE(styles.contains("w:styleId=\"After\"")) << styles.constData();
    EXPECT_TRUE(styles.contains("<w:numId w:val=\"1\"")) << styles.constData();
    // A list definition in this part would mean that the styles had been overwritten or mixed with
    // the numbering.
    EXPECT_FALSE(styles.contains("w:abstractNum")) << styles.constData();
    const QByteArray numbering = DocxFixture::ReadPart(dest, QStringLiteral("word/numbering2.xml"));
    EXPECT_TRUE(numbering.contains("<w:num w:numId=\"1\"")) << numbering.constData();
    const QByteArray rels = DocxFixture::ReadPart(dest, QStringLiteral("word/_rels/document.xml.rels"));
    // The new relationship names the part relative to word/, the folder of the document.
    EXPECT_TRUE(rels.contains("relationships/numbering\" Target=\"numbering2.xml\"")) << rels.constData();
    doc = open(dest);
    // Normal from the destination plus the two styles of the template.
    EXPECT_EQ(doc->Styles()->Count(), 3);
    doc->Close(false);

    // A main part named settings.xml with no settings part: the page setup's new settings part
    // takes another name and the document keeps its text and its new margin.
    const QString mainAsSettings = dir.file(QStringLiteral("settings-main.docx"));
    DocxFixture::Write(mainAsSettings,
                       {{QStringLiteral("word/settings.xml"),
                         DocxFixture::DocumentXml("<w:p><w:r><w:t>Kept</w:t></w:r></w:p><w:sectPr/>")},
                        {QStringLiteral("word/_rels/document.xml.rels"), relsXml("styles", "styles.xml")},
                        {QStringLiteral("_rels/.rels"), relsXml("officeDocument", "word/settings.xml")}});
    doc = open(mainAsSettings);
    // The two values belong in different places: the margin in the section properties of the main
    // part, mirrored margins in the settings. Only the second needs a settings part, whose usual
    // name is taken by the document itself. The -1 is Word's value for true.
    TWordPageSetup setup = doc->Sections()->Item(1)->PageSetup();
    setup.LeftMargin = 36;
    setup.MirrorMargins = -1;
    doc->Sections()->Item(1)->SetPageSetup(setup);
    doc->Save();
    doc->Close(false);
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(mainAsSettings), QStringLiteral("Kept\r"));
    // Opened again, so that the values come from the saved parts, and the new settings part is
    // found through its relationship.
    doc = open(mainAsSettings);
    EXPECT_DOUBLE_EQ(doc->Sections()->Item(1)->PageSetup().LeftMargin, 36.0);
    EXPECT_EQ(doc->Sections()->Item(1)->PageSetup().MirrorMargins, -1);
    doc->Close(false);
    EXPECT_TRUE(
        DocxFixture::ReadPart(mainAsSettings, QStringLiteral("word/settings2.xml")).contains("w:mirrorMargins"));

    // Free names keep the extension and the folder.
    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
    // A free name is given back as asked. Otherwise a number starting at 2 goes before the
    // extension and rises until the name is free, as styles3.xml shows once styles2.xml exists.
    // Names are compared without regard to case, so STYLES.xml clashes with styles.xml; the answer
    // keeps the given case but loses the leading slash.
    EXPECT_EQ(pkg->FreePartName(QStringLiteral("word/numbering.xml")), QStringLiteral("word/numbering.xml"));
    EXPECT_EQ(pkg->FreePartName(QStringLiteral("word/styles.xml")), QStringLiteral("word/styles2.xml"));
    EXPECT_EQ(pkg->FreePartName(QStringLiteral("/word/STYLES.xml")), QStringLiteral("word/STYLES2.xml"));
    pkg->SetPartBytes(QStringLiteral("word/styles2.xml"), "x");
    EXPECT_EQ(pkg->FreePartName(QStringLiteral("word/styles.xml")), QStringLiteral("word/styles3.xml"));
}

// Number parsers commonly accept "NaN" and "INF", so such text could get through as a length. It
// has to count as missing when read, and such values have to be refused when set.
TEST(HostileFiles, PageSetupLengthsThatAreNotNumbersAreAbsent)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("nan.docx"));
    // Covers the spellings of not-a-number and infinity in several cases, and 1e400, which is too
    // large for a double. The height is a proper value, to show that one bad attribute does not
    // spoil its neighbour.
    DocxFixture::WriteBody(
        path,
        R"(<w:p/><w:sectPr><w:pgSz w:w="NaN" w:h="16838"/><w:pgMar w:top="INF" w:right="-inf" w:bottom="1e400" w:left="nan" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="NaN"/></w:sectPr>)");
    ASSERT_LT(bytesOf(path).size(), 2048);
    IWordDocumentPtr doc = open(path);
    TWordPageSetup setup = doc->Sections()->Item(1)->PageSetup();
    // Each is read as no length at all: Word's defaults.
    EXPECT_DOUBLE_EQ(setup.PageWidth, 612.0);
    EXPECT_DOUBLE_EQ(setup.TopMargin, 72.0);
    EXPECT_DOUBLE_EQ(setup.RightMargin, 90.0);
    EXPECT_DOUBLE_EQ(setup.BottomMargin, 72.0);
    EXPECT_DOUBLE_EQ(setup.LeftMargin, 90.0);
    EXPECT_DOUBLE_EQ(setup.TextColumns.Spacing, 36.0);
    // Lengths are stored in twentieths of a point: 16838 / 20 = 841.9.
    EXPECT_DOUBLE_EQ(setup.PageHeight, 841.9);

    // Changing another value writes that one; the unreadable ones are never written back.
    setup.PageHeight = 800;
    setup.TextColumns.Count = 2;
    // The setup handed back still holds the defaults put in for the unreadable values. Only real
    // differences may be written, otherwise w:left="nan" would become 1800, the default of 90
    // points.
    doc->Sections()->Item(1)->SetPageSetup(setup);
    // A length that is not a number, or beyond any page, is refused and changes nothing.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        // Read afresh in each round and given one valid change beside the bad width. The margin
        // must still be 90 afterwards, so the values have to be checked before the first one is
        // written.
        TWordPageSetup wrong = doc->Sections()->Item(1)->PageSetup();
        wrong.LeftMargin = 12;
        wrong.PageWidth = bad;
        EXPECT_TRUE(
            oleError([&] { doc->Sections()->Item(1)->SetPageSetup(wrong); }).contains(QStringLiteral("out of range")))
            << bad;
        EXPECT_DOUBLE_EQ(doc->Sections()->Item(1)->PageSetup().LeftMargin, 90.0) << bad;
    }
    doc->Save();
    doc->Close(false);
    const QByteArray xml = DocxFixture::ReadPart(path, QStringLiteral("word/document.xml"));
    // 800 points times 20 gives 16000.
    EXPECT_TRUE(xml.contains(R"(w:h="16000")")) << xml.constData();
    EXPECT_TRUE(xml.contains(R"(w:left="nan")")) << xml.constData();
    EXPECT_TRUE(xml.contains(R"(w:w="NaN")")) << xml.constData();
    // This is the smallest 64-bit integer, the usual result of converting a value that is not a
    // number to an integer. Finding it would mean that such a value had been written.
    EXPECT_FALSE(xml.contains("-9223372036854775808")) << xml.constData();
}

// A relationship with an overlong attribute is left out when relationships are looked up, without
// an error. The text of the relationships part is still preserved when the document is saved.
TEST(HostileFiles, OverlongRelationshipAttributesLeadNowhere)
{
    QuireTest::TempDir dir;
    const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
    // A styles relationship whose target is a million characters long (the part missing), and a
    // footnotes part that exists under a name of 5,000 characters (stored twice in the zip).
    const QByteArray longName = QByteArray(5000, 'n') + ".xml";
    // The styles target names no existing part, but the footnotes target does, so for that one it
    // is the length alone that keeps it from being followed.
    const QByteArray rels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target=")"
        + QByteArray(1'000'000, 's')
        + R"("/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes" Target=")"
        + longName + R"("/></Relationships>)";
    const QString path = dir.file(QStringLiteral("long.docx"));
    DocxFixture::Write(
        path,
        {{QStringLiteral("word/document.xml"),
          DocxFixture::DocumentXml(R"(<w:p><w:pPr><w:pStyle w:val="Mine"/></w:pPr><w:r><w:t>Text</w:t></w:r></w:p>)")},
         {QStringLiteral("word/") + QString::fromLatin1(longName),
          "<w:footnotes " + kW + "><w:footnote w:id=\"1\"><w:p/></w:footnote></w:footnotes>"},
         {QStringLiteral("word/_rels/document.xml.rels"), rels}});
    // The million equal characters shrink to about a kilobyte. The long part name is not
    // compressed and appears in both zip headers, which makes about 10,000 bytes.
    ASSERT_LT(bytesOf(path).size(), 16 * 1024);

    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::Load(path);
    // An empty name is the same answer as for a document that has no such relationship.
    EXPECT_EQ(pkg->RelatedPart(QStringLiteral("word/document.xml"), QStringLiteral("styles")), QString());
    EXPECT_EQ(pkg->RelatedPart(QStringLiteral("word/document.xml"), QStringLiteral("footnotes")), QString());
    EXPECT_TRUE(pkg->Relationships(QStringLiteral("word/document.xml")).isEmpty());

    // The document reads and takes styles as one without styles: they go to a new part.
    const QString tpl = dir.file(QStringLiteral("Styles.dotx"));
    // Fifty styles, with "Mine" put before them in the template, make 51 to copy.
    QByteArray many;
    for (int i = 0; i < 50; ++i)
        many += R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="S)" + QByteArray::number(i)
            + R"("><w:name w:val="S)" + QByteArray::number(i) + R"("/></w:style>)";
    DocxFixture::Write(
        tpl,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")},
         {QStringLiteral("word/styles.xml"),
          DocxFixture::StylesXml(
              R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="Mine"><w:name w:val="Mine"/></w:style>)"
              + many)}});
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    IWordDocumentPtr doc = open(path);
    // Since no styles part can be reached, the copy has to create one and add a relationship to it
    // beside the two that are ignored.
    ASSERT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, tpl, doc));
    ASSERT_EQ(doc->Styles()->Item(1)->NameLocal(), QStringLiteral("Mine"));
    // The only paragraph of the document uses this style. Deleting it must leave the text intact
    // and the other 50 styles in place.
    doc->Styles()->Item(1)->Delete();
    doc->Save();
    doc->Close(false);
    // Reopening shows that the new styles part is found again from the saved relationships.
    doc = open(path);
    EXPECT_EQ(doc->Styles()->Count(), 50);
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QStringLiteral("Text\r"));
    doc->Close(false);
    EXPECT_TRUE(DocxFixture::ReadPart(path, QStringLiteral("word/_rels/document.xml.rels"))
                    .contains(QByteArray(1'000'000, 's'))); // kept as it came, only not followed
}

// A part whose stored size does not match its data raises when it is read. The failure is
// remembered for that part, so later requests get the same message without unpacking it again.
TEST(HostileFiles, APartThatCannotBeReadFailsTheSameWayWithoutBeingReadAgain)
{
    // The main part's relationships claim 64 MB but hold a few hundred bytes (fuzzing found one of 700 MB:
    // every style copied read the part anew, minutes for one document).
    QByteArray bytes = DocxFixture::Package(
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p><w:r><w:t>Text</w:t></w:r></w:p>")},
         {QStringLiteral("word/styles.xml"), DocxFixture::StylesXml("")}});
    const QByteArray name = "word/_rels/document.xml.rels";
    int patched = 0;
    // In a zip the size and name of an entry stand twice: in the local header at offsets 22 and
    // 30, and in the central directory at offsets 24 and 46. Both sizes are changed so that they
    // agree with each other and differ only from the data.
    for (const auto& [signature, sizeAt, nameAt] :
         {std::tuple{QByteArray("PK\x03\x04"), 22, 30}, std::tuple{QByteArray("PK\x01\x02"), 24, 46}})
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
            if (bytes.mid(at + nameAt, name.size()) == name) {
                // Zip numbers are little-endian, so the lowest byte goes first: 64 MiB is
                // 0x04000000 and is stored as 00 00 00 04.
                const quint32 claimed = 64u << 20;
                for (int i = 0; i < 4; ++i)
                    bytes[at + sizeAt + i] = char((claimed >> (8 * i)) & 0xFF);
                ++patched;
            }
    // One hit in each of the two headers. Any other number would mean that the test is not
    // changing the entry it is meant to change.
    ASSERT_EQ(patched, 2);
    ASSERT_LT(bytes.size(), 2048);

    const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::FromBytes(bytes, QStringLiteral("claims.docx"));
    // Finding the main part needs only the relationships of the package, so the damaged part does
    // not get in the way here.
    const QString main = pkg->MainDocumentPart();
    const QString first = oleError([&] { pkg->RelatedPart(main, QStringLiteral("styles")); });
    EXPECT_TRUE(first.contains(QStringLiteral("damaged"))) << first.toStdString();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(oleError([&] { pkg->RelatedPart(main, QStringLiteral("styles")); }), first);
    // Asking for the part directly gives the same message, since the failure belongs to the part
    // and not to the lookup of a relationship.
    EXPECT_EQ(oleError([&] { pkg->PartBytes(QString::fromLatin1(name)); }), first);

    // New bytes for the part replace the failure with what they hold.
    pkg->SetPartBytes(QString::fromLatin1(name),
                      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                      R"(relationships/styles" Target="styles.xml"/></Relationships>)");
    // Setting new bytes has to drop the remembered failure as well, or the part would stay
    // unreadable although it now holds valid XML.
    EXPECT_EQ(pkg->RelatedPart(main, QStringLiteral("styles")), QStringLiteral("word/styles.xml"));

    // Through the object model: the text reads, and copying styles in fails style by style quickly.
    QuireTest::TempDir dir;
    // The file gets the changed bytes as they were built; the repair above was made only on the
    // package in memory.
    const QString path = dir.file(QStringLiteral("claims.docx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const IWordDocumentPtr doc = open(path);
    // The text comes from the main part alone, so a damaged relationships part does not keep the
    // document from being read.
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false), QStringLiteral("Text\r"));
    const QString tpl = dir.file(QStringLiteral("Styles.dotx"));
    TDocxPackage::CreateBlank()->SaveToFile(tpl);
    // The call still answers true: styles that cannot be copied one by one do not make it fail as
    // a whole, so a caller cannot take the answer as proof that each style arrived.
    EXPECT_TRUE(TQzMsWordUtils::CopyStylesUsingOrganizerCopy(TQzMsWordUtils::NativeApplication(), tpl, doc));
    doc->Close(false);
}
