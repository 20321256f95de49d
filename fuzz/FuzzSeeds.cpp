// Writes the seed corpora of the fuzz targets into a folder: packages made the way the tests make
// their fixtures, the bundled theme's templates with the template forms the tests use, and JSON
// columns as the data layer writes them. Usage: quire_fuzz_seeds <folder> <source tree>

#include "DocxFixture.h"
#include "docx/DocxPackage.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdio>
#include <zip.h>

namespace {

// Generates three sets of seeds, one subfolder each, from packages, templates and JSON texts. The
// three generators hand their bytes to put(), which stores them through write() and, for a zip
// package, stores a second seed with the parts laid out flat. A seed's file name is the SHA-1 of
// its content, so equal seeds share one file and a repeated run rewrites the same names instead of
// adding copies. The generators share no state and can run in any order. Seeds left from an
// earlier run are not removed.
void write(const QString& folder, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/')
            + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

/// The parts of a package as the docx target reads them: "name\0content\0..." .
QByteArray partsOf(const QByteArray& package)
{
    // A package with one part word/document.xml comes out as that name, a NUL, the XML and a
    // closing NUL. Parts follow in the order of the archive's entries. A package that cannot be
    // opened gives an empty result.
    QByteArray out;
    zip_error_t err;
    zip_error_init(&err);
    // The source only points at the package's bytes and does not own them; the caller's array
    // outlives the archive, which is discarded before returning.
    zip_source_t* src = zip_source_buffer_create(package.constData(), zip_uint64_t(package.size()), 0, &err);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    zip_error_fini(&err);
    if (!z) {
        // Only a successful open hands the source to the archive. Here it is still ours to free,
        // and freeing null does nothing.
        zip_source_free(src);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_file_t* f =
            zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 ? zip_fopen_index(z, zip_uint64_t(i), 0) : nullptr;
        // An entry whose details or content cannot be opened is left out, name and all, so the
        // names and contents after it stay paired.
        if (!f)
            continue;
        QByteArray content(qsizetype(st.size), Qt::Uninitialized);
        zip_fread(f, content.data(), st.size);
        zip_fclose(f);
        // The name belongs to the archive and is copied before the discard. The separators are
        // single chars on purpose: appending the literal "\0" would add nothing, as it reads as an
        // empty string.
        out += QByteArray(st.name) + '\0' + content + '\0';
    }
    // Nothing was changed, so the archive is dropped without writing. This also releases the
    // source.
    zip_discard(z);
    return out;
}

/// A seed; a package also as its parts, the form most of the docx target's inputs take.
void put(const QString& folder, const QByteArray& bytes)
{
    write(folder, bytes);
    // The test looks at the first two bytes only. Template seeds begin with byte 0 or 2 and the
    // JSON texts with other characters, so those are written once.
    if (bytes.startsWith("PK"))
        write(folder, partsOf(bytes));
}

// Declares the w prefix for the root elements spelled out below; without it their w: names would
// be unbound.
const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Wraps finished Relationship elements, joined one after another, into a complete relationships
// part.
QByteArray rels(const QByteArray& inner)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        + inner + "</Relationships>";
}

// Only the last segment of the type is passed: rel("rIdC", "comments", "comments.xml") gives Id
// rIdC, a Type ending in /comments and the Target comments.xml. Nothing is escaped, so the
// arguments must already be valid attribute text.
QByteArray rel(const char* id, const char* type, const QByteArray& target)
{
    return QByteArray("<Relationship Id=\"") + id
        + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\""
        + target + "\"/>";
}

// Each put() below adds one package twice, as a zip and as its parts. The shared styles and
// numbering are defined first, and the packages then vary one area at a time, so a new feature is
// best added as a package of its own.
void docxSeeds(const QString& out)
{
    using DocxFixture::DocumentXml;
    using DocxFixture::Package;
    using DocxFixture::StylesXml;
    const QString doc = QStringLiteral("word/document.xml");
    const QString styles = QStringLiteral("word/styles.xml");
    const QString numbering = QStringLiteral("word/numbering.xml");
    // Heading1 asks for num 1, which numberingXml below defines, so a package that is to number
    // its headings needs both parts. Mine is a character style linked to the paragraph style
    // Heading1.
    const QByteArray headingStyles =
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
        R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr><w:outlineLvl w:val="0"/></w:pPr></w:style>)"
        R"(<w:style w:type="character" w:customStyle="1" w:styleId="Mine"><w:name w:val="Mine"/><w:link w:val="Heading1"/></w:style>)";
    // Closes the circle: num 1 uses abstractNum 0, whose level 0 names Heading1 as its style. The
    // ids here and in headingStyles must be changed together.
    const QByteArray numberingXml = "<w:numbering " + kW
        + R"(><w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:pStyle w:val="Heading1"/><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum><w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num></w:numbering>)";

    // What the engine writes for a new document.
    put(out, TDocxPackage::CreateBlank()->SaveToBytes());
    // Text, headings, lists, tables, breaks and fields.
    put(out,
        Package(
            {{doc,
              DocumentXml(
                  R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Chapter</w:t></w:r></w:p>)"
                  R"(<w:p><w:r><w:t xml:space="preserve">It was a </w:t></w:r><w:r><w:rPr><w:rStyle w:val="Mine"/></w:rPr><w:t>dark</w:t></w:r><w:r><w:tab/><w:t>night.</w:t><w:br/><w:t>Ünïcödé</w:t></w:r></w:p>)"
                  R"(<w:tbl><w:tr><w:tc><w:p><w:r><w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)"
                  R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)")},
             {styles, StylesXml(headingStyles)},
             {numbering, numberingXml}}));
    // Sections with their page setup, headers and footers.
    const QByteArray hdr = "<w:hdr " + kW + "><w:p><w:r><w:t>Head</w:t></w:r></w:p></w:hdr>";
    // Two sections in the two places the format allows: the first ends in the properties of the
    // paragraph "One", the second stands at the end of the body. The second swaps the page's 11906
    // and 16838 for landscape.
    put(out,
        Package(
            {{doc,
              DocumentXml(
                  R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rIdH1"/><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1417" w:right="1417" w:bottom="1134" w:left="1417" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:space="708"/><w:titlePg/></w:sectPr></w:pPr><w:r><w:t>One</w:t></w:r></w:p>)"
                  R"(<w:p><w:r><w:t>Two</w:t></w:r></w:p><w:sectPr><w:type w:val="continuous"/><w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/><w:pgMar w:top="720" w:right="720" w:bottom="720" w:left="720" w:header="0" w:footer="0" w:gutter="0"/><w:lnNumType w:countBy="5" w:restart="newSection"/><w:cols w:num="2" w:space="360" w:sep="1" w:equalWidth="0"><w:col w:w="4000" w:space="360"/><w:col w:w="4000"/></w:cols><w:vAlign w:val="center"/></w:sectPr>)")},
             {QStringLiteral("word/header1.xml"), hdr},
             {QStringLiteral("word/footer1.xml"), "<w:ftr " + kW + "><w:p/></w:ftr>"},
             {QStringLiteral("word/settings.xml"),
              "<w:settings " + kW + "><w:mirrorMargins/><w:evenAndOddHeaders/></w:settings>"}}));
    // Footnotes, comments and tracked changes.
    put(out,
        Package(
            {{doc,
              DocumentXml(
                  R"(<w:p><w:r><w:t>Note</w:t></w:r><w:r><w:footnoteReference w:id="1"/></w:r><w:commentRangeStart w:id="0"/><w:ins w:id="3"><w:r><w:t>new</w:t></w:r></w:ins><w:del w:id="4"><w:r><w:delText>old</w:delText></w:r></w:del><w:commentRangeEnd w:id="0"/><w:r><w:commentReference w:id="0"/></w:r></w:p>)")},
             {QStringLiteral("word/footnotes.xml"),
              "<w:footnotes " + kW
                  + R"(><w:footnote w:type="separator" w:id="-1"><w:p/></w:footnote><w:footnote w:id="1"><w:p><w:r><w:t>A note</w:t></w:r></w:p></w:footnote></w:footnotes>)"},
             {QStringLiteral("word/comments.xml"),
              "<w:comments " + kW
                  + R"(><w:comment w:id="0"><w:p><w:r><w:t>Remark</w:t></w:r></w:p></w:comment></w:comments>)"},
             {QStringLiteral("word/_rels/document.xml.rels"),
              rels(rel("rIdFn", "footnotes", "footnotes.xml") + rel("rIdC", "comments", "comments.xml"))}}));
    // The hostile shapes the tests keep: styles in a part named numbering.xml, lengths that are no
    // numbers, a relationship that climbs out, a text box and a bibliography source.
    put(out,
        Package({{doc, DocumentXml("<w:p><w:r><w:t>Text</w:t></w:r></w:p>")},
                 {numbering, StylesXml(headingStyles)},
                 {QStringLiteral("word/_rels/document.xml.rels"), rels(rel("rId1", "styles", "numbering.xml"))}}));
    // A C-style number parser accepts these texts instead of rejecting them: NaN and INF give
    // values that are not finite, and 1e400 exceeds the range of a double. The height of 16838
    // stays an ordinary number beside them.
    put(out,
        Package(
            {{doc,
              DocumentXml(
                  R"(<w:p/><w:sectPr><w:pgSz w:w="NaN" w:h="16838"/><w:pgMar w:top="INF" w:right="-inf" w:bottom="1e400" w:left="nan" w:header="708" w:footer="708" w:gutter="0"/><w:cols w:num="3" w:space="NaN"/></w:sectPr>)")}}));
    // Seen from the word folder, the first ".." reaches the package root and the second goes above
    // it, so the target names nothing inside the package.
    put(out,
        Package({{doc, DocumentXml("<w:p/>")},
                 {QStringLiteral("word/_rels/document.xml.rels"), rels(rel("rId1", "styles", "../../styles.xml"))}}));
    // The same text box stands in both the Choice and the Fallback branch, so a reader that walks
    // both meets "In a box" twice.
    put(out,
        Package(
            {{doc,
              DocumentXml(
                  R"(<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>In a box</w:t></w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>In a box</w:t></w:r></w:p></w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>)")},
             {QStringLiteral("customXml/item1.xml"),
              R"(<b:Sources xmlns:b="http://schemas.openxmlformats.org/officeDocument/2006/bibliography" SelectedStyle=""><b:Source><b:Tag>uid-1</b:Tag><b:SourceType>Book</b:SourceType><b:Title>First</b:Title></b:Source></b:Sources>)"}}));
}

// Adds the theme files first, then short templates that each bring together a few forms of the
// language. Every seed gets one byte in front of the template text.
void templateSeeds(const QString& out, const QString& sourceTree)
{
    // Searches the subfolders too. If the folder is not there, the loop finds nothing and only the
    // forms written out below are added.
    QDirIterator it(sourceTree + QStringLiteral("/resources/themes"), {QStringLiteral("*.templ")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            put(out, QByteArray(1, '\0') + f.readAll());
    }
    // Neighbouring literals are joined, and only a comma ends an entry, so a forgotten comma would
    // merge two templates into one seed. The limit 9223372036854775807 is the largest signed
    // 64-bit number; adding the offset of 1 to it no longer fits. The 'menu' template includes
    // itself for its submenus.
    const char* const forms[] = {
        "<h1>{{ Site.SiteName }}</h1>{{ site.sitename }}|{{ PAGE.title }}",
        "{{ Page.IsHomePage }} {{ Page.PageLevel }} {{ Page.PageLevel + 1 }} {{ 7 mod 3 }} {{ 7 div 2 }} {{ 7 / 2 }}",
        "{{ 'single' }} {{ \"double\" }} {{ 'it''s' }} {{ (* a comment *) }}{{ Words[1] }} {{ Page['title'] }}",
        "{{ if Page.PageLevel = 1 }}one{{ elif Page.PageLevel = 2 }}two{{ else }}more{{ end }}",
        "{{ if not Page.IsHomePage or Page.PageLevel >= 2 }}y{{ else }}n{{ end }}{{ Page.IsHomePage ? 'h' : 'n' }}",
        "{{ for w in Words offset 1 limit 9223372036854775807 }}{{ w }}{{ betweenitems }}, {{ onbegin }}<ul>{{ onend }}"
        "</ul>{{ onempty }}none{{ end }}",
        "{{ for i := 0 to 9 step 4 }}{{ i }}{{ end }}{{ i := 0 }}{{ while i < 3 }}{{ i }}{{ i := i + 1 }}{{ end }}",
        "{{ x := 'a'; y := x + 'b' }}{{ y }}{{ with Site }}{{ SiteName }}{{ end }}",
        "[{{ trim(Page.Title) }}|{{ len(Words) }}|{{ default('', 'd') }}|{{ replace('-', '+', 'a-b') }}|"
        "{{ fmt('%s has %d, 100%%', 'l', '3') }}|{{ str(12) + int('4') }}|{{ htmlescape(Site.SiteName) }}]",
        "{{ template 'menu' }}<ul>{{ for item in _ }}<li>{{ item.MenuCaption }}{{ if item.SubMenuItems }}"
        "{{ include('menu', item.SubMenuItems) }}{{ end }}</li>{{ end }}</ul>{{ end }}{{ include('menu', "
        "Site.MainMenuItems) }}",
        "{{ ignorenl }}a\nb\r\nc{{ end }}\nd{{ for w in Words }}{{ if w = 'y' }}{{ continue }}{{ end }}{{ w }}{{ end }}",
    };
    for (const char* f : forms) {
        // Each form makes two seeds that differ only in the first byte, 0 or 2. The theme files
        // above are stored with 0 alone.
        put(out, QByteArray(1, '\0') + f);
        put(out, QByteArray(1, '\2') + f);
    }
}

void jsonSeeds(const QString& out)
{
    const char* const columns[] = {
        R"(["a","b","Ünïcödé"])",
        R"([])",
        R"({"ClassName":"TPublishSettings","Enabled":true,"PublishType":2,"UploadProtocol":1,"ServerAddress":"ftp.example.org","ServerPortNum":21,"LastCompileState":3,"LastRunAt":"2024-01-02T03:04:05"})",
        R"([{"ClassName":"TPublishSettings","PublishType":1,"LocalTargetFolder":"/tmp/site"},{"ClassName":"TPublishStep","Step":1},{"ClassName":"TOther","x":[1,2,{"y":null}]}])",
        R"({"Unknown":{"deep":[1.5e300,-0,"\u0000\ud83d\ude00"]}})",
        "2024-01-02T03:04:05Z",
        "T12:30:00",
        "1899-12-30",
    };
    for (const char* c : columns)
        put(out, c);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program's own name counts as the first argument, so 3 means both the folder and the
    // source tree were given.
    if (argc != 3) {
        std::fprintf(stderr, "usage: quire_fuzz_seeds <folder> <source tree>\n");
        return 2;
    }
    // The folder need not exist: write() creates the path down to each subfolder.
    const QString out = QString::fromLocal8Bit(argv[1]);
    docxSeeds(out + QStringLiteral("/docx"));
    // Only the templates need the source tree; the other two sets are built from what is in the
    // program.
    templateSeeds(out + QStringLiteral("/template"), QString::fromLocal8Bit(argv[2]));
    jsonSeeds(out + QStringLiteral("/json"));
    return 0;
}
