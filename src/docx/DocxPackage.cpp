/*
 * Reads and writes a .docx package: a zip archive of named parts, held as a list of entries whose
 * bytes and XML trees are fetched from the archive on demand. Load and OpenForReading lead through
 * FromBytes or directly to FromSource, which lists the entries and insists on a main document
 * part. Callers get a tree from Xml, edit it and call MarkDirty; without that call SaveToBytes
 * copies the old part. Saving serialises marked trees, takes replaced parts from their bytes and
 * carries the rest over still compressed. Relationship and content type methods edit their own
 * parts through the same Xml and MarkDirty pair, and their cached answers are dropped when parts
 * change.
 */
#include "docx/DocxPackage.h"
#include "docx/DocxNamespaces.h"
#include "docx/QzZipLoader.h"

#include "docx/WordObjectModel.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzMemoryUse.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

const char* const kContentTypes = "[Content_Types].xml";
// The default namespace of a relationships part that AddRelationship starts from nothing. Lookups
// go by the bare element name "Relationship", so a wrong URI here would go unnoticed in this code
// and show up in other readers.
const char* const kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kWordMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Documents saved in the strict variant bind the main namespace to this URI instead.
// NormalizeWordPrefix accepts both, so that strict parts also end up with "w:" names.
const char* const kWordStrictNs = "http://purl.oclc.org/ooxml/wordprocessingml/main";

// Declared noreturn so that functions ending in a raise need no dummy return value. The code tells
// callers the kind of failure; the source name is the same for every error raised here.
[[noreturn]] void raise(const QString& message, qint32 code)
{
    throw EOleException(message, code, QStringLiteral("DocxEngine"));
}

/// Packages up to this size are read whole, in one call, when only a few of their parts are
/// wanted: a text document is far smaller, and reading it through libzip's file source costs a
/// dozen seeks and reads. Larger ones (pictures, embedded media) are read part by part.
constexpr qint64 kReadWholeUpTo = qint64(16) << 20;

/// A package file opened for reading, closed when it goes.
class TPackageFile
{
public:
    /// Opens a regular file with one open and one status call (QFileInfo and QFile take five
    /// between them, and a folder scan opens thousands of small packages in a row). Raises as
    /// TDocxPackage::Load documents it.
    explicit TPackageFile(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        // Non-blocking, so that a named pipe given as a document is refused instead of waited on.
        FFd = name.isEmpty() ? -1 : ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (FFd < 0) {
            // errno is copied before the stat call below, which may overwrite it. An empty name
            // never reaches open, so errno would hold something unrelated; ENOENT sends it to the
            // "does NOT exist" message.
            const int err = name.isEmpty() ? ENOENT : errno;
            struct stat st;
            // A file that is there but cannot be opened is unreadable; anything else is missing.
            if (err == EACCES && ::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
                raise(QStringLiteral("Cannot read the document: ") + path + QStringLiteral(": ") + qt_error_string(err),
                      WordErrorCodes::FileNotFound);
            raise(QStringLiteral("File does NOT exist: ") + path, WordErrorCodes::FileNotFound);
        }
        struct stat st;
        if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode))
            raise(QStringLiteral("File does NOT exist: ") + path, WordErrorCodes::FileNotFound);
        FSize = qint64(st.st_size);
        FPath = path;
    }
    ~TPackageFile()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    // Not copyable, because two objects holding the same descriptor would both close it.
    TPackageFile(const TPackageFile&) = delete;
    TPackageFile& operator=(const TPackageFile&) = delete;

    qint64 Size() const { return FSize; }

    /// Up to `length` bytes from `offset`; fewer when the file ends first.
    QByteArray Read(qint64 offset, qint64 length)
    {
        // The buffer is left uninitialised because pread fills it and the truncate at the end cuts
        // off what was not filled. With a file of 5 bytes, Read(0, 8) gets 5, then 0 for the end
        // of the file, and answers 5 bytes. Callers that need a full header must therefore check
        // the size.
        QByteArray out(qsizetype(length), Qt::Uninitialized);
        qint64 got = 0;
        while (got < length) {
            // pread takes its own offset and leaves the file position alone, so reading the head
            // first and the whole file afterwards needs no seek. It may also deliver less than
            // asked, hence the loop.
            const ssize_t n = ::pread(FFd, out.data() + got, size_t(length - got), off_t(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                raise(QStringLiteral("Cannot read the document: ") + FPath + QStringLiteral(": ")
                          + qt_error_string(errno),
                      WordErrorCodes::FileNotFound);
            if (n == 0)
                break;
            got += n;
        }
        out.truncate(qsizetype(got));
        return out;
    }

private:
    int FFd = -1;
    qint64 FSize = 0;
    QString FPath;
};

// Collects what pugixml writes. The serialiser hands its output over in chunks, so write appends
// and one writer serves one serialisation.
struct TByteWriter : pugi::xml_writer
{
    QByteArray Out;
    void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), qsizetype(size)); }
};

// The blank document's parts. Word needs the content types, the package relationships and the main
// part; the styles carry Normal and the heading styles so outline levels work at once.
const char* const kBlankContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(</Types>)";

// These targets are relative to the package root, as this part belongs to the package itself.
// MainDocumentPart finds "word/document.xml" through the first one, by the last segment of its
// type.
const char* const kBlankRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(</Relationships>)";

// The body needs its section properties as the last child, after the one empty paragraph. Code
// that adds paragraphs has to insert them before w:sectPr.
const char* const kBlankDocument =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<w:body><w:p/><w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708" w:gutter="0"/>)"
    R"(<w:cols w:space="708"/></w:sectPr></w:body></w:document>)";

// Targets are relative to the folder of word/document.xml, so "styles.xml" resolves to
// "word/styles.xml". With rId1 and rId2 taken here, the first relationship added to a blank
// document becomes rId3.
const char* const kBlankDocumentRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(</Relationships>)";

const char* const kBlankSettings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/></w:settings>)";

const char* const kBlankApp =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
    R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
    R"(<Application>Quirewright</Application><Pages>1</Pages><Words>0</Words><Characters>0</Characters>)"
    R"(<Lines>1</Lines><Paragraphs>0</Paragraphs><CharactersWithSpaces>0</CharactersWithSpaces></Properties>)";

const char* const kBlankCore =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:title></dc:title><dc:creator></dc:creator>)"
    R"(<cp:revision>1</cp:revision></cp:coreProperties>)";

// Builds the styles part: document defaults, one default style for each of the four style types,
// then nine heading styles in a loop. Headings are based on Normal and also name it as the
// following style, so its styleId must stay as written here.
QByteArray blankStyles()
{
    QByteArray s =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        "\n"
        R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        R"(<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/><w:szCs w:val="22"/></w:rPr></w:rPrDefault>)"
        R"(<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>)"
        R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"
        R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
        R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>)"
        R"(<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)";
    for (int level = 1; level <= 9; ++level) {
        const QByteArray n = QByteArray::number(level);
        // Sizes are in half-points and shrink by one point a level down to the body size of 22.
        // Level 1 gets 36 - 2 = 34 (17 pt), level 7 gets 22, and levels 8 and 9 would get 20 and
        // 18 but are held at 22. The outline level written below counts from 0, so Heading1 has 0
        // and Heading9 has 8.
        const QByteArray size = QByteArray::number(qMax(22, 36 - 2 * level));
        s += R"(<w:style w:type="paragraph" w:styleId="Heading)" + n + R"("><w:name w:val="heading )" + n
            + R"("/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>)"
              R"(<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="240" w:after="0"/><w:outlineLvl w:val=")"
            + QByteArray::number(level - 1) + R"("/></w:pPr><w:rPr><w:b/><w:sz w:val=")" + size
            + R"("/></w:rPr></w:style>)";
    }
    s += "</w:styles>";
    return s;
}

/// True for a path of non-empty segments, none of them "." or "..": such a path resolves to
/// itself, so no segment walk is needed.
/// True when an attribute of a relationship is longer than any real one: such a relationship
/// leads nowhere. (A crafted target of a million characters made every lookup convert it anew.)
bool overlong(const pugi::xml_node& relationship)
{
    // strnlen stops one character past the limit, so the cost of the check does not grow with the
    // length of the value. A missing attribute reads as an empty string in pugixml and passes.
    auto tooLong = [](const pugi::xml_attribute& a) {
        return ::strnlen(a.value(), size_t(DocxLimits::kMaxRelationshipAttr) + 1)
            > size_t(DocxLimits::kMaxRelationshipAttr);
    };
    if (tooLong(relationship.attribute("Id")) || tooLong(relationship.attribute("Type")))
        return true;
    // An external target is a URI, not a part name, and nothing here resolves it.
    const bool external = qstricmp(relationship.attribute("TargetMode").value(), "External") == 0;
    return !external && tooLong(relationship.attribute("Target"));
}

// Checks the segments between slashes one at a time. "word/styles.xml" passes; "../item1.xml",
// "/word/a.xml", "word/" and "a//b" do not. Whole segments are compared, so a name such as
// "a..b.xml" is still plain. ResolveTarget relies on a true answer to join paths without
// normalising them.
bool isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/'))
        || path.contains(QLatin1String("//")))
        return false;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = path.indexOf(QLatin1Char('/'), start);
        // A length of -1 takes the rest of the path, which is the last segment. The view avoids
        // copying a string per segment.
        const QStringView seg = QStringView(path).mid(start, end < 0 ? -1 : end - start);
        if (seg == QLatin1String(".") || seg == QLatin1String(".."))
            return false;
        if (end < 0)
            return true;
        start = end + 1;
    }
}

// What a part's parsed tree takes, reckoned from its text: the parser keeps a copy of the text
// and one node per tag (64 bytes) and per attribute (40 bytes). Closing tags and "=" in text
// are counted too, which only errs on the safe side.
qint64 ParsedXmlCost(const QByteArray& xml)
{
    // For the 10 bytes of <a b="c"/> this counts one "<" and one "=", giving 10 + 64 + 40 = 114.
    // Xml compares the sum of such figures with its limit before it lets the parser allocate
    // anything.
    const char* p = xml.constData();
    const char* const end = p + xml.size();
    qint64 tags = 0;
    qint64 equals = 0;
    for (; p < end; ++p) {
        tags += *p == '<';
        equals += *p == '=';
    }
    return xml.size() + tags * 64 + equals * 40;
}

} // namespace

unsigned XmlParseOptions()
{
    // Everything, whitespace-only text included: a run holding a single blank must keep it.
    return pugi::parse_full | pugi::parse_ws_pcdata;
}

// The node passed in has depth 0. For a document holding <a><b/></a>, a is at depth 1 and b at
// depth 2, so a limit of 2 answers false. Text counts as a node too: with text inside b the walk
// reaches depth 3 and answers true. It stops at the first node beyond the limit.
bool XmlDeeperThan(const pugi::xml_node& root, int limit)
{
    // Down to the first child, else on to the next sibling, climbing as far as needed: the
    // depth is counted on the way, so no walk of our own can overflow the stack on such a part.
    int depth = 0;
    pugi::xml_node n = root;
    for (;;) {
        if (const pugi::xml_node c = n.first_child()) {
            n = c;
            if (++depth > limit)
                return true;
            continue;
        }
        // Climbs until some ancestor has a next sibling. Reaching depth 0 means the walk is back
        // at the starting node, so siblings of that node are never visited.
        while (depth > 0 && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (depth == 0)
            return false;
        n = n.next_sibling();
    }
}

// Raw format adds no indentation, which would otherwise become part of the document's text. The
// flag only stops pugixml from inventing a declaration: one that was parsed with the document is a
// node of the tree and is written with it.
QByteArray XmlToBytes(const pugi::xml_document& doc)
{
    TByteWriter w;
    doc.save(w, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return w.Out;
}

// Serialises one node with its subtree and nothing from above it. Namespace declarations made on
// an ancestor are therefore missing from the result, and a caller that wants standalone XML has to
// put them on the node first.
QByteArray XmlNodeToBytes(const pugi::xml_node& node)
{
    TByteWriter w;
    node.print(w, "", pugi::format_raw, pugi::encoding_utf8);
    return w.Out;
}

// The archive is discarded in the destructor's body, while the members still exist. That order
// matters because a package made by FromBytes has an archive that reads straight from FSource. A
// blank package has no archive to discard.
TDocxPackage::~TDocxPackage()
{
    if (FZip)
        zip_discard(FZip);
}

// Reads the file whole whatever its size, so the package no longer depends on the file afterwards
// and can be saved over the same path. The inner block closes the descriptor before the archive is
// opened.
std::unique_ptr<TDocxPackage> TDocxPackage::Load(const QString& path)
{
    QByteArray bytes;
    {
        TPackageFile f(path);
        bytes = f.Read(0, f.Size());
    }
    return FromBytes(bytes, path);
}

namespace {

bool IsCompoundFileHead(const QByteArray& head)
{
    // All eight bytes have to match; input shorter than that is simply not a compound file.
    static const char kCfbMagic[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    return head.size() >= 8 && std::memcmp(head.constData(), kCfbMagic, 8) == 0;
}

/// An encrypted or password-protected OOXML document is an OLE compound file holding an
/// "EncryptedPackage" stream; any other compound file is an older binary format.
bool HoldsEncryptedPackage(const QByteArray& whole)
{
    // Compound files store stream names as UTF-16, so the name is searched for in that form
    // instead of walking the file's directory. The literal takes 34 bytes, and the 2 bytes of its
    // terminator are left off to give 32. The array points at the literal without copying it.
    static const QByteArray kEncrypted = QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptedPackage"),
                                                                 qsizetype(sizeof(u"EncryptedPackage") - 2));
    return whole.contains(kEncrypted);
}

} // namespace

bool TDocxPackage::IsEncryptedPackage(const QString& path)
{
    try {
        TPackageFile f(path);
        // The first 8 bytes decide whether the rest is read at all: an ordinary .docx fails the
        // first test and the second read does not happen. A folder scan can therefore ask this
        // about many files cheaply.
        return IsCompoundFileHead(f.Read(0, 8)) && HoldsEncryptedPackage(f.Read(0, f.Size()));
    } catch (const std::exception&) {
        return false; // not there or unreadable: whoever opens it says so
    }
}

// Returns quietly for anything that is not a compound file, including an empty head, and leaves
// those to the archive check. For compound files it always raises, with separate codes, so that a
// caller can ask for a password in one case and report the format in the other.
void TDocxPackage::CheckNotCompoundFile(const QByteArray& head, const QByteArray& whole, const QString& displayName)
{
    if (!IsCompoundFileHead(head))
        return;
    if (HoldsEncryptedPackage(whole))
        raise(QStringLiteral("The document is password protected or encrypted: ") + displayName,
              WordErrorCodes::PasswordIncorrect);
    raise(QStringLiteral("The document is in an older binary format (such as Word 97-2003), not a .docx package: ")
              + displayName,
          WordErrorCodes::FileCorrupt);
}

std::unique_ptr<TDocxPackage> TDocxPackage::FromBytes(const QByteArray& bytes, const QString& displayName)
{
    CheckNotCompoundFile(bytes.left(8), bytes, displayName);
    std::unique_ptr<TDocxPackage> pkg(new TDocxPackage());
    pkg->FDisplayName = displayName;
    // The archive source below is told not to own or copy its buffer, so the bytes have to live as
    // long as FZip. Keeping them in the package ensures that; pointing the source at the
    // parameter's data would not.
    pkg->FSource = bytes;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(pkg->FSource.constData(), zip_uint64_t(pkg->FSource.size()), 0, &err);
    zip_error_fini(&err);
    return FromSource(std::move(pkg), src);
}

// Opens a package of which a few parts are wanted. Up to the size limit it works like Load. Above
// it, parts are read from the file when they are asked for, so the file has to stay in place and
// unchanged while the package is in use.
std::unique_ptr<TDocxPackage> TDocxPackage::OpenForReading(const QString& path)
{
    QzMemoryUse::KeepFreedMemoryForReuse();
    {
        TPackageFile f(path);
        if (f.Size() <= kReadWholeUpTo) {
            QByteArray bytes = f.Read(0, f.Size());
            return FromBytes(bytes, path);
        }
        const QByteArray head = f.Read(0, 8);
        // A cheap test of four bytes decides whether to read the whole large file.
        // CheckNotCompoundFile then compares all eight, so a file that merely starts alike passes
        // through and is judged as an archive.
        if (head.size() == 8 && head.startsWith("\xD0\xCF\x11\xE0"))
            CheckNotCompoundFile(head, f.Read(0, f.Size()), path);
    }
    std::unique_ptr<TDocxPackage> pkg(new TDocxPackage());
    pkg->FDisplayName = path;
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &err);
    zip_error_fini(&err);
    return FromSource(std::move(pkg), src);
}

// Both ways of opening end here. It takes over the half-built package and the source, opens the
// archive, lists its entries without unpacking them and checks that the package has a main part. A
// null source is accepted and ends in the same error path as a failed open.
std::unique_ptr<TDocxPackage> TDocxPackage::FromSource(std::unique_ptr<TDocxPackage> pkg, zip_source_t* src)
{
    const QString& displayName = pkg->FDisplayName;
    zip_error_t err;
    zip_error_init(&err);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
    if (!z) {
        const QString why = QString::fromUtf8(zip_error_strerror(&err));
        // libzip takes the source over only when opening succeeds, so after a failure it is still
        // ours to free. The reason is copied into a string before the error object is released.
        if (src)
            zip_source_free(src);
        zip_error_fini(&err);
        std::string noLibrary;
        // A missing zip library also shows up as a failed open. Asking the loader keeps that from
        // being reported as a damaged document, and gives it the general failure code instead.
        if (!QzZipLoader::Available(&noLibrary))
            raise(
                QStringLiteral("Cannot read the document (%1): %2").arg(QString::fromStdString(noLibrary), displayName),
                WordErrorCodes::Failed);
        raise(
            QStringLiteral("The document is not a valid Word document (damaged package: %1): %2").arg(why, displayName),
            WordErrorCodes::FileCorrupt);
    }
    zip_error_fini(&err);
    pkg->FZip = z;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    pkg->FEntries.reserve(size_t(n));
    // Every part is read at most at its stated size, so their sum bounds what the package can
    // take however well it compresses.
    zip_uint64_t unpacked = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            continue;
        zip_stat_t st;
        zip_stat_init(&st);
        // A stated size is capped at the limit plus one before it is added. One absurd size near
        // the top of the 64-bit range would otherwise wrap the sum around to a small number;
        // capped, it still takes the sum over the limit. A total exactly at the limit is accepted.
        if (zip_stat_index(z, zip_uint64_t(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            unpacked += std::min<zip_uint64_t>(st.size, zip_uint64_t(DocxLimits::kMaxUnpackedBytes) + 1);
        if (unpacked > zip_uint64_t(DocxLimits::kMaxUnpackedBytes))
            raise(QStringLiteral("The document is too large when unpacked (over %1 MB; a Word document holds at most "
                                 "512 MB): %2")
                      .arg(DocxLimits::kMaxUnpackedBytes >> 20)
                      .arg(displayName),
                  WordErrorCodes::FileCorrupt);
        auto e = std::make_unique<TEntry>();
        e->Name = QString::fromUtf8(name);
        // This is the position in the archive, not in FEntries. The two differ as soon as an entry
        // without a name is skipped or a part is removed, so archive calls have to use
        // SourceIndex.
        e->SourceIndex = i;
        pkg->FEntries.push_back(std::move(e));
    }
    // Looking for the main part already reads and parses the package relationships. A damaged
    // relationships part therefore fails the open here with its own message.
    if (!pkg->HasPart(QString::fromLatin1(kContentTypes)) || pkg->MainDocumentPart().isEmpty())
        raise(QStringLiteral("The document is not a valid Word document (no main document part): ") + displayName,
              WordErrorCodes::FileCorrupt);
    return pkg;
}

// Builds the package from parts in memory, with no archive behind it. Every part goes through
// SetPartBytes and so counts as modified, which keeps SaveToBytes from looking for an archive
// entry to copy.
std::unique_ptr<TDocxPackage> TDocxPackage::CreateBlank()
{
    std::unique_ptr<TDocxPackage> pkg(new TDocxPackage());
    pkg->FDisplayName = QStringLiteral("Document");
    pkg->SetPartBytes(QString::fromLatin1(kContentTypes), kBlankContentTypes);
    pkg->SetPartBytes(QStringLiteral("_rels/.rels"), kBlankRootRels);
    pkg->SetPartBytes(QStringLiteral("word/document.xml"), kBlankDocument);
    pkg->SetPartBytes(QStringLiteral("word/_rels/document.xml.rels"), kBlankDocumentRels);
    pkg->SetPartBytes(QStringLiteral("word/styles.xml"), blankStyles());
    pkg->SetPartBytes(QStringLiteral("word/settings.xml"), kBlankSettings);
    pkg->SetPartBytes(QStringLiteral("docProps/app.xml"), kBlankApp);
    pkg->SetPartBytes(QStringLiteral("docProps/core.xml"), kBlankCore);
    return pkg;
}

TDocxPackage::TEntry* TDocxPackage::Find(const QString& name)
{
    return const_cast<TEntry*>(std::as_const(*this).Find(name));
}

// Accepts names with or without a leading slash. The exact spelling is tried over the whole list
// first, so if two entries differ only in case, each is found by its own name. The search is
// linear, and null means there is no such part.
const TDocxPackage::TEntry* TDocxPackage::Find(const QString& name) const
{
    QString n = name;
    if (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    for (const auto& e : FEntries)
        if (e->Name == n)
            return e.get();
    // Part names compare without case in a package.
    for (const auto& e : FEntries)
        if (e->Name.compare(n, Qt::CaseInsensitive) == 0)
            return e.get();
    return nullptr;
}

bool TDocxPackage::HasPart(const QString& name) const
{
    return Find(name) != nullptr;
}

QStringList TDocxPackage::PartNames() const
{
    QStringList names;
    for (const auto& e : FEntries)
        names << e->Name;
    return names;
}

// Unpacks one entry from the archive, past any changes held in memory; CurrentBytes and PartBytes
// are the ones that respect those. It raises unless exactly the stated number of bytes arrives, so
// a truncated part is reported rather than handed on short.
QByteArray TDocxPackage::ReadSource(const TEntry& e)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(FZip, zip_uint64_t(e.SourceIndex), 0, &st) != 0)
        raise(QStringLiteral("The document is damaged (part %1 unreadable): %2").arg(e.Name, FDisplayName),
              WordErrorCodes::FileCorrupt);
    zip_file_t* f = zip_fopen_index(FZip, zip_uint64_t(e.SourceIndex), 0);
    if (!f)
        raise(QStringLiteral("The document is damaged (part %1 unreadable): %2").arg(e.Name, FDisplayName),
              WordErrorCodes::FileCorrupt);
    // The package's total was checked when it was opened; this guards a part whose size is unknown.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(DocxLimits::kMaxUnpackedBytes)) {
        zip_fclose(f);
        raise(QStringLiteral("The document is damaged (part %1 too large): %2").arg(e.Name, FDisplayName),
              WordErrorCodes::FileCorrupt);
    }
    QByteArray out(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(f, out.data(), st.size);
    zip_fclose(f);
    if (got != zip_int64_t(st.size))
        raise(QStringLiteral("The document is damaged (part %1 unreadable): %2").arg(e.Name, FDisplayName),
              WordErrorCodes::FileCorrupt);
    return out;
}

// Records the failure on the entry before raising it. Later requests repeat the same message and
// code without unpacking or parsing the part again, until SetPartBytes supplies new content and
// clears the record.
void TDocxPackage::Fail(TEntry& e, const QString& message, qint32 code)
{
    e.Failure = message;
    e.FailureCode = code;
    raise(message, code);
}

// Gives the replaced bytes of a modified part, else the bytes in the archive. It does not look at
// the tree: after MarkDirty the entry counts as modified while Data still has its earlier content,
// so callers have to check for a dirty tree first, as PartBytes does.
QByteArray TDocxPackage::CurrentBytes(TEntry& e)
{
    if (e.Modified)
        return e.Data;
    if (!e.Failure.isEmpty())
        raise(e.Failure, e.FailureCode);
    try {
        return ReadSource(e);
    } catch (const EOleException& x) {
        Fail(e, x.Message(), x.ErrorCode());
    }
}

// A missing part and an empty one both give an empty array; HasPart tells them apart. A tree that
// was parsed but not marked dirty is ignored here, so the answer is the stored text, without the
// prefix renaming done on the tree.
QByteArray TDocxPackage::PartBytes(const QString& name)
{
    TEntry* e = Find(name);
    if (!e)
        return QByteArray();
    if (e->XmlDoc && e->XmlDirty)
        return XmlToBytes(*e->XmlDoc);
    return CurrentBytes(*e);
}

// Parses the part on first use and hands out the same tree from then on; null means there is no
// such part. The entry owns the tree, and SetPartBytes or RemovePart on that part destroys it, so
// pointers and nodes taken earlier must not be used after either call.
pugi::xml_document* TDocxPackage::Xml(const QString& name)
{
    TEntry* e = Find(name);
    if (!e)
        return nullptr;
    if (!e->XmlDoc) {
        // Checked here as well as in CurrentBytes, because that method returns the data of a
        // modified part without looking at the failure. Replaced bytes that failed to parse once
        // would otherwise be parsed again on every call.
        if (!e->Failure.isEmpty())
            raise(e->Failure, e->FailureCode);
        QByteArray bytes = CurrentBytes(*e);
        // Reckoned before parsing: a few megabytes of dense markup can unpack to a tree of gigabytes.
        const qint64 cost = ParsedXmlCost(bytes);
        qint64 held = cost;
        for (const auto& other : FEntries)
            if (other.get() != e && other->XmlDoc)
                held += other->XmlCost;
        // Raised without being recorded on the entry, unlike the failures below. The sum includes
        // the trees of other parts, and replacing or removing one of those frees its share, so the
        // same part may fit later.
        if (held > DocxLimits::kMaxParsedXmlBytes)
            raise(QStringLiteral("The document is too large to read (part %1 holds too much markup): %2")
                      .arg(e->Name, FDisplayName),
                  WordErrorCodes::FileCorrupt);
        auto doc = std::make_unique<pugi::xml_document>();
        const pugi::xml_parse_result r = doc->load_buffer(bytes.constData(), size_t(bytes.size()), XmlParseOptions());
        if (!r)
            Fail(*e,
                 QStringLiteral("The document is damaged (part %1: %2): %3")
                     .arg(e->Name, QString::fromUtf8(r.description()), FDisplayName),
                 WordErrorCodes::FileCorrupt);
        if (XmlDeeperThan(*doc, DocxLimits::kMaxXmlDepth))
            Fail(*e,
                 QStringLiteral("The document is damaged (part %1 is too deeply nested: over %2 levels): %3")
                     .arg(e->Name)
                     .arg(DocxLimits::kMaxXmlDepth)
                     .arg(FDisplayName),
                 WordErrorCodes::FileCorrupt);
        // Done before the tree is stored, so callers meet the main namespace under "w" from the
        // start. The entry is not marked dirty for it: if nothing else changes, the part is still
        // saved from its original bytes.
        NormalizeWordPrefix(*doc);
        e->XmlDoc = std::move(doc);
        e->XmlCost = cost;
    }
    return e->XmlDoc.get();
}

// Has to follow every edit of a tree obtained from Xml. XmlDirty makes PartBytes and SaveToBytes
// serialise the tree, and Modified stops the archive entry from being copied. Marking a part whose
// tree was never fetched would be wrong: it would count as modified with no new content behind it.
void TDocxPackage::MarkDirty(const QString& name)
{
    FMainPartKnown = false;
    if (name.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive))
        RelationshipsChanged();
    if (TEntry* e = Find(name)) {
        e->XmlDirty = true;
        e->Modified = true;
    }
}

// Replaces a part's content or adds the part at the end of the list. The old tree goes, along with
// any recorded failure, since both describe the previous bytes. The cached lookups are reset for
// every name, because a new part can make a relationship lead somewhere that led nowhere before.
void TDocxPackage::SetPartBytes(const QString& name, const QByteArray& bytes)
{
    FMainPartKnown = false;
    RelationshipsChanged();
    TEntry* e = Find(name);
    if (!e) {
        auto n = std::make_unique<TEntry>();
        n->Name = name.startsWith(QLatin1Char('/')) ? name.mid(1) : name;
        e = n.get();
        FEntries.push_back(std::move(n));
    }
    e->Data = bytes;
    e->Modified = true;
    e->XmlDoc.reset();
    e->XmlDirty = false;
    e->Failure.clear();
    e->FailureCode = 0;
}

// Sets the bytes and parses them at once, so malformed XML raises here. The new bytes are already
// stored by then. Marking the part dirty lets the caller go on editing the returned tree without
// another MarkDirty, because the tree is serialised when the package is saved.
pugi::xml_document* TDocxPackage::SetPartXml(const QString& name, const QByteArray& xml)
{
    SetPartBytes(name, xml);
    pugi::xml_document* doc = Xml(name);
    MarkDirty(name);
    return doc;
}

// Removes the entry alone. Relationships that point to it and its content type override stay, and
// are the caller's to clean up; RelatedPart skips relationships whose part is gone. An unknown
// name changes nothing in the list.
void TDocxPackage::RemovePart(const QString& name)
{
    FMainPartKnown = false;
    RelationshipsChanged();
    const TEntry* e = Find(name);
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (it->get() == e) {
            FEntries.erase(it);
            return;
        }
}

// Puts a number before the extension, counting from 2: if "word/item.xml" is taken, the answer is
// "word/item2.xml". The number is added to the name as it stands, so a taken "image1.png" gives
// "image12.png". Nothing is reserved, so add the part before asking again, or the same name comes
// back.
QString TDocxPackage::FreePartName(const QString& wanted) const
{
    const QString name = wanted.startsWith(QLatin1Char('/')) ? wanted.mid(1) : wanted;
    if (!HasPart(name))
        return name;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Covers names without an extension, a dot that belongs to a folder, and names that begin with
    // a dot. In all three the number goes to the end, so a taken "_rels/.rels" would give
    // "_rels/.rels2".
    if (dot <= slash + 1)
        dot = name.size();
    for (int n = 2;; ++n) {
        const QString candidate = name.left(dot) + QString::number(n) + name.mid(dot);
        if (!HasPart(candidate))
            return candidate;
    }
}

// Works in two passes over FEntries: the first turns changed parts into bytes, the second builds
// the archive in memory and reads it back. Entries keep their order. Trees stay dirty and the
// package is not altered by the archive work, so it can be edited further and saved again.
QByteArray TDocxPackage::SaveToBytes()
{
    // Serialise changed parts first: libzip reads the buffers only when the archive is closed.
    std::vector<QByteArray> buffers;
    buffers.reserve(FEntries.size());
    for (const auto& e : FEntries) {
        if (e->XmlDoc && e->XmlDirty) {
            // Every part written must be namespace-well-formed: no reader takes a part with a prefix
            // it cannot resolve, and the office refuses the whole document for it. Copies carry
            // their declarations; what still lacks one is an Office prefix declared here, or the
            // document is not written at all rather than written unreadable.
            const std::vector<std::string> unbound = DocxNamespaces::DeclareKnownPrefixes(*e->XmlDoc);
            if (!unbound.empty())
                raise(QStringLiteral("Cannot write part %1 of the document %2: the namespace prefix \"%3\" is used "
                                     "without a declaration")
                          .arg(e->Name, FDisplayName, QString::fromStdString(unbound.front())),
                      WordErrorCodes::FileCorrupt);
            // One buffer is added per entry, an empty one for unchanged parts, so that index i
            // means the same entry in both lists. The archive refers to these buffers without
            // copying, and they have to stay alive and unchanged until zip_close has run.
            buffers.push_back(XmlToBytes(*e->XmlDoc));
        } else if (e->Modified || e->SourceIndex < 0)
            buffers.push_back(e->Data);
        else
            buffers.emplace_back();
    }

    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!out) {
        std::string noLibrary;
        if (!QzZipLoader::Available(&noLibrary))
            raise(QStringLiteral("Cannot write the document (%1): %2")
                      .arg(QString::fromStdString(noLibrary), FDisplayName),
                  WordErrorCodes::Failed);
        raise(QStringLiteral("Cannot write the document: ") + FDisplayName, WordErrorCodes::Failed);
    }
    // Closing the archive releases its hold on the source. The extra reference keeps the finished
    // bytes available for reading back below, and is given up by the zip_source_free at the end or
    // in fail.
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    zip_error_fini(&err);
    if (!za) {
        zip_source_free(out);
        raise(QStringLiteral("Cannot write the document: ") + FDisplayName, WordErrorCodes::Failed);
    }
    // Discards the unfinished archive and drops the extra reference before raising. It also serves
    // a failed zip_close, after which libzip leaves the archive open and still to be discarded.
    auto fail = [&](const QString& part) {
        zip_discard(za);
        zip_source_free(out);
        raise(QStringLiteral("Cannot write part %1 of the document: %2").arg(part, FDisplayName),
              WordErrorCodes::Failed);
    };
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const TEntry& e = *FEntries[i];
        const QByteArray name = e.Name.toUtf8();
        const bool untouched = !e.Modified && e.SourceIndex >= 0;
        // An unchanged part is taken over in its compressed form, from offset 0 to its end,
        // without being unpacked. That saves time and keeps its content exactly as it was. The
        // other parts come from the buffers filled in the first pass.
        zip_source_t* s = untouched ? zip_source_zip(za, FZip, zip_uint64_t(e.SourceIndex), ZIP_FL_COMPRESSED, 0, -1)
                                    : zip_source_buffer(za, buffers[i].constData(), zip_uint64_t(buffers[i].size()), 0);
        if (!s)
            fail(e.Name);
        const zip_int64_t idx = zip_file_add(za, name.constData(), s, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // The archive takes over the part's source only when adding it succeeds, so on failure
            // it has to be freed here.
            zip_source_free(s);
            fail(e.Name);
        }
        if (untouched) {
            zip_stat_t st;
            if (zip_stat_index(FZip, zip_uint64_t(e.SourceIndex), 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME))
                zip_file_set_mtime(za, zip_uint64_t(idx), st.mtime, 0);
        } else {
            zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
        }
    }
    if (zip_close(za) != 0)
        fail(QStringLiteral("(archive)"));

    // Stays empty if opening, measuring or fully reading the finished archive fails, and the check
    // below turns each of these into one error. A partly read archive is cleared so that it cannot
    // pass as a result.
    QByteArray result;
    if (zip_source_open(out) == 0) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(out, &st) == 0) {
            result.resize(qsizetype(st.size));
            if (zip_source_read(out, result.data(), st.size) != zip_int64_t(st.size))
                result.clear();
        }
        zip_source_close(out);
    }
    zip_source_free(out);
    if (result.isEmpty())
        raise(QStringLiteral("Cannot write the document: ") + FDisplayName, WordErrorCodes::Failed);
    return result;
}

void TDocxPackage::SaveToFile(const QString& path)
{
    // The whole archive is built before the target file is touched, so a part that cannot be
    // serialised leaves an existing file as it was. File errors are then turned into the engine's
    // own exception type.
    const QByteArray bytes = SaveToBytes();
    try {
        QzFileUtils::WriteFileReplacing(path, bytes);
    } catch (const EFileOpError& e) {
        raise(QStringLiteral("Cannot save the document: ") + e.Message(), WordErrorCodes::Failed);
    }
}

// ---- package structure

QString TDocxPackage::RelsPartName(const QString& partName)
{
    // The empty name stands for the package itself. "word/document.xml" gives
    // "word/_rels/document.xml.rels", and a part at the root such as "a.xml" gives
    // "_rels/a.xml.rels".
    if (partName.isEmpty())
        return QStringLiteral("_rels/.rels");
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash >= 0 ? partName.left(slash + 1) : QString();
    return dir + QStringLiteral("_rels/") + partName.mid(slash + 1) + QStringLiteral(".rels");
}

// Turns a relationship's target into a part name without a leading slash. Relative targets start
// from the folder of the part that owns the relationship, absolute ones from the package root.
// From "word/document.xml", "../customXml/item1.xml" drops "word" and gives "customXml/item1.xml",
// while "../../x.xml" leaves nothing to drop and gives an empty string.
QString TDocxPackage::ResolveTarget(const QString& partName, const QString& target) const
{
    const bool absolute = target.startsWith(QLatin1Char('/'));
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    // Nearly every target is a plain relative path ("word/document.xml", "styles.xml"): joined
    // as it stands, it gives what the segment walk below gives, without a list of segments.
    if (!absolute && isPlainRelativePath(target) && (slash < 0 || isPlainRelativePath(partName.left(slash))))
        return slash < 0 ? target : partName.left(slash + 1) + target;
    QStringList parts =
        absolute || slash < 0 ? QStringList() : partName.left(slash).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& seg : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (seg == QLatin1String("..")) {
            // Above the package's root there is no part: the relationship leads nowhere, and is
            // never followed out of the package.
            if (parts.isEmpty())
                return QString();
            parts.removeLast();
        } else if (seg != QLatin1String(".")) {
            parts << seg;
        }
    }
    return parts.join(QLatin1Char('/'));
}

// Lists the relationships in file order, or nothing when the part has none. Targets are given as
// written, external ones included, so a caller has to check External before passing a target to
// ResolveTarget.
QList<TOpcRelationship> TDocxPackage::Relationships(const QString& partName)
{
    QList<TOpcRelationship> list;
    pugi::xml_document* doc = Xml(RelsPartName(partName));
    if (!doc)
        return list;
    for (pugi::xml_node r : doc->document_element().children("Relationship")) {
        if (overlong(r))
            continue;
        TOpcRelationship rel;
        rel.Id = QString::fromUtf8(r.attribute("Id").value());
        rel.Type = QString::fromUtf8(r.attribute("Type").value());
        rel.Target = QString::fromUtf8(r.attribute("Target").value());
        rel.External =
            QString::fromUtf8(r.attribute("TargetMode").value()).compare(QLatin1String("External"), Qt::CaseInsensitive)
            == 0;
        list << rel;
    }
    return list;
}

QString TDocxPackage::RelatedPart(const QString& partName, const QString& typeSuffix)
{
    // Every change of a part asks for the styles part (to know whether the outline levels
    // changed), and style operations ask again and again: the answer is kept until the
    // relationships or the set of parts change.
    const QString key = partName + QChar(0) + typeSuffix;
    if (const auto known = FRelatedParts.constFind(key); known != FRelatedParts.cend())
        return *known;
    const QString found = FindRelatedPart(partName, typeSuffix);
    // An empty answer is remembered too, so a document without the part does not have its
    // relationships searched on every request.
    FRelatedParts.insert(key, found);
    return found;
}

QString TDocxPackage::FindRelatedPart(const QString& partName, const QString& typeSuffix)
{
    // Straight over the parsed relationships part: no list is built for a lookup, which style
    // operations make on files with thousands of relationships.
    pugi::xml_document* doc = Xml(RelsPartName(partName));
    if (!doc)
        return QString();
    const QByteArray suffix = typeSuffix.toUtf8();
    for (pugi::xml_node r : doc->document_element().children("Relationship")) {
        if (overlong(r))
            continue;
        const char* type = r.attribute("Type").value();
        // Only the last segment of the type is compared, because strict and transitional documents
        // use different URIs before it; both end in "/styles", for example. The segment has to
        // match in full, so "stylesWithEffects" is not taken for "styles".
        const char* last = std::strrchr(type, '/');
        if (std::strcmp(last ? last + 1 : type, suffix.constData()) != 0)
            continue;
        if (QString::fromUtf8(r.attribute("TargetMode").value()).compare(QLatin1String("External"), Qt::CaseInsensitive)
            == 0)
            continue;
        // A relationship to a part the package does not have leads nowhere: callers then make the
        // part anew instead of using a part that is not there.
        const QString target = ResolveTarget(partName, QString::fromUtf8(r.attribute("Target").value()));
        // The first relationship that leads to an existing part wins. One that leads nowhere does
        // not end the search, as a later one of the same type may still be good.
        if (HasPart(target))
            return target;
    }
    return QString();
}

QString TDocxPackage::MainDocumentPart()
{
    // Asked on every open and by every document operation; it changes only with the package.
    if (!FMainPartKnown) {
        const QString main = RelatedPart(QString(), QStringLiteral("officeDocument"));
        // Falls back to the usual name when the package relationships name no existing main part.
        // An empty result means neither way found one, which FromSource treats as an invalid
        // document.
        FMainPart =
            main.isEmpty() && HasPart(QStringLiteral("word/document.xml")) ? QStringLiteral("word/document.xml") : main;
        FMainPartKnown = true;
    }
    return FMainPart;
}

// Adds an internal relationship and answers its new id; an empty part name adds it to the package
// itself. The target is stored as given, so it has to be relative to the part's folder or start
// with a slash. Nothing checks for an equal relationship, and calling twice adds two.
QString TDocxPackage::AddRelationship(const QString& partName, const QString& type, const QString& target)
{
    const QString relsName = RelsPartName(partName);
    pugi::xml_document* doc = Xml(relsName);
    if (!doc) {
        // The first relationship of a part needs the relationships part itself, and a reader
        // recognises that by the content type registered for the "rels" extension. Registering it
        // edits another part, so the tree in doc stays valid.
        doc = SetPartXml(relsName,
                         QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")
                             + "\n<Relationships xmlns=\"" + kRelsNs + "\"/>");
        EnsureContentTypeDefault(QStringLiteral("rels"),
                                 QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    }
    pugi::xml_node root = doc->document_element();
    QSet<QString> ids;
    for (pugi::xml_node r : root.children("Relationship"))
        ids.insert(QString::fromUtf8(r.attribute("Id").value()));
    int n = 1;
    QString id;
    // Takes the lowest free number, filling gaps: with rId1 and rId3 present the new id is rId2.
    // Ids in other styles do no harm, since they just never match.
    do
        id = QStringLiteral("rId") + QString::number(n++);
    while (ids.contains(id));
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = id.toUtf8().constData();
    r.append_attribute("Type") = type.toUtf8().constData();
    r.append_attribute("Target") = target.toUtf8().constData();
    // Besides scheduling the part for writing, this drops the remembered lookups because the name
    // ends in ".rels". Without it, RelatedPart could go on answering that the new target does not
    // exist.
    MarkDirty(relsName);
    return id;
}

// An override for the exact part wins over the default for its extension, so overrides are
// searched first. In the blank document "word/styles.xml" gets the styles type from its override,
// while a new .xml part without one would get plain "application/xml". An empty answer means
// neither applies.
QString TDocxPackage::ContentType(const QString& partName)
{
    pugi::xml_document* doc = Xml(QString::fromLatin1(kContentTypes));
    if (!doc)
        return QString();
    const QString pn = QLatin1Char('/') + (partName.startsWith(QLatin1Char('/')) ? partName.mid(1) : partName);
    pugi::xml_node root = doc->document_element();
    for (pugi::xml_node o : root.children("Override"))
        if (QString::fromUtf8(o.attribute("PartName").value()).compare(pn, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(o.attribute("ContentType").value());
    const QString ext = pn.section(QLatin1Char('.'), -1);
    for (pugi::xml_node d : root.children("Default"))
        if (QString::fromUtf8(d.attribute("Extension").value()).compare(ext, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(d.attribute("ContentType").value());
    return QString();
}

// Changes the part's existing override or appends one, so repeated calls leave a single entry.
// Override names are written with a leading slash, which is added here whichever form the caller
// uses. Without a content types part the call does nothing.
void TDocxPackage::SetContentTypeOverride(const QString& partName, const QString& contentType)
{
    const QString ctName = QString::fromLatin1(kContentTypes);
    pugi::xml_document* doc = Xml(ctName);
    if (!doc)
        return;
    const QString pn = QLatin1Char('/') + (partName.startsWith(QLatin1Char('/')) ? partName.mid(1) : partName);
    pugi::xml_node root = doc->document_element();
    for (pugi::xml_node o : root.children("Override"))
        if (QString::fromUtf8(o.attribute("PartName").value()).compare(pn, Qt::CaseInsensitive) == 0) {
            o.attribute("ContentType").set_value(contentType.toUtf8().constData());
            MarkDirty(ctName);
            return;
        }
    pugi::xml_node o = root.append_child("Override");
    o.append_attribute("PartName") = pn.toUtf8().constData();
    o.append_attribute("ContentType") = contentType.toUtf8().constData();
    MarkDirty(ctName);
}

// An extension already listed is left alone even if its type differs from the one asked for,
// because other parts may depend on it. A part that needs a particular type under a shared
// extension such as "xml" needs SetContentTypeOverride instead.
void TDocxPackage::EnsureContentTypeDefault(const QString& extension, const QString& contentType)
{
    const QString ctName = QString::fromLatin1(kContentTypes);
    pugi::xml_document* doc = Xml(ctName);
    if (!doc)
        return;
    pugi::xml_node root = doc->document_element();
    for (pugi::xml_node d : root.children("Default"))
        if (QString::fromUtf8(d.attribute("Extension").value()).compare(extension, Qt::CaseInsensitive) == 0)
            return;
    // Defaults come before overrides by convention.
    pugi::xml_node d =
        root.first_child() ? root.insert_child_before("Default", root.first_child()) : root.append_child("Default");
    d.append_attribute("Extension") = extension.toUtf8().constData();
    d.append_attribute("ContentType") = contentType.toUtf8().constData();
    MarkDirty(ctName);
}

void TDocxPackage::NormalizeWordPrefix(pugi::xml_document& doc)
{
    pugi::xml_node root = doc.document_element();
    std::string prefix;
    bool found = false;
    for (pugi::xml_attribute a : root.attributes()) {
        const char* n = a.name();
        // Goes by the bound URI, not by the prefix. For xmlns:x the prefix becomes "x", for a
        // plain xmlns it becomes empty. Only the root's attributes are examined, so a declaration
        // made further down does not trigger any renaming.
        if ((std::strcmp(a.value(), kWordMainNs) == 0 || std::strcmp(a.value(), kWordStrictNs) == 0)
            && std::strncmp(n, "xmlns", 5) == 0) {
            prefix = n[5] == ':' ? std::string(n + 6) : std::string();
            found = true;
            break;
        }
    }
    if (!found || prefix == "w")
        return;
    // Another prefix (or the default namespace) for the main namespace: rename to "w:" so the
    // engine's names match. The renamed XML means the same; only parts that change are rewritten.
    for (pugi::xml_attribute a : root.attributes())
        if (std::strcmp(a.name(), "xmlns:w") == 0)
            return; // "w" bound to something else: leave the part alone
    const std::string from = prefix.empty() ? std::string() : prefix + ":";
    // An explicit stack replaces recursion, and the order in which nodes are visited does not
    // matter because each name is changed on its own. With prefix "x", x:p becomes w:p and x:val
    // becomes w:val.
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        const char* name = n.name();
        // With a default namespace, unprefixed elements belong to it and get "w:". Unprefixed
        // attributes do not, since a default namespace does not apply to attributes, so the loop
        // below leaves them as they are.
        if (prefix.empty()) {
            if (!std::strchr(name, ':'))
                n.set_name(("w:" + std::string(name)).c_str());
        } else if (std::strncmp(name, from.c_str(), from.size()) == 0) {
            n.set_name(("w:" + std::string(name + from.size())).c_str());
        }
        for (pugi::xml_attribute a : n.attributes())
            if (!prefix.empty() && std::strncmp(a.name(), from.c_str(), from.size()) == 0)
                a.set_name(("w:" + std::string(a.name() + from.size())).c_str());
        for (pugi::xml_node c : n.children())
            stack.push_back(c);
    }
    // The old declaration stays and its URI is copied to xmlns:w, so a strict part remains bound
    // to the strict namespace. Without the new declaration the renamed names would have no
    // namespace at all.
    pugi::xml_attribute decl = root.attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix).c_str());
    root.append_attribute("xmlns:w") = decl.value();
}
