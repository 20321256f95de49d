/*
 * Edits a text file with line numbers, marks on changed lines and a find box shared between
 * editors. OpenFile decodes the bytes and gives the control the first lines plus a source for the
 * rest, which queued steps append while the control is read-only. Code that needs the whole text,
 * such as saving or selecting a search hit, must call FinishLoading first. The find box sets the
 * pattern on the control's highlighter, which paints the matches in view, and moves the selection
 * itself. The document's modified flag drives the Save action and resets the line marks.
 */
#include "views/TextEditor.h"

#include "app/AppCommonTypes.h"
#include "app/AppConfig.h"
#include "app/AppContext.h"
#include "app/AppEvents.h"
#include "app/QzEventBus.h"
#include "foundation/ProcQueue.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "ui/QzNotificationWindowU.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

using QzAppHooks::Tr;

const QString kWhere = QStringLiteral("TextEditor");

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Both neighbours of the match must be non-word characters or the ends of the text. "cat" at 0 in
// "cat_1" fails because the underscore counts as part of a word.
bool isWholeWord(const QString& text, qsizetype at, qsizetype len)
{
    return (at == 0 || !isWordChar(text[at - 1])) && (at + len >= text.size() || !isWordChar(text[at + len]));
}

// Counts the searches that ended with the "no more result" notice; NoMoreResultCount() reads it.
int gNoMoreResultCount = 0;

} // namespace

// ---- searching ----

namespace TextSearch {

// Returns the index of the match, or -1. Forwards, the match starts at or after `from`; backwards,
// it ends at or before `from`. In "abab", "ab" backwards from 4 gives 2, and from 2 gives 0. An
// empty pattern never matches, which also ends the loop in FindAll.
qsizetype Find(const QString& text, const QString& pattern, qsizetype from, bool backwards,
               const TTextSearchOptions& opts)
{
    const qsizetype len = pattern.size();
    if (len == 0 || len > text.size())
        return -1;
    const Qt::CaseSensitivity cs = opts.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (!backwards) {
        qsizetype pos = std::max<qsizetype>(0, from);
        while (pos <= text.size() - len) {
            const qsizetype i = text.indexOf(pattern, pos, cs);
            if (i < 0)
                return -1;
            if (!opts.WholeWords || isWholeWord(text, i, len))
                return i;
            // A hit inside a longer word is passed by one character only, since a whole word may
            // begin within it.
            pos = i + 1;
        }
        return -1;
    }
    qsizetype pos = std::min(from, text.size()) - len;
    // lastIndexOf reads a negative start as counted from the end of the text, so the loop must
    // stop before the position drops below zero.
    while (pos >= 0) {
        const qsizetype i = text.lastIndexOf(pattern, pos, cs);
        if (i < 0)
            return -1;
        if (!opts.WholeWords || isWholeWord(text, i, len))
            return i;
        pos = i - 1;
    }
    return -1;
}

// Matches do not overlap, because the search goes on behind the one found: "aa" in "aaaa" gives 0
// and 2.
QList<qsizetype> FindAll(const QString& text, const QString& pattern, const TTextSearchOptions& opts)
{
    QList<qsizetype> r;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype i = Find(text, pattern, pos, false, opts);
        if (i < 0)
            break;
        r << i;
        pos = i + pattern.size();
    }
    return r;
}

} // namespace TextSearch

// ---- indentation keys ----

namespace TextEditing {

namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool isBlankLine(const QString& line)
{
    return std::all_of(line.cbegin(), line.cend(), isBlank);
}
} // namespace

// The column at which the character at `index` is shown. A tab moves on to the next multiple of
// the tab width: in "a\tb" with width 4, index 1 is column 1 and index 2 is column 4. An index
// past the end gives the width of the whole line.
int DisplayColumn(const QString& line, qsizetype index, int tabWidth)
{
    int col = 0;
    for (qsizetype i = 0; i < index && i < line.size(); ++i)
        col = line[i] == QLatin1Char('\t') ? (col / tabWidth + 1) * tabWidth : col + 1;
    return col;
}

QString LeadingBlanks(const QString& text)
{
    qsizetype n = 0;
    while (n < text.size() && isBlank(text[n]))
        ++n;
    return text.left(n);
}

// Finds where the next word starts in the nearest line above that reaches past the caret's column.
// With "foo  bar" above and the caret at column 1, the scan starts within "foo", passes its end
// and the two blanks, and returns 5. The result is -1 when no line above is long enough or the
// deciding line has no further word.
int SmartTabColumn(const QTextBlock& block, qsizetype posInBlock, int tabWidth)
{
    const int caretCol = DisplayColumn(block.text(), posInBlock, tabWidth);
    for (QTextBlock above = block.previous(); above.isValid(); above = above.previous()) {
        const QString line = above.text();
        if (DisplayColumn(line, line.size(), tabWidth) <= caretCol)
            continue; // ends before the caret's column: the line above it decides
        qsizetype i = 0;
        while (i < line.size() && DisplayColumn(line, i + 1, tabWidth) <= caretCol)
            ++i; // the character shown at the caret's column
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        while (i < line.size() && isBlank(line[i]))
            ++i;
        return i < line.size() ? DisplayColumn(line, i, tabWidth) : -1;
    }
    return -1;
}

// Applies only when nothing but blanks stands before the caret; otherwise the caller gets nullopt
// and the key does its usual work. The target is the indentation of the nearest non-blank line
// above that is indented less, or column 0 if there is none.
std::optional<TUnindent> SmartBackspace(const QTextBlock& block, qsizetype posInBlock, int tabWidth)
{
    const QString before = block.text().left(posInBlock);
    if (before.isEmpty() || !isBlankLine(before))
        return std::nullopt;
    const int indent = DisplayColumn(before, before.size(), tabWidth);
    int target = 0;
    for (QTextBlock above = block.previous(); above.isValid(); above = above.previous()) {
        const QString line = above.text();
        // A blank line says nothing about the indentation, whatever blanks it holds.
        if (isBlankLine(line))
            continue;
        const QString lead = LeadingBlanks(line);
        const int col = DisplayColumn(lead, lead.size(), tabWidth);
        if (col < indent) {
            target = col;
            break;
        }
    }
    // Blanks go from the caret backwards until the indentation is at or left of the target; a tab
    // that jumps past it is made up with spaces.
    TUnindent r;
    // With tab width 4, a single tab before the caret and a target of 2, the tab shows up to
    // column 4 and has to go: Remove is 1 and Insert is two spaces. With eight spaces and a target
    // of 4, four are removed and nothing is inserted.
    qsizetype keep = before.size();
    while (keep > 0 && DisplayColumn(before, keep, tabWidth) > target)
        --keep;
    r.Remove = before.size() - keep;
    r.Insert = QString(target - DisplayColumn(before, keep, tabWidth), QLatin1Char(' '));
    return r;
}

// The position behind the last non-blank character, or -1 when the plain End key should act. In
// "ab" followed by two spaces, the caret goes to 2 first; from there the result is -1, so a second
// press reaches the real end.
qsizetype EnhancedEnd(const QString& lineText, qsizetype caretInLine)
{
    qsizetype last = lineText.size();
    while (last > 0 && lineText[last - 1].isSpace())
        --last;
    if (last == 0 || caretInLine == last)
        return -1;
    return last;
}

} // namespace TextEditing

// ---- the text control ----

namespace {
// A thin child widget beside the text. It holds no state but the editor pointer, and both its
// width and its painting come from the editor, which has the fonts, blocks and marks.
class TGutter : public QWidget
{
public:
    explicit TGutter(TQzTextEdit* editor) : QWidget(editor), FEditor(editor) {}
    QSize sizeHint() const override { return QSize(FEditor->GutterWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { FEditor->PaintGutter(event); }

private:
    TQzTextEdit* FEditor;
};
} // namespace

// The gutter is created first because ClearModificationMarks and resizeEvent use it without a
// check.
TQzTextEdit::TQzTextEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    FGutter = new TGutter(this);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            QzCallbackGuard::Guard(kWhere, [this] { setViewportMargins(GutterWidth(), 0, 0, 0); }));
    connect(this, &QPlainTextEdit::updateRequest, this,
            QzCallbackGuard::Guard(kWhere, [this](const QRect& r, int dy) { updateGutterArea(r, dy); }));
    connect(document(), &QTextDocument::modificationChanged, this,
            QzCallbackGuard::Guard(kWhere, [this](bool modified) {
                if (!modified)
                    ClearModificationMarks();
            }));
    setViewportMargins(GutterWidth(), 0, 0, 0);
    ClearModificationMarks();
}

// The highlighter is a child object of the editor. Deleting it here lets it go while this class is
// still whole, not later from the base destructor.
TQzTextEdit::~TQzTextEdit()
{
    delete FHighlighter;
}

// Room for at least two digits, so the width first changes at 100 lines; 1234 lines need four. The
// font is 14/18 of the text's pixel size, so 18 becomes 14, and 10 is used when the font has no
// pixel size. PaintGutter must use the same font size, or the numbers will not fit.
int TQzTextEdit::GutterWidth() const
{
    int digits = 1;
    // While a text loads, the gutter is as wide as its last line number needs, so it does not grow.
    const qsizetype lines = IsLoading() ? std::max<qsizetype>(blockCount(), FLinesWhenLoaded) : blockCount();
    for (qsizetype n = std::max<qsizetype>(1, lines); n >= 10; n /= 10)
        ++digits;
    QFont f = font();
    f.setPixelSize(std::max(8, f.pixelSize() > 0 ? f.pixelSize() * 14 / 18 : 10));
    return 12 + QFontMetrics(f).horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

bool TQzTextEdit::IsLineModified(const QTextBlock& block) const
{
    // An edit gives its lines the document's revision, which goes up with the first edit after the
    // document was unmodified; an undo gives them back their earlier one. Loading is no edit.
    return block.isValid() && block.revision() > FUnchangedRevision;
}

QList<int> TQzTextEdit::ModifiedLines() const
{
    QList<int> out;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next())
        if (IsLineModified(b))
            out << b.blockNumber();
    return out;
}

// Makes the current revision the new baseline, so no line counts as modified until a later edit
// raises its revision above it.
void TQzTextEdit::ClearModificationMarks()
{
    FUnchangedRevision = document()->revision();
    FGutter->update();
}

// When the text scrolls by dy pixels, the gutter's picture moves along with it; otherwise the same
// vertical band is repainted over the gutter's full width.
void TQzTextEdit::updateGutterArea(const QRect& rect, int dy)
{
    if (dy)
        FGutter->scroll(0, dy);
    else
        FGutter->update(0, rect.y(), FGutter->width(), rect.height());
}

void TQzTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    // The gutter fills the strip that the left viewport margin keeps free, so both must be given
    // the same GutterWidth().
    FGutter->setGeometry(QRect(cr.left(), cr.top(), GutterWidth(), cr.height()));
    if (FHighlighter)
        FHighlighter->RefreshLater();
}

// Splits a long text into a head and a source for the rest. A short text, or one without a line
// break in the first step's range, gives a cut of 0 and is set in one go.
void TQzTextEdit::SetTextInSteps(const QString& text, bool readOnly)
{
    // The first step ends after a line break, so that every step adds whole lines.
    const qsizetype cut =
        text.size() > kLoadAtOnceChars ? text.lastIndexOf(QLatin1Char('\n'), kFirstStepChars - 1) + 1 : 0;
    if (cut <= 0) {
        SetTextInSteps(text, TTextSource(), 0, readOnly);
        return;
    }
    // The position is kept behind a shared pointer because the lambda is const and has to advance
    // it from call to call, and copies of the source must agree on it.
    auto from = std::make_shared<qsizetype>(cut);
    TTextSource rest = [text, from](qsizetype maxChars) {
        if (*from >= text.size())
            return QString();
        // The break is searched from the last character of the requested range, so a part is
        // rounded up to a whole line. From 0 with maxChars 4, "ab\ncdef\ng" is searched from index
        // 3, the break is at 7, and the part ends behind it. Without a further break, the rest is
        // taken.
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), std::min(text.size(), *from + maxChars) - 1);
        const qsizetype upTo = lineEnd < 0 ? text.size() : lineEnd + 1;
        const QString part = text.sliced(*from, upTo - *from);
        *from = upTo;
        return part;
    };
    SetTextInSteps(text.left(cut), std::move(rest), text.count(QLatin1Char('\n')) + 1, readOnly);
}

void TQzTextEdit::SetTextInSteps(const QString& head, TTextSource rest, qsizetype lines, bool readOnly)
{
    // The source is stored before setPlainText, because the gutter width asked for during that
    // call depends on whether a load is under way.
    FRest = std::move(rest);
    // A step still queued for the previous text compares this number and does nothing.
    ++FLoadGeneration;
    FReadOnlyAfterLoading = readOnly;
    FLinesWhenLoaded = lines;
    setPlainText(head);
    ClearModificationMarks();
    if (!IsLoading()) {
        setReadOnly(readOnly);
        return;
    }
    // blockCountChanged is emitted only when the count changes, so the margin for the final line
    // number is set here explicitly.
    setViewportMargins(GutterWidth(), 0, 0, 0);
    setReadOnly(true); // nothing typed can land between two steps
    loadNextStepLater();
}

// Takes the remaining text at once. The loop ends when the source returns an empty part and
// appendNextStep drops it. Half of the largest value is passed because the source adds its
// position to it, which would overflow with the full one. Without a load under way, nothing
// happens.
void TQzTextEdit::FinishLoading()
{
    while (IsLoading())
        appendNextStep(std::numeric_limits<qsizetype>::max() / 2);
}

// Drops the text not yet appended and leaves what is already shown. The new generation stops a
// queued step, and the read-only state wanted for after the load is restored.
void TQzTextEdit::StopLoading()
{
    if (!IsLoading())
        return;
    FRest = TTextSource();
    ++FLoadGeneration;
    setReadOnly(FReadOnlyAfterLoading);
}

// Appends one step and queues the next, so input and painting get their turn in between. The
// generation is copied when the step is queued: if another text has been set since then, the step
// belongs to the old one and returns.
void TQzTextEdit::loadNextStepLater()
{
    QzCallbackGuard::Later(this, QStringLiteral("TQzTextEdit.LoadNextStep"), [this, generation = FLoadGeneration] {
        if (generation != FLoadGeneration || !IsLoading())
            return;
        appendNextStep(kStepChars);
        if (IsLoading())
            loadNextStepLater();
    });
}

void TQzTextEdit::appendNextStep(qsizetype maxChars)
{
    const QString part = FRest(maxChars);
    // An empty part is the sign that the source is used up. Only then does the control leave the
    // read-only state held during the load.
    if (part.isEmpty()) {
        FRest = TTextSource();
        setReadOnly(FReadOnlyAfterLoading);
        return;
    }
    QTextDocument* doc = document();
    // Loading is no edit: it can be neither undone nor saved as a change.
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    // A cursor of its own does the appending, so the caret and selection of the user are not used
    // for it.
    QTextCursor end(doc);
    end.movePosition(QTextCursor::End);
    end.insertText(part);
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
}

// The load is finished first because the control is read-only until then, and a key typed
// meanwhile would be lost. Keys that editingKey declines get the usual handling.
void TQzTextEdit::keyPressEvent(QKeyEvent* event)
{
    FinishLoading();
    if (!editingKey(event))
        QPlainTextEdit::keyPressEvent(event);
}

// Returns true when the key is fully handled. The work is done on a copy of the cursor, which
// reaches the control only through setTextCursor at the end; each early return false comes before
// any change to the text.
bool TQzTextEdit::editingKey(QKeyEvent* event)
{
    // The keypad flag is dropped so that Enter on the keypad acts like Return. Other modifiers
    // leave the key to the base class, except Shift with End, which extends the selection.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (isReadOnly() || (mods != Qt::NoModifier && !(event->key() == Qt::Key_End && mods == Qt::ShiftModifier)))
        return false;
    QTextCursor c = textCursor();
    const QTextBlock block = c.block();
    const qsizetype inBlock = c.position() - block.position();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The new line starts where the text of this one starts (or at the caret, when the caret
        // stands in the indentation).
        c.beginEditBlock();
        c.removeSelectedText();
        // Read after the selected text is gone, from the line the caret is on by then. With the
        // caret at 2 in "    foo", two blanks are copied and two move down with the text, so "foo"
        // stays at column 4.
        const QString before = c.block().text().left(c.position() - c.block().position());
        c.insertBlock();
        c.insertText(TextEditing::LeadingBlanks(before));
        c.endEditBlock();
        break;
    }
    case Qt::Key_Tab: {
        if (c.hasSelection())
            return false;
        const int col = TextEditing::SmartTabColumn(block, inBlock);
        if (col < 0)
            return false;
        // Columns are filled with spaces, not tabs: from column 1 to a target of 5, four spaces go
        // in.
        c.insertText(QString(col - TextEditing::DisplayColumn(block.text(), inBlock), QLatin1Char(' ')));
        break;
    }
    case Qt::Key_Backspace: {
        if (c.hasSelection())
            return false;
        const auto unindent = TextEditing::SmartBackspace(block, inBlock);
        if (!unindent)
            return false;
        c.beginEditBlock();
        // The blanks are selected so that the insertion replaces them; an empty Insert simply
        // removes them. The edit block makes both one undo step. Remove is never more than the
        // characters before the caret in this line, so the line break above stays.
        c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(unindent->Remove));
        c.insertText(unindent->Insert);
        c.endEditBlock();
        break;
    }
    case Qt::Key_End: {
        // Within the shown line: a wrapped line ends where it wraps (a line not laid out yet is
        // the whole line).
        const QTextLine line = block.layout() ? block.layout()->lineForTextPosition(int(inBlock)) : QTextLine();
        const qsizetype start = line.isValid() ? line.textStart() : 0;
        const qsizetype length = line.isValid() ? line.textLength() : block.text().size();
        // The search covers the shown row alone, so positions are relative to its start; the start
        // is added back when the caret is set.
        const qsizetype at = TextEditing::EnhancedEnd(block.text().mid(start, length), inBlock - start);
        if (at < 0)
            return false;
        c.setPosition(block.position() + int(start + at),
                      mods == Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        break;
    }
    default: return false;
    }
    setTextCursor(c);
    ensureCursorVisible();
    return true;
}

// The menu's entries depend on whether the control is read-only and act on the text as it is, so
// the load is finished before it opens.
void TQzTextEdit::contextMenuEvent(QContextMenuEvent* event)
{
    FinishLoading();
    QPlainTextEdit::contextMenuEvent(event);
}

// The first and last blocks that reach into the viewport, both included. The walk stops at the
// first block starting below the bottom edge, so its cost follows the height of the view, not the
// length of the document.
std::pair<QTextBlock, QTextBlock> TQzTextEdit::VisibleBlocks() const
{
    QTextBlock first = firstVisibleBlock();
    QTextBlock last = first;
    const qreal bottom = viewport()->height();
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b.isVisible() && blockBoundingGeometry(b).translated(contentOffset()).top() > bottom)
            break;
        last = b;
    }
    return {first, last};
}

// Paints the numbers of the blocks that touch the exposed area, walking down from the first
// visible one. A wrapped line has its number beside its first row, since the text box is one line
// high, while the modification bar covers the full height of the block.
void TQzTextEdit::PaintGutter(QPaintEvent* event)
{
    QPainter p(FGutter);
    p.fillRect(event->rect(), QColor(0xF0, 0xF0, 0xF0));
    QFont f = font();
    f.setPixelSize(std::max(8, f.pixelSize() > 0 ? f.pixelSize() * 14 / 18 : 10));
    p.setFont(f);
    p.setPen(QColor(0x80, 0x80, 0x80));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            // Numbers end 6 pixels from the right edge and the bar starts 4 pixels from it, so
            // they do not touch. Block numbers count from 0, shown numbers from 1.
            p.drawText(0, top, FGutter->width() - 6, lineHeight, Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(block.blockNumber() + 1));
            if (IsLineModified(block))
                p.fillRect(FGutter->width() - 4, top, 3, height, ModificationMarkColor());
        }
        top += height;
        block = block.next();
    }
}

// ---- the match highlighter ----

TQzSynEditSearchHighlighter::TQzSynEditSearchHighlighter(TQzTextEdit* editor) : QObject(editor), FEditor(editor)
{
    editor->SetSearchHighlighter(this);
    connect(editor->verticalScrollBar(), &QScrollBar::valueChanged, this,
            QzCallbackGuard::Guard(kWhere, [this] { RefreshLater(); }));
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this,
            QzCallbackGuard::Guard(kWhere, [this] { RefreshLater(); }));
    connect(editor, &QPlainTextEdit::textChanged, this, QzCallbackGuard::Guard(kWhere, [this] { RefreshLater(); }));
}

// Merges a burst of scroll, cursor and text signals into one repaint: while a refresh is pending,
// further calls return at once.
void TQzSynEditSearchHighlighter::RefreshLater()
{
    if (std::exchange(FRefreshPending, true))
        return;
    // The flag is checked again because a direct Refresh, as from SetPattern, may have done the
    // work in the meantime and cleared it.
    QzCallbackGuard::Later(this, kWhere, [this] {
        if (FRefreshPending)
            Refresh();
    });
}

// The refresh is forced because the shortcut in Refresh compares the view, the caret and the
// revision, but not the pattern or its options.
void TQzSynEditSearchHighlighter::SetPattern(const QString& pattern, const TTextSearchOptions& opts)
{
    FPattern = pattern;
    FOptions = opts;
    Refresh(true);
}

// Rebuilds the control's extra selections: the active line first, then the matches in the visible
// blocks. Text outside the view is not searched, so scrolling has to trigger another refresh.
void TQzSynEditSearchHighlighter::Refresh(bool force)
{
    FRefreshPending = false;
    if (!FEditor)
        return;
    const auto [first, last] = FEditor->VisibleBlocks();
    const QTextCursor cur = FEditor->textCursor();
    const int revision = FEditor->document()->revision();
    // A cursor move inside the same view changes only the active line and the skipped match.
    if (!force && first.blockNumber() == FFirst && last.blockNumber() == FLast && cur.position() == FSelStart
        && revision == FRevision)
        return;
    FFirst = first.blockNumber();
    FLast = last.blockNumber();
    // FSelStart holds the caret's position, which need not be the start of the selection.
    FSelStart = cur.position();
    FRevision = revision;

    QList<QTextEdit::ExtraSelection> sels;
    QTextEdit::ExtraSelection line;
    line.format.setBackground(ActiveLineColor());
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = cur;
    // A full-width background needs a cursor without a selection. PaintedMatches also relies on
    // this to tell the active line from the matches.
    line.cursor.clearSelection();
    sels << line;
    if (!FPattern.isEmpty() && first.isValid()) {
        const int selStart = cur.selectionStart();
        QTextCharFormat fmt;
        fmt.setBackground(HighlightColor());
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            const QString text = b.text();
            for (const qsizetype at : TextSearch::FindAll(text, FPattern, FOptions)) {
                const int pos = b.position() + int(at);
                if (cur.hasSelection() && pos == selStart)
                    continue; // the current match keeps the selection's colour
                QTextEdit::ExtraSelection s;
                s.format = fmt;
                s.cursor = QTextCursor(FEditor->document());
                s.cursor.setPosition(pos);
                s.cursor.setPosition(pos + int(FPattern.size()), QTextCursor::KeepAnchor);
                sels << s;
            }
            if (b == last)
                break;
        }
    }
    FEditor->setExtraSelections(sels);
}

// Lists the painted matches as pairs of start and length. A pending refresh is carried out first,
// so the result does not lag behind the last change.
QList<std::pair<int, int>> TQzSynEditSearchHighlighter::PaintedMatches() const
{
    if (FRefreshPending)
        const_cast<TQzSynEditSearchHighlighter*>(this)->Refresh(); // what the next turn would paint
    QList<std::pair<int, int>> r;
    if (!FEditor)
        return r;
    const auto sels = FEditor->extraSelections();
    for (const auto& s : sels)
        if (s.cursor.hasSelection())
            r << std::pair<int, int>(s.cursor.selectionStart(), s.cursor.selectionEnd() - s.cursor.selectionStart());
    return r;
}

// ---- the editor ----

TfrmTextEditor::TfrmTextEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                               TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent)
    : TfrmBaseFileEditor(AOwner, aAppCtx, std::move(aMainTabsFormIntf), aWorkspaceCtx, aParent)
{
    auto* body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    lblNotice = new QLabel(pnlBody);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    lblNotice->setContentsMargins(8, 6, 8, 6);
    lblNotice->setStyleSheet(QStringLiteral("background:#FFF4CE; color:#5C4400;"));
    lblNotice->hide();
    body->addWidget(lblNotice);
    memEditor = new TQzTextEdit(pnlBody);
    memEditor->setObjectName(QStringLiteral("memEditor"));
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(ScaleControlSize(18));
    f.setStyleStrategy(QFont::NoAntialias);
    memEditor->setFont(f);
    memEditor->setTabStopDistance(QFontMetricsF(f).horizontalAdvance(QLatin1Char(' ')) * 4);
    // The filter sees key presses before the control does, which is how Ctrl+F and Ctrl+S reach
    // their actions.
    memEditor->installEventFilter(this);
    body->addWidget(memEditor, 1);
    new TQzSynEditSearchHighlighter(memEditor);

    actSave = new QAction(Tr("lngSave", "Save"), this);
    actSave->setToolTip(QStringLiteral("Ctrl + S"));
    actWordWrap = new QAction(Tr("lngWordWrap", "WordWrap"), this);
    actWordWrap->setCheckable(true);
    actFind = new QAction(Tr("lngActFind", "&Find"), this);
    actFind->setToolTip(QStringLiteral("Ctrl + F"));
    auto* bar = static_cast<QHBoxLayout*>(pnlFileEditorTopBar->layout());
    for (auto [btn, act] : {std::pair{&btnFind, actFind}, {&btnSave, actSave}, {&btnWordWrap, actWordWrap}}) {
        *btn = new QToolButton(pnlFileEditorTopBar);
        (*btn)->setDefaultAction(act);
        (*btn)->setAutoRaise(true);
        bar->addWidget(*btn);
    }
    // The action forces a save, so SaveFile does not turn it down for lack of changes.
    connect(actSave, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { SaveFile(true); }));
    // The setting is written only when the user triggers the action. SetWordWrap alone, as called
    // at start, leaves the configuration as it is.
    connect(actWordWrap, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this](bool on) {
                SetWordWrap(on);
                if (AppCtx() && AppCtx()->Conf)
                    AppCtx()->Conf->SetParam(QString::fromLatin1(AppConfigKeys::confTextEditorWordWrap), WordWrap());
            }));
    connect(actFind, &QAction::triggered, this, QzCallbackGuard::Guard(kWhere, [this] { ShowFind(); }));
    connect(memEditor->document(), &QTextDocument::modificationChanged, this,
            QzCallbackGuard::Guard(kWhere, [this] { updateActions(); }));
    updateActions();
}

void TfrmTextEditor::AfterConstruction()
{
    TfrmBaseFileEditor::AfterConstruction();
    bool wrap = true;
    if (AppCtx() && AppCtx()->Conf)
        wrap = AppCtx()->Conf->GetParam(QString::fromLatin1(AppConfigKeys::confTextEditorWordWrap)).toBool();
    SetWordWrap(wrap);
    if (AppCtx() && AppCtx()->GlobalEventBus) {
        // The handler goes through a guarded pointer, so an event delivered after the editor is
        // gone does nothing.
        QPointer<TfrmTextEditor> self(this);
        FBusSubscriptions += AppCtx()->GlobalEventBus->Subscribe<TEventAutoSaveProject>(
            this,
            [self](TEventAutoSaveProject& e) {
                if (self)
                    self->OnAutoSaveProject(e);
            },
            TThreadMode::Main, QStringLiteral("TfrmTextEditor"));
        FSubscribed = true;
    }
}

// Unregisters from the bus only if it had subscribed. The find box is shared and may live on, so
// it must let go of this editor's control; InstanceIfMade avoids creating a box just for that.
TfrmTextEditor::~TfrmTextEditor()
{
    if (FSubscribed && AppCtx() && AppCtx()->GlobalEventBus)
        AppCtx()->GlobalEventBus->Unregister(this);
    if (auto* box = TfrmQzSynEditMiniSearchDialog::InstanceIfMade(); box && box->SynEditor() == memEditor)
        box->SetSynEditor(nullptr);
}

void TfrmTextEditor::SetWordWrap(bool wrap)
{
    memEditor->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // Signals are blocked so that bringing the check mark in line with the mode does not look like
    // a change by the user.
    QSignalBlocker block(actWordWrap);
    actWordWrap->setChecked(wrap);
}

bool TfrmTextEditor::WordWrap() const
{
    return memEditor->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TfrmTextEditor::updateActions()
{
    actSave->setEnabled(memEditor->document()->isModified() && !FFormat.ReadOnly);
}

// Returns false when the path is no regular file or cannot be opened; the control is then left
// empty, without a message from here. The format found while decoding is kept in FFormat, because
// SaveFile encodes with it and it decides whether the text is read-only.
bool TfrmTextEditor::OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen,
                              bool aFocusEditor, const QString& AExtraParam, TFileViewMode aFileOpenMode)
{
    TfrmBaseFileEditor::OpenFile(aDocPath, AProjectFolder, aForceReopen, aFocusEditor, AExtraParam, aFileOpenMode);
    FFormat = TTextFileFormat();
    QFile f(aDocPath);
    const bool ok = QFileInfo(aDocPath).isFile() && f.open(QIODevice::ReadOnly);
    const QByteArray bytes = ok ? f.readAll() : QByteArray();
    QString head;
    qsizetype next = 0;
    // A long UTF-8 file is decoded step by step with its lines, so its first lines show without
    // waiting for the text of the rest to be made.
    if (bytes.size() > TQzTextEdit::kLoadAtOnceChars
        && TextFileCodec::DecodeHead(bytes, TQzTextEdit::kFirstStepChars, FFormat, head, next)) {
        auto from = std::make_shared<qsizetype>(next);
        // The source holds its own QByteArray, which shares the data instead of copying it and
        // keeps it alive until loading ends. The line count comes from the bytes, so the gutter
        // has its final width from the start.
        memEditor->SetTextInSteps(
            head, [bytes, from](qsizetype maxChars) { return TextFileCodec::DecodeLines(bytes, *from, maxChars); },
            bytes.count('\n') + 1, false);
    } else {
        const QString text = TextFileCodec::Decode(bytes, FFormat);
        memEditor->SetTextInSteps(text, FFormat.ReadOnly);
    }
    memEditor->document()->setModified(false);
    lblNotice->setText(Tr("lngTextFileNotUtf8ReadOnly",
                          "This file is not UTF-8 text. It is shown read-only, so that saving cannot change "
                          "its encoding."));
    lblNotice->setVisible(FFormat.ReadOnly);
    updateActions();
    if (ok && aFocusEditor)
        memEditor->setFocus();
    return ok;
}

// With aSave, a modified text must be written first; if that fails, the file stays open and
// FCloseRefused records it. Without aSave, changes are dropped.
bool TfrmTextEditor::CloseFile(bool aSave, bool)
{
    FCloseRefused = false;
    if (aSave && IsModified() && !SaveFile(false)) {
        // The writer heard why; the text stays for another try.
        FCloseRefused = true;
        return false;
    }
    // Loading stops before the text is cleared, or a queued step would append the old file's lines
    // to the empty control.
    memEditor->StopLoading();
    memEditor->clear();
    memEditor->document()->setModified(false);
    // Called directly because modificationChanged is not emitted when the document was already
    // unmodified.
    memEditor->ClearModificationMarks();
    SetFilePath(QString());
    return true;
}

// Returns true when the text has been written. False therefore also covers an unmodified text
// without aForce, an empty path and a read-only format. On a failed write the document stays
// modified, so it can be tried again.
bool TfrmTextEditor::SaveFile(bool aForce)
{
    const QString path = GetFilePath();
    if (path.isEmpty() || FFormat.ReadOnly)
        return false;
    if (!(IsModified() || aForce))
        return false;
    if (HoldSaveOfDeletedFile())
        return !IsModified(); // written again here as the writer chose, or held
    if (QFileInfo::exists(path) && !QFileInfo(path).isFile()) {
        QzAppHooks::MsgBoxErr(Tr("lngTextFileGoneNotSaved", "The file no longer exists, so the text was not saved: %")
                                  .replace(u'%', path));
        return false;
    }
    try {
        // The write replaces the whole file, so saving a half-loaded text would cut off the rest.
        memEditor->FinishLoading();
        QzFileUtils::WriteFileReplacing(path, TextFileCodec::Encode(memEditor->toPlainText(), FFormat));
    } catch (const std::exception& e) {
        QzAppHooks::MsgBoxErr(QString::fromUtf8(e.what()));
        return false;
    }
    memEditor->document()->setModified(false);
    updateActions();
    return true;
}

bool TfrmTextEditor::IsModified() const
{
    return memEditor->document()->isModified();
}

bool TfrmTextEditor::FocusEditor()
{
    memEditor->setFocus();
    return true;
}

// Selects a hit in the document's content and returns false for other kinds of hit or an index out
// of range. The start is widened before the length is added, so the sum cannot overflow an int.
bool TfrmTextEditor::SelectSearchResult(TSearchResultList* aSearchResults, int aIndex)
{
    if (!aSearchResults || aIndex < 0 || aIndex >= aSearchResults->Count())
        return false;
    const TSearchResult* hit = aSearchResults->GetItem(aIndex);
    if (!hit || hit->MatchDocProp != TDocPropType::dptDocContent)
        return false;
    memEditor->FinishLoading(); // the hit may lie in lines still to come
    qsizetype start = hit->MatchStart, end = qsizetype(hit->MatchStart) + hit->MatchLen;
    // Offsets in the hit count the file's line breaks, while the control's text has one character
    // for each. In a file with two-character breaks, the first character of the second line of
    // "ab\r\ncd" is at 4 in the file and at 3 in the text.
    if (FFormat.LineBreak.size() > 1) {
        const QString text = memEditor->toPlainText();
        start = TextFileCodec::FileOffsetToTextOffset(text, FFormat, start);
        end = TextFileCodec::FileOffsetToTextOffset(text, FFormat, end);
    }
    // characterCount includes the final paragraph separator, so the last valid caret position is
    // one less. Both ends are clamped to it, since the text may have become shorter since the
    // search.
    const int count = memEditor->document()->characterCount() - 1;
    QTextCursor c(memEditor->document());
    c.setPosition(int(std::clamp<qsizetype>(start, 0, count)));
    c.setPosition(int(std::clamp<qsizetype>(end, 0, count)), QTextCursor::KeepAnchor);
    memEditor->setTextCursor(c);
    if (!memEditor->viewport()->rect().contains(memEditor->cursorRect()))
        memEditor->centerCursor();
    return true;
}

// Reacts only to its own project and only when there are changes. Exceptions are reported here and
// do not travel back into the event bus.
void TfrmTextEditor::OnAutoSaveProject(const TEventAutoSaveProject& e)
{
    if (!QzFileUtils::PathsEqual(e.ProjectFolder, GetProjectFolder(), false) || !IsModified())
        return;
    try {
        SaveFile(true);
    } catch (...) {
        QzAppHooks::ReportException(std::current_exception(), QStringLiteral("TfrmTextEditor.OnAutoSaveProject"));
    }
}

// The control is handed over before exec, which blocks until the box is closed.
void TfrmTextEditor::ShowFind()
{
    auto* box = TfrmQzSynEditMiniSearchDialog::Instance();
    box->SetSynEditor(memEditor);
    box->exec();
}

bool TfrmTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == memEditor && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_F) {
            actFind->trigger();
            // The key is swallowed even when the action is disabled, so the control never sees it.
            return true;
        }
        if (k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_S) {
            actSave->trigger();
            return true;
        }
    }
    return TfrmBaseFileEditor::eventFilter(watched, event);
}

// ---- the find box ----

namespace {
// The guarded pointer becomes null when the box is destroyed together with its parent window, and
// Instance() then makes a new one.
QPointer<TfrmQzSynEditMiniSearchDialog> gFindBox;
}

TfrmQzSynEditMiniSearchDialog::TfrmQzSynEditMiniSearchDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Tr("lngSearch", "Search"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* outer = new QVBoxLayout(this);
    auto* input = new QHBoxLayout;
    edtSearch = new QLineEdit(this);
    edtSearch->setClearButtonEnabled(true);
    edtSearch->installEventFilter(this);
    chkWholeWords = new QCheckBox(Tr("lngFindWords", "&Words"), this);
    chkWholeWords->setToolTip(Tr("lngFindWordsHint", "Match whole words only"));
    chkCase = new QCheckBox(Tr("lngFindCase", "&Case"), this);
    chkCase->setToolTip(Tr("lngFindCaseHint", "Case sensitive"));
    input->addWidget(edtSearch, 1);
    input->addWidget(chkWholeWords);
    input->addWidget(chkCase);
    outer->addLayout(input);
    auto* buttons = new QHBoxLayout;
    btnPrev = new QPushButton(Tr("lngFindPrevious", "<- &Previous"), this);
    btnNext = new QPushButton(Tr("lngFindNext", "&Next ->"), this);
    btnNext->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    // The size follows the screen's resolution: 270 by 64 at 96 dpi and twice that at 192. The
    // lower bound of 1 keeps it from becoming empty.
    resize(QSize(366, 87) * 96 / 130 * std::max(1, logicalDpiX()) / 96);

    connect(edtSearch, &QLineEdit::textChanged, this, QzCallbackGuard::Guard(kWhere, [this] {
                UpdateButtons();
                // The search is queued, so the line edit finishes handling the keystroke before
                // the selection moves.
                ProcQueue::Enqueue([this] { ApplySearchText(); }, this);
            }));
    for (QCheckBox* c : {chkWholeWords, chkCase})
        connect(c, &QCheckBox::toggled, this, QzCallbackGuard::Guard(kWhere, [this] {
                    // A changed option repaints the matches but leaves the selection where it is.
                    if (FEditor && FEditor->SearchHighlighter())
                        FEditor->SearchHighlighter()->SetPattern(edtSearch->text(), Options());
                }));
    connect(btnNext, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { DoSearch(false, true, true); }));
    connect(btnPrev, &QPushButton::clicked, this,
            QzCallbackGuard::Guard(kWhere, [this] { DoSearch(true, true, true); }));
    UpdateButtons();
}

TfrmQzSynEditMiniSearchDialog::~TfrmQzSynEditMiniSearchDialog() = default;

TfrmQzSynEditMiniSearchDialog* TfrmQzSynEditMiniSearchDialog::Instance()
{
    if (!gFindBox)
        gFindBox = new TfrmQzSynEditMiniSearchDialog(QApplication::activeWindow());
    return gFindBox;
}

TfrmQzSynEditMiniSearchDialog* TfrmQzSynEditMiniSearchDialog::InstanceIfMade()
{
    return gFindBox;
}

int TfrmQzSynEditMiniSearchDialog::NoMoreResultCount()
{
    return gNoMoreResultCount;
}

void TfrmQzSynEditMiniSearchDialog::SetSynEditor(TQzTextEdit* editor)
{
    if (FEditor != editor)
        FEditor = editor;
}

TTextSearchOptions TfrmQzSynEditMiniSearchDialog::Options() const
{
    // The values are positional: the check boxes must stay in the order of the struct's fields.
    return {chkCase->isChecked(), chkWholeWords->isChecked()};
}

void TfrmQzSynEditMiniSearchDialog::UpdateButtons()
{
    const bool any = !edtSearch->text().isEmpty();
    btnNext->setEnabled(any);
    btnPrev->setEnabled(any);
}

// Searches from the start of the document as the text is typed, without a notice on a miss, so
// each change selects the first match again.
void TfrmQzSynEditMiniSearchDialog::ApplySearchText()
{
    if (!FEditor)
        return;
    if (FEditor->SearchHighlighter())
        FEditor->SearchHighlighter()->SetPattern(edtSearch->text(), Options());
    DoSearch(false, false, false);
    FEditor->viewport()->update();
}

// Selects the next match in the given direction and returns whether there was one; the search does
// not wrap around. With fromCaret it starts at the edge of the current selection: in "foo foo"
// with the first word selected, Next starts at 3 and finds 4, and Previous from there starts at 4
// and finds 0.
bool TfrmQzSynEditMiniSearchDialog::DoSearch(bool backwards, bool fromCaret, bool showMsg)
{
    if (!FEditor)
        return false;
    const QString t = edtSearch->text();
    if (t.isEmpty()) {
        if (FEditor->SearchHighlighter())
            FEditor->SearchHighlighter()->SetPattern(QString(), Options());
        return false;
    }
    const TTextSearchOptions opts = Options();
    if (backwards && !fromCaret)
        FEditor->FinishLoading(); // from the very end
    QTextDocument* doc = FEditor->document();
    QTextCursor cur = FEditor->textCursor();
    int from = !fromCaret ? (backwards ? doc->characterCount() : 0)
        : backwards       ? cur.selectionStart()
                          : cur.selectionEnd();
    // Block by block: a match never spans a line break.
    QTextBlock b = doc->findBlock(std::min(from, doc->characterCount() - 1));
    while (b.isValid()) {
        const QString text = b.text();
        // `from` is a document position and Find needs one within the line. The clamp also covers
        // the line break, which belongs to the block's length but not to its text.
        const qsizetype local = std::clamp<qsizetype>(from - b.position(), 0, text.size());
        const qsizetype at = TextSearch::Find(text, t, local, backwards, opts);
        if (at >= 0) {
            QTextCursor c(doc);
            c.setPosition(b.position() + int(at));
            c.setPosition(b.position() + int(at + t.size()), QTextCursor::KeepAnchor);
            FEditor->setTextCursor(c);
            return true;
        }
        // The successor is asked for again after this, so the search goes on into the lines just
        // appended.
        if (!backwards && !b.next().isValid())
            FEditor->FinishLoading(); // on into the lines still to come, if any
        b = backwards ? b.previous() : b.next();
        // In an earlier block the search starts behind its end, in a later one at its beginning.
        if (b.isValid())
            from = backwards ? b.position() + b.length() : b.position();
    }
    if (showMsg) {
        ++gNoMoreResultCount;
        QApplication::beep();
        QzNotificationWindowHelper::ShowNotification(Tr("lngNoMoreSearchResult", "No more search result"),
                                                     TNotificationType::ntInfo, 5000);
    }
    // On a miss the selection collapses to the edge the search left from, so the caret stays where
    // a search the other way can go on.
    cur.setPosition(backwards ? cur.selectionStart() : cur.selectionEnd());
    FEditor->setTextCursor(cur);
    return false;
}

void TfrmQzSynEditMiniSearchDialog::ClearHighlight()
{
    if (FEditor && FEditor->SearchHighlighter()) {
        FEditor->SearchHighlighter()->SetPattern(QString(), Options());
        FEditor->viewport()->update();
    }
}

bool TfrmQzSynEditMiniSearchDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtSearch && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->modifiers() == Qt::ControlModifier && k->key() == Qt::Key_Backspace) {
            // Ctrl+Backspace empties the whole field. The event is consumed, so the line edit does
            // not also delete a word.
            ProcQueue::Enqueue([this] { edtSearch->clear(); }, this);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The box is reused with its last text in it; selecting that lets new typing replace it.
void TfrmQzSynEditMiniSearchDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    edtSearch->setFocus();
    edtSearch->selectAll();
}

// Accepting, rejecting and closing the dialog all pass through here, so the painted matches do not
// outlast the box.
void TfrmQzSynEditMiniSearchDialog::done(int r)
{
    ClearHighlight();
    QDialog::done(r);
}
