#pragma once

#include "app/QzEventBus.h"
// The editor of plain-text files: the whole file in a QPlainTextEdit with line numbers, word wrap as
// a user-wide setting, Save (Ctrl+S) and the project's auto-save tick, full-text hits selected by
// offset, and one find box for the whole program whose matches are painted in every visible line.

#include "views/TextFileCodec.h"
#include "workspace/FileEditors.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TEventAutoSaveProject;
class TQzSynEditSearchHighlighter;

/// What a text search looks for.
struct TTextSearchOptions
{
    bool MatchCase = false;
    bool WholeWords = false;
};

namespace TextSearch {
/// The first match of `pattern` in `text` at or after `from` (backwards: the last one that ends at or
/// before `from`); -1 when none. Whole words: neither side touches a letter, digit or underscore.
qsizetype Find(const QString& text, const QString& pattern, qsizetype from, bool backwards,
               const TTextSearchOptions& opts);
/// Every match in `text`, as start offsets.
QList<qsizetype> FindAll(const QString& text, const QString& pattern, const TTextSearchOptions& opts);
} // namespace TextSearch

/// The keys that help with indented text: Enter keeps the line's indentation, Tab lines up with the
/// next word of the line above, Backspace in the indentation steps back to an outer indentation,
/// and End first goes to the end of the text before trailing blanks. Columns count a tab up to the
/// next multiple of `kTabWidth`.
namespace TextEditing {
inline constexpr int kTabWidth = 4;
/// The column at which the character `index` of `line` is shown.
int DisplayColumn(const QString& line, qsizetype index, int tabWidth = kTabWidth);
/// The blanks (spaces and tabs) that `text` starts with.
QString LeadingBlanks(const QString& text);
/// The column a smart tab takes the caret to: the start of the next word after the caret's column in
/// the nearest line above that reaches past that column; -1 when that line has none (a plain tab).
int SmartTabColumn(const QTextBlock& block, qsizetype posInBlock, int tabWidth = kTabWidth);
/// What Backspace takes away when the text before the caret is blanks only: the indentation goes
/// back to that of the nearest line above (blank lines skipped) that is indented less, or to column
/// 0. Answers how many characters before the caret go and the blanks put in their place; nullopt
/// when Backspace deletes one character as usual.
struct TUnindent
{
    qsizetype Remove = 0;
    QString Insert;
};
std::optional<TUnindent> SmartBackspace(const QTextBlock& block, qsizetype posInBlock, int tabWidth = kTabWidth);
/// Where End goes in the text of one shown line: just after its last non-blank character; -1 when
/// the caret is there already or the line is blank (then to the line's real end).
qsizetype EnhancedEnd(const QString& lineText, qsizetype caretInLine);
} // namespace TextEditing

/// The text control: a line-number gutter with a mark at each line changed since the text was
/// loaded or last saved, and the active line's colour.
class TQzTextEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TQzTextEdit(QWidget* parent = nullptr);
    /// The highlighter goes first, so that nothing the text control does while it ends reaches it.
    ~TQzTextEdit() override;
    int GutterWidth() const;
    void PaintGutter(QPaintEvent* event);
    /// Whether the gutter marks the line (block) as changed since the last load or save.
    bool IsLineModified(const QTextBlock& block) const;
    /// The numbers (from 0) of the marked lines.
    QList<int> ModifiedLines() const;
    /// Takes every mark away: the text as it is now counts as unchanged. A document that turns
    /// unmodified (saved, or undone to where it was) does this by itself.
    void ClearModificationMarks();
    static QColor ModificationMarkColor() { return QColor(0xFF, 0xFF, 0x00); }
    /// The first and last blocks that show in the viewport (invalid blocks for an empty view).
    std::pair<QTextBlock, QTextBlock> VisibleBlocks() const;
    TQzSynEditSearchHighlighter* SearchHighlighter() const { return FHighlighter; }
    void SetSearchHighlighter(TQzSynEditSearchHighlighter* h) { FHighlighter = h; }

    /// The rest of a text being loaded: about `maxChars` more of it (whole lines, each with its
    /// line break, but the last line of the text), empty when it is all there.
    using TTextSource = std::function<QString(qsizetype maxChars)>;
    /// Shows a text, unmodified, read-only when asked. A long text shows its beginning at once and
    /// takes the rest in steps from the event loop, read-only until the last one: building the
    /// lines of a 10 MB file takes a third of a second, and the window answers meanwhile.
    /// Whatever reads, searches or selects in the whole text calls `FinishLoading` first.
    void SetTextInSteps(const QString& text, bool readOnly);
    /// The same with the first lines (ending with a line break) and a source of the rest, which is
    /// asked for it step by step; `lines` is how many lines the whole text has.
    void SetTextInSteps(const QString& head, TTextSource rest, qsizetype lines, bool readOnly);
    /// Adds what is still to come of the text, now.
    void FinishLoading();
    /// Drops what is still to come (the text goes): the control is read-only as last asked.
    void StopLoading();
    bool IsLoading() const { return bool(FRest); }

    /// Texts up to this many characters are shown at once.
    static constexpr qsizetype kLoadAtOnceChars = 1 << 20;
    /// The first lines of a longer text (a few screens) and the size of each later step.
    static constexpr qsizetype kFirstStepChars = 64 << 10;
    static constexpr qsizetype kStepChars = 512 << 10;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// A key (a move to the end, select all, copy...) first completes a text still loading.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    /// Enter, Tab, Backspace and End as TextEditing describes them; false leaves the key to the
    /// text control.
    bool editingKey(QKeyEvent* event);
    void updateGutterArea(const QRect& rect, int dy);
    void appendNextStep(qsizetype maxChars);
    void loadNextStepLater();
    QWidget* FGutter = nullptr;
    TQzSynEditSearchHighlighter* FHighlighter = nullptr;
    int FUnchangedRevision = 0;     // a line edited later has a higher revision
    TTextSource FRest;              // set while a text loads
    qsizetype FLinesWhenLoaded = 0; // the lines of the text being loaded
    bool FReadOnlyAfterLoading = false;
    quint64 FLoadGeneration = 0; // a step scheduled for an earlier text does nothing
};

/// Paints every match of the pattern in the visible lines of its editor (#FFAA78), and the active
/// line (#EBEBFF), as the editor's extra selections. An empty pattern paints no matches.
class TQzSynEditSearchHighlighter : public QObject
{
    Q_OBJECT
public:
    explicit TQzSynEditSearchHighlighter(TQzTextEdit* editor);
    void SetPattern(const QString& pattern, const TTextSearchOptions& opts);
    QString Pattern() const { return FPattern; }
    TTextSearchOptions Options() const { return FOptions; }
    /// Recomputes the painted matches now.
    void Refresh(bool force = false);
    /// Recomputes them on the next turn of the event loop, once for any number of calls: what the
    /// editor reports of its view and text. The document may be in the middle of a change then (a
    /// reset of the text reports the view brought back to the top): selections made inside it
    /// would not be the document's cursors any more once it is done, and would keep a stale place
    /// and outlive the document's data.
    void RefreshLater();
    /// The painted matches: document positions and lengths (the current match not included).
    QList<std::pair<int, int>> PaintedMatches() const;

    static QColor HighlightColor() { return QColor(0xFF, 0xAA, 0x78); }
    static QColor ActiveLineColor() { return QColor(0xEB, 0xEB, 0xFF); }

private:
    QPointer<TQzTextEdit> FEditor;
    QString FPattern;
    TTextSearchOptions FOptions;
    int FFirst = -1, FLast = -1, FSelStart = -1, FRevision = -1;
    bool FRefreshPending = false;
};

class TfrmTextEditor : public TfrmBaseFileEditor
{
    Q_OBJECT
public:
    TfrmTextEditor(QObject* AOwner, TAppContext* aAppCtx, std::shared_ptr<IMainTabs> aMainTabsFormIntf,
                   TWorkSpaceContext* aWorkspaceCtx, QWidget* aParent);
    ~TfrmTextEditor() override;
    void AfterConstruction() override;

    bool OpenFile(const QString& aDocPath, const QString& AProjectFolder, bool aForceReopen, bool aFocusEditor,
                  const QString& AExtraParam, TFileViewMode aFileOpenMode) override;
    /// Saves first when asked and the text changed; then lets the text go.
    bool CloseFile(bool aSave, bool aAllowDelayedClosing) override;
    bool IsCloseRefused() const override { return FCloseRefused; }
    /// Writes the text back in the file's own encoding and line breaks; false (and a message) when
    /// the file is gone, read-only here or cannot be written.
    bool SaveFile(bool aForce) override;
    bool IsModified() const override;
    bool SelectSearchResult(TSearchResultList* aSearchResults, int aIndex) override;
    TFileViewMode GetEditorSupportedFileViewMode() const override { return TFileViewMode::fvmDocContent; }
    bool FocusEditor() override;

    void OnAutoSaveProject(const TEventAutoSaveProject& e);
    void SetWordWrap(bool wrap);
    bool WordWrap() const;
    /// Shows the program's find box bound to this editor.
    void ShowFind();
    const TTextFileFormat& FileFormat() const { return FFormat; }

    TQzTextEdit* memEditor = nullptr;
    QAction* actSave = nullptr;
    QAction* actWordWrap = nullptr;
    QAction* actFind = nullptr;
    QToolButton* btnFind = nullptr;
    QToolButton* btnSave = nullptr;
    QToolButton* btnWordWrap = nullptr;
    QLabel* lblNotice = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateActions();
    bool FCloseRefused = false;
    TTextFileFormat FFormat;
    bool FSubscribed = false;

private:
    TQzSubscriptions FBusSubscriptions; // ends this editor's subscriptions with it
};

/// The find box every text editor shares: made on first use, bound to the editor that asks.
class TfrmQzSynEditMiniSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmQzSynEditMiniSearchDialog(QWidget* parent = nullptr);
    ~TfrmQzSynEditMiniSearchDialog() override;
    /// The one instance, made on first call.
    static TfrmQzSynEditMiniSearchDialog* Instance();
    static TfrmQzSynEditMiniSearchDialog* InstanceIfMade();

    TQzTextEdit* SynEditor() const { return FEditor; }
    void SetSynEditor(TQzTextEdit* editor);
    /// Searches for the box's text; true when a match was selected. At no match the selection
    /// collapses in the search's direction and, with `showMsg`, a beep and "No more search result".
    bool DoSearch(bool backwards, bool fromCaret, bool showMsg);
    /// What the text change runs (queued after each change): the pattern is painted and the first
    /// match from the top selected.
    void ApplySearchText();
    /// The box closes: the editor's matches are no longer painted.
    void ClearHighlight();
    TTextSearchOptions Options() const;
    /// Counts the "No more search result" notices shown (tests read it).
    static int NoMoreResultCount();

    QLineEdit* edtSearch = nullptr;
    QCheckBox* chkWholeWords = nullptr;
    QCheckBox* chkCase = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnNext = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int r) override;

private:
    void UpdateButtons();
    QPointer<TQzTextEdit> FEditor;
};
