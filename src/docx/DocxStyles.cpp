/*
 * Reads and edits the style definitions of a word-processing package: it lists styles, works out
 * their outline levels, deletes a style and copies one between packages. The public functions
 * reach the styles part through the main part's relationship of type "styles" and work directly on
 * the parsed tree, so the editing ones mark the parts they touched dirty and answer their names.
 * Deleting also walks the text parts that may name the style. Copying runs through one TCopy
 * object, whose maps of finished styles and lists are shared by the recursive calls, so that
 * styles referring to each other end up with matching ids in the destination.
 */
#include "docx/DocxStyles.h"

#include "docx/DocxNamespaces.h"
#include "docx/DocxPackage.h"
#include "docx/WordObjectModel.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <cstring>
#include <limits>

namespace DocxStyles {

namespace {

// Bound to the prefix w in the parts created here. Lookups compare the literal prefixed name, such
// as "w:style", so a new part must use that very prefix.
const char* const kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

[[noreturn]] void raise(const QString& message, qint32 code = WordErrorCodes::BadArgument)
{
    throw EOleException(message, code, QStringLiteral("DocxEngine"));
}

// A missing child or attribute gives an empty string, because pugixml's null handles can be
// queried freely. Callers therefore test for empty instead of checking each node.
QString val(const pugi::xml_node& n, const char* child)
{
    return QString::fromUtf8(n.child(child).attribute("w:val").value());
}

QString idOf(const pugi::xml_node& style)
{
    return QString::fromUtf8(style.attribute("w:styleId").value());
}

QString storedName(const pugi::xml_node& style)
{
    return val(style, "w:name");
}

// An absent attribute has the value "" and so counts as off.
bool onOff(const pugi::xml_attribute& a)
{
    const char* v = a.value();
    return std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0 || std::strcmp(v, "on") == 0;
}

// Answers a null node when there is no styles part. Looping over its children does nothing, so the
// listing functions then answer empty lists and the finders a null node.
pugi::xml_node stylesRoot(TDocxPackage& pkg, const QString& mainPart)
{
    const QString part = pkg.RelatedPart(mainPart, QStringLiteral("styles"));
    pugi::xml_document* x = part.isEmpty() ? nullptr : pkg.Xml(part);
    return x ? x->document_element() : pugi::xml_node();
}

// Ids are compared byte by byte, case included; the id is converted to UTF-8 once, before the
// loop.
pugi::xml_node findById(const pugi::xml_node& root, const QString& id)
{
    const QByteArray u = id.toUtf8();
    for (pugi::xml_node s : root.children("w:style"))
        if (std::strcmp(s.attribute("w:styleId").value(), u.constData()) == 0)
            return s;
    return pugi::xml_node();
}

// Names, unlike ids, match without regard to case, so "Heading 1" as DisplayName gives it finds
// the stored "heading 1".
pugi::xml_node findByName(const pugi::xml_node& root, const QString& name)
{
    for (pugi::xml_node s : root.children("w:style"))
        if (storedName(s).compare(name, Qt::CaseInsensitive) == 0)
            return s;
    return pugi::xml_node();
}

/// The parts whose paragraphs and runs may name styles.
QStringList storyParts(TDocxPackage& pkg, const QString& mainPart)
{
    QStringList parts{mainPart};
    for (const TOpcRelationship& r : pkg.Relationships(mainPart)) {
        // Only the last segment of the relationship type is compared, so the same kind of part is
        // recognised whatever namespace the type begins with.
        const QString type = r.Type.section(QLatin1Char('/'), -1);
        if (!r.External
            && (type == QLatin1String("header") || type == QLatin1String("footer") || type == QLatin1String("footnotes")
                || type == QLatin1String("endnotes") || type == QLatin1String("comments")
                || type == QLatin1String("numbering"))) {
            if (const QString part = pkg.ResolveTarget(mainPart, r.Target); !part.isEmpty())
                parts << part;
        }
    }
    return parts;
}

/// Creates a part of the main part's relationship type with an empty root element, beside the main
/// part under `file` or, when a part has that name already, under a free name like it: the part of
/// that name may be in use under another relationship (a styles relationship may point at a part
/// named numbering.xml), and its parsed tree with it.
QString createWordPart(TDocxPackage& pkg, const QString& mainPart, const QString& file, const char* root,
                       const char* relType, const char* contentType)
{
    // For a main part word/document.xml the directory is "word" and the wanted name
    // word/numbering.xml. The relationship below stores the target relative to the main part, so
    // "word/" is cut off again; a main part without a directory needs no cut.
    const QString dir = mainPart.section(QLatin1Char('/'), 0, -2);
    const QString part = pkg.FreePartName(dir.isEmpty() ? file : dir + QLatin1Char('/') + file);
    pkg.SetPartXml(part,
                   QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n<" + root
                       + " xmlns:w=\"" + kWordNs + "\"/>");
    pkg.AddRelationship(mainPart, QString::fromLatin1(relType), dir.isEmpty() ? part : part.mid(dir.size() + 1));
    pkg.SetContentTypeOverride(part, QString::fromLatin1(contentType));
    return part;
}

/// A new id for an `element` of `root`: one above the highest `attr` there (at least `minimum`);
/// when that is past the largest int (a file may hold 2147483647), the lowest id from `minimum` on
/// that none has.
int nextFreeIntAttr(const pugi::xml_node& root, const char* element, const char* attr, int minimum)
{
    // With minimum 1 and the ids 1, 2 and 7 the answer is 8; with 1, 2 and 2147483647 it is 3. An
    // element without the attribute reads as -1, which is below both minimums used here and so
    // changes nothing.
    int m = minimum - 1;
    QSet<int> used;
    for (pugi::xml_node n : root.children(element)) {
        const int v = n.attribute(attr).as_int(-1);
        m = qMax(m, v);
        used.insert(v);
    }
    if (m < std::numeric_limits<int>::max())
        return m + 1;
    // The set is finite, so the search ends at the first gap.
    int id = minimum;
    while (used.contains(id))
        ++id;
    return id;
}

/// State of one organizer copy.
struct TCopy
{
    TDocxPackage& Src;
    pugi::xml_node SrcRoot;
    TDocxPackage& Dst;
    QString DstMain;
    pugi::xml_node DstRoot;
    QString DstStylesPart;
    // Collects the numbering part when a list was copied; CopyStyle puts the styles part in front
    // at the end.
    QStringList Changed;
    QHash<QString, QString> Done; // lower-case name -> destination id
    QHash<int, int> Numbering;    // source numId -> destination numId
    QString SrcMain;
    int Depth = 0; // styles being copied, each waiting for a style it refers to

    // Keeps the wanted id when no destination style has it, otherwise appends a counter: if
    // "Quote" is taken it tries "Quote1", then "Quote2".
    QString UniqueId(const QString& wanted)
    {
        if (!findById(DstRoot, wanted))
            return wanted;
        for (int i = 1;; ++i) {
            const QString id = wanted + QString::number(i);
            if (!findById(DstRoot, id))
                return id;
        }
    }

    /// Copies a source style and answers its id in the destination. With `replace` false an
    /// existing style of that name is kept and only its id is answered.
    QString Copy(const pugi::xml_node& s, bool replace)
    {
        const QString name = storedName(s);
        const QString key = name.toLower();
        // A style met again through another reference is answered from the map. This is also what
        // ends a circle such as two styles that name each other in w:next.
        if (Done.contains(key))
            return Done.value(key);
        const pugi::xml_node existing = findByName(DstRoot, name);
        if (existing && !replace) {
            Done.insert(key, idOf(existing));
            return idOf(existing);
        }
        // Each reference followed is a level of recursion: a crafted chain of styles based on one
        // another must end in an error, not in a stack overflow.
        if (Depth >= DocxLimits::kMaxXmlDepth)
            raise(QStringLiteral("The styles are too deeply nested (over %1 styles based on one another)")
                      .arg(DocxLimits::kMaxXmlDepth),
                  WordErrorCodes::FileCorrupt);
        ++Depth;
        const auto leave = qScopeGuard([this] { --Depth; });
        const QString srcId = idOf(s);
        // A replaced style keeps the destination's id, so the paragraphs and styles there that
        // name it still do so.
        const QString newId = existing ? idOf(existing) : UniqueId(srcId);
        Done.insert(key, newId); // before following references: styles may refer to each other

        // The edits are made on a clone in a scratch document. The source tree stays as it is, and
        // the destination receives the style only after its references have been translated.
        pugi::xml_document tmp;
        pugi::xml_node clone = tmp.append_copy(s);
        clone.attribute("w:styleId").set_value(newId.toUtf8().constData());
        // The same style can have different ids in the two packages, so each reference is
        // translated by way of the name. If the source says "Normal" and the destination's style
        // of that name has the id "a", the reference becomes "a". Referred styles are copied with
        // replace false, so ones the destination has already are left alone.
        for (const char* ref : {"w:basedOn", "w:next", "w:link"}) {
            pugi::xml_node r = clone.child(ref);
            if (!r)
                continue;
            const QString refId = QString::fromUtf8(r.attribute("w:val").value());
            QString target;
            // A style that refers to itself, as w:next often does, takes the new id directly.
            if (refId == srcId) {
                target = newId;
            } else if (const pugi::xml_node rs = findById(SrcRoot, refId)) {
                target = Copy(rs, false);
            }
            // The reference leads to no style in the source. It is dropped, since in the
            // destination the same id could belong to an unrelated style.
            if (target.isEmpty())
                clone.remove_child(r);
            else
                r.attribute("w:val").set_value(target.toUtf8().constData());
        }
        // Without numbering the whole chain yields a null node and the number reads as 0. An
        // explicit 0, which in WordprocessingML switches inherited numbering off, is left as it
        // stands.
        pugi::xml_node numId = clone.child("w:pPr").child("w:numPr").child("w:numId");
        if (const int srcNum = numId.attribute("w:val").as_int(0); srcNum > 0) {
            const int dstNum = CopyNumbering(srcNum, newId, srcId);
            // If the list definition cannot be found, the numbering properties are removed; the
            // source's number could name some other list in the destination.
            if (dstNum > 0)
                numId.attribute("w:val").set_value(dstNum);
            else
                clone.child("w:pPr").remove_child("w:numPr");
        }

        // The copy goes in directly after the style it replaces, and only then is the old one
        // removed, because the old node is the anchor for the position. Recursive calls never
        // replace a style, so this handle is still valid here.
        const pugi::xml_node placed =
            existing ? DstRoot.insert_copy_after(clone, existing) : DstRoot.append_copy(clone);
        if (existing)
            DstRoot.remove_child(existing);
        // Properties of later Word versions (w14:ligatures...) keep their namespace in the destination.
        DocxNamespaces::CarryDeclarations(s, placed);
        return newId;
    }

    /// Copies a list definition; answers the destination's numId (0 when the source has none).
    int CopyNumbering(int srcNumId, const QString& newStyleId, const QString& srcStyleId)
    {
        // Styles that share one list, as numbered headings commonly do, must share one in the
        // destination too; otherwise each would count by itself.
        if (Numbering.contains(srcNumId))
            return Numbering.value(srcNumId);
        const QString srcPart = Src.RelatedPart(SrcMain, QStringLiteral("numbering"));
        pugi::xml_document* sx = srcPart.isEmpty() ? nullptr : Src.Xml(srcPart);
        if (!sx)
            return 0;
        const pugi::xml_node sroot = sx->document_element();
        pugi::xml_node num;
        for (pugi::xml_node n : sroot.children("w:num"))
            if (n.attribute("w:numId").as_int(-1) == srcNumId)
                num = n;
        if (!num)
            return 0;
        // The two defaults differ (-1 here, -2 below) so that a w:num without a reference never
        // matches a definition without an id.
        const int absId = num.child("w:abstractNumId").attribute("w:val").as_int(-1);
        pugi::xml_node abs;
        for (pugi::xml_node a : sroot.children("w:abstractNum"))
            if (a.attribute("w:abstractNumId").as_int(-2) == absId)
                abs = a;
        if (!abs)
            return 0;

        // The destination is touched only from here on. When the source lookup fails above, no
        // empty numbering part is left behind.
        QString dstPart = Dst.RelatedPart(DstMain, QStringLiteral("numbering"));
        if (dstPart.isEmpty())
            dstPart = createWordPart(Dst, DstMain, QStringLiteral("numbering.xml"), "w:numbering",
                                     "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering",
                                     "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml");
        pugi::xml_node droot = Dst.Xml(dstPart)->document_element();
        const int newAbs = nextFreeIntAttr(droot, "w:abstractNum", "w:abstractNumId", 0);
        const int newNum = nextFreeIntAttr(droot, "w:num", "w:numId", 1);

        // Abstract definitions come before every w:num.
        pugi::xml_node lastAbs;
        for (pugi::xml_node a : droot.children("w:abstractNum"))
            lastAbs = a;
        pugi::xml_node firstNum = droot.child("w:num");
        pugi::xml_node a = lastAbs ? droot.insert_copy_after(abs, lastAbs)
            : firstNum             ? droot.insert_copy_before(abs, firstNum)
                                   : droot.append_copy(abs);
        DocxNamespaces::CarryDeclarations(abs, a);
        a.attribute("w:abstractNumId").set_value(newAbs);
        a.remove_child("w:nsid"); // a shared list id would join this list with another one
        // Both elements name a numbering style by its source id, which is not translated here.
        a.remove_child("w:numStyleLink");
        a.remove_child("w:styleLink");
        for (pugi::xml_node lvl : a.children("w:lvl")) {
            pugi::xml_node ps = lvl.child("w:pStyle");
            if (!ps)
                continue;
            const QString ref = QString::fromUtf8(ps.attribute("w:val").value());
            // The style being copied is placed in the destination only after this call returns, so
            // a search by name could miss it; its new id is passed in for that reason. Other
            // levels are linked to a destination style of the same name when there is one, and
            // lose the link otherwise.
            if (ref == srcStyleId)
                ps.attribute("w:val").set_value(newStyleId.toUtf8().constData());
            else if (const pugi::xml_node rs = findById(SrcRoot, ref); rs && findByName(DstRoot, storedName(rs)))
                ps.attribute("w:val").set_value(idOf(findByName(DstRoot, storedName(rs))).toUtf8().constData());
            else
                lvl.remove_child(ps);
        }

        // The schema wants w:numIdMacAtCleanup last in the part, so the new w:num goes in front of
        // it.
        pugi::xml_node cleanup = droot.child("w:numIdMacAtCleanup");
        pugi::xml_node n = cleanup ? droot.insert_copy_before(num, cleanup) : droot.append_copy(num);
        DocxNamespaces::CarryDeclarations(num, n);
        n.attribute("w:numId").set_value(newNum);
        // The copied w:num still points at the source's definition id and must be turned to the
        // new one.
        n.child("w:abstractNumId").attribute("w:val").set_value(newAbs);
        Dst.MarkDirty(dstPart);
        if (!Changed.contains(dstPart))
            Changed << dstPart;
        Numbering.insert(srcNumId, newNum);
        return newNum;
    }
};

} // namespace

QStringList StyleIds(TDocxPackage& pkg, const QString& mainPart)
{
    QStringList ids;
    for (pugi::xml_node s : stylesRoot(pkg, mainPart).children("w:style"))
        ids << idOf(s);
    return ids;
}

// Walks the styles in the same order as StyleIds, so equal indexes in the two lists mean the same
// style.
QStringList StyleNames(TDocxPackage& pkg, const QString& mainPart)
{
    QStringList names;
    for (pugi::xml_node s : stylesRoot(pkg, mainPart).children("w:style"))
        names << storedName(s);
    return names;
}

pugi::xml_node FindById(TDocxPackage& pkg, const QString& mainPart, const QString& styleId)
{
    return findById(stylesRoot(pkg, mainPart), styleId);
}

// A style counts as built-in unless it is flagged as custom; the name plays no part.
bool IsBuiltIn(const pugi::xml_node& style)
{
    return !onOff(style.attribute("w:customStyle"));
}

// Only built-in names stored wholly in lower case are changed: "heading 1" becomes "Heading 1". A
// custom style named "my style" stays as it is, since its spelling is the user's.
QString DisplayName(const pugi::xml_node& style)
{
    QString name = storedName(style);
    if (IsBuiltIn(style) && name == name.toLower()) {
        bool start = true;
        for (QChar& c : name) {
            if (start && c.isLetter())
                c = c.toUpper();
            start = c.isSpace();
        }
    }
    return name;
}

// There can be one default for each style type, so the type is checked as well as the flag.
// "Normal" is the answer when no paragraph style is flagged or there is no styles part.
QString DefaultParagraphStyleId(TDocxPackage& pkg, const QString& mainPart)
{
    for (pugi::xml_node s : stylesRoot(pkg, mainPart).children("w:style"))
        if (std::strcmp(s.attribute("w:type").value(), "paragraph") == 0 && onOff(s.attribute("w:default")))
            return idOf(s);
    return QStringLiteral("Normal");
}

QHash<QString, int> OutlineLevels(TDocxPackage& pkg, const QString& mainPart)
{
    static const QRegularExpression heading(QStringLiteral("^heading ([1-9])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const pugi::xml_node root = stylesRoot(pkg, mainPart);
    QHash<QString, pugi::xml_node> byId;
    for (pugi::xml_node s : root.children("w:style"))
        byId.insert(idOf(s), s);
    // Each style is looked at once: a walk down the based-on chain stops at a style whose level is
    // known already, and every style it passed takes the level found. (Walking every style's whole
    // chain made a long chain quadratic: minutes for a 171 KB file.)
    QHash<QString, int> levels;
    QStringList chain;
    QSet<QString> onChain;
    // For a style "Clause" based on "Heading1", the chain becomes Clause, Heading1; the name
    // "heading 1" gives level 1 and both are stored with it. The hash's order does not matter,
    // since a chain that is entered halfway stops at the level already known.
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        if (levels.contains(it.key()))
            continue;
        int level = WordOutlineLevelBodyText;
        chain.clear();
        onChain.clear();
        QString id = it.key();
        pugi::xml_node s = it.value();
        while (s) {
            if (const auto known = levels.constFind(id); known != levels.cend()) {
                level = *known;
                break;
            }
            if (onChain.contains(id)) // a circle of styles based on one another: body text
                break;
            onChain.insert(id);
            chain << id;
            // The file counts levels from 0, so 0 to 8 become 1 to 9 and other values mean body
            // text. An explicit body text value also ends the walk, which lets a style based on a
            // heading opt out of the outline.
            if (pugi::xml_attribute lvl = s.child("w:pPr").child("w:outlineLvl").attribute("w:val")) {
                const int v = lvl.as_int(9);
                level = v >= 0 && v <= 8 ? v + 1 : WordOutlineLevelBodyText;
                break;
            }
            // Reached only when the style sets no level of its own. The pattern is anchored, so
            // "heading 10" does not match, and a custom style that is merely named like a heading
            // is passed over.
            const QRegularExpressionMatch m = heading.match(storedName(s));
            if (m.hasMatch() && IsBuiltIn(s)) {
                level = m.captured(1).toInt();
                break;
            }
            id = val(s, "w:basedOn");
            // With no base, or one that does not exist, this normally gives a null node; the walk
            // ends and the level stays body text.
            s = byId.value(id);
        }
        for (const QString& c : std::as_const(chain))
            levels.insert(c, level);
    }
    return levels;
}

QStringList DeleteStyle(TDocxPackage& pkg, const QString& mainPart, const QString& styleId)
{
    const QString part = pkg.RelatedPart(mainPart, QStringLiteral("styles"));
    pugi::xml_node root = stylesRoot(pkg, mainPart);
    pugi::xml_node style = findById(root, styleId);
    // Both checks come before the first change, so a refused deletion leaves the package as it
    // was.
    if (!style)
        raise(QStringLiteral("The style does not exist: ") + styleId);
    if (IsBuiltIn(style))
        raise(QStringLiteral("A built-in style cannot be deleted: ") + storedName(style), WordErrorCodes::NotSupported);
    const QByteArray id = styleId.toUtf8();
    // Read before the node is removed, because the heirs below need it.
    const QByteArray base = val(style, "w:basedOn").toUtf8();
    root.remove_child(style);
    for (pugi::xml_node s : root.children("w:style")) {
        // Styles based on the deleted one move up to its base: with C based on B and B on A,
        // deleting B leaves C based on A. If B had no base, C loses its reference.
        if (pugi::xml_node b = s.child("w:basedOn");
            b && std::strcmp(b.attribute("w:val").value(), id.constData()) == 0) {
            if (base.isEmpty())
                s.remove_child(b);
            else
                b.attribute("w:val").set_value(base.constData());
        }
        // There is no sensible heir for the following or linked style, so these references are
        // simply removed.
        for (const char* ref : {"w:next", "w:link"})
            if (pugi::xml_node r = s.child(ref); r && std::strcmp(r.attribute("w:val").value(), id.constData()) == 0)
                s.remove_child(r);
    }
    pkg.MarkDirty(part);
    QStringList changed{part};
    // Whatever used the style falls back to the default paragraph, character or table style.
    for (const QString& story : storyParts(pkg, mainPart)) {
        pugi::xml_document* x = pkg.Xml(story);
        if (!x)
            continue;
        // Matches are collected first and removed afterwards; removing a node during the walk
        // would break the step to its next sibling.
        std::vector<pugi::xml_node> refs;
        // An explicit stack replaces recursion, so deeply nested content does not use up the call
        // stack.
        std::vector<pugi::xml_node> stack{x->document_element()};
        while (!stack.empty()) {
            const pugi::xml_node n = stack.back();
            stack.pop_back();
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
                if (c.type() != pugi::node_element)
                    continue;
                const char* cn = c.name();
                if ((std::strcmp(cn, "w:pStyle") == 0 || std::strcmp(cn, "w:rStyle") == 0
                     || std::strcmp(cn, "w:tblStyle") == 0)
                    && std::strcmp(c.attribute("w:val").value(), id.constData()) == 0)
                    refs.push_back(c);
                else
                    stack.push_back(c);
            }
        }
        // If a part is listed under two relationships, its second pass finds nothing left and does
        // not report it again.
        for (pugi::xml_node n : refs)
            n.parent().remove_child(n);
        if (!refs.empty()) {
            pkg.MarkDirty(story);
            changed << story;
        }
    }
    return changed;
}

QStringList CopyStyle(TDocxPackage& src, const QString& srcMain, TDocxPackage& dst, const QString& dstMain,
                      const QString& name)
{
    // The source style is looked up before the destination is touched, so an unknown name raises
    // without creating a styles part there.
    const pugi::xml_node srcRoot = stylesRoot(src, srcMain);
    const pugi::xml_node s = findByName(srcRoot, name);
    if (!s)
        raise(QStringLiteral("The style does not exist in the source: ") + name);
    QString dstPart = dst.RelatedPart(dstMain, QStringLiteral("styles"));
    if (dstPart.isEmpty())
        dstPart = createWordPart(dst, dstMain, QStringLiteral("styles.xml"), "w:styles",
                                 "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
                                 "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml");
    TCopy copy{src, srcRoot, dst, dstMain, dst.Xml(dstPart)->document_element(), dstPart, {}, {}, {}, srcMain};
    // Only the style asked for replaces one of the same name. The styles it refers to are added
    // when absent and otherwise kept as the destination has them.
    copy.Copy(s, true);
    dst.MarkDirty(dstPart);
    copy.Changed.prepend(dstPart);
    return copy.Changed;
}

} // namespace DocxStyles
