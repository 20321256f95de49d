/*
 * Cuts a .docx into smaller ones by runs of body blocks. The TDocxSplitSource constructor flattens
 * the body into FBlocks, each with its outline level, text and blank flag; ParseOutline turns such
 * a list into nested sections of index ranges, and WriteSlice saves an inclusive range as a
 * package of its own. FBlocks and FBlockNodes run in parallel, and the latter point into the main
 * part's XML tree held by FPackage, so that tree must stay loaded and unchanged. Each slice starts
 * again from the original FBytes and then loses the media and links its text no longer uses.
 */
#include "docx/DocxSplit.h"

#include "docx/DocxPackage.h"
#include "docx/DocxStyles.h"
#include "docx/DocxText.h"
#include "docx/WordObjectModel.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <cstring>

namespace DocxSplit {

namespace {

// Marked noreturn, so code after a failed check can rely on the condition having held.
[[noreturn]] void raise(const QString& message, qint32 code = WordErrorCodes::Failed)
{
    throw EOleException(message, code, QStringLiteral("Quirewright.DocxSplit"));
}

// Name of the relationships part that belongs to a part: "word/document.xml" gives
// "word/_rels/document.xml.rels". Without a slash, lastIndexOf gives -1 and the whole name is
// taken as the file name.
QString RelsOf(const QString& partName)
{
    const qsizetype slash = partName.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash >= 0 ? partName.left(slash + 1) : QString();
    return dir + QStringLiteral("_rels/") + partName.mid(slash + 1) + QStringLiteral(".rels");
}

/// Relationship types whose targets are leaves that only the part's content points to.
bool IsPrunableType(const QString& type, bool& removeTarget)
{
    // Only the last segment of the type URI counts, so the same kind matches under different
    // namespace prefixes. Hyperlinks may be pruned too, but leave `removeTarget` false because no
    // part is to go with them.
    const QString last = type.mid(type.lastIndexOf(QLatin1Char('/')) + 1);
    static const QStringList leaves = {QStringLiteral("image"), QStringLiteral("oleObject"), QStringLiteral("package"),
                                       QStringLiteral("video"), QStringLiteral("audio"),     QStringLiteral("media")};
    removeTarget = leaves.contains(last, Qt::CaseInsensitive);
    return removeTarget || last.compare(QLatin1String("hyperlink"), Qt::CaseInsensitive) == 0;
}

// Collects which of the `wanted` values occur as an attribute value below `root`, whatever the
// attribute is called. Relationship ids are thus found without a list of the attributes that may
// hold them; a chance match merely keeps a relationship.
void CollectAttributeValues(const pugi::xml_node& root, const QSet<QByteArray>& wanted, QSet<QByteArray>& found)
{
    // an explicit stack: a part may nest far deeper than the call stack would like
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute a : n.attributes()) {
            // This wraps pugixml's own buffer to spare a copy per attribute. The set outlives the
            // loop, so a match is inserted as a real copy.
            const QByteArray v = QByteArray::fromRawData(a.value(), qsizetype(std::strlen(a.value())));
            if (wanted.contains(v))
                found.insert(QByteArray(a.value()));
        }
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
    }
}

// The body's own w:sectPr is no block; WriteSlice adds it to each slice separately.
bool IsBlock(const pugi::xml_node& n)
{
    return n.type() == pugi::node_element && std::strcmp(n.name(), "w:sectPr") != 0;
}

} // namespace

// The smallest level number among the blocks, smaller being further out. An empty list, or one
// without headings, gives the body text level.
int OutmostOutlineLevel(const std::vector<TSplitBlock>& blocks)
{
    int level = WordOutlineLevelBodyText;
    for (const TSplitBlock& b : blocks)
        level = std::min(level, b.OutlineLevel);
    return level;
}

// Gives the list's size when nothing but blank blocks remains, so callers must test the result
// before using it as an index.
int SkipBlankBlocks(const std::vector<TSplitBlock>& blocks, int index)
{
    const int count = int(blocks.size());
    while (index < count && blocks[size_t(index)].Blank)
        ++index;
    return index;
}

namespace {

/// The last block of the body text that follows the block at `index`.
int FindContentEnd(const std::vector<TSplitBlock>& blocks, int index)
{
    // The block at `index` is not tested itself, so it may be a heading or leading text. For
    // heading, text, text, heading from index 0 the answer is 2; with a heading right after it,
    // the answer is `index`.
    const int count = int(blocks.size());
    int end = index;
    while (end + 1 < count && blocks[size_t(end + 1)].OutlineLevel >= WordOutlineLevelBodyText)
        ++end;
    return end;
}

// Builds sibling sections at `level`, with `index` shared by reference so that each recursive call
// carries on where the last one stopped. Heading levels 1, 2, 2, 1 parsed at level 1 give two
// sections, the first with two children: the nested call takes blocks 1 and 2, then returns at
// block 3 because 1 is less than 2.
void ParseLevel(const std::vector<TSplitBlock>& blocks, std::vector<TOutlineSection>& into, int& index, int level)
{
    const int count = int(blocks.size());
    while (index < count) {
        // Blank blocks in front of a section, blank headings included, fall into no section; blank
        // ones within its text stay in its range.
        index = SkipBlankBlocks(blocks, index);
        if (index >= count)
            return;
        // The reference stays valid during the recursion below, which grows node.Children and not
        // `into`.
        TOutlineSection& node = into.emplace_back();
        node.Start = index;
        node.End = FindContentEnd(blocks, index);
        index = node.End + 1;
        // the headings that follow: deeper ones nest under this section, a shallower one ends this level
        while (index < count) {
            // The nested call gets the level actually found, so a heading 3 straight under a
            // heading 1 becomes its direct child.
            const int next = blocks[size_t(index)].OutlineLevel;
            if (next > level)
                ParseLevel(blocks, node.Children, index, next);
            else if (next < level)
                return;
            else
                break;
        }
    }
}

} // namespace

// Starts at block `start`, with `level` as the outermost level expected. For levels 2, 1 parsed at
// level 2, the first pass stops at the second block and the next pass adds it to the same top
// list.
std::vector<TOutlineSection> ParseOutline(const std::vector<TSplitBlock>& blocks, int start, int level)
{
    std::vector<TOutlineSection> result;
    int index = start;
    // a heading that returns above `level` (impossible with the outermost level) still gets its place
    while (index < int(blocks.size())) {
        const int before = index;
        ParseLevel(blocks, result, index, level);
        if (index == before)
            break;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------

TDocxSplitSource::TDocxSplitSource(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        raise(QStringLiteral("File does NOT exist: ") + path, WordErrorCodes::FileNotFound);
    if (!f.open(QIODevice::ReadOnly))
        raise(QStringLiteral("Could not read the file: ") + path, WordErrorCodes::FileNotFound);
    FBytes = f.readAll();
    FPackage = TDocxPackage::FromBytes(FBytes, path);
    FMainPart = FPackage->MainDocumentPart();
    pugi::xml_document* doc = FPackage->Xml(FMainPart);
    if (!doc)
        raise(QStringLiteral("The document has no main part: ") + path, WordErrorCodes::FileCorrupt);
    const pugi::xml_node body = doc->document_element().child("w:body");
    const QHash<QString, int> levels = DocxStyles::OutlineLevels(*FPackage, FMainPart);
    const QString defaultStyle = DocxStyles::DefaultParagraphStyleId(*FPackage, FMainPart);
    for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling()) {
        if (!IsBlock(n))
            continue;
        TSplitBlock b;
        if (std::strcmp(n.name(), "w:p") == 0) {
            const pugi::xml_node ppr = n.child("w:pPr");
            // A level set on the paragraph itself wins over its style. The file counts headings
            // from 0, so 0 to 8 become 1 to 9, and other values mean body text.
            if (pugi::xml_attribute lvl = ppr.child("w:outlineLvl").attribute("w:val")) {
                const int v = lvl.as_int(9);
                b.OutlineLevel = v >= 0 && v <= 8 ? v + 1 : WordOutlineLevelBodyText;
            } else {
                QString style = QString::fromUtf8(ppr.child("w:pStyle").attribute("w:val").value());
                if (style.isEmpty())
                    style = defaultStyle;
                b.OutlineLevel = levels.value(style, WordOutlineLevelBodyText);
            }
            b.Text = DocxText::BlockText(n);
            // A paragraph without text still counts as content when it holds a shape.
            b.Blank = b.Text.trimmed().isEmpty() && DocxText::ShapeCount(n) == 0;
        } else {
            // tables, content controls and the like are body text; markers (bookmarks, proofing
            // marks) travel with the section they stand in and start none
            b.Text = DocxText::BlockText(n);
            // A table or content control is never blank, even when its cells are empty, so it can
            // open a section.
            const bool container = std::strcmp(n.name(), "w:tbl") == 0 || std::strcmp(n.name(), "w:sdt") == 0
                || std::strcmp(n.name(), "w:customXml") == 0;
            b.Blank = !container && b.Text.trimmed().isEmpty() && DocxText::ShapeCount(n) == 0;
        }
        FBlocks.push_back(std::move(b));
        // Pushed together with the block to keep both lists at the same indexes.
        FBlockNodes.push_back(n.internal_object());
    }
}

TDocxSplitSource::~TDocxSplitSource() = default;

// Writes blocks `first` to `last`, both included, in a copy of the source document. The main part
// is rebuilt node by node, so only the body's content is filtered.
void TDocxSplitSource::WriteSlice(int first, int last, const QString& path)
{
    if (first < 0 || last < first || last >= int(FBlocks.size()))
        raise(QStringLiteral("No such run of blocks (%1 to %2) in the document").arg(first).arg(last),
              WordErrorCodes::BadArgument);
    const pugi::xml_document* src = FPackage->Xml(FMainPart);
    pugi::xml_document out;
    for (pugi::xml_node n = src->first_child(); n; n = n.next_sibling()) {
        if (n != src->document_element()) {
            out.append_copy(n);
            continue;
        }
        pugi::xml_node root = out.append_child(n.name());
        // The root's attributes hold the namespace declarations that prefixes in the copied blocks
        // depend on.
        for (pugi::xml_attribute a : n.attributes())
            root.append_copy(a);
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (std::strcmp(c.name(), "w:body") != 0) {
                root.append_copy(c);
                continue;
            }
            pugi::xml_node body = root.append_child("w:body");
            for (pugi::xml_attribute a : c.attributes())
                body.append_copy(a);
            for (int i = first; i <= last; ++i) {
                const pugi::xml_node block(
                    static_cast<pugi::xml_node_struct*>(const_cast<void*>(FBlockNodes[size_t(i)])));
                if (!body.append_copy(block))
                    raise(QStringLiteral("Could not copy paragraph %1 of the document").arg(i + 1));
            }
            // Comes after the blocks because the schema wants the body's section properties last.
            // Each slice thus gets the page setup of the source's final section.
            if (pugi::xml_node sect = c.child("w:sectPr"))
                body.append_copy(sect);
        }
    }

    // a fresh copy of the whole package per slice, so nothing one slice does reaches the next
    std::unique_ptr<TDocxPackage> pkg = TDocxPackage::FromBytes(FBytes, path);
    pkg->SetPartXml(FMainPart, XmlToBytes(out));
    // Needs the new main part in place, since the ids still in use are read from it.
    PruneUnreferencedMedia(*pkg, FMainPart);
    // the stored statistics describe the whole source
    if (pugi::xml_document* app = pkg->Xml(QStringLiteral("docProps/app.xml"))) {
        static const char* const stats[] = {"Pages", "Words",     "Characters", "CharactersWithSpaces",
                                            "Lines", "Paragraphs"};
        bool changed = false;
        for (const char* name : stats)
            while (pugi::xml_node s = app->document_element().child(name)) {
                app->document_element().remove_child(s);
                changed = true;
            }
        if (changed)
            pkg->MarkDirty(QStringLiteral("docProps/app.xml"));
    }
    pkg->SaveToFile(path);
}

// Drops relationships of `partName` whose ids its XML no longer mentions, then removes the media
// parts nothing else points to, and returns the names of those parts.
QStringList PruneUnreferencedMedia(TDocxPackage& pkg, const QString& partName)
{
    QStringList removed;
    const QString relsName = RelsOf(partName);
    pugi::xml_document* rels = pkg.Xml(relsName);
    pugi::xml_document* part = pkg.Xml(partName);
    if (!rels || !part)
        return removed;
    QSet<QByteArray> ids;
    for (pugi::xml_node r : rels->document_element().children("Relationship"))
        ids.insert(QByteArray(r.attribute("Id").value()));
    QSet<QByteArray> used;
    CollectAttributeValues(part->document_element(), ids, used);

    QStringList targets;
    std::vector<pugi::xml_node> drop;
    for (pugi::xml_node r : rels->document_element().children("Relationship")) {
        bool removeTarget = false;
        if (used.contains(QByteArray(r.attribute("Id").value()))
            || !IsPrunableType(QString::fromUtf8(r.attribute("Type").value()), removeTarget))
            continue;
        // Only collected here: removing a node while the range loop stands on it would break the
        // iteration.
        drop.push_back(r);
        const bool external =
            QByteArray(r.attribute("TargetMode").value()).compare("External", Qt::CaseInsensitive) == 0;
        // An external target is an address outside the package, so there is no part to remove.
        if (removeTarget && !external)
            targets << pkg.ResolveTarget(partName, QString::fromUtf8(r.attribute("Target").value()));
    }
    if (drop.empty())
        return removed;
    for (pugi::xml_node r : drop)
        rels->document_element().remove_child(r);
    pkg.MarkDirty(relsName);

    // a target another relationship still points to stays
    QSet<QString> stillUsed;
    // Runs after the removal above, so the dropped relationships no longer count. An image with
    // one dropped and one kept id is still found here.
    for (const QString& name : pkg.PartNames()) {
        if (!name.endsWith(QLatin1String(".rels")))
            continue;
        const qsizetype at = name.lastIndexOf(QLatin1String("_rels/"));
        if (at < 0)
            continue;
        // Turns the relationships name back into its owner's: "word/_rels/document.xml.rels"
        // becomes "word/document.xml". "_rels/" is 6 characters and ".rels" is 5; the package's
        // own "_rels/.rels" gives an empty owner.
        QString owner = name.left(at) + name.mid(at + 6);
        owner.chop(5);
        pugi::xml_document* other = pkg.Xml(name);
        if (!other)
            continue;
        for (pugi::xml_node r : other->document_element().children("Relationship"))
            if (QByteArray(r.attribute("TargetMode").value()).compare("External", Qt::CaseInsensitive) != 0)
                stillUsed.insert(pkg.ResolveTarget(owner, QString::fromUtf8(r.attribute("Target").value())));
    }
    pugi::xml_document* types = pkg.Xml(QStringLiteral("[Content_Types].xml"));
    for (const QString& t : std::as_const(targets)) {
        // Two dropped relationships may share a target, which must be removed and reported once.
        if (stillUsed.contains(t) || !pkg.HasPart(t) || removed.contains(t))
            continue;
        pkg.RemovePart(t);
        removed << t;
        if (types) {
            // Content type entries name parts with a leading slash, which the package's part names
            // lack.
            const QByteArray partUri = (QLatin1Char('/') + t).toUtf8();
            for (pugi::xml_node o : types->document_element().children("Override"))
                if (partUri == o.attribute("PartName").value()) {
                    types->document_element().remove_child(o);
                    pkg.MarkDirty(QStringLiteral("[Content_Types].xml"));
                    // Leaves the loop at once because the node it stood on is gone.
                    break;
                }
        }
    }
    return removed;
}

} // namespace DocxSplit
