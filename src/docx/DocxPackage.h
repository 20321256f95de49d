#pragma once

// An Open Packaging Conventions package (a .docx file) held in memory. Parts are read on demand;
// parts parsed as XML keep every element, attribute, comment and processing instruction, and
// saving writes the parts nobody changed byte for byte as they came (copied compressed).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <pugixml.hpp>
#include <vector>

struct zip;

/// One relationship of a part.
struct TOpcRelationship
{
    QString Id;
    QString Type;
    QString Target;
    bool External = false;
};

class TDocxPackage
{
public:
    ~TDocxPackage();
    TDocxPackage(const TDocxPackage&) = delete;
    TDocxPackage& operator=(const TDocxPackage&) = delete;

    /// Reads a package file. Raises EOleException: FileNotFound for a missing or unreadable file,
    /// PasswordIncorrect for an encrypted or protected document (an OLE compound file), FileCorrupt
    /// for anything that is not a readable package; each message names the file.
    static std::unique_ptr<TDocxPackage> Load(const QString& path);
    /// The same for bytes already read; `displayName` names the document in errors.
    static std::unique_ptr<TDocxPackage> FromBytes(const QByteArray& bytes, const QString& displayName);
    /// Opens a package file for reading a few parts. A package up to 16 MB is read whole at once;
    /// of a larger one only those parts are read from disk (the file stays open while the package
    /// lives). Raises as Load does.
    static std::unique_ptr<TDocxPackage> OpenForReading(const QString& path);
    /// True when the file is an encrypted or password-protected document: an OLE compound file
    /// holding the encrypted package, which no program reads without its password.
    static bool IsEncryptedPackage(const QString& path);
    /// A new blank word-processing document.
    static std::unique_ptr<TDocxPackage> CreateBlank();

    const QString& DisplayName() const { return FDisplayName; }

    bool HasPart(const QString& name) const;
    QStringList PartNames() const;
    /// The part's bytes (its current content when changed); empty when missing.
    QByteArray PartBytes(const QString& name);
    /// The parsed part, parsed once; null when the part is missing. Raises FileCorrupt for XML that
    /// does not parse.
    pugi::xml_document* Xml(const QString& name);
    /// Marks a parsed part as changed, so saving writes it anew.
    void MarkDirty(const QString& name);
    /// Replaces (or adds) a part's bytes.
    void SetPartBytes(const QString& name, const QByteArray& bytes);
    /// Adds a new XML part (or replaces one) from text.
    pugi::xml_document* SetPartXml(const QString& name, const QByteArray& xml);
    void RemovePart(const QString& name);
    /// A name for a new part: `wanted` when no part has it, else the first of "name2.ext",
    /// "name3.ext"... that is free. A new part never replaces one the package holds, which may be in
    /// use under another relationship.
    QString FreePartName(const QString& wanted) const;

    /// The package as zip bytes.
    QByteArray SaveToBytes();
    /// Writes the package to a file atomically (a new file beside it, then a rename).
    void SaveToFile(const QString& path);

    // ---- package structure

    /// The main document part ("word/document.xml" in practice).
    QString MainDocumentPart();
    /// The relationships of a part ("" for the package itself). A relationship with an id, a type
    /// or an internal target longer than any real part name (DocxLimits::kMaxRelationshipAttr)
    /// leads nowhere and is left out.
    QList<TOpcRelationship> Relationships(const QString& partName);
    /// The part a relationship of `partName` points to (relative targets resolved). Empty for a
    /// target that climbs above the package's root: it names no part.
    QString ResolveTarget(const QString& partName, const QString& target) const;
    /// The first internal target of a relationship type (matched by its last path segment, so
    /// transitional and strict types both match) that names a part of the package; empty when none.
    /// Answers are kept until the package's relationships or its set of parts change.
    QString RelatedPart(const QString& partName, const QString& typeSuffix);
    /// Adds a relationship and answers its new id.
    QString AddRelationship(const QString& partName, const QString& type, const QString& target);
    /// Makes sure the content types know a part's type.
    void SetContentTypeOverride(const QString& partName, const QString& contentType);
    void EnsureContentTypeDefault(const QString& extension, const QString& contentType);
    QString ContentType(const QString& partName);

    /// Namespace prefix renaming: element and attribute names of a parsed part use "w:" for the
    /// main word-processing namespace whatever the file wrote.
    static void NormalizeWordPrefix(pugi::xml_document& doc);

private:
    struct TEntry
    {
        QString Name;
        qint64 SourceIndex = -1; // index in the source zip, -1 for a new part
        bool Modified = false;   // bytes or XML differ from the source
        QByteArray Data;         // current bytes when Modified and no XML is held
        std::unique_ptr<pugi::xml_document> XmlDoc;
        qint64 XmlCost = 0; // what the parsed part is reckoned to take in memory
        bool XmlDirty = false;
        /// Why the part could not be read or parsed, once that was found: the same bytes fail the
        /// same way, and a damaged part that claims hundreds of megabytes is not unpacked again on
        /// every lookup. Cleared when the part gets new bytes.
        QString Failure;
        qint32 FailureCode = 0;
    };

    TDocxPackage() = default;
    static std::unique_ptr<TDocxPackage> FromSource(std::unique_ptr<TDocxPackage> pkg, struct zip_source* src);
    static void CheckNotCompoundFile(const QByteArray& head, const QByteArray& whole, const QString& displayName);
    TEntry* Find(const QString& name);
    const TEntry* Find(const QString& name) const;
    QByteArray ReadSource(const TEntry& e);
    /// The part's bytes as they are now; raises the part's remembered failure, and remembers a new one.
    QByteArray CurrentBytes(TEntry& e);
    /// Raises `message` as the part's failure and remembers it.
    [[noreturn]] void Fail(TEntry& e, const QString& message, qint32 code);
    static QString RelsPartName(const QString& partName);
    QString FindRelatedPart(const QString& partName, const QString& typeSuffix);

    QString FDisplayName;
    QString FMainPart; // valid while FMainPartKnown; every change of a part clears that
    bool FMainPartKnown = false;
    /// RelatedPart's answers by part and type; cleared when a relationships part changes or a part
    /// comes or goes.
    QHash<QString, QString> FRelatedParts;
    void RelationshipsChanged() { FRelatedParts.clear(); }
    QByteArray FSource;
    zip* FZip = nullptr;
    std::vector<std::unique_ptr<TEntry>> FEntries;
};

/// Limits that keep a crafted package from exhausting the program. A real document, pictures and
/// all, stays far inside them: Word itself writes no .docx over 512 MB.
namespace DocxLimits {
/// The unpacked size of all parts of a package together.
constexpr qint64 kMaxUnpackedBytes = qint64(1) << 30;
/// What the parsed XML parts of one package may take in memory together (reckoned from their
/// text, their tags and their attributes before they are parsed).
constexpr qint64 kMaxParsedXmlBytes = qint64(512) << 20;
/// The deepest nesting of XML the engine reads; the engine's walks of a part recurse per level.
/// Tables nested in tables take three levels each, so this allows over 300 of them.
constexpr int kMaxXmlDepth = 1000;
/// The longest id, type or internal target of a relationship, in bytes. A part name is a path in
/// the zip (and a file name on every system a package is unpacked to): no real one comes near it.
constexpr qsizetype kMaxRelationshipAttr = 4096;
} // namespace DocxLimits

/// True when elements (or other nodes) below `root` nest deeper than `limit` levels; never recurses.
bool XmlDeeperThan(const pugi::xml_node& root, int limit);

/// Serialises a parsed part as it is stored (no added declaration, no indentation).
QByteArray XmlToBytes(const pugi::xml_document& doc);
/// Serialises one element and its content.
QByteArray XmlNodeToBytes(const pugi::xml_node& node);
/// The parse options that keep everything a part holds.
unsigned XmlParseOptions();
