#pragma once

// Plain text of word-processing XML as Word's Range.Text gives it, and Word-like counts of it.

#include <QString>
#include <pugixml.hpp>

namespace DocxText {

/// Text of a story container (w:body, w:hdr, w:ftr, a cell...): every paragraph ends with CR, a
/// tab is TAB, a manual line break VT, a page break FF; fields give their results only; deleted
/// text, drawings and text boxes give nothing; of alternate content only the first choice counts.
QString StoryText(const pugi::xml_node& container);
/// What `StoryText` gives for what an office may show in another form than the file stores it.
struct TTextOptions
{
    bool FieldResults = true; ///< a field gives its result; false: nothing (an office may update it)
    /// With `FieldResults`: a table of contents or an index gives its result too; false: nothing (an
    /// update of the indexes replaces it with entries).
    bool IndexResults = true;
    bool SymbolCharacters = false; ///< a symbol (w:sym) gives its character, taken from the symbol font's range
    bool JoinDropCaps = false;     ///< a drop cap's paragraph runs on into the next one, as it is shown
    /// A field's start, result and end, and a link's start and end, end a word: text that touches a
    /// field reads the same whether its result is read or not (for comparisons of two readings).
    bool FieldBreaks = false;
};
/// True for a field instruction (a field code) whose result an update of the indexes builds anew: a
/// table of contents, an index, a table of authorities, a bibliography.
bool IsIndexInstruction(const char* instr);
/// `StoryText` read with options.
QString StoryText(const pugi::xml_node& container, const TTextOptions& options);
/// Text of one block (a paragraph or a table) with the same rules.
QString BlockText(const pugi::xml_node& block);
/// Appends a block's text as UTF-8 (the fast path of whole-document extraction).
void AppendBlockUtf8(const pugi::xml_node& block, std::string& out);

/// The text of every text box (w:txbxContent) inside a node, in document order, each paragraph
/// ending with CR; a text box stored twice (drawing and VML fallback) is read once.
QString TextBoxText(const pugi::xml_node& container);
/// `StoryText` followed by `TextBoxText`: what the full-text index and the counts read, as Word
/// counts "with text boxes".
QString StoryTextWithTextBoxes(const pugi::xml_node& container);

/// Word-like counts of a text.
struct TTextCounts
{
    qint64 Words = 0;
    qint64 Characters = 0;           ///< without blanks and paragraph marks
    qint64 CharactersWithSpaces = 0; ///< blanks and tabs included, paragraph marks not
    qint64 Paragraphs = 0;           ///< paragraphs that hold any visible character
    qint64 FarEastCharacters = 0;
};

/// Counts as Word does: a word is a run of characters between blanks; each East Asian character is
/// a word of its own; non-breaking spaces join words.
TTextCounts Count(const QString& text);

/// Number of drawings, pictures and embedded objects inside a node.
int ShapeCount(const pugi::xml_node& node);

} // namespace DocxText
