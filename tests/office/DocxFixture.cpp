/*
 * Builds small .docx packages with libzip from string literals and the caller's text. Plain,
 * styled and paged documents all end in WritePackage, which turns paragraphs into
 * WordprocessingML, while WriteParts packs raw parts and fills in the two package-level ones when
 * they are missing. Both queue their entries through Add, and the archive is written only by
 * zip_close. Failures in libzip surface as std::runtime_error; WriteForeignLock reports failure by
 * its result instead.
 */
#include "DocxFixture.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <zip.h>

namespace DocxFixture {

namespace {

const char* kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";
const char* kRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Double quotes are escaped too, so the result fits both element text and the double-quoted
// attributes built below.
QByteArray Escape(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

void Add(zip_t* z, const char* name, const QByteArray& data)
{
    // libzip reads the buffer when the archive is closed: hand it a copy it frees itself.
    void* copy = malloc(size_t(data.size()));
    memcpy(copy, data.constData(), size_t(data.size()));
    // The final 1 passes ownership to libzip, which releases the buffer with free(), hence malloc
    // above.
    zip_source_t* src = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
    // zip_file_add answers the new entry's index, so 0 is a success and only a negative value is
    // an error.
    if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0)
        throw std::runtime_error("zip_file_add failed");
}

} // namespace

namespace {

QString WritePackage(const QString& path, const QStringList& paragraphs, const QString& styleName);

} // namespace

QString Write(const QString& path, const QStringList& paragraphs)
{
    return WritePackage(path, paragraphs, QString());
}

QString WriteWithStyle(const QString& path, const QStringList& paragraphs, const QString& styleName)
{
    return WritePackage(path, paragraphs, styleName);
}

namespace {

QString WritePackage(const QString& path, const QStringList& paragraphs, const QString& styleName)
{
    // The id is the name without spaces: "My Quote" becomes "MyQuote". Paragraphs refer to the id
    // and the styles part defines it, so both must use this one value. Removing from a copy keeps
    // styleName intact for w:name.
    const QByteArray styleId = Escape(QString(styleName).remove(QLatin1Char(' ')));
    const QByteArray pPr = styleName.isEmpty() ? QByteArray() : "<w:pPr><w:pStyle w:val=\"" + styleId + "\"/></w:pPr>";
    QByteArray body;
    for (const QString& p : paragraphs) {
        // Only a paragraph equal to "\f" turns into a break, and it carries no style even in a
        // styled document.
        if (p == QLatin1String("\f"))
            body += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
        else
            body += "<w:p>" + pPr + "<w:r><w:t xml:space=\"preserve\">" + Escape(p) + "</w:t></w:r></w:p>";
    }
    // The section properties must come last in the body. Sizes are in twentieths of a point: 11906
    // by 16838 is A4, and 1440 is one inch.
    const QByteArray doc =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)"
        + body
        + R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>)";
    int err = 0;
    // ZIP_TRUNCATE drops the entries of an archive already at this path, so a rewrite keeps
    // nothing of the old package.
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        throw std::runtime_error("zip_open failed");
    Add(z, "[Content_Types].xml", kContentTypes);
    Add(z, "_rels/.rels", kRels);
    Add(z, "word/document.xml", doc);
    // Styles belong to the document part, not to the package: without this second relationships
    // entry a reader would not connect word/styles.xml to the document.
    if (!styleName.isEmpty()) {
        Add(z, "word/_rels/document.xml.rels",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
            R"(</Relationships>)");
        // w:sz counts half-points, so 40 makes the custom style 20 pt.
        Add(z, "word/styles.xml",
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
            R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>)"
            R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId=")"
                + styleId + R"("><w:name w:val=")" + Escape(styleName)
                + R"("/><w:basedOn w:val="Normal"/><w:rPr><w:sz w:val="40"/></w:rPr></w:style>)"
                  R"(</w:styles>)");
    }
    if (zip_close(z) != 0)
        throw std::runtime_error("zip_close failed");
    return path;
}

} // namespace

// Gives two text paragraphs per page and a break between pages: 3 pages make 3 * 2 + 2 = 8
// paragraphs. With 0 or less the document has no paragraphs.
QString WritePages(const QString& path, int pages)
{
    QStringList paragraphs;
    for (int i = 1; i <= pages; ++i) {
        if (i > 1)
            paragraphs << QStringLiteral("\f");
        paragraphs << QStringLiteral("Page %1").arg(i)
                   << QStringLiteral("The quick brown fox jumps over the lazy dog on page %1.").arg(i);
    }
    return Write(path, paragraphs);
}

// The map is taken by value because missing parts are inserted into it and the content types are
// taken out again.
QString WriteParts(const QString& path, QMap<QString, QByteArray> parts)
{
    if (!parts.contains(QStringLiteral("[Content_Types].xml"))) {
        QByteArray types =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
            R"(<Default Extension="xml" ContentType="application/xml"/>)";
        const QByteArray word = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
        // Only parts present in the map get an override; an XML part without one falls back to the
        // Default type of its extension.
        for (const auto& [part, type] :
             {std::pair{"word/document.xml", "document.main+xml"}, std::pair{"word/styles.xml", "styles+xml"},
              std::pair{"word/settings.xml", "settings+xml"}, std::pair{"word/comments.xml", "comments+xml"},
              std::pair{"word/people.xml", "people+xml"}})
            if (parts.contains(QString::fromLatin1(part)))
                types += QByteArray("<Override PartName=\"/") + part + "\" ContentType=\"" + word + type + "\"/>";
        if (parts.contains(QStringLiteral("word/commentsExtended.xml")))
            types += "<Override PartName=\"/word/commentsExtended.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.wordprocessingml.commentsExtended+xml\"/>";
        parts.insert(QStringLiteral("[Content_Types].xml"), types + "</Types>");
    }
    if (!parts.contains(QStringLiteral("_rels/.rels")))
        parts.insert(QStringLiteral("_rels/.rels"), kRels);
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        throw std::runtime_error("zip_open failed");
    // take() removes the entry, so the loop below does not add the content types a second time.
    Add(z, "[Content_Types].xml", parts.take(QStringLiteral("[Content_Types].xml")));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
        Add(z, it.key().toUtf8().constData(), it.value());
    if (zip_close(z) != 0)
        throw std::runtime_error("zip_close failed");
    return path;
}

// For "/d/a.docx" the lock is "/d/.~lock.a.docx#". The document itself need not exist, and a lock
// already there is overwritten.
bool WriteForeignLock(const QString& docPath)
{
    const QFileInfo doc(docPath);
    QFile lock(doc.absolutePath() + QStringLiteral("/.~lock.") + doc.fileName() + QLatin1Char('#'));
    if (!lock.open(QIODevice::WriteOnly))
        return false;
    // The office's own line: who, on which machine, since when, and that user's profile.
    return lock.write(",Someone Else,otherhost,17.12.2026 05:00,file:///home/someone/.config/libreoffice/4;") > 0;
}

} // namespace DocxFixture
