/*
 * Writes small Word files by composing their XML by hand on top of a blank package. Body markup
 * and relationship entries are collected side by side, because a link or picture in the body
 * refers to its target only by an id that must also stand in the relationships part. Both parts go
 * back into the package before it is saved once.
 */
#include "SiteDocxFixture.h"

#include "docx/DocxPackage.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

namespace SiteDocxFixture {

namespace {

// Escapes angle brackets, ampersands and double quotes, so the result fits both element text and
// the double-quoted Target attribute.
QByteArray Esc(const QString& s)
{
    return s.toHtmlEscaped().toUtf8();
}

// Draws the picture in memory, so the tests need no image file beside them.
QByteArray SmallPng()
{
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

} // namespace

QString Write(const QString& path, const TDocSpec& spec)
{
    std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
    QByteArray body;
    // The heading paragraph is written even when Heading is empty. The preserve attribute keeps
    // leading and trailing spaces of the text.
    body += "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t xml:space=\"preserve\">" + Esc(spec.Heading)
        + "</w:t></w:r></w:p>";
    for (const QString& p : spec.Paragraphs)
        body += "<w:p><w:r><w:t xml:space=\"preserve\">" + Esc(p) + "</w:t></w:r></w:p>";
    // Starts from the blank package's own relationships, which must survive; the new entries are
    // added to them further down.
    QByteArray rels = pkg->PartBytes("word/_rels/document.xml.rels");
    QByteArray extraRels;
    if (!spec.LinkTarget.isEmpty()) {
        body += "<w:p><w:hyperlink r:id=\"rIdLink\"><w:r><w:t>Next</w:t></w:r></w:hyperlink></w:p>";
        extraRels += "<Relationship Id=\"rIdLink\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/hyperlink\" Target=\""
            + Esc(spec.LinkTarget) + "\" TargetMode=\"External\"/>";
    }
    if (spec.WithPicture) {
        // A picture needs its bytes, a content type for the png suffix and a relationship. The
        // body then refers to the relationship's id, rIdPic.
        pkg->SetPartBytes("word/media/image1.png", SmallPng());
        pkg->EnsureContentTypeDefault("png", "image/png");
        extraRels += "<Relationship Id=\"rIdPic\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/image\" Target=\"media/image1.png\"/>";
        // Sizes are in EMU, 914400 to the inch: 190500 is 15 points, or 20 pixels at 96 per inch.
        body +=
            R"(<w:p><w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0"><wp:extent cx="190500" cy="190500"/><wp:docPr id="1" name="Picture 1"/><a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:nvPicPr><pic:cNvPr id="0" name="image1.png"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rIdPic"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="190500" cy="190500"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>)";
    }
    // Puts the new entries just before the closing tag; with neither link nor picture the part
    // stays as it was.
    rels.replace("</Relationships>", extraRels + "</Relationships>");
    pkg->SetPartBytes("word/_rels/document.xml.rels", rels);
    const QByteArray doc =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
        R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
        R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"><w:body>)"
        + body + R"(<w:sectPr/></w:body></w:document>)";
    pkg->SetPartBytes("word/document.xml", doc);
    // Creates missing parent folders, so callers can pass a path in a folder that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    pkg->SaveToFile(path);
    return path;
}

} // namespace SiteDocxFixture
