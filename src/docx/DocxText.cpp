#include "docx/DocxText.h"

#include <QByteArray>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace DocxText {

namespace {

/// Local name of a qualified name.
inline const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

inline bool isW(const char* name)
{
    return name[0] == 'w' && name[1] == ':';
}

inline bool eq(const char* a, const char* b)
{
    return std::strcmp(a, b) == 0;
}

/// Walks word-processing XML and collects its text as UTF-8.
class TWalker
{
public:
    explicit TWalker(std::string& out, const TTextOptions& options = TTextOptions()) : FOut(out), FOptions(options) {}

    void Children(const pugi::xml_node& node)
    {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                Element(c);
    }

    void Element(const pugi::xml_node& n)
    {
        const char* name = n.name();
        if (isW(name)) {
            const char* l = name + 2;
            switch (l[0]) {
            case 'p':
                if (l[1] == 0) { // w:p
                    Children(n);
                    // A paragraph mark deleted in a tracked change joins this paragraph to the next.
                    if (!MarkDeleted(n) && !(FOptions.JoinDropCaps && IsDropCap(n)))
                        FOut += '\r';
                    return;
                }
                if (eq(l, "pPr") || eq(l, "pPrChange") || eq(l, "pict") || eq(l, "permStart") || eq(l, "permEnd")
                    || eq(l, "proofErr"))
                    return;
                break;
            case 'r':
                if (l[1] == 0) { // w:r
                    Children(n);
                    return;
                }
                if (eq(l, "rPr") || eq(l, "rPrChange") || eq(l, "rt"))
                    return;
                break;
            case 't':
                if (l[1] == 0) { // w:t
                    if (FInstr == 0)
                        Text(n);
                    return;
                }
                if (eq(l, "tab")) {
                    if (FInstr == 0)
                        FOut += '\t';
                    return;
                }
                if (eq(l, "tblPr") || eq(l, "tblGrid") || eq(l, "trPr") || eq(l, "tcPr") || eq(l, "txbxContent")
                    || eq(l, "tblPrEx"))
                    return;
                break;
            case 'b':
                if (eq(l, "br")) {
                    if (FInstr == 0) {
                        const char* type = n.attribute("w:type").value();
                        FOut += eq(type, "page") ? '\f' : eq(type, "column") ? '\x0E' : '\v';
                    }
                    return;
                }
                if (eq(l, "bookmarkStart") || eq(l, "bookmarkEnd"))
                    return;
                break;
            case 'c':
                if (eq(l, "cr")) {
                    if (FInstr == 0)
                        FOut += '\v';
                    return;
                }
                if (eq(l, "commentReference") || eq(l, "continuationSeparator"))
                    return;
                break;
            case 'd':
                // Deleted text and deleted field codes, drawings.
                if (eq(l, "del") || eq(l, "delText") || eq(l, "delInstrText") || eq(l, "drawing"))
                    return;
                break;
            case 'f':
                if (eq(l, "fldChar")) {
                    Field(n.attribute("w:fldCharType").value());
                    return;
                }
                if (eq(l, "fldSimple") && FOptions.FieldBreaks) {
                    FOut += ' ';
                    if (SimpleFieldResult(n))
                        Children(n);
                    FOut += ' ';
                    return;
                }
                if (eq(l, "footnoteReference") || eq(l, "footnoteRef") || eq(l, "fldData") || eq(l, "ffData")
                    || (eq(l, "fldSimple") && !SimpleFieldResult(n)))
                    return;
                break;
            case 'h':
                if (eq(l, "hyperlink") && FOptions.FieldBreaks) {
                    FOut += ' ';
                    Children(n);
                    FOut += ' ';
                    return;
                }
                break;
            case 'i':
                if (eq(l, "instrText")) {
                    if (!FOptions.IndexResults && !FFields.empty() && FFields.back())
                        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                                FInstrTexts.back() += c.value();
                    return;
                }
                break;
            case 'm':
                if (eq(l, "moveFrom"))
                    return;
                break;
            case 'n':
                if (eq(l, "noBreakHyphen")) {
                    if (FInstr == 0)
                        FOut += '-';
                    return;
                }
                break;
            case 'o':
                if (eq(l, "object"))
                    return;
                break;
            case 's':
                if (eq(l, "sym")) {
                    if (FInstr == 0 && FOptions.SymbolCharacters)
                        Symbol(n);
                    return;
                }
                if (eq(l, "sectPr") || eq(l, "sdtPr") || eq(l, "sdtEndPr") || eq(l, "softHyphen") || eq(l, "separator"))
                    return;
                break;
            case 'e':
                if (eq(l, "endnoteReference") || eq(l, "endnoteRef"))
                    return;
                break;
            case 'a':
                if (eq(l, "annotationRef"))
                    return;
                break;
            default: break;
            }
            Children(n);
            return;
        }
        const char* l = localName(name);
        if (eq(l, "AlternateContent")) {
            // Take one branch: the first choice, else the fallback.
            pugi::xml_node branch;
            for (pugi::xml_node c = n.first_child(); c && !branch; c = c.next_sibling())
                if (c.type() == pugi::node_element && eq(localName(c.name()), "Choice"))
                    branch = c;
            if (!branch)
                for (pugi::xml_node c = n.first_child(); c && !branch; c = c.next_sibling())
                    if (c.type() == pugi::node_element && eq(localName(c.name()), "Fallback"))
                        branch = c;
            if (branch)
                Children(branch);
            return;
        }
        if (name[0] == 'm' && name[1] == ':') {
            // Office math: its text runs are m:t.
            if (eq(l, "t")) {
                if (FInstr == 0)
                    Text(n);
                return;
            }
            if (eq(l, "rPr") || eq(l, "ctrlPr") || eq(l, "oMathParaPr"))
                return;
            Children(n);
            return;
        }
        // Other namespaces (drawing, VML, extensions) carry no main-story text, except containers
        // such as custom XML wrappers, which are walked.
        if (eq(l, "customXml") || eq(l, "smartTag"))
            Children(n);
    }

private:
    static bool MarkDeleted(const pugi::xml_node& p)
    {
        if (!p.child("w:pPr").child("w:rPr").child("w:del"))
            return false;
        // The last paragraph of a story keeps its mark: there is nothing to join it to.
        for (pugi::xml_node s = p.next_sibling(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element)
                return eq(s.name(), "w:p");
        return false;
    }

    static bool IsDropCap(const pugi::xml_node& p)
    {
        const char* cap = p.child("w:pPr").child("w:framePr").attribute("w:dropCap").value();
        return eq(cap, "drop") || eq(cap, "margin");
    }

    /// A symbol font's character: Word stores it at U+F0xx, where the font has it at 0xxx.
    void Symbol(const pugi::xml_node& n)
    {
        char32_t c = char32_t(std::strtoul(n.attribute("w:char").value(), nullptr, 16));
        if (c >= 0xF000 && c <= 0xF0FF)
            c -= 0xF000;
        if (c < 0x20 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return;
        const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
        FOut.append(utf8.constData(), size_t(utf8.size()));
    }

    void Text(const pugi::xml_node& n)
    {
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                FOut += c.value();
    }

    bool SimpleFieldResult(const pugi::xml_node& n) const
    {
        return FOptions.FieldResults && (FOptions.IndexResults || !IsIndexInstruction(n.attribute("w:instr").value()));
    }

    void Field(const char* type)
    {
        if (FOptions.FieldBreaks)
            FOut += ' ';
        if (eq(type, "begin")) {
            FFields.push_back(true);
            FInstrTexts.emplace_back();
            ++FInstr;
        } else if (eq(type, "separate")) {
            // Without results the field's text stays left out up to its end.
            if (FOptions.FieldResults && !FFields.empty() && FFields.back()
                && (FOptions.IndexResults || !IsIndexInstruction(FInstrTexts.back().c_str()))) {
                FFields.back() = false;
                --FInstr;
            }
        } else if (eq(type, "end")) {
            if (!FFields.empty()) {
                if (FFields.back())
                    --FInstr;
                FFields.pop_back();
                FInstrTexts.pop_back();
            }
        }
    }

    std::string& FOut;
    const TTextOptions FOptions;
    std::vector<bool> FFields;            // per open field: still in its instructions
    std::vector<std::string> FInstrTexts; // per open field: its instructions (read only when indexes are left out)
    int FInstr = 0;                       // open fields still in their instructions
};

constexpr bool isWordBreak(char32_t c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\v':
    case '\f':
    case 0x0E:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x205F:
    case 0x3000: return true;
    default:
        // En quad to hair space; 0x2007 (figure space) joins like a non-breaking space.
        return (c >= 0x2000 && c <= 0x200A && c != 0x2007) || (c < 0x20 && c != 0);
    }
}

inline bool isFarEast(char32_t c)
{
    return (c >= 0x3040 && c <= 0x30FF) // kana
        || (c >= 0x3400 && c <= 0x4DBF) // CJK extension A
        || (c >= 0x4E00 && c <= 0x9FFF) // CJK unified ideographs
        || (c >= 0xAC00 && c <= 0xD7AF) // Hangul syllables
        || (c >= 0xF900 && c <= 0xFAFF) // compatibility ideographs
        || (c >= 0x20000 && c <= 0x2FA1F);
}

/// Of each ASCII character but CR, as `Count`'s general tests answer it: whether it is part of a
/// word (counted as a character), and whether it counts with the spaces (a letter, blank or tab).
constexpr std::array<bool, 128> makeAsciiTable(bool withSpaces)
{
    std::array<bool, 128> table{};
    for (char32_t c = 0; c < 128; ++c)
        table[c] = !isWordBreak(c) || (withSpaces && (c == ' ' || c == '\t'));
    return table;
}
constexpr std::array<bool, 128> kAsciiLetter = makeAsciiTable(false);
constexpr std::array<bool, 128> kAsciiWithSpaces = makeAsciiTable(true);

} // namespace

bool IsIndexInstruction(const char* instr)
{
    while (*instr == ' ' || *instr == '\t')
        ++instr;
    size_t n = 0;
    char word[16];
    while (instr[n] && instr[n] != ' ' && instr[n] != '\t' && n + 1 < sizeof(word)) {
        const char c = instr[n];
        word[n] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        ++n;
    }
    word[n] = 0;
    return eq(word, "TOC") || eq(word, "INDEX") || eq(word, "TOA") || eq(word, "BIBLIOGRAPHY");
}

void AppendBlockUtf8(const pugi::xml_node& block, std::string& out)
{
    TWalker w(out);
    w.Element(block);
}

QString BlockText(const pugi::xml_node& block)
{
    std::string out;
    AppendBlockUtf8(block, out);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString StoryText(const pugi::xml_node& container)
{
    return StoryText(container, TTextOptions());
}

QString StoryText(const pugi::xml_node& container, const TTextOptions& options)
{
    std::string out;
    out.reserve(4096);
    TWalker w(out, options);
    w.Children(container);
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

TTextCounts Count(const QString& text)
{
    TTextCounts r;
    bool inWord = false;
    bool paraHasText = false;
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = p + text.size();
    while (p < end) {
        // Most text is ASCII: tables answer what each such character counts as, and the counts add
        // up without a branch per character (letters and blanks alternate too often to guess).
        // The general tests below are kept for the rest.
        if (*p < 0x80) {
            const char16_t a = *p++;
            if (a == '\r') {
                r.Paragraphs += paraHasText;
                paraHasText = false;
                inWord = false;
                continue;
            }
            const bool letter = kAsciiLetter[a];
            r.Characters += letter;
            r.CharactersWithSpaces += kAsciiWithSpaces[a];
            r.Words += letter & !inWord;
            paraHasText |= letter;
            inWord = letter;
            continue;
        }
        char32_t c = *p++;
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p))
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
        if (c == '\r') {
            if (paraHasText)
                ++r.Paragraphs;
            paraHasText = false;
            inWord = false;
            continue;
        }
        if (isWordBreak(c)) {
            inWord = false;
            if (c == ' ' || c == '\t' || (c >= 0x2000 && c <= 0x200A) || c == 0x3000 || c == 0x205F || c == 0x1680)
                ++r.CharactersWithSpaces;
            continue;
        }
        ++r.Characters;
        ++r.CharactersWithSpaces;
        paraHasText = true;
        if (isFarEast(c)) {
            ++r.FarEastCharacters;
            ++r.Words;
            inWord = false;
            continue;
        }
        if (!inWord) {
            ++r.Words;
            inWord = true;
        }
    }
    if (paraHasText)
        ++r.Paragraphs;
    return r;
}

QString TextBoxText(const pugi::xml_node& container)
{
    std::string out;
    TWalker w(out);
    // Iterative, so that a deeply nested document costs no stack.
    std::vector<pugi::xml_node> stack{container};
    while (!stack.empty()) {
        const pugi::xml_node cur = stack.back();
        stack.pop_back();
        // Children in reverse so that the stack hands them out in document order.
        for (pugi::xml_node c = cur.last_child(); c; c = c.previous_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const char* name = c.name();
            if (eq(name, "w:txbxContent")) {
                w.Children(c);
                continue;
            }
            if (eq(localName(name), "AlternateContent")) {
                // A text box usually comes twice: as a drawing (the choice) and as VML (the fallback).
                pugi::xml_node branch;
                for (pugi::xml_node b = c.first_child(); b && !branch; b = b.next_sibling())
                    if (b.type() == pugi::node_element && eq(localName(b.name()), "Choice"))
                        branch = b;
                if (!branch)
                    for (pugi::xml_node b = c.first_child(); b && !branch; b = b.next_sibling())
                        if (b.type() == pugi::node_element && eq(localName(b.name()), "Fallback"))
                            branch = b;
                if (branch)
                    stack.push_back(branch);
                continue;
            }
            if (eq(name, "w:del") || eq(name, "w:moveFrom"))
                continue;
            stack.push_back(c);
        }
    }
    return QString::fromUtf8(out.data(), qsizetype(out.size()));
}

QString StoryTextWithTextBoxes(const pugi::xml_node& container)
{
    return StoryText(container) + TextBoxText(container);
}

int ShapeCount(const pugi::xml_node& node)
{
    int n = 0;
    std::vector<pugi::xml_node> stack{node};
    while (!stack.empty()) {
        const pugi::xml_node cur = stack.back();
        stack.pop_back();
        for (pugi::xml_node c = cur.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const char* name = c.name();
            if (eq(name, "w:drawing") || eq(name, "w:pict") || eq(name, "w:object")) {
                ++n;
                continue; // a shape inside a shape (a picture in a text box) is the same shape
            }
            if (eq(localName(name), "AlternateContent")) {
                // Both branches describe the same shape: count the first.
                for (pugi::xml_node b = c.first_child(); b; b = b.next_sibling())
                    if (b.type() == pugi::node_element) {
                        stack.push_back(b);
                        break;
                    }
                continue;
            }
            stack.push_back(c);
        }
    }
    return n;
}

} // namespace DocxText
