// The plain-text editor: the file's bytes kept as found (encoding, byte-order mark, line breaks), a
// file that is not UTF-8 left alone, saving and closing, full-text hits selected by offset, and the
// find box with its highlighter.

#include "TestUtils.h"

#include "app/AppCommonTypes.h"
#include "app/AppEvents.h"
#include "data/project/WorkSpaceContext.h"
#include "foundation/QzAppHooks.h"
#include "views/TextEditor.h"
#include "workspace/WorkspaceHooks.h"
#include "TestHost.h"
#include "../workspace/AskingHost.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::unique_ptr<TfrmTextEditor> makeEditor(TWorkSpaceContext* ws)
{
    return std::unique_ptr<TfrmTextEditor>(TfrmBase::CreateForm<TfrmTextEditor>(
        static_cast<QObject*>(nullptr), nullptr, std::shared_ptr<IMainTabs>(), ws, nullptr));
}

class TextEditorTest : public ::testing::Test
{
protected:
    void SetUp() override { e = makeEditor(&ws); }
    void TearDown() override
    {
        if (auto* box = TfrmQzSynEditMiniSearchDialog::InstanceIfMade())
            box->SetSynEditor(nullptr);
    }
    bool open(const QString& path)
    {
        return e->OpenFile(path, dir.path(), false, false, QString(), TFileViewMode::fvmDocContent);
    }
    /// The find box bound to the editor, with the text typed and its queued search run.
    TfrmQzSynEditMiniSearchDialog* find(const QString& text, bool words = false, bool matchCase = false)
    {
        auto* box = TfrmQzSynEditMiniSearchDialog::Instance();
        box->SetSynEditor(e->memEditor);
        box->chkWholeWords->setChecked(words);
        box->chkCase->setChecked(matchCase);
        box->edtSearch->setText(text);
        box->ApplySearchText();
        return box;
    }
    QString selected() const { return e->memEditor->textCursor().selectedText(); }
    int selStart() const { return e->memEditor->textCursor().selectionStart(); }

    QuireTest::TempDir dir;
    TWorkSpaceContext ws{dir.path(), nullptr};
    std::unique_ptr<TfrmTextEditor> e;
};

} // namespace

TEST(TextFileCodec, BytesComeBackAsTheyWereFound)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* breakFound;
    } cases[] = {
        {"utf8 lf", QByteArray("caf\xC3\xA9\nline two\n"), "\n"},
        {"utf8 crlf", QByteArray("caf\xC3\xA9\r\nline two\r\n"), "\r\n"},
        {"utf8 bom crlf", QByteArray("\xEF\xBB\xBFna\xC3\xAFve\r\nx"), "\r\n"},
        {"old mac cr", QByteArray("a\rb\rc"), "\r"},
        {"utf16le bom",
         QByteArray("\xFF\xFE"
                    "a\0\r\0\n\0\xE9\0",
                    10),
         "\r\n"},
        {"utf16be bom", QByteArray("\xFE\xFF\0a\0\n\0b", 8), "\n"},
        {"empty", QByteArray(), "\n"},
    };
    for (const auto& c : cases) {
        TTextFileFormat fmt;
        const QString text = TextFileCodec::Decode(c.bytes, fmt);
        EXPECT_FALSE(fmt.ReadOnly) << c.name;
        EXPECT_FALSE(text.contains(QLatin1Char('\r'))) << c.name;
        EXPECT_EQ(fmt.LineBreak, QString::fromLatin1(c.breakFound)) << c.name;
        EXPECT_EQ(TextFileCodec::Encode(text, fmt), c.bytes) << c.name;
    }
    // An edit keeps the file's line break and encoding.
    TTextFileFormat fmt;
    QString text = TextFileCodec::Decode(QByteArray("\xEF\xBB\xBFone\r\ntwo"), fmt);
    text += QStringLiteral("\n\u00FCber");
    EXPECT_EQ(TextFileCodec::Encode(text, fmt),
              QByteArray("\xEF\xBB\xBFone\r\ntwo\r\n\xC3\xBC"
                         "ber"));
}

TEST(TextFileCodec, BytesThatAreNotUtf8AreReadOnlyAndNeverWritten)
{
    for (const QByteArray& bytes : {QByteArray("caf\xE9 au lait"), QByteArray("\xEF\xBB\xBF\xFF\xFE"),
                                    QByteArray("\xFF\xFE"
                                               "abc",
                                               5)}) {
        TTextFileFormat fmt;
        const QString text = TextFileCodec::Decode(bytes, fmt);
        EXPECT_TRUE(fmt.ReadOnly) << bytes.toHex().constData();
        EXPECT_FALSE(text.isEmpty());
        EXPECT_TRUE(TextFileCodec::Encode(text, fmt).isEmpty());
    }
}

TEST(TextFileCodec, FileOffsetsCountEachCrlfAsTwo)
{
    TTextFileFormat fmt;
    const QString text = TextFileCodec::Decode("ab\r\ncd\r\nef", fmt);
    // "ef" starts at 8 in the file and at 6 in the text.
    EXPECT_EQ(TextFileCodec::FileOffsetToTextOffset(text, fmt, 8), 6);
    EXPECT_EQ(TextFileCodec::FileOffsetToTextOffset(text, fmt, 1), 1);
    EXPECT_EQ(TextFileCodec::FileOffsetToTextOffset(text, fmt, 99), text.size());
    TTextFileFormat lf;
    EXPECT_EQ(TextFileCodec::FileOffsetToTextOffset(QStringLiteral("ab\ncd"), lf, 3), 3);
}

TEST(TextSearch, WholeWordsCaseAndDirection)
{
    const QString t = QStringLiteral("Cat cat concat cat_x (cat)");
    const TTextSearchOptions any{false, false}, words{false, true}, both{true, true};
    EXPECT_EQ(TextSearch::FindAll(t, QStringLiteral("cat"), any), (QList<qsizetype>{0, 4, 11, 15, 22}));
    EXPECT_EQ(TextSearch::FindAll(t, QStringLiteral("cat"), words), (QList<qsizetype>{0, 4, 22}));
    EXPECT_EQ(TextSearch::FindAll(t, QStringLiteral("cat"), both), (QList<qsizetype>{4, 22}));
    // Backwards: the last match that ends at or before the offset.
    EXPECT_EQ(TextSearch::Find(t, QStringLiteral("cat"), 14, true, any), 11);
    EXPECT_EQ(TextSearch::Find(t, QStringLiteral("cat"), 13, true, any), 4);
    EXPECT_EQ(TextSearch::Find(t, QStringLiteral("cat"), 2, true, any), -1);
    EXPECT_EQ(TextSearch::Find(t, QString(), 0, false, any), -1);
}

TEST_F(TextEditorTest, SaveKeepsEncodingAndLineBreaksAndTheSaveActionFollowsChanges)
{
    const QString path = dir.write("notes.txt", QByteArray("\xEF\xBB\xBFone\r\nt\xC3\xA9o\r\n"));
    ASSERT_TRUE(open(path));
    EXPECT_EQ(e->memEditor->toPlainText(), QStringLiteral("one\nt\u00E9o\n"));
    EXPECT_FALSE(e->actSave->isEnabled());
    EXPECT_FALSE(e->IsModified());
    EXPECT_FALSE(e->lblNotice->isVisibleTo(e.get()));

    e->memEditor->moveCursor(QTextCursor::End);
    e->memEditor->insertPlainText(QStringLiteral("three"));
    EXPECT_TRUE(e->actSave->isEnabled());
    e->actSave->trigger();
    EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBFone\r\nt\xC3\xA9o\r\nthree"));
    EXPECT_FALSE(e->actSave->isEnabled());
    EXPECT_FALSE(e->SaveFile(false)) << "nothing changed";

    // Ctrl+S in the text saves too.
    e->memEditor->insertPlainText(QStringLiteral("!"));
    QTest::keyClick(e->memEditor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(readAll(path).right(6), QByteArray("three!"));
}

TEST_F(TextEditorTest, ClosingSavesOnlyWhenAskedAndAVanishedFileIsNotRecreated)
{
    const QString path = dir.write("a.txt", "first\n");
    ASSERT_TRUE(open(path));
    e->memEditor->insertPlainText(QStringLiteral("edit "));
    EXPECT_TRUE(e->CloseFile(true, false));
    EXPECT_EQ(readAll(path), QByteArray("edit first\n"));
    EXPECT_TRUE(e->GetFilePath().isEmpty());

    ASSERT_TRUE(open(path));
    e->memEditor->insertPlainText(QStringLiteral("dropped "));
    e->CloseFile(false, false);
    EXPECT_EQ(readAll(path), QByteArray("edit first\n"));

    ASSERT_TRUE(open(path));
    e->memEditor->insertPlainText(QStringLiteral("x"));
    // Deleted by another program: with no container to ask later, the save asks the writer now,
    // and a No writes nothing.
    auto host = std::make_shared<QuireTest::TAskingHost<QuireTest::TTestHost<TWorkspaceUiApplication>>>();
    {
        QzAppHost::TScopedHost installed(host);
        QFile::remove(path);
        EXPECT_FALSE(e->SaveFile(true));
        // nor does closing throw the unsaved text away unasked: the close is refused
        EXPECT_FALSE(e->CloseFile(true, false));
        EXPECT_TRUE(e->IsCloseRefused());
        EXPECT_EQ(e->GetFilePath(), path);
    }
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_FALSE(host->Asked.isEmpty());
    EXPECT_TRUE(host->Asked.first().contains(path)) << qPrintable(host->Asked.first());
    EXPECT_TRUE(e->IsModified()) << "the text stays for the user to copy";

    EXPECT_FALSE(open(dir.file("never.txt")));
    EXPECT_TRUE(e->memEditor->toPlainText().isEmpty());
}

TEST_F(TextEditorTest, TheGutterMarksTheLinesChangedSinceTheLoadOrTheLastSave)
{
    const QString path = dir.write("marks.txt", "zero\none\ntwo\nthree\nfour\n");
    ASSERT_TRUE(open(path));
    TQzTextEdit* ed = e->memEditor;
    EXPECT_TRUE(ed->ModifiedLines().isEmpty()) << "a loaded text has no marks";
    const auto typeAt = [&](int line, const QString& text) {
        QTextCursor c(ed->document()->findBlockByNumber(line));
        ed->setTextCursor(c);
        ed->insertPlainText(text);
    };
    typeAt(1, QStringLiteral("x"));
    typeAt(3, QStringLiteral("y"));
    EXPECT_EQ(ed->ModifiedLines(), (QList<int>{1, 3}));
    typeAt(3, QStringLiteral("new line\n"));
    EXPECT_EQ(ed->ModifiedLines(), (QList<int>{1, 3, 4})) << "a line split in two marks both";

    ASSERT_TRUE(e->SaveFile(false));
    EXPECT_TRUE(ed->ModifiedLines().isEmpty()) << "saving clears the marks";
    typeAt(0, QStringLiteral("z"));
    EXPECT_EQ(ed->ModifiedLines(), QList<int>{0}) << "only what changed after the save";
    ed->undo();
    EXPECT_TRUE(ed->ModifiedLines().isEmpty()) << "undone back to the saved text";

    typeAt(2, QStringLiteral("w"));
    ASSERT_TRUE(e->CloseFile(false, false));
    EXPECT_TRUE(ed->ModifiedLines().isEmpty());
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(ed->ModifiedLines().isEmpty()) << "the next file starts without marks";
    typeAt(2, QStringLiteral("w"));
    EXPECT_EQ(ed->ModifiedLines(), QList<int>{2});
}

TEST_F(TextEditorTest, AFileThatIsNotUtf8OpensReadOnlyAndIsNeverWritten)
{
    const QByteArray latin1("r\xE9sum\xE9\nna\xEFve\n");
    const QString path = dir.write("old.txt", latin1);
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(e->memEditor->isReadOnly());
    EXPECT_TRUE(e->lblNotice->isVisibleTo(e.get()));
    EXPECT_EQ(e->memEditor->toPlainText(), QStringLiteral("r\u00E9sum\u00E9\nna\u00EFve\n"));
    e->memEditor->document()->setModified(true);
    EXPECT_FALSE(e->actSave->isEnabled());
    EXPECT_FALSE(e->SaveFile(true));
    e->CloseFile(true, false);
    EXPECT_EQ(readAll(path), latin1);
}

TEST_F(TextEditorTest, AutoSaveTickSavesOnlyThisProjectsChangedText)
{
    const QString path = dir.write("a.txt", "a");
    ASSERT_TRUE(open(path));
    e->OnAutoSaveProject(TEventAutoSaveProject(dir.path()));
    EXPECT_EQ(readAll(path), QByteArray("a")) << "unchanged text is not rewritten";
    e->memEditor->insertPlainText(QStringLiteral("b"));
    e->OnAutoSaveProject(TEventAutoSaveProject(dir.path() + QStringLiteral("-other")));
    EXPECT_TRUE(e->IsModified());
    e->OnAutoSaveProject(TEventAutoSaveProject(dir.path()));
    EXPECT_FALSE(e->IsModified());
    EXPECT_EQ(readAll(path), QByteArray("ba"));
}

TEST_F(TextEditorTest, FullTextHitsAreSelectedByTheirOffsetInTheFile)
{
    // "needle" sits at offset 10 of the file, after two CRLF line breaks.
    const QString path = dir.write("hits.txt", "abc\r\ndef\r\nneedle x\r\n");
    ASSERT_TRUE(open(path));
    TSearchResultList hits;
    auto add = [&hits](TDocPropType prop, int start, int len) {
        auto r = std::make_unique<TSearchResult>();
        r->MatchDocProp = prop;
        r->MatchStart = start;
        r->MatchLen = len;
        hits.Add(std::move(r));
    };
    add(TDocPropType::dptDocContent, 10, 6);
    add(TDocPropType::dptSynopsis, 0, 3);
    EXPECT_TRUE(e->SelectSearchResult(&hits, 0));
    EXPECT_EQ(selected(), QStringLiteral("needle"));
    EXPECT_FALSE(e->SelectSearchResult(&hits, 1)) << "a hit in another property";
    EXPECT_FALSE(e->SelectSearchResult(&hits, 2));
    EXPECT_FALSE(e->SelectSearchResult(nullptr, 0));
}

TEST_F(TextEditorTest, ALongFileShowsItsBeginningAtOnceAndTheRestFollowsAsNoEdit)
{
    QByteArray bytes;
    for (int i = 0; bytes.size() <= TQzTextEdit::kLoadAtOnceChars + TQzTextEdit::kStepChars; ++i)
        bytes += "line " + QByteArray::number(i) + " of a long file\n";
    const qsizetype needleAt = bytes.size() + 4;
    bytes += "the needle\nlast line";
    const QString full = QString::fromLatin1(bytes);
    const QString path = dir.write("long.txt", bytes);
    QTextDocument* doc = e->memEditor->document();
    auto waitLoaded = [&] {
        for (int i = 0; i < 1000 && e->memEditor->IsLoading(); ++i)
            QCoreApplication::processEvents();
        return !e->memEditor->IsLoading();
    };

    // The lines still to come are found and selected: a search and a full-text hit complete the text.
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(e->memEditor->IsLoading());
    EXPECT_LT(doc->characterCount(), full.size());
    EXPECT_TRUE(e->memEditor->isReadOnly()) << "nothing typed lands between two steps";
    find(QStringLiteral("needle"));
    EXPECT_FALSE(e->memEditor->IsLoading());
    EXPECT_EQ(selStart(), needleAt);
    EXPECT_EQ(e->memEditor->toPlainText(), full);
    EXPECT_FALSE(e->memEditor->isReadOnly());
    ASSERT_TRUE(open(path));
    TSearchResultList hits;
    auto hit = std::make_unique<TSearchResult>();
    hit->MatchDocProp = TDocPropType::dptDocContent;
    hit->MatchStart = int(needleAt);
    hit->MatchLen = 6;
    hits.Add(std::move(hit));
    EXPECT_TRUE(e->SelectSearchResult(&hits, 0));
    EXPECT_EQ(selected(), QStringLiteral("needle"));

    // Left to the event loop, the steps give the whole text, unmodified, with nothing to undo; the
    // line numbers' gutter is as wide from the start as at the end.
    ASSERT_TRUE(open(path));
    const int gutter = e->memEditor->GutterWidth();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(e->memEditor->GutterWidth(), gutter);
    EXPECT_EQ(e->memEditor->toPlainText(), full);
    EXPECT_FALSE(e->IsModified());
    EXPECT_FALSE(e->actSave->isEnabled());
    EXPECT_FALSE(doc->isUndoAvailable());
    EXPECT_TRUE(e->memEditor->ModifiedLines().isEmpty()) << "no line is marked as changed";
    EXPECT_FALSE(e->memEditor->isReadOnly());
    e->memEditor->insertPlainText(QStringLiteral("x"));
    EXPECT_TRUE(doc->isUndoAvailable()) << "what the user types can be undone as before";

    // A key completes the text first: Ctrl+End goes to its very end.
    ASSERT_TRUE(open(path));
    QTest::keyClick(e->memEditor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(e->memEditor->textCursor().position(), full.size());

    // A long UTF-8 file with its mark and CR LF breaks comes back byte for byte when saved.
    QByteArray crlf("\xEF\xBB\xBF");
    for (int i = 0; crlf.size() <= TQzTextEdit::kLoadAtOnceChars + TQzTextEdit::kStepChars; ++i)
        crlf += "r\xC3\xA9sum\xC3\xA9 " + QByteArray::number(i) + "\r\n";
    const QString crlfPath = dir.write("crlf.txt", crlf);
    ASSERT_TRUE(open(crlfPath));
    EXPECT_TRUE(e->memEditor->IsLoading());
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(e->memEditor->toPlainText(),
              QString::fromUtf8(crlf.mid(3)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(e->FileFormat().LineBreak, QStringLiteral("\r\n"));
    EXPECT_TRUE(e->SaveFile(true));
    EXPECT_EQ(readAll(crlfPath), crlf);

    // A file that is not UTF-8 stays read-only after its last step.
    ASSERT_TRUE(open(dir.write("latin.txt", bytes + "\xE9t\xE9")));
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(e->memEditor->isReadOnly());

    // Another file, or closing, drops what was still to come of the last one.
    ASSERT_TRUE(open(path));
    ASSERT_TRUE(open(dir.write("short.txt", "short\n")));
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(e->memEditor->toPlainText(), QStringLiteral("short\n"));
    ASSERT_TRUE(open(path));
    EXPECT_TRUE(e->CloseFile(true, false));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(e->memEditor->toPlainText().isEmpty());
    EXPECT_FALSE(e->memEditor->isReadOnly());
}

TEST_F(TextEditorTest, FindNextAndPreviousStopAtTheEndsAndCollapseTheSelection)
{
    ASSERT_TRUE(open(dir.write("f.txt", "Cat and cat\nconcat cat.\n")));
    auto* box = find(QStringLiteral("cat"), true, false);
    EXPECT_EQ(selStart(), 0) << "typing selects the first match from the top";
    const int before = TfrmQzSynEditMiniSearchDialog::NoMoreResultCount();
    QList<int> starts;
    while (box->DoSearch(false, true, true))
        starts << selStart();
    EXPECT_EQ(starts, (QList<int>{8, 19}));
    EXPECT_EQ(TfrmQzSynEditMiniSearchDialog::NoMoreResultCount(), before + 1);
    QTextCursor c = e->memEditor->textCursor();
    EXPECT_FALSE(c.hasSelection());
    EXPECT_EQ(c.position(), 22) << "the caret stays at the end of the last match";

    starts.clear();
    while (box->DoSearch(true, true, true))
        starts << selStart();
    EXPECT_EQ(starts, (QList<int>{19, 8, 0}));
    EXPECT_EQ(e->memEditor->textCursor().position(), 0) << "and at the start of the first one";

    // Case: only the capitalised one; no whole-word rule: "concat" too.
    find(QStringLiteral("Cat"), false, true);
    EXPECT_EQ(selStart(), 0);
    EXPECT_FALSE(box->DoSearch(false, true, false));
    find(QStringLiteral("cat"), false, false);
    starts = {selStart()};
    while (box->DoSearch(false, true, false))
        starts << selStart();
    EXPECT_EQ(starts, (QList<int>{0, 8, 15, 19}));
}

TEST_F(TextEditorTest, TheHighlighterPaintsTheVisibleMatchesUntilTheBoxCloses)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("line %1 has a word here\n").arg(i);
    ASSERT_TRUE(open(dir.write("many.txt", text.toUtf8())));
    e->resize(600, 300);
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.get()));
    auto* box = find(QStringLiteral("word"));
    const auto painted = e->memEditor->SearchHighlighter()->PaintedMatches();
    // Every visible line but the one whose match is selected; far fewer than the 400 lines.
    EXPECT_GT(painted.size(), 3);
    EXPECT_LT(painted.size(), 60);
    for (const auto& [pos, len] : painted) {
        EXPECT_EQ(len, 4);
        EXPECT_NE(pos, selStart());
    }
    // Scrolling to the end paints the matches there.
    e->memEditor->moveCursor(QTextCursor::End);
    const int last = e->memEditor->document()->lastBlock().previous().position();
    bool seen = false;
    for (const auto& m : e->memEditor->SearchHighlighter()->PaintedMatches())
        seen = seen || m.first > last;
    EXPECT_TRUE(seen);
    box->reject();
    EXPECT_TRUE(e->memEditor->SearchHighlighter()->PaintedMatches().isEmpty());
}

TEST_F(TextEditorTest, WordWrapIsTheStoredChoiceAndTheToggleChangesIt)
{
    EXPECT_TRUE(e->WordWrap()) << "wraps by default";
    e->actWordWrap->trigger();
    EXPECT_FALSE(e->WordWrap());
    EXPECT_FALSE(e->actWordWrap->isChecked());
}

namespace {
/// The text with a "|" where the caret stands.
void setWithCaret(QPlainTextEdit* edit, QString text)
{
    const qsizetype at = text.indexOf(u'|');
    text.remove(at, 1);
    edit->setPlainText(text);
    QTextCursor c = edit->textCursor();
    c.setPosition(int(at));
    edit->setTextCursor(c);
}

QString withCaret(const QPlainTextEdit* edit)
{
    QString text = edit->toPlainText();
    return text.insert(edit->textCursor().position(), u'|');
}
} // namespace

TEST_F(TextEditorTest, EnterTabBackspaceAndEndFollowTheIndentation)
{
    const struct
    {
        const char* before;
        Qt::Key key;
        const char* after;
    } cases[] = {
        // Enter keeps the indentation of the line, tabs and spaces as they are.
        {"    indented line|", Qt::Key_Return, "    indented line\n    |"},
        {"\t  tabbed|", Qt::Key_Enter, "\t  tabbed\n\t  |"},
        {"    split| here", Qt::Key_Return, "    split\n    | here"},
        {"  |  in the indentation", Qt::Key_Return, "  \n  |  in the indentation"},
        {"|    at the start", Qt::Key_Return, "\n|    at the start"},
        {"plain|", Qt::Key_Return, "plain\n|"},
        // Tab lines up with the next word of the nearest line above that reaches past the caret.
        {"name    value\n|", Qt::Key_Tab, "name    value\n        |"},
        {"name    value  more\nx       |", Qt::Key_Tab, "name    value  more\nx       ~~~~~~~|"},
        {"a b\n\nlong line here\n     |", Qt::Key_Tab, "a b\n\nlong line here\n          |"},
        {"short\n      |", Qt::Key_Tab, "short\n      \t|"}, // nothing above reaches: a plain tab
        {"lastword\nab|", Qt::Key_Tab, "lastword\nab\t|"},   // no word after the caret above
        // Backspace in the indentation goes back to an outer indentation, blank lines skipped.
        {"top\n    one\n\n        two\n        |x", Qt::Key_Backspace, "top\n    one\n\n        two\n    |x"},
        {"top\n    one\n        |", Qt::Key_Backspace, "top\n    one\n    |"},
        {"    |", Qt::Key_Backspace, "|"},
        {"\t\t|x", Qt::Key_Backspace, "|x"},
        {"  a\n\t|b", Qt::Key_Backspace, "  a\n  |b"}, // the tab makes way for two spaces
        {"text  ab|c", Qt::Key_Backspace, "text  a|c"},
        {"|", Qt::Key_Backspace, "|"},
        // End first stops after the last non-blank character, then goes to the real end.
        {"|text   ", Qt::Key_End, "text|   "},
        {"text|   ", Qt::Key_End, "text   |"},
        {"te|xt", Qt::Key_End, "text|"},
        {"  |  ", Qt::Key_End, "    |"},
    };
    TQzTextEdit* edit = e->memEditor;
    e->SetWordWrap(false);
    for (const auto& c : cases) {
        setWithCaret(edit, QString::fromUtf8(c.before));
        QTest::keyClick(edit, c.key);
        EXPECT_EQ(withCaret(edit), QString::fromUtf8(c.after).replace(u'~', u' ')) << c.before << " + key " << c.key;
    }

    // Shift+End selects up to the same place; each key is one step to undo.
    setWithCaret(edit, QStringLiteral("|text  "));
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("text"));
    setWithCaret(edit, QStringLiteral("    one|"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(withCaret(edit), QStringLiteral("    one|"));
    // A read-only text takes none of it.
    setWithCaret(edit, QStringLiteral("    one|"));
    edit->setReadOnly(true);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("    one"));
}

// The highlighter's selections (the active line, the matches) are cursors of the document, which keep
// their place as it changes. A text let go (the editor's close) or shown afresh resets the document,
// and selections the highlighter made while it was reset were no longer its cursors: they kept a
// stale place, and the document freed its own data under them as it went, so that the editor's end
// read freed memory.
TEST_F(TextEditorTest, TheHighlightersSelectionsFollowTheTextAfterItIsLetGoOrShownAfresh)
{
    // Long enough to scroll: the reset brings the view back to the top, and the highlighter hears it.
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + " has a cat\n";
    ASSERT_TRUE(open(dir.write("cats.txt", text)));
    e->resize(600, 300);
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e.get()));
    TQzSynEditSearchHighlighter* highlighter = e->memEditor->SearchHighlighter();
    highlighter->SetPattern(QStringLiteral("cat"), TTextSearchOptions());
    const struct
    {
        const char* Name;
        std::function<void()> Reset;
    } resets[] = {
        {"the file let go", [&] { ASSERT_TRUE(e->CloseFile(false, false)); }},
        {"a text shown afresh", [&] { e->memEditor->SetTextInSteps(QString::fromUtf8(text), false); }},
    };
    for (const auto& r : resets) {
        SCOPED_TRACE(r.Name);
        ASSERT_TRUE(e->GetFilePath().isEmpty() ? open(dir.file("cats.txt")) : true);
        e->memEditor->moveCursor(QTextCursor::End);
        QTest::keyClicks(e->memEditor, QStringLiteral("one more cat"));
        QCoreApplication::processEvents();
        ASSERT_GT(e->memEditor->verticalScrollBar()->value(), 0);
        r.Reset();
        QCoreApplication::processEvents();
        // Text put in front: every selection of the document moves on with what it marks.
        const QList<QTextEdit::ExtraSelection> before = e->memEditor->extraSelections();
        ASSERT_FALSE(before.isEmpty());
        QList<int> places;
        for (const auto& s : before)
            places << s.cursor.position();
        {
            const QSignalBlocker quiet(e->memEditor); // the highlighter makes no new selections meanwhile
            QTextCursor(e->memEditor->document()).insertText(QStringLiteral("front "));
        }
        const QList<QTextEdit::ExtraSelection> after = e->memEditor->extraSelections();
        ASSERT_EQ(after.size(), before.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            EXPECT_EQ(after.at(i).cursor.position(), places.at(i) + 6) << "selection " << i;
        QCoreApplication::processEvents();
    }
}
