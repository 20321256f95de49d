/*
 * Builds small Word packages in memory with libzip and reads entries of finished files back for
 * checks. Package does the main work: it takes part names with their bytes, adds the content types
 * and relationships that the caller left out, and zips the lot. Write puts the result on disk, and
 * WriteBody does so for a lone document body, while the XML helpers wrap fragments into whole
 * parts. The reading functions open the file anew by its path on each call, so what they see is
 * what was saved, and no state is kept between calls.
 */
#include "DocxFixture.h"

#include <QFile>
#include <QXmlStreamReader>
#include <vector>
#include <zip.h>

namespace DocxFixture {

// Prefixes that a body fragment may use without declaring them. mc:Ignorable names w14, so that
// prefix has to stay declared here too. The pieces are joined into one string, hence the space at
// the end of each.
const char* const kNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" )"
    R"(xmlns:v="urn:schemas-microsoft-com:vml" xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" )"
    R"(xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math" mc:Ignorable="w14")";

// The content is pasted in unescaped, so it must be well-formed XML, such as "<w:p/>".
QByteArray DocumentXml(const QByteArray& bodyContent)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n<w:document " + kNamespaces
        + "><w:body>" + bodyContent + "</w:body></w:document>";
}

// Binds the w prefix only. An empty argument gives a valid part without styles.
QByteArray StylesXml(const QByteArray& styles)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")
        + "\n<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" + styles
        + "</w:styles>";
}

// The children go into the default namespace and are written without a prefix. vt is there for
// typed values.
QByteArray AppXml(const QByteArray& children)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")
        + "\n<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
          "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        + children + "</Properties>";
}

QByteArray Package(QMap<QString, QByteArray> parts)
{
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    if (!parts.contains(QStringLiteral("[Content_Types].xml"))) {
        QByteArray ct =
            R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
            "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
        // An override is written only for a part that exists. Parts not named here, such as
        // word/numbering.xml, take the default for the xml extension.
        if (parts.contains(QStringLiteral("word/styles.xml")))
            ct +=
                "<Override PartName=\"/word/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
        if (parts.contains(QStringLiteral("word/settings.xml")))
            ct +=
                "<Override PartName=\"/word/settings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
        if (parts.contains(QStringLiteral("docProps/app.xml")))
            ct +=
                "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>";
        ct += "</Types>";
        parts.insert(QStringLiteral("[Content_Types].xml"), ct);
    }
    if (!parts.contains(QStringLiteral("_rels/.rels"))) {
        QByteArray r = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\""
            + rel + "officeDocument\" Target=\"word/document.xml\"/>";
        if (parts.contains(QStringLiteral("docProps/app.xml")))
            r += "<Relationship Id=\"rId2\" Type=\"" + rel + "extended-properties\" Target=\"docProps/app.xml\"/>";
        r += "</Relationships>";
        parts.insert(QStringLiteral("_rels/.rels"), r);
    }
    // Generated relationships cover just the parts present. To point at an absent part, a test
    // passes its own file, as DamagedStructureTest does with mainRels.
    if (!parts.contains(QStringLiteral("word/_rels/document.xml.rels"))) {
        QByteArray r = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                       "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        // Part is the target relative to the word folder, as it appears in the relationship. Two
        // rows may share a type, as the headers do, but each Id must be unique.
        const struct
        {
            const char* Id;
            const char* Type;
            const char* Part;
        } known[] = {{"rIdS", "styles", "styles.xml"},       {"rIdT", "settings", "settings.xml"},
                     {"rIdN", "numbering", "numbering.xml"}, {"rIdFn", "footnotes", "footnotes.xml"},
                     {"rIdH1", "header", "header1.xml"},     {"rIdH2", "header", "header2.xml"},
                     {"rIdF1", "footer", "footer1.xml"},     {"rIdC1", "customXml", "../customXml/item1.xml"}};
        for (const auto& k : known) {
            // Turns the target into the name used in the map: "styles.xml" becomes
            // "word/styles.xml", and "../customXml/item1.xml" becomes "customXml/item1.xml".
            const QString part = QString::fromLatin1(k.Part).startsWith(QLatin1String("../"))
                ? QString::fromLatin1(k.Part).mid(3)
                : QStringLiteral("word/") + QString::fromLatin1(k.Part);
            if (parts.contains(part))
                r += QByteArray("<Relationship Id=\"") + k.Id + "\" Type=\"" + rel + k.Type + "\" Target=\"" + k.Part
                    + "\"/>";
        }
        r += "</Relationships>";
        parts.insert(QStringLiteral("word/_rels/document.xml.rels"), r);
    }

    zip_error_t err;
    zip_error_init(&err);
    // An empty buffer that libzip fills with the archive, so no temporary file is needed.
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    // The archive takes over one reference to the source and gives it up in zip_close. This second
    // one keeps the buffer alive for reading afterwards.
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    // zip_source_buffer doesn't copy its data and libzip reads it no earlier than zip_close, so
    // the bytes have to live until then.
    std::vector<QByteArray> keep;
    keep.reserve(size_t(parts.size()));
    // The content types first, as Word writes them.
    QStringList names = parts.keys();
    names.removeOne(QStringLiteral("[Content_Types].xml"));
    names.prepend(QStringLiteral("[Content_Types].xml"));
    for (const QString& name : names) {
        keep.push_back(parts.value(name));
        // The final 0 tells libzip not to free the data, which belongs to the byte array.
        zip_source_t* s = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        zip_file_add(za, name.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8);
    }
    // The archive is written to the buffer here, so its size and bytes can be asked for only after
    // this call.
    zip_close(za);
    QByteArray bytes;
    zip_source_open(out);
    zip_stat_t st;
    zip_stat_init(&st);
    zip_source_stat(out, &st);
    bytes.resize(qsizetype(st.size));
    zip_source_read(out, bytes.data(), st.size);
    zip_source_close(out);
    // Gives up the reference taken with zip_source_keep.
    zip_source_free(out);
    zip_error_fini(&err);
    return bytes;
}

void Write(const QString& path, const QMap<QString, QByteArray>& parts)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(Package(parts));
}

void WriteBody(const QString& path, const QByteArray& bodyContent)
{
    // With the document as the only part, its generated relationship list is empty.
    Write(path, {{QStringLiteral("word/document.xml"), DocumentXml(bodyContent)}});
}

// A file that can't be opened and a part that isn't there both give empty bytes, so a check with
// contains() simply fails.
QByteArray ReadPart(const QString& path, const QString& part)
{
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &err);
    if (!z)
        return QByteArray();
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, part.toUtf8().constData(), 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, part.toUtf8().constData(), 0)) {
            // The size is the uncompressed one, so a single read fetches the whole part.
            out.resize(qsizetype(st.size));
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}

// Parses every .xml and .rels entry and returns one line per entry that fails, so an empty list
// means success. Other XML errors are reported as well as unbound prefixes.
QStringList NamespaceErrors(const QString& path)
{
    QStringList errors;
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &err);
    if (!z)
        return {QStringLiteral("cannot open ") + path};
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
        if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)
            && !name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive))
            continue;
        QByteArray bytes;
        zip_stat_t st;
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0)
            if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
                bytes.resize(qsizetype(st.size));
                zip_fread(f, bytes.data(), st.size);
                zip_fclose(f);
            }
        QXmlStreamReader reader(bytes); // namespace processing is on: an unbound prefix is an error
        // atEnd() also becomes true after an error, so the loop stops at the first one.
        while (!reader.atEnd())
            reader.readNext();
        if (reader.hasError())
            errors << name + QStringLiteral(": ") + reader.errorString();
    }
    zip_close(z);
    return errors;
}

// Returns the entry as stored, without inflating it, followed by its checksum and method: with
// checksum 305 and deflate, method 8, the end reads "305/8". Comparing the results of two files
// shows whether an entry was carried over byte for byte.
QByteArray RawEntry(const QString& path, const QString& part)
{
    int err = 0;
    zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, &err);
    if (!z)
        return QByteArray();
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, part.toUtf8().constData(), 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, part.toUtf8().constData(), ZIP_FL_COMPRESSED)) {
            // The compressed size, since ZIP_FL_COMPRESSED delivers the stored bytes.
            out.resize(qsizetype(st.comp_size));
            zip_fread(f, out.data(), st.comp_size);
            zip_fclose(f);
        }
        out += QByteArray::number(st.crc) + "/" + QByteArray::number(int(st.comp_method));
    }
    zip_close(z);
    return out;
}

} // namespace DocxFixture
