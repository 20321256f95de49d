/*
 * Finds, reads and extends the bibliography of a docx package, which is a custom XML part tied to
 * the main document part by a relationship. Reading and adding both locate that part first, by its
 * root element and namespace, since its file name and prefix can vary. Elements are matched by
 * local name, so b:Source and Source count alike. Adding checks the incoming XML, creates the part
 * when there is none, then edits the package's own tree in place and marks the part dirty.
 */
#include "docx/DocxBibliography.h"

#include "docx/DocxNamespaces.h"
#include "docx/DocxPackage.h"
#include "docx/WordObjectModel.h"

#include <QUuid>
#include <cstring>

namespace DocxBibliography {

namespace {

const char* const kBibNs = "http://schemas.openxmlformats.org/officeDocument/2006/bibliography";
const char* const kCustomXmlRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
const char* const kCustomXmlPropsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXmlProps";
const char* const kCustomXmlPropsType = "application/vnd.openxmlformats-officedocument.customXmlProperties+xml";

[[noreturn]] void raise(const QString& message)
{
    throw EOleException(message, WordErrorCodes::BadArgument, QStringLiteral("DocxEngine"));
}

// The result points into the argument, so it must be copied before the node is renamed.
const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

std::string prefixOf(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, size_t(colon - name)) : std::string();
}

// Looks at the root's own attributes alone; comparing five characters accepts both xmlns and
// xmlns:b.
bool declaresBibliography(const pugi::xml_node& root)
{
    for (pugi::xml_attribute a : root.attributes())
        if (std::strncmp(a.name(), "xmlns", 5) == 0 && std::strcmp(a.value(), kBibNs) == 0)
            return true;
    return false;
}

/// Renames the elements of one prefix to another below and including `n`.
void renamePrefix(pugi::xml_node n, const std::string& from, const std::string& to)
{
    if (n.type() != pugi::node_element)
        return;
    // An element with another prefix keeps its name, but its children are still visited.
    if (prefixOf(n.name()) == from) {
        const std::string local = localName(n.name());
        // From "" to "b", Tag becomes b:Tag; from "b" to "", b:Tag becomes Tag.
        n.set_name((to.empty() ? local : to + ":" + local).c_str());
    }
    for (pugi::xml_node c : n.children())
        renamePrefix(c, from, to);
}

QString createSourcesPart(TDocxPackage& pkg, const QString& mainPart)
{
    // Both parts share one number, so it must be free for both: with item1.xml and itemProps2.xml
    // present, n ends at 3.
    int n = 1;
    while (pkg.HasPart(QStringLiteral("customXml/item%1.xml").arg(n))
           || pkg.HasPart(QStringLiteral("customXml/itemProps%1.xml").arg(n)))
        ++n;
    const QString item = QStringLiteral("customXml/item%1.xml").arg(n);
    const QString props = QStringLiteral("customXml/itemProps%1.xml").arg(n);
    pkg.SetPartXml(item,
                   QByteArray(R"(<?xml version="1.0" standalone="no"?>)") + "\n<b:Sources xmlns:b=\"" + kBibNs
                       + "\" xmlns=\"" + kBibNs + "\" SelectedStyle=\"\" StyleName=\"\"/>");
    const QByteArray guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toUtf8();
    pkg.SetPartXml(props,
                   QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)")
                       + "\n<ds:datastoreItem ds:itemID=\"" + guid
                       + "\" xmlns:ds=\"http://schemas.openxmlformats.org/officeDocument/2006/customXml\">"
                         "<ds:schemaRefs><ds:schemaRef ds:uri=\""
                       + kBibNs + "\"/></ds:schemaRefs></ds:datastoreItem>");
    // The target is relative to the item's own folder, so the bare file name is enough.
    pkg.AddRelationship(item, QString::fromLatin1(kCustomXmlPropsRel), QStringLiteral("itemProps%1.xml").arg(n));
    // Without the override, the props part would fall under the general xml default set below.
    pkg.SetContentTypeOverride(props, QString::fromLatin1(kCustomXmlPropsType));
    pkg.EnsureContentTypeDefault(QStringLiteral("xml"), QStringLiteral("application/xml"));
    // The target is relative to the main part's folder: word/document.xml gives
    // ../customXml/item1.xml, and a main part at the root gives customXml/item1.xml.
    const QString mainDir = mainPart.section(QLatin1Char('/'), 0, -2);
    const QString up =
        mainDir.isEmpty() ? QString() : QString(QStringLiteral("../")).repeated(mainDir.count(QLatin1Char('/')) + 1);
    pkg.AddRelationship(mainPart, QString::fromLatin1(kCustomXmlRel), up + item);
    return item;
}

} // namespace

QString SourcesPart(TDocxPackage& pkg, const QString& mainPart)
{
    for (const TOpcRelationship& r : pkg.Relationships(mainPart)) {
        // Only the last segment of the type is compared, so the transitional and strict forms of
        // the URI both match.
        if (r.External || r.Type.section(QLatin1Char('/'), -1) != QLatin1String("customXml"))
            continue;
        const QString part = pkg.ResolveTarget(mainPart, r.Target);
        if (!pkg.HasPart(part))
            continue;
        pugi::xml_document* x = nullptr;
        try {
            x = pkg.Xml(part);
        } catch (const EOleException&) {
            continue; // some other program's custom XML that does not parse is not ours to judge
        }
        const pugi::xml_node root = x ? x->document_element() : pugi::xml_node();
        // The name alone is not enough: another program's XML may also have a root called Sources.
        // The first match in relationship order wins.
        if (root && std::strcmp(localName(root.name()), "Sources") == 0 && declaresBibliography(root))
            return part;
    }
    return QString();
}

// The nodes are handles into the package's tree, not copies, so they are valid only while that
// tree lives.
std::vector<pugi::xml_node> Sources(TDocxPackage& pkg, const QString& mainPart)
{
    std::vector<pugi::xml_node> list;
    const QString part = SourcesPart(pkg, mainPart);
    if (part.isEmpty())
        return list;
    for (pugi::xml_node c : pkg.Xml(part)->document_element().children())
        if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), "Source") == 0)
            list.push_back(c);
    return list;
}

// Gives the first Tag child's text, or an empty string when there is none.
QString Tag(const pugi::xml_node& source)
{
    for (pugi::xml_node c : source.children())
        if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), "Tag") == 0)
            return QString::fromUtf8(c.text().get());
    return QString();
}

QString SourceXml(const pugi::xml_node& source)
{
    // Working on a copy keeps the added declarations out of the package's tree.
    pugi::xml_document tmp;
    pugi::xml_node copy = tmp.append_copy(source);
    DocxNamespaces::CarryDeclarations(source, copy);
    const std::string prefix = prefixOf(source.name());
    const std::string attr = prefix.empty() ? std::string("xmlns") : "xmlns:" + prefix;
    // Makes sure the element's own prefix is bound, so the text parses alone: b:Source needs
    // xmlns:b, and Source needs xmlns.
    if (!copy.attribute(attr.c_str()))
        copy.prepend_attribute(attr.c_str()) = kBibNs;
    return QString::fromUtf8(XmlNodeToBytes(copy));
}

// All checks come before the part is looked up or created, so refused XML leaves the package
// unchanged. Returns the name of the part that was changed.
QStringList AddSource(TDocxPackage& pkg, const QString& mainPart, const QString& xml)
{
    pugi::xml_document incoming;
    const QByteArray bytes = xml.trimmed().toUtf8();
    if (bytes.isEmpty() || !incoming.load_buffer(bytes.constData(), size_t(bytes.size()), XmlParseOptions()))
        raise(QStringLiteral("The source's XML is not well-formed"));
    // This has to precede renamePrefix, which recurses once per level.
    if (XmlDeeperThan(incoming, DocxLimits::kMaxXmlDepth))
        raise(QStringLiteral("The source's XML is too deeply nested (over %1 levels)").arg(DocxLimits::kMaxXmlDepth));
    pugi::xml_node src = incoming.document_element();
    if (!src || std::strcmp(localName(src.name()), "Source") != 0)
        raise(QStringLiteral("The XML is not a bibliography source (b:Source)"));

    QString part = SourcesPart(pkg, mainPart);
    if (part.isEmpty())
        part = createSourcesPart(pkg, mainPart);
    pugi::xml_node root = pkg.Xml(part)->document_element();
    // Name the new elements the way the part names its own, and drop declarations the part
    // already makes.
    const std::string target = prefixOf(root.name());
    renamePrefix(src, prefixOf(src.name()), target);
    // The next attribute is fetched first because removal destroys the current one. Declarations
    // of other namespaces stay, as the source's content may use them.
    for (pugi::xml_attribute a = src.first_attribute(); a;) {
        pugi::xml_attribute next = a.next_attribute();
        if (std::strncmp(a.name(), "xmlns", 5) == 0 && std::strcmp(a.value(), kBibNs) == 0)
            src.remove_attribute(a);
        a = next;
    }
    // The copy belongs to the part's tree, so it outlives the local document it was parsed into.
    DocxNamespaces::CarryDeclarations(src, root.append_copy(src));
    pkg.MarkDirty(part);
    return {part};
}

} // namespace DocxBibliography
