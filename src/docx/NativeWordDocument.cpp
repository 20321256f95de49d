#include "docx/NativeWordDocument.h"

#include "docx/DocxBibliography.h"
#include "docx/DocxPackage.h"
#include "docx/DocxPageSetup.h"
#include "docx/DocxStyles.h"
#include "docx/DocxText.h"
#include "docx/NativeWordApplication.h"
#include "foundation/QzFileOps.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace {

[[noreturn]] void raise(const QString& message, qint32 code = WordErrorCodes::Failed)
{
    throw EOleException(message, code, QStringLiteral("DocxEngine"));
}

[[noreturn]] void raiseNeedsOffice(const char* what)
{
    raise(QStringLiteral("%1 needs the office engine; the native engine cannot do it").arg(QLatin1String(what)),
          WordErrorCodes::NotSupported);
}

inline bool is(const pugi::xml_node& n, const char* name)
{
    return n.type() == pugi::node_element && std::strcmp(n.name(), name) == 0;
}

bool isBlock(const pugi::xml_node& n)
{
    return is(n, "w:p") || is(n, "w:tbl") || is(n, "w:sdt") || is(n, "w:customXml");
}

/// Adds a run's content for a piece of text: TAB, VT and FF become their elements.
void appendRunContent(pugi::xml_node run, const QString& text)
{
    QString chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        pugi::xml_node t = run.append_child("w:t");
        if (chunk.front().isSpace() || chunk.back().isSpace())
            t.append_attribute("xml:space") = "preserve";
        t.text().set(chunk.toUtf8().constData());
        chunk.clear();
    };
    for (const QChar c : text) {
        if (c == QLatin1Char('\t')) {
            flush();
            run.append_child("w:tab");
        } else if (c == QLatin1Char('\v')) {
            flush();
            run.append_child("w:br");
        } else if (c == QLatin1Char('\f')) {
            flush();
            run.append_child("w:br").append_attribute("w:type") = "page";
        } else if (c.unicode() >= 0x20 || c == QLatin1Char('\x0E')) {
            if (c.unicode() != 0x0E)
                chunk += c;
        }
    }
    flush();
}

/// Splits text into paragraph texts at CR, LF or CRLF.
QStringList splitParagraphs(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    return t.split(QLatin1Char('\r'));
}

/// Formatting new paragraphs take over: the first paragraph's properties and first run's.
struct TParaTemplate
{
    pugi::xml_document PPr;
    pugi::xml_document RPr;
    bool HasPPr = false;
    bool HasRPr = false;

    explicit TParaTemplate(const pugi::xml_node& para)
    {
        if (!para)
            return;
        if (pugi::xml_node ppr = para.child("w:pPr")) {
            pugi::xml_node copy = PPr.append_copy(ppr);
            copy.remove_child("w:sectPr");
            copy.remove_child("w:pPrChange");
            HasPPr = true;
        }
        for (pugi::xml_node r = para.child("w:r"); r; r = r.next_sibling("w:r"))
            if (pugi::xml_node rpr = r.child("w:rPr")) {
                RPr.append_copy(rpr).remove_child("w:rPrChange");
                HasRPr = true;
                break;
            }
    }

    pugi::xml_node MakeParagraph(pugi::xml_node parent, pugi::xml_node before, const QString& text) const
    {
        pugi::xml_node p = before ? parent.insert_child_before("w:p", before) : parent.append_child("w:p");
        if (HasPPr)
            p.append_copy(PPr.first_child());
        if (!text.isEmpty()) {
            pugi::xml_node r = p.append_child("w:r");
            if (HasRPr)
                r.append_copy(RPr.first_child());
            appendRunContent(r, text);
        }
        return p;
    }
};

/// The first paragraph inside a node (the node itself when it is one).
pugi::xml_node firstParagraph(const pugi::xml_node& n)
{
    if (is(n, "w:p"))
        return n;
    return n.find_node([](const pugi::xml_node& c) { return is(c, "w:p"); });
}

/// A footnote or endnote with text of its own (not a separator or continuation mark).
bool isRealNote(const pugi::xml_node& note)
{
    const char* type = note.attribute("w:type").value();
    return *type == 0 || std::strcmp(type, "normal") == 0;
}

bool insideTable(pugi::xml_node n)
{
    for (n = n.parent(); n; n = n.parent())
        if (is(n, "w:tc"))
            return true;
    return false;
}

/// Makes a container valid after blocks went: a body or cell keeps a paragraph (after a table too).
void repairContainer(pugi::xml_node container)
{
    if (!container)
        return;
    const bool body = is(container, "w:body");
    pugi::xml_node lastBlock;
    for (pugi::xml_node c = container.last_child(); c; c = c.previous_sibling())
        if (isBlock(c)) {
            lastBlock = c;
            break;
        }
    if (lastBlock && !is(lastBlock, "w:tbl"))
        return;
    if (!body && !is(container, "w:tc") && !is(container, "w:hdr") && !is(container, "w:ftr"))
        return;
    pugi::xml_node sect = body ? container.child("w:sectPr") : pugi::xml_node();
    if (sect && sect.parent() == container)
        container.insert_child_before("w:p", sect);
    else
        container.append_child("w:p");
}

// ---------------------------------------------------------------------------------------------
// Ranges

class TNativeRange : public IWordRange
{
public:
    enum class TKind { Story, Blocks, Notes, TextBoxes, Nothing };

    /// A whole story: the main body or the root of a header, footer or note part.
    static std::shared_ptr<TNativeRange> Story(std::shared_ptr<TNativeWordDocument> doc, const QString& part)
    {
        auto r = std::make_shared<TNativeRange>(std::move(doc));
        r->FKind = TKind::Story;
        r->FPart = part;
        return r;
    }
    /// Consecutive blocks of the main story.
    static std::shared_ptr<TNativeRange> Blocks(std::shared_ptr<TNativeWordDocument> doc, pugi::xml_node first,
                                                pugi::xml_node last)
    {
        auto r = std::make_shared<TNativeRange>(std::move(doc));
        r->FKind = first ? TKind::Blocks : TKind::Nothing;
        r->FFirst = first;
        r->FLast = last;
        r->FGeneration = r->FDoc->Generation();
        return r;
    }
    /// The notes of a footnotes or endnotes part (separators left out).
    static std::shared_ptr<TNativeRange> Notes(std::shared_ptr<TNativeWordDocument> doc, const QString& part)
    {
        auto r = std::make_shared<TNativeRange>(std::move(doc));
        r->FKind = TKind::Notes;
        r->FPart = part;
        return r;
    }
    /// The text boxes of a story (Word's text frame story), read only.
    static std::shared_ptr<TNativeRange> TextBoxes(std::shared_ptr<TNativeWordDocument> doc, const QString& part)
    {
        auto r = std::make_shared<TNativeRange>(std::move(doc));
        r->FKind = TKind::TextBoxes;
        r->FPart = part;
        return r;
    }
    /// A story the document does not have (a header never written).
    static std::shared_ptr<TNativeRange> Nothing(std::shared_ptr<TNativeWordDocument> doc)
    {
        auto r = std::make_shared<TNativeRange>(std::move(doc));
        r->FKind = TKind::Nothing;
        return r;
    }

    explicit TNativeRange(std::shared_ptr<TNativeWordDocument> doc) : FDoc(std::move(doc)) {}

    QString Text() override
    {
        if (FCollapsed)
            return QString();
        switch (FKind) {
        case TKind::Story:
            if (FPart == FDoc->MainPart())
                return FDoc->ContentText();
            return DocxText::StoryText(Container());
        case TKind::Blocks: {
            CheckCurrent();
            std::string out;
            for (pugi::xml_node n = FFirst; n; n = n.next_sibling()) {
                DocxText::AppendBlockUtf8(n, out);
                if (n == FLast)
                    break;
            }
            return QString::fromUtf8(out.data(), qsizetype(out.size()));
        }
        case TKind::Notes: {
            QString text;
            for (pugi::xml_node n : Container().children())
                if (n.type() == pugi::node_element && isRealNote(n))
                    text += DocxText::StoryText(n);
            return text;
        }
        case TKind::TextBoxes: return DocxText::TextBoxText(Container());
        case TKind::Nothing: break;
        }
        return QString();
    }

    void SetText(const QString& text) override
    {
        FDoc->CheckOpen();
        switch (FKind) {
        case TKind::Story:
            if (FCollapsed)
                InsertAtStoryEnd(text);
            else
                ReplaceStory(text);
            return;
        case TKind::Blocks:
            CheckCurrent();
            if (FCollapsed)
                InsertAfterBlocks(text);
            else
                ReplaceBlocks(text);
            return;
        case TKind::Notes: raiseNeedsOffice("Changing the text of notes");
        case TKind::TextBoxes: raiseNeedsOffice("Changing the text of text boxes");
        case TKind::Nothing:
            if (text.isEmpty())
                return;
            raiseNeedsOffice("Adding a header or footer");
        }
    }

    void Collapse(int direction) override
    {
        FCollapsed = true;
        FCollapsedAtStart = direction == WordCollapseStart;
    }

    void InsertParagraphAfter() override
    {
        FDoc->CheckOpen();
        if (FKind == TKind::Story) {
            pugi::xml_node c = Container();
            pugi::xml_node sect = c.child("w:sectPr");
            const TParaTemplate tpl(LastParagraph(c));
            tpl.MakeParagraph(c, is(c, "w:body") ? sect : pugi::xml_node(), QString());
            Changed();
            return;
        }
        if (FKind == TKind::Blocks) {
            CheckCurrent();
            const TParaTemplate tpl(firstParagraph(FLast));
            pugi::xml_node parent = FLast.parent();
            FLast = tpl.MakeParagraph(parent, FLast.next_sibling(), QString());
            Changed();
            FGeneration = FDoc->Generation();
            return;
        }
        raiseNeedsOffice("Inserting a paragraph here");
    }

    void InsertBreak(int) override { raiseNeedsOffice("Inserting a break"); }
    void InsertFile(const QString&) override { raiseNeedsOffice("Inserting a file"); }
    void Copy() override { raiseNeedsOffice("Copying to the clipboard"); }
    void Paste() override { raiseNeedsOffice("Pasting from the clipboard"); }

    QVariant Information(int item) override
    {
        if (item != WordInfoWithInTable)
            raise(QStringLiteral("Range information %1 is not available in the native engine").arg(item),
                  WordErrorCodes::NotSupported);
        if (FKind != TKind::Blocks)
            return false;
        CheckCurrent();
        return insideTable(FFirst);
    }

    void Delete() override
    {
        FDoc->CheckOpen();
        if (FCollapsed)
            return;
        switch (FKind) {
        case TKind::Story: ReplaceStory(QString()); return;
        case TKind::Blocks:
            CheckCurrent();
            DeleteBlocks();
            return;
        case TKind::Notes: raiseNeedsOffice("Deleting notes");
        case TKind::TextBoxes: raiseNeedsOffice("Deleting text boxes");
        case TKind::Nothing: return;
        }
    }

    int ShapeCount() override
    {
        switch (FKind) {
        case TKind::Story:
        case TKind::Notes: return DocxText::ShapeCount(Container());
        case TKind::Blocks: {
            CheckCurrent();
            int n = 0;
            for (pugi::xml_node b = FFirst; b; b = b.next_sibling()) {
                n += DocxText::ShapeCount(b);
                if (b == FLast)
                    break;
            }
            return n;
        }
        case TKind::TextBoxes:
        case TKind::Nothing: break;
        }
        return 0;
    }

private:
    pugi::xml_node Container()
    {
        if (FPart == FDoc->MainPart())
            return FDoc->Body();
        pugi::xml_document* x = FDoc->Package().Xml(FPart);
        if (!x)
            raise(QStringLiteral("The story's part is missing: ") + FPart, WordErrorCodes::BadArgument);
        return x->document_element();
    }

    void CheckCurrent() const
    {
        if (FGeneration != FDoc->Generation())
            raise(QStringLiteral("The range is no longer valid: the document's paragraphs have changed since"),
                  WordErrorCodes::BadArgument);
    }

    void Changed() { FDoc->Changed(FPart.isEmpty() ? FDoc->MainPart() : FPart, true); }

    static pugi::xml_node LastParagraph(const pugi::xml_node& container)
    {
        for (pugi::xml_node c = container.last_child(); c; c = c.previous_sibling())
            if (is(c, "w:p"))
                return c;
        return pugi::xml_node();
    }

    void ReplaceStory(const QString& text)
    {
        pugi::xml_node c = Container();
        const bool body = is(c, "w:body");
        pugi::xml_node sect;
        if (body)
            for (pugi::xml_node n = c.last_child(); n; n = n.previous_sibling())
                if (is(n, "w:sectPr")) {
                    sect = n;
                    break;
                }
        const TParaTemplate tpl(firstParagraph(c));
        for (pugi::xml_node n = c.first_child(); n;) {
            pugi::xml_node next = n.next_sibling();
            if (n != sect)
                c.remove_child(n);
            n = next;
        }
        for (const QString& para : splitParagraphs(text))
            tpl.MakeParagraph(c, sect, para);
        Changed();
    }

    void InsertAtStoryEnd(const QString& text)
    {
        pugi::xml_node c = Container();
        const QStringList paras = splitParagraphs(text);
        pugi::xml_node last = LastParagraph(c);
        const TParaTemplate tpl(last);
        if (!last)
            last = tpl.MakeParagraph(c, is(c, "w:body") ? c.child("w:sectPr") : pugi::xml_node(), QString());
        // The first piece continues the last paragraph; each further piece is a paragraph of its own.
        if (!paras.first().isEmpty()) {
            pugi::xml_node r = last.append_child("w:r");
            if (tpl.HasRPr)
                r.append_copy(tpl.RPr.first_child());
            appendRunContent(r, paras.first());
        }
        pugi::xml_node after = last;
        for (qsizetype i = 1; i < paras.size(); ++i) {
            after = tpl.MakeParagraph(c, after.next_sibling(), paras[i]);
        }
        Changed();
    }

    void ReplaceBlocks(const QString& text)
    {
        if (text.isEmpty()) {
            DeleteBlocks();
            return;
        }
        QStringList paras = splitParagraphs(text);
        if (paras.size() > 1 && paras.last().isEmpty())
            paras.removeLast(); // the range's own paragraph mark
        const TParaTemplate tpl(firstParagraph(FFirst));
        pugi::xml_node parent = FFirst.parent();
        pugi::xml_node before = FLast.next_sibling();
        RemoveBlocks();
        pugi::xml_node first, last;
        for (const QString& p : paras) {
            last = tpl.MakeParagraph(parent, before, p);
            if (!first)
                first = last;
        }
        FFirst = first;
        FLast = last;
        Changed();
        FGeneration = FDoc->Generation();
    }

    void InsertAfterBlocks(const QString& text)
    {
        QStringList paras = splitParagraphs(text);
        if (paras.size() > 1 && paras.last().isEmpty())
            paras.removeLast();
        const TParaTemplate tpl(firstParagraph(FLast));
        pugi::xml_node parent = FLast.parent();
        pugi::xml_node before = FLast.next_sibling();
        for (const QString& p : paras)
            tpl.MakeParagraph(parent, before, p);
        Changed();
    }

    void RemoveBlocks()
    {
        pugi::xml_node parent = FFirst.parent();
        for (pugi::xml_node n = FFirst; n;) {
            pugi::xml_node next = n.next_sibling();
            const bool end = n == FLast;
            parent.remove_child(n);
            if (end)
                break;
            n = next;
        }
    }

    void DeleteBlocks()
    {
        pugi::xml_node parent = FFirst.parent();
        // The last paragraph of the body after a table (or the only one) cannot go: the document
        // would end without a paragraph. Word refuses it the same way.
        if (FFirst == FLast && is(FFirst, "w:p") && is(parent, "w:body")) {
            pugi::xml_node next = FFirst.next_sibling();
            while (next && !isBlock(next))
                next = next.next_sibling();
            if (!next) {
                pugi::xml_node prev = FFirst.previous_sibling();
                while (prev && !isBlock(prev))
                    prev = prev.previous_sibling();
                if (!prev || is(prev, "w:tbl"))
                    return;
            }
        }
        RemoveBlocks();
        repairContainer(parent);
        FKind = TKind::Nothing;
        Changed();
    }

    std::shared_ptr<TNativeWordDocument> FDoc;
    TKind FKind = TKind::Nothing;
    QString FPart;
    pugi::xml_node FFirst;
    pugi::xml_node FLast;
    quint64 FGeneration = 0;
    bool FCollapsed = false;
    bool FCollapsedAtStart = false;
};

// ---------------------------------------------------------------------------------------------
// Paragraphs

class TNativeParagraph : public IWordParagraph
{
public:
    TNativeParagraph(std::shared_ptr<TNativeWordDocument> doc, pugi::xml_node node)
        : FDoc(std::move(doc)), FNode(node), FGeneration(FDoc->Generation())
    {}
    IWordRangePtr Range() override
    {
        Check();
        return TNativeRange::Blocks(FDoc, FNode, FNode);
    }
    int OutlineLevel() override
    {
        Check();
        return FDoc->OutlineLevelOf(FNode);
    }

private:
    void Check() const
    {
        if (FGeneration != FDoc->Generation())
            raise(QStringLiteral("The paragraph is no longer valid: the document has changed since"),
                  WordErrorCodes::BadArgument);
    }
    std::shared_ptr<TNativeWordDocument> FDoc;
    pugi::xml_node FNode;
    quint64 FGeneration;
};

class TNativeParagraphs : public IWordParagraphs
{
public:
    explicit TNativeParagraphs(std::shared_ptr<TNativeWordDocument> doc) : FDoc(std::move(doc)) {}
    int Count() override { return int(FDoc->ParagraphNodes().size()); }
    IWordParagraphPtr Item(int index) override
    {
        const auto& nodes = FDoc->ParagraphNodes();
        if (index < 1 || index > int(nodes.size()))
            raise(QStringLiteral("The requested member of the collection does not exist (paragraph %1)").arg(index),
                  WordErrorCodes::BadArgument);
        return std::make_shared<TNativeParagraph>(FDoc, nodes[size_t(index - 1)]);
    }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
};

// ---------------------------------------------------------------------------------------------
// Sections

struct TSectionInfo
{
    pugi::xml_node SectPr; // null when the document has none
    pugi::xml_node First;  // first block, null for an empty section
    pugi::xml_node Last;
};

std::vector<TSectionInfo> sectionsOf(TNativeWordDocument& doc)
{
    std::vector<TSectionInfo> list;
    pugi::xml_node body = doc.Body();
    TSectionInfo cur;
    for (pugi::xml_node n = body.first_child(); n; n = n.next_sibling()) {
        if (is(n, "w:sectPr")) {
            cur.SectPr = n;
            continue;
        }
        if (!isBlock(n))
            continue;
        if (!cur.First)
            cur.First = n;
        cur.Last = n;
        pugi::xml_node inner = is(n, "w:p") ? n.child("w:pPr").child("w:sectPr") : pugi::xml_node();
        if (inner) {
            cur.SectPr = inner;
            list.push_back(cur);
            cur = TSectionInfo();
        }
    }
    if (!cur.SectPr)
        cur.SectPr = body.child("w:sectPr");
    list.push_back(cur);
    return list;
}

class TNativeHeaderFooter : public IWordHeaderFooter
{
public:
    TNativeHeaderFooter(std::shared_ptr<TNativeWordDocument> doc, QString part)
        : FDoc(std::move(doc)), FPart(std::move(part))
    {}
    IWordRangePtr Range() override
    {
        return FPart.isEmpty() ? TNativeRange::Nothing(FDoc) : TNativeRange::Story(FDoc, FPart);
    }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
    QString FPart;
};

class TNativeHeadersFooters : public IWordHeadersFooters
{
public:
    TNativeHeadersFooters(std::shared_ptr<TNativeWordDocument> doc, int sectionIndex, bool headers)
        : FDoc(std::move(doc)), FSection(sectionIndex), FHeaders(headers)
    {}
    int Count() override { return 3; }
    IWordHeaderFooterPtr Item(int index) override
    {
        static const char* const kinds[] = {"default", "first", "even"};
        if (index < 1 || index > 3)
            raise(QStringLiteral("The requested member of the collection does not exist"), WordErrorCodes::BadArgument);
        const char* ref = FHeaders ? "w:headerReference" : "w:footerReference";
        // A section without its own reference shows the previous section's (linked to previous).
        const std::vector<TSectionInfo> sections = sectionsOf(*FDoc);
        for (int s = qMin(FSection, int(sections.size()) - 1); s >= 0; --s) {
            for (pugi::xml_node r = sections[size_t(s)].SectPr.child(ref); r; r = r.next_sibling(ref)) {
                const char* type = r.attribute("w:type").value();
                if (std::strcmp(*type ? type : "default", kinds[index - 1]) == 0)
                    return std::make_shared<TNativeHeaderFooter>(
                        FDoc, FDoc->PartOfRelationship(QString::fromUtf8(r.attribute("r:id").value())));
            }
        }
        return std::make_shared<TNativeHeaderFooter>(FDoc, QString());
    }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
    int FSection;
    bool FHeaders;
};

class TNativeSection : public IWordSection
{
public:
    TNativeSection(std::shared_ptr<TNativeWordDocument> doc, int index)
        : FDoc(std::move(doc)), FIndex(index), FGeneration(FDoc->Generation())
    {}

    IWordRangePtr Range() override
    {
        const TSectionInfo s = Info();
        return TNativeRange::Blocks(FDoc, s.First, s.Last);
    }
    TWordPageSetup PageSetup() override { return DocxPageSetup::Read(Info().SectPr, Settings(false)); }
    void SetPageSetup(const TWordPageSetup& setup) override
    {
        FDoc->CheckOpen();
        TSectionInfo s = Info();
        if (!s.SectPr) {
            s.SectPr = FDoc->Body().append_child("w:sectPr");
        }
        pugi::xml_node settings = Settings(true);
        const TWordPageSetup before = DocxPageSetup::Read(s.SectPr, settings);
        DocxPageSetup::Write(s.SectPr, settings, before, setup);
        FDoc->Changed(FDoc->MainPart(), false);
        if (settings)
            FDoc->Changed(FDoc->Package().RelatedPart(FDoc->MainPart(), QStringLiteral("settings")), false);
    }
    IWordHeadersFootersPtr Headers() override { return std::make_shared<TNativeHeadersFooters>(FDoc, FIndex, true); }
    IWordHeadersFootersPtr Footers() override { return std::make_shared<TNativeHeadersFooters>(FDoc, FIndex, false); }

private:
    TSectionInfo Info()
    {
        const std::vector<TSectionInfo> list = sectionsOf(*FDoc);
        if (FIndex >= int(list.size()))
            raise(QStringLiteral("The section no longer exists"), WordErrorCodes::BadArgument);
        return list[size_t(FIndex)];
    }
    pugi::xml_node Settings(bool create)
    {
        TDocxPackage& pkg = FDoc->Package();
        QString part = pkg.RelatedPart(FDoc->MainPart(), QStringLiteral("settings"));
        if (part.isEmpty() && create)
            part = DocxPageSetup::CreateSettingsPart(pkg, FDoc->MainPart());
        pugi::xml_document* x = part.isEmpty() ? nullptr : pkg.Xml(part);
        return x ? x->document_element() : pugi::xml_node();
    }

    std::shared_ptr<TNativeWordDocument> FDoc;
    int FIndex; // 0-based
    quint64 FGeneration;
};

class TNativeSections : public IWordSections
{
public:
    explicit TNativeSections(std::shared_ptr<TNativeWordDocument> doc) : FDoc(std::move(doc)) {}
    int Count() override { return int(sectionsOf(*FDoc).size()); }
    IWordSectionPtr Item(int index) override
    {
        if (index < 1 || index > Count())
            raise(QStringLiteral("The requested member of the collection does not exist (section %1)").arg(index),
                  WordErrorCodes::BadArgument);
        return std::make_shared<TNativeSection>(FDoc, index - 1);
    }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
};

// ---------------------------------------------------------------------------------------------
// Stories

class TNativeStoryRanges : public IWordStoryRanges
{
public:
    explicit TNativeStoryRanges(std::shared_ptr<TNativeWordDocument> doc) : FDoc(std::move(doc))
    {
        TDocxPackage& pkg = FDoc->Package();
        const QString main = FDoc->MainPart();
        FStories.insert(WordStory::MainText, TNativeRange::Story(FDoc, main));
        auto notes = [&](const char* type, const char* item, int story) {
            const QString part = pkg.RelatedPart(main, QString::fromLatin1(type));
            pugi::xml_document* x = part.isEmpty() ? nullptr : pkg.Xml(part);
            if (!x)
                return;
            for (pugi::xml_node n : x->document_element().children(item))
                if (isRealNote(n)) {
                    FStories.insert(story, TNativeRange::Notes(FDoc, part));
                    return;
                }
        };
        if (!DocxText::TextBoxText(FDoc->Body()).isEmpty())
            FStories.insert(WordStory::TextFrame, TNativeRange::TextBoxes(FDoc, main));
        notes("footnotes", "w:footnote", WordStory::Footnotes);
        notes("endnotes", "w:endnote", WordStory::Endnotes);
        const QString comments = pkg.RelatedPart(main, QStringLiteral("comments"));
        if (pugi::xml_document* x = comments.isEmpty() ? nullptr : pkg.Xml(comments))
            if (x->document_element().child("w:comment"))
                FStories.insert(WordStory::Comments, TNativeRange::Story(FDoc, comments));
        // Headers and footers by kind, the first of each kind in section order.
        for (const TSectionInfo& s : sectionsOf(*FDoc)) {
            for (const char* ref : {"w:headerReference", "w:footerReference"}) {
                const bool header = ref[2] == 'h';
                for (pugi::xml_node r = s.SectPr.child(ref); r; r = r.next_sibling(ref)) {
                    const QString type = QString::fromUtf8(r.attribute("w:type").value());
                    int story = header ? WordStory::PrimaryHeader : WordStory::PrimaryFooter;
                    if (type == QLatin1String("first"))
                        story = header ? WordStory::FirstPageHeader : WordStory::FirstPageFooter;
                    else if (type == QLatin1String("even"))
                        story = header ? WordStory::EvenPagesHeader : WordStory::EvenPagesFooter;
                    const QString part = FDoc->PartOfRelationship(QString::fromUtf8(r.attribute("r:id").value()));
                    if (!part.isEmpty() && !FStories.contains(story) && pkg.HasPart(part))
                        FStories.insert(story, TNativeRange::Story(FDoc, part));
                }
            }
        }
    }
    int Count() override { return int(FStories.size()); }
    IWordRangePtr Item(int storyType) override
    {
        const auto it = FStories.constFind(storyType);
        if (it == FStories.constEnd())
            raise(QStringLiteral("The requested story does not exist in the document (%1)").arg(storyType),
                  WordErrorCodes::BadArgument);
        return it.value();
    }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
    QMap<int, IWordRangePtr> FStories;
};

// ---------------------------------------------------------------------------------------------
// Styles

class TNativeStyle : public IWordStyle
{
public:
    TNativeStyle(std::shared_ptr<TNativeWordDocument> doc, QString styleId)
        : FDoc(std::move(doc)), FId(std::move(styleId))
    {}
    QString NameLocal() override
    {
        const pugi::xml_node s = Node();
        return DocxStyles::DisplayName(s);
    }
    bool BuiltIn() override { return DocxStyles::IsBuiltIn(Node()); }
    void Delete() override
    {
        FDoc->CheckOpen();
        (void)Node();
        for (const QString& part : DocxStyles::DeleteStyle(FDoc->Package(), FDoc->MainPart(), FId))
            FDoc->Changed(part, part == FDoc->MainPart());
    }

private:
    pugi::xml_node Node()
    {
        const pugi::xml_node s = DocxStyles::FindById(FDoc->Package(), FDoc->MainPart(), FId);
        if (!s)
            raise(QStringLiteral("The style no longer exists: ") + FId, WordErrorCodes::BadArgument);
        return s;
    }
    std::shared_ptr<TNativeWordDocument> FDoc;
    QString FId;
};

class TNativeStyles : public IWordStyles
{
public:
    explicit TNativeStyles(std::shared_ptr<TNativeWordDocument> doc) : FDoc(std::move(doc)) {}
    int Count() override { return int(DocxStyles::StyleIds(FDoc->Package(), FDoc->MainPart()).size()); }
    IWordStylePtr Item(int index) override
    {
        const QStringList ids = DocxStyles::StyleIds(FDoc->Package(), FDoc->MainPart());
        if (index < 1 || index > ids.size())
            raise(QStringLiteral("The requested member of the collection does not exist (style %1)").arg(index),
                  WordErrorCodes::BadArgument);
        return std::make_shared<TNativeStyle>(FDoc, ids[index - 1]);
    }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
};

// ---------------------------------------------------------------------------------------------
// Bibliography

class TNativeSource : public IWordSource
{
public:
    TNativeSource(std::shared_ptr<TNativeWordDocument> doc, int index, quint64 generation)
        : FDoc(std::move(doc)), FIndex(index), FGeneration(generation)
    {}
    QString Tag() override { return DocxBibliography::Tag(Node()); }
    QString XML() override { return DocxBibliography::SourceXml(Node()); }
    void Delete() override
    {
        FDoc->CheckOpen();
        pugi::xml_node n = Node();
        n.parent().remove_child(n);
        FDoc->Changed(DocxBibliography::SourcesPart(FDoc->Package(), FDoc->MainPart()), false);
        ++FDoc->SourcesGeneration();
    }

private:
    pugi::xml_node Node()
    {
        if (FGeneration != FDoc->SourcesGeneration())
            raise(QStringLiteral("The source is no longer valid: the list of sources has changed since"),
                  WordErrorCodes::BadArgument);
        const std::vector<pugi::xml_node> list = DocxBibliography::Sources(FDoc->Package(), FDoc->MainPart());
        if (FIndex < 0 || FIndex >= int(list.size()))
            raise(QStringLiteral("The source no longer exists"), WordErrorCodes::BadArgument);
        return list[size_t(FIndex)];
    }
    std::shared_ptr<TNativeWordDocument> FDoc;
    int FIndex;
    quint64 FGeneration;
};

class TNativeSources : public IWordSources
{
public:
    explicit TNativeSources(std::shared_ptr<TNativeWordDocument> doc) : FDoc(std::move(doc)) {}
    int Count() override { return int(DocxBibliography::Sources(FDoc->Package(), FDoc->MainPart()).size()); }
    IWordSourcePtr Item(int index) override
    {
        if (index < 1 || index > Count())
            raise(QStringLiteral("The requested member of the collection does not exist (source %1)").arg(index),
                  WordErrorCodes::BadArgument);
        return std::make_shared<TNativeSource>(FDoc, index - 1, FDoc->SourcesGeneration());
    }
    void Add(const QString& xml) override
    {
        FDoc->CheckOpen();
        for (const QString& part : DocxBibliography::AddSource(FDoc->Package(), FDoc->MainPart(), xml))
            FDoc->Changed(part, false);
        ++FDoc->SourcesGeneration();
    }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
};

class TNativeBibliography : public IWordBibliography
{
public:
    explicit TNativeBibliography(std::shared_ptr<TNativeWordDocument> doc) : FDoc(std::move(doc)) {}
    IWordSourcesPtr Sources() override { return std::make_shared<TNativeSources>(FDoc); }

private:
    std::shared_ptr<TNativeWordDocument> FDoc;
};

/// Text of a child element of a properties part, empty when absent.
QString childText(pugi::xml_document* doc, const char* name)
{
    if (!doc)
        return QString();
    return QString::fromUtf8(doc->document_element().child(name).text().get());
}

} // namespace

// ---------------------------------------------------------------------------------------------

TNativeWordDocument::TNativeWordDocument(std::unique_ptr<TDocxPackage> package, const QString& fullName, bool readOnly,
                                         std::weak_ptr<TNativeWordApplication> app)
    : FPackage(std::move(package)), FFullName(fullName), FReadOnly(readOnly), FApp(std::move(app))
{
    FMainPart = FPackage->MainDocumentPart();
    pugi::xml_document* x = FPackage->Xml(FMainPart);
    if (!x || !x->document_element().child("w:body"))
        raise(QStringLiteral("The document is not a valid Word document (no document body): ")
                  + FPackage->DisplayName(),
              WordErrorCodes::FileCorrupt);
}

TNativeWordDocument::~TNativeWordDocument() = default;

void TNativeWordDocument::CheckOpen() const
{
    if (FClosed)
        raise(QStringLiteral("The document has been closed"), WordErrorCodes::BadArgument);
}

pugi::xml_node TNativeWordDocument::Body()
{
    return FPackage->Xml(FMainPart)->document_element().child("w:body");
}

void TNativeWordDocument::Changed(const QString& partName, bool structure)
{
    if (partName.isEmpty())
        return;
    FPackage->MarkDirty(partName);
    FSaved = false;
    if (partName == FMainPart) {
        FContentChanged = true;
        FTextValid = false;
        FCountsValid = false;
    }
    if (structure && partName == FMainPart)
        ++FGeneration;
    if (partName == FPackage->RelatedPart(FMainPart, QStringLiteral("styles")))
        FStyleLevelsValid = false;
}

QString TNativeWordDocument::FullName()
{
    return FFullName;
}

bool TNativeWordDocument::Saved()
{
    return FSaved;
}

void TNativeWordDocument::SetSaved(bool saved)
{
    FSaved = saved;
}

IWordRangePtr TNativeWordDocument::Content()
{
    return TNativeRange::Story(shared_from_this(), FMainPart);
}

IWordSectionsPtr TNativeWordDocument::Sections()
{
    return std::make_shared<TNativeSections>(shared_from_this());
}

IWordParagraphsPtr TNativeWordDocument::Paragraphs()
{
    return std::make_shared<TNativeParagraphs>(shared_from_this());
}

IWordStylesPtr TNativeWordDocument::Styles()
{
    return std::make_shared<TNativeStyles>(shared_from_this());
}

IWordStoryRangesPtr TNativeWordDocument::StoryRanges()
{
    return std::make_shared<TNativeStoryRanges>(shared_from_this());
}

const QString& TNativeWordDocument::ContentText()
{
    if (!FTextValid) {
        FText = DocxText::StoryText(Body());
        FTextValid = true;
    }
    return FText;
}

const std::vector<pugi::xml_node>& TNativeWordDocument::ParagraphNodes()
{
    if (FParagraphsGeneration == FGeneration)
        return FParagraphs;
    FParagraphs.clear();
    std::vector<pugi::xml_node> stack;
    pugi::xml_node body = Body();
    for (pugi::xml_node c = body.last_child(); c; c = c.previous_sibling())
        stack.push_back(c);
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        if (is(n, "w:p")) {
            FParagraphs.push_back(n);
            continue;
        }
        if (is(n, "w:tbl") || is(n, "w:tr") || is(n, "w:tc") || is(n, "w:sdt") || is(n, "w:sdtContent")
            || is(n, "w:customXml") || is(n, "w:ins") || is(n, "w:moveTo") || is(n, "w:smartTag"))
            for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
                stack.push_back(c);
    }
    FParagraphsGeneration = FGeneration;
    return FParagraphs;
}

void TNativeWordDocument::RefreshStyleLevels()
{
    if (FStyleLevelsValid)
        return;
    FStyleLevels = DocxStyles::OutlineLevels(*FPackage, FMainPart);
    FStyleLevelsValid = true;
}

int TNativeWordDocument::OutlineLevelOf(const pugi::xml_node& paragraph)
{
    const pugi::xml_node ppr = paragraph.child("w:pPr");
    if (pugi::xml_attribute lvl = ppr.child("w:outlineLvl").attribute("w:val")) {
        const int v = lvl.as_int(9);
        return v >= 0 && v <= 8 ? v + 1 : WordOutlineLevelBodyText;
    }
    RefreshStyleLevels();
    QString styleId = QString::fromUtf8(ppr.child("w:pStyle").attribute("w:val").value());
    if (styleId.isEmpty())
        styleId = DocxStyles::DefaultParagraphStyleId(*FPackage, FMainPart);
    return FStyleLevels.value(styleId, WordOutlineLevelBodyText);
}

QString TNativeWordDocument::PartOfRelationship(const QString& relId)
{
    if (relId.isEmpty())
        return QString();
    for (const TOpcRelationship& r : FPackage->Relationships(FMainPart))
        if (r.Id == relId && !r.External)
            return FPackage->ResolveTarget(FMainPart, r.Target);
    return QString();
}

QVariant TNativeWordDocument::BuiltInDocumentProperty(int index)
{
    // The property parts are looked up only for the properties they hold: the counts need neither.
    auto part = [&](const char* type) -> pugi::xml_document* {
        const QString name = FPackage->RelatedPart(QString(), QString::fromLatin1(type));
        return name.isEmpty() ? nullptr : FPackage->Xml(name);
    };
    auto core = [&](const char* name) { return childText(part("core-properties"), name); };
    auto app = [&](const char* name) { return childText(part("extended-properties"), name); };
    auto stat = [&](int s) -> QVariant {
        const std::optional<qint64> v = ComputeStatistics(s);
        return v ? QVariant(*v) : QVariant();
    };
    switch (index) {
    case WordBuiltinProperty::Title: return core("dc:title");
    case WordBuiltinProperty::Subject: return core("dc:subject");
    case WordBuiltinProperty::Author: return core("dc:creator");
    case WordBuiltinProperty::Keywords: return core("cp:keywords");
    case WordBuiltinProperty::Comments: return core("dc:description");
    case WordBuiltinProperty::LastAuthor: return core("cp:lastModifiedBy");
    case WordBuiltinProperty::RevisionNumber: return core("cp:revision");
    case WordBuiltinProperty::AppName: return app("Application");
    case WordBuiltinProperty::TimeCreated:
    case WordBuiltinProperty::TimeLastSaved: {
        const QString t = core(index == WordBuiltinProperty::TimeCreated ? "dcterms:created" : "dcterms:modified");
        const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case WordBuiltinProperty::Category: return core("cp:category");
    case WordBuiltinProperty::Company: return app("Company");
    case WordBuiltinProperty::Pages: return stat(WordStatistic::Pages);
    case WordBuiltinProperty::Lines: return stat(WordStatistic::Lines);
    case WordBuiltinProperty::Words: return stat(WordStatistic::Words);
    case WordBuiltinProperty::Characters: return stat(WordStatistic::Characters);
    case WordBuiltinProperty::CharactersWithSpaces: return stat(WordStatistic::CharactersWithSpaces);
    case WordBuiltinProperty::Paragraphs: return stat(WordStatistic::Paragraphs);
    default: return QVariant();
    }
}

std::optional<qint64> TNativeWordDocument::ComputeStatistics(int statistic)
{
    if (statistic == WordStatistic::Pages || statistic == WordStatistic::Lines) {
        // Pages and lines need a layout. The numbers Word stored hold only while the main story
        // is as Word left it; after our own change they are unknown.
        if (FContentChanged)
            return std::nullopt;
        const QString appPart = FPackage->RelatedPart(QString(), QStringLiteral("extended-properties"));
        pugi::xml_document* x = appPart.isEmpty() ? nullptr : FPackage->Xml(appPart);
        const pugi::xml_node n =
            x ? x->document_element().child(statistic == WordStatistic::Pages ? "Pages" : "Lines") : pugi::xml_node();
        bool ok = false;
        const qint64 v = QString::fromUtf8(n.text().get()).trimmed().toLongLong(&ok);
        if (!n || !ok || v < 0)
            return std::nullopt;
        return v;
    }
    if (!FCountsValid) {
        // Most documents have no text box: their text is counted where it is, not copied first.
        const QString boxes = DocxText::TextBoxText(Body());
        const DocxText::TTextCounts c = DocxText::Count(boxes.isEmpty() ? ContentText() : ContentText() + boxes);
        FCounts[0] = c.Words;
        FCounts[1] = c.Characters;
        FCounts[2] = c.CharactersWithSpaces;
        FCounts[3] = c.Paragraphs;
        FCounts[4] = c.FarEastCharacters;
        FCountsValid = true;
    }
    switch (statistic) {
    case WordStatistic::Words: return FCounts[0];
    case WordStatistic::Characters: return FCounts[1];
    case WordStatistic::CharactersWithSpaces: return FCounts[2];
    case WordStatistic::Paragraphs: return FCounts[3];
    case WordStatistic::FarEastCharacters: return FCounts[4];
    default: raise(QStringLiteral("Unknown statistic %1").arg(statistic), WordErrorCodes::BadArgument);
    }
}

int TNativeWordDocument::ProtectionType()
{
    const QString part = FPackage->RelatedPart(FMainPart, QStringLiteral("settings"));
    pugi::xml_document* x = part.isEmpty() ? nullptr : FPackage->Xml(part);
    const pugi::xml_node p = x ? x->document_element().child("w:documentProtection") : pugi::xml_node();
    const QString enforced = QString::fromUtf8(p.attribute("w:enforcement").value());
    if (!p || !(enforced == QLatin1String("1") || enforced == QLatin1String("true") || enforced == QLatin1String("on")))
        return WordProtection::None;
    const QString edit = QString::fromUtf8(p.attribute("w:edit").value());
    if (edit == QLatin1String("trackedChanges"))
        return 0;
    if (edit == QLatin1String("comments"))
        return 1;
    if (edit == QLatin1String("forms"))
        return WordProtection::AllowOnlyFormFields;
    if (edit == QLatin1String("readOnly"))
        return 3;
    return WordProtection::None;
}

void TNativeWordDocument::Protect(int type, bool, const QString& password)
{
    CheckOpen();
    if (!password.isEmpty())
        raise(QStringLiteral("Protecting with a password needs the office engine"), WordErrorCodes::NotSupported);
    static const char* const edits[] = {"trackedChanges", "comments", "forms", "readOnly"};
    if (type < 0 || type > 3)
        raise(QStringLiteral("Unknown protection type %1").arg(type), WordErrorCodes::BadArgument);
    QString part = FPackage->RelatedPart(FMainPart, QStringLiteral("settings"));
    if (part.isEmpty())
        part = DocxPageSetup::CreateSettingsPart(*FPackage, FMainPart);
    pugi::xml_node settings = FPackage->Xml(part)->document_element();
    pugi::xml_node p = DocxPageSetup::SettingsChild(settings, "w:documentProtection", true);
    for (const char* a : {"w:edit", "w:enforcement"})
        if (!p.attribute(a))
            p.append_attribute(a);
    p.attribute("w:edit").set_value(edits[type]);
    p.attribute("w:enforcement").set_value("1");
    Changed(part, false);
}

void TNativeWordDocument::Unprotect(const QString& password)
{
    CheckOpen();
    const QString part = FPackage->RelatedPart(FMainPart, QStringLiteral("settings"));
    pugi::xml_document* x = part.isEmpty() ? nullptr : FPackage->Xml(part);
    pugi::xml_node p = x ? x->document_element().child("w:documentProtection") : pugi::xml_node();
    if (!p)
        return;
    // A protection with a password hash can only be lifted by checking the password, which the
    // native engine does not do: refuse as Word refuses a wrong password.
    if (p.attribute("w:hash") || p.attribute("w:hashValue") || p.attribute("w:cryptProviderType"))
        raise(QStringLiteral("The document's protection has a password: ") + FFullName,
              WordErrorCodes::PasswordIncorrect);
    Q_UNUSED(password);
    x->document_element().remove_child(p);
    Changed(part, false);
}

void TNativeWordDocument::UndoClear() {}

void TNativeWordDocument::CopyStylesFromTemplate(const QString& templatePath)
{
    CheckOpen();
    std::unique_ptr<TDocxPackage> tpl = TDocxPackage::Load(templatePath);
    const QString tplMain = tpl->MainDocumentPart();
    for (const QString& name : DocxStyles::StyleNames(*tpl, tplMain))
        for (const QString& part : DocxStyles::CopyStyle(*tpl, tplMain, *FPackage, FMainPart, name))
            Changed(part, false);
}

void TNativeWordDocument::CopyStyleFrom(TNativeWordDocument& src, const QString& name)
{
    CheckOpen();
    for (const QString& part : DocxStyles::CopyStyle(src.Package(), src.MainPart(), *FPackage, FMainPart, name))
        Changed(part, false);
}

void TNativeWordDocument::UpdateStatisticsProperties()
{
    const QString appPart = FPackage->RelatedPart(QString(), QStringLiteral("extended-properties"));
    pugi::xml_document* x = appPart.isEmpty() ? nullptr : FPackage->Xml(appPart);
    if (!x)
        return;
    pugi::xml_node root = x->document_element();
    const DocxText::TTextCounts c = DocxText::Count(ContentText() + DocxText::TextBoxText(Body()));
    auto set = [&](const char* name, qint64 v) {
        if (pugi::xml_node n = root.child(name))
            n.text().set(QByteArray::number(v).constData());
    };
    set("Words", c.Words);
    set("Characters", c.Characters);
    set("CharactersWithSpaces", c.CharactersWithSpaces);
    set("Paragraphs", c.Paragraphs);
    // The stored layout numbers no longer describe the text; an unknown count beats a wrong one.
    root.remove_child("Pages");
    root.remove_child("Lines");
    FPackage->MarkDirty(appPart);
}

void TNativeWordDocument::StampModified()
{
    const QString corePart = FPackage->RelatedPart(QString(), QStringLiteral("core-properties"));
    pugi::xml_document* x = corePart.isEmpty() ? nullptr : FPackage->Xml(corePart);
    pugi::xml_node modified = x ? x->document_element().child("dcterms:modified") : pugi::xml_node();
    if (!modified)
        return;
    modified.text().set(QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8().constData());
    FPackage->MarkDirty(corePart);
}

void TNativeWordDocument::SaveAs(const TWordSaveAsArgs& args)
{
    CheckOpen();
    if (args.FileName.isEmpty())
        raise(QStringLiteral("SaveAs needs a file name"), WordErrorCodes::BadArgument);
    if (!args.Password.isEmpty() || !args.WritePassword.isEmpty())
        raise(QStringLiteral("Saving with a password needs the office engine"), WordErrorCodes::NotSupported);
    const QString path = QFileInfo(args.FileName).absoluteFilePath();
    const QString ext = QFileInfo(path).suffix().toLower();
    int format = args.FileFormat.value_or(ext == QLatin1String("dotx")      ? WordSaveFormat::Dotx
                                              : ext == QLatin1String("txt") ? WordSaveFormat::Text
                                                                            : WordSaveFormat::Docx);
    if (format == 16) // Word's "default document format"
        format = WordSaveFormat::Docx;
    if (format == WordSaveFormat::Text) {
        QString text = ContentText();
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        text.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
        try {
            QzFileUtils::WriteFileReplacing(path, text.toUtf8());
        } catch (const EFileOpError& e) {
            raise(QStringLiteral("Cannot save the document: ") + e.Message());
        }
        return;
    }
    if (format != WordSaveFormat::Docx && format != WordSaveFormat::Dotx)
        raise(QStringLiteral("Saving in format %1 needs the office engine").arg(format), WordErrorCodes::NotSupported);
    const QString wanted =
        QString::fromLatin1(format == WordSaveFormat::Dotx ? kDocxTemplateMainType : kDocxDocumentMainType);
    if (FPackage->ContentType(FMainPart) != wanted)
        FPackage->SetContentTypeOverride(FMainPart, wanted);
    if (FContentChanged)
        UpdateStatisticsProperties();
    if (!FSaved)
        StampModified();
    FPackage->SaveToFile(path);
    FFullName = path;
    FReadOnly = false;
    FSaved = true;
}

void TNativeWordDocument::Save()
{
    CheckOpen();
    if (FFullName.isEmpty())
        raise(QStringLiteral("The document has no file name yet; use SaveAs"), WordErrorCodes::BadArgument);
    if (FReadOnly)
        raise(QStringLiteral("The document was opened read-only: ") + FFullName, WordErrorCodes::BadArgument);
    TWordSaveAsArgs args;
    args.FileName = FFullName;
    args.FileFormat = QFileInfo(FFullName).suffix().compare(QLatin1String("dotx"), Qt::CaseInsensitive) == 0
        ? WordSaveFormat::Dotx
        : WordSaveFormat::Docx;
    SaveAs(args);
}

void TNativeWordDocument::Close(bool saveChanges)
{
    if (FClosed)
        return;
    if (saveChanges && !FSaved)
        Save();
    FClosed = true;
    if (auto app = FApp.lock())
        app->Forget(this);
}

IWordWindowPtr TNativeWordDocument::ActiveWindow()
{
    return nullptr; // a document on disk has no window
}

IWordBibliographyPtr TNativeWordDocument::Bibliography()
{
    return std::make_shared<TNativeBibliography>(shared_from_this());
}
