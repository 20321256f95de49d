/*
 * Checks the text, counts and page numbers read from .docx files, and how failures to read them
 * are reported. Most tests write a small package to a temporary folder and read it back, either by
 * path through ExtractPlainTextFromWordFile or as a document opened in the native engine; a few
 * skip the file and hand DocxText parsed XML or a plain string. Tables of cases pair the input
 * with the exact result, and a failing case prints its name, text or path. The native
 * application's list of open documents outlasts a single call, so a test closes what it opens.
 */
#include "DocxFixture.h"
#include "docx/DocxText.h"
#include "docx/QzMsWordUtils.h"
#include "TestUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using QzWordEngine::TQzMsWordUtils;

namespace {

// Goes through a real file because the extraction takes a path. The body is only what stands
// inside the body element; WriteBody makes the package around it.
QString textOf(const QByteArray& body)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("t.docx"));
    DocxFixture::WriteBody(path, body);
    return TQzMsWordUtils::ExtractPlainTextFromWordFile(path);
}

// Sets nothing but the file name and leaves the other arguments at their defaults. The document
// stays in the native application's list until the caller closes it.
IWordDocumentPtr open(const QString& path)
{
    TWordOpenArgs args;
    args.FileName = path;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

/// An application that is not the native engine (as an office instance is not): it hands every
/// call to the native engine, refuses the first `FailOpens` opens as a busy office would, and
/// remembers which files it opened.
class TOtherApplication : public IWordApplication, public IWordDocuments
{
public:
    // Counts down on every open, so it passes below zero after the last refusal and refuses
    // nothing more. With 1, the first open throws and leaves 0, the second finds 0, succeeds and
    // leaves -1. A test that wants another refusal has to set it again.
    int FailOpens = 0;
    QStringList Opened;

    // The object is its own document list. The pointer is built on an empty shared_ptr, so it owns
    // nothing and does not keep the object alive: the application must outlive every list taken
    // from it. An owning pointer made from `this` would delete the object a second time.
    IWordDocumentsPtr Documents() override { return {std::shared_ptr<IWordDocuments>(), this}; }
    // Count and Item show the native engine's documents, so a file a test opened natively looks,
    // through this object, as if the instance had it open already. The copy test below relies on
    // that.
    int Count() override { return native()->Documents()->Count(); }
    IWordDocumentPtr Item(int index) override { return native()->Documents()->Item(index); }
    IWordDocumentPtr Open(const TWordOpenArgs& args) override
    {
        // Noted before the refusal, so a rejected attempt is in the list too: one refusal followed
        // by a success on the same file gives two entries.
        Opened << args.FileName;
        if (FailOpens-- > 0)
            throw EOleException(QStringLiteral("Call was rejected by callee"), WordErrorCodes::Failed);
        return native()->Documents()->Open(args);
    }
    IWordDocumentPtr Add(const QString& t, bool n, int d, bool v) override
    {
        return native()->Documents()->Add(t, n, d, v);
    }
    IWordDocumentPtr ActiveDocument() override { return native()->ActiveDocument(); }
    QString Version() override { return QStringLiteral("16.0"); }
    void SetDisplayAlerts(int) override {}
    void SetWarnBeforeSavingPrintingSendingMarkup(bool) override {}
    bool ScreenUpdating() override { return true; }
    void SetScreenUpdating(bool) override {}
    bool ShowWindowsInTaskbar() override { return false; }
    void SetShowWindowsInTaskbar(bool) override {}
    QList<TWordAddin> COMAddIns() override { return {}; }
    QList<TWordFileConverter> FileConverters() override { return {}; }
    void SetNormalTemplateSaved(bool) override {}
    void OrganizerCopy(const QString& s, const QString& d, const QString& n, int o) override
    {
        native()->OrganizerCopy(s, d, n, o);
    }
    void Quit() override {}

private:
    static IWordApplicationPtr native() { return TQzMsWordUtils::NativeApplication(); }
};

} // namespace

TEST(DocxText, ExtractionFollowsWordsContentRange)
{
    struct Case
    {
        const char* Name;
        QByteArray Body;
        QString Expected;
    };
    // The expected strings spell out the separators: CR ends a paragraph, a tab element gives \t,
    // a plain break \v and a page break \f, hence "a\tb\vc\fd\r" for a, b, c and d. In the
    // deleted-mark case the first paragraph loses its CR and runs into the second, giving "first
    // second\r", while "last" keeps its CR although its mark is deleted too, as no paragraph
    // follows that it could join.
    const Case cases[] = {
        {"paragraphs end with CR, empty one too", "<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:p/>",
         QStringLiteral("Hello\r\r")},
        {"runs join; a preserved blank stays",
         R"(<w:p><w:r><w:t>one</w:t></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t>two</w:t></w:r></w:p>)",
         QStringLiteral("one two\r")},
        {"tab, line break, page break; tab stops of the paragraph are not text",
         R"(<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:br w:type="page"/><w:t>d</w:t></w:r></w:p>)",
         QStringLiteral("a\tb\vc\fd\r")},
        {"complex field gives its result, not its code",
         R"(<w:p><w:r><w:t xml:space="preserve">Page </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>7</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)",
         QStringLiteral("Page 7\r")},
        {"simple field and hyperlink give their text",
         R"(<w:p><w:fldSimple w:instr=" DATE "><w:r><w:t>today</w:t></w:r></w:fldSimple><w:hyperlink r:id="x"><w:r><w:t> link</w:t></w:r></w:hyperlink></w:p>)",
         QStringLiteral("today link\r")},
        {"tracked deletion skipped, insertion kept",
         R"(<w:p><w:r><w:t>keep</w:t></w:r><w:del w:id="1" w:author="a"><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins w:id="2" w:author="a"><w:r><w:t>new</w:t></w:r></w:ins></w:p>)",
         QStringLiteral("keepnew\r")},
        {"one branch of alternate content",
         R"(<w:p><mc:AlternateContent><mc:Choice Requires="w14"><w:r><w:t>choice</w:t></w:r></mc:Choice><mc:Fallback><w:r><w:t>fallback</w:t></w:r></mc:Fallback></mc:AlternateContent></w:p>)",
         QStringLiteral("choice\r")},
        {"table cells are paragraphs",
         R"(<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr><w:tc><w:tcPr/><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)",
         QStringLiteral("a\rb\r\r")},
        {"text boxes follow the story's text (as Word counts them); drawings and footnote marks give nothing",
         R"(<w:p><w:r><w:t>body</w:t></w:r><w:r><w:drawing><wp:anchor><wps:txbx><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx></wp:anchor></w:drawing></w:r><w:r><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>vml</w:t></w:r></w:p></w:txbxContent></v:textbox></w:pict></w:r><w:r><w:footnoteReference w:id="1"/></w:r></w:p>)",
         QStringLiteral("body\rboxed\rvml\r")},
        {"a text box stored as drawing and as VML fallback is read once",
         R"(<w:p><w:r><w:t>cap</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wps:txbx><w:txbxContent><w:p><w:r><w:t>Sidebar</w:t></w:r></w:p></w:txbxContent></wps:txbx></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>Sidebar</w:t></w:r></w:p></w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>)",
         QStringLiteral("cap\rSidebar\r")},
        {"a paragraph mark deleted in a tracked change joins the paragraphs; the last mark stays",
         R"(<w:p><w:pPr><w:rPr><w:del w:id="3" w:author="a"/></w:rPr></w:pPr><w:r><w:t xml:space="preserve">first </w:t></w:r></w:p><w:p><w:r><w:t>second</w:t></w:r></w:p><w:p><w:pPr><w:rPr><w:del w:id="4" w:author="a"/></w:rPr></w:pPr><w:r><w:t>last</w:t></w:r></w:p><w:sectPr/>)",
         QStringLiteral("first second\rlast\r")},
        {"content controls and math",
         R"(<w:sdt><w:sdtPr><w:alias w:val="x"/></w:sdtPr><w:sdtContent><w:p><w:r><w:t>ctl</w:t></w:r><m:oMath><m:r><m:t>x=1</m:t></m:r></m:oMath></w:p></w:sdtContent></w:sdt>)",
         QStringLiteral("ctlx=1\r")},
        {"section break paragraph and final section properties give no text",
         R"(<w:p><w:pPr><w:sectPr><w:pgSz w:w="100" w:h="100"/></w:sectPr></w:pPr><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p><w:sectPr/>)",
         QStringLiteral("one\rtwo\r")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(c.Body), c.Expected) << c.Name;
}

// A prefix is only a local name for a namespace, so a document that binds x instead of w to the
// Word namespace is just as valid. Looking for literal w: names in the stored XML would find no
// text here.
TEST(DocxText, OtherPrefixForTheWordNamespaceIsUnderstood)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("p.docx"));
    DocxFixture::Write(
        path,
        {{QStringLiteral("word/document.xml"),
          R"(<?xml version="1.0"?><x:document xmlns:x="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><x:body><x:p><x:r><x:t>odd</x:t></x:r></x:p></x:body></x:document>)"}});
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(path), QStringLiteral("odd\r"));
}

TEST(DocxText, TextReadAsItIsShown)
{
    // What an office shows in another form than the file stores it, with and without the options.
    DocxText::TTextOptions shown;
    // Drops a field whole, result included; by default the result is kept and only the field's
    // code is left out.
    shown.FieldResults = false;
    // By default a symbol element gives no text. With this set its character code does: F0DA comes
    // out as U+00DA, 03B1 stays U+03B1, and zz, which is no hexadecimal number, still gives
    // nothing.
    shown.SymbolCharacters = true;
    // Leaves out the paragraph end after a drop cap, so "D" and "rop" read as "Drop". A frame
    // whose dropCap is "none" keeps its own paragraph.
    shown.JoinDropCaps = true;
    // Plain is the text with default options, Shown the text with the three set above. In the
    // nested case the inner result x lies in the code part of the outer field, so it is missing
    // even from Plain, which keeps y, z and T; Shown keeps only z, which stands outside both
    // fields. Removing a field leaves the blanks around it, so "on 3 May ok" becomes "on  ok" with
    // two.
    const struct
    {
        const char* Name;
        const char* Body;
        QString Plain;
        QString Shown;
    } cases[] = {
        {"drop cap",
         R"(<w:p><w:pPr><w:framePr w:dropCap="drop" w:lines="3"/></w:pPr><w:r><w:t>D</w:t></w:r></w:p><w:p><w:r><w:t>rop</w:t></w:r></w:p>)",
         QStringLiteral("D\rrop\r"), QStringLiteral("Drop\r")},
        {"framed paragraph, no drop cap",
         R"(<w:p><w:pPr><w:framePr w:dropCap="none"/></w:pPr><w:r><w:t>A</w:t></w:r></w:p><w:p><w:r><w:t>B</w:t></w:r></w:p>)",
         QStringLiteral("A\rB\r"), QStringLiteral("A\rB\r")},
        {"symbol font character",
         R"(<w:p><w:r><w:t xml:space="preserve">a </w:t></w:r><w:r><w:sym w:font="Wingdings" w:char="F0DA"/><w:sym w:font="Symbol" w:char="03B1"/><w:sym w:char="zz"/></w:r></w:p>)",
         QStringLiteral("a \r"), QStringLiteral("a \u00DA\u03B1\r")},
        {"field with a result",
         R"(<w:p><w:r><w:t xml:space="preserve">on </w:t><w:fldChar w:fldCharType="begin"/><w:instrText> DATE </w:instrText><w:fldChar w:fldCharType="separate"/><w:t>3 May</w:t><w:fldChar w:fldCharType="end"/><w:t xml:space="preserve"> ok</w:t></w:r></w:p>)",
         QStringLiteral("on 3 May ok\r"), QStringLiteral("on  ok\r")},
        {"nested fields and a simple one",
         R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/><w:instrText>IF </w:instrText><w:fldChar w:fldCharType="begin"/><w:instrText>DATE</w:instrText><w:fldChar w:fldCharType="separate"/><w:t>x</w:t><w:fldChar w:fldCharType="end"/><w:fldChar w:fldCharType="separate"/><w:t>y</w:t><w:fldChar w:fldCharType="end"/><w:t>z</w:t></w:r><w:fldSimple w:instr="TITLE"><w:r><w:t>T</w:t></w:r></w:fldSimple></w:p>)",
         QStringLiteral("yzT\r"), QStringLiteral("z\r")},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        // The wrapper gives the fragment a single root, which is what StoryText receives. It binds
        // w to a made-up URI, so the expected texts hold only if StoryText does not insist on the
        // real Word namespace.
        const QByteArray xml = QByteArray("<w:body xmlns:w=\"urn:w\">") + c.Body + "</w:body>";
        // Stops the test when the fragment does not parse, since the comparisons after it would
        // then say nothing about StoryText.
        ASSERT_TRUE(doc.load_string(xml.constData())) << c.Name;
        EXPECT_EQ(DocxText::StoryText(doc.document_element()), c.Plain) << c.Name;
        EXPECT_EQ(DocxText::StoryText(doc.document_element(), shown), c.Shown) << c.Name;
    }
}

TEST(DocxText, CountsFollowWordsRules)
{
    struct Case
    {
        QString Text;
        // Chars leaves blanks out and CharsWithSpaces adds them; paragraph ends are in neither.
        // Only paragraphs with text count, so a lone CR gives four zeros.
        qint64 Words, Chars, CharsWithSpaces, Paragraphs;
    };
    // Third case traced: well-known, "fact,", isn't, "it?" and Next are 5 words of 10 + 5 + 5 + 3
    // + 4 = 27 characters. Two leading blanks, the tab and two single blanks add 5, making 32, and
    // the empty paragraph is not counted, leaving 2. The control character literal is cut into
    // pieces because a hex escape takes in every hex digit after it, so \x01 directly before b
    // would read as another character. The NUL case passes its length of 6, as a search for the
    // terminator would stop after x.
    const Case cases[] = {
        {QStringLiteral("\r"), 0, 0, 0, 0},
        {QStringLiteral("Hello world\r"), 2, 10, 11, 1},
        {QStringLiteral("  well-known\tfact, isn't it?\r\rNext\r"), 5, 27, 32, 2},
        {QStringLiteral("a\u00A0b\r"), 1, 3, 3, 1},              // a non-breaking space joins
        {QStringLiteral("line\vbreak\r"), 2, 9, 9, 1},           // a manual line break separates
        {QStringLiteral("\u65E5\u672C\u8A9E ok\r"), 4, 5, 6, 1}, // each East Asian character is a word
        {QStringLiteral("\U0001F600 x\r"), 2, 2, 3, 1},          // a character outside the BMP is one
        // Control characters break words without counting; DEL and NUL are characters of a word.
        {QStringLiteral("a\x01"
                        "b\x0E"
                        "c\x1F"
                        "d\x7F"
                        "e\n\f"
                        "f\r"),
         5, 7, 7, 1},
        {QStringView(u"x\0y z\r", 6).toString(), 2, 4, 5, 1},
        // ASCII and other text in turn: an em space is a blank counted with the spaces.
        {QStringLiteral("caf\u00E9 na\u00EFve\u2003end\rtwo\r\r"), 4, 15, 17, 2},
    };
    for (const Case& c : cases) {
        const DocxText::TTextCounts n = DocxText::Count(c.Text);
        EXPECT_EQ(n.Words, c.Words) << c.Text.toStdString();
        EXPECT_EQ(n.Characters, c.Chars) << c.Text.toStdString();
        EXPECT_EQ(n.CharactersWithSpaces, c.CharsWithSpaces) << c.Text.toStdString();
        EXPECT_EQ(n.Paragraphs, c.Paragraphs) << c.Text.toStdString();
    }
}

TEST(DocxText, DocumentCountsAndPagesFromAppXml)
{
    QuireTest::TempDir dir;
    const QString withPages = dir.file(QStringLiteral("w.docx"));
    // 5 + 6 + 5 = 16 letters, and the two blanks make 18 with spaces.
    const QByteArray body = "<w:p><w:r><w:t>Three little words</w:t></w:r></w:p>";
    DocxFixture::Write(withPages,
                       {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml(body)},
                        {QStringLiteral("docProps/app.xml"),
                         DocxFixture::AppXml("<Pages>4</Pages><Words>3</Words><Company>ACME</Company>")}});
    const QString noPages = dir.file(QStringLiteral("n.docx"));
    DocxFixture::WriteBody(noPages, body);

    const IWordDocumentPtr doc = open(withPages);
    EXPECT_EQ(TQzMsWordUtils::GetWordCount(doc), 3);
    EXPECT_EQ(TQzMsWordUtils::GetCharCount(doc, false), 16);
    EXPECT_EQ(TQzMsWordUtils::GetCharCount(doc, true), 18);
    // The number comes from the Pages element stored in app.xml; a text this short would not fill
    // four pages.
    EXPECT_EQ(TQzMsWordUtils::GetPageCount(doc), std::optional<int>(4));
    EXPECT_TRUE(doc->Saved()); // reading counts leaves the document saved
    EXPECT_EQ(doc->BuiltInDocumentProperty(WordBuiltinProperty::Company).toString(), QStringLiteral("ACME"));

    const IWordDocumentPtr other = open(noPages);
    EXPECT_EQ(TQzMsWordUtils::GetPageCount(other), std::nullopt); // unknown, never a guess
    other->Close(false);

    // After our own change the stored page count no longer holds: unknown now and gone from the
    // file, while the other statistics are brought up to date and unknown members stay.
    TQzMsWordUtils::SetDocumentContentAsPlainText(doc, QStringLiteral("Now five words are here"));
    EXPECT_EQ(TQzMsWordUtils::GetPageCount(doc), std::nullopt);
    // Counted from the new text, no longer the 3 of the file as it was opened.
    EXPECT_EQ(TQzMsWordUtils::GetWordCount(doc), 5);
    // Has to come before the part is read back, because ReadPart looks at the file on disk and not
    // at the open document.
    doc->Save();
    doc->Close(false);
    const QByteArray app = DocxFixture::ReadPart(withPages, QStringLiteral("docProps/app.xml"));
    EXPECT_FALSE(app.contains("<Pages>"));
    EXPECT_TRUE(app.contains("<Words>5</Words>"));
    EXPECT_TRUE(app.contains("<Company>ACME</Company>"));
}

TEST(DocxText, FirstCharactersAndTrim)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("s.docx"));
    DocxFixture::WriteBody(
        path, "<w:p><w:r><w:t xml:space=\"preserve\">  A forty character text for the synopsis  </w:t></w:r></w:p>");
    const IWordDocumentPtr doc = open(path);
    // 100 is more than the whole text has, so the limit cuts nothing; the blanks at both ends and
    // the paragraph end are trimmed away.
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentByLength(doc, 100, true),
              QStringLiteral("A forty character text for the synopsis"));
    // Untrimmed, the leading blanks use up part of the length: two blanks, A, a blank and "for"
    // make 7.
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentByLength(doc, 7, false), QStringLiteral("  A for"));
    // The full content keeps the CR of its last paragraph when it is not trimmed.
    EXPECT_EQ(TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false).right(1), QStringLiteral("\r"));
    doc->Close(false);
}

TEST(DocxText, BrokenFilesGiveClearErrors)
{
    QuireTest::TempDir dir;
    const QString garbage = dir.write(QStringLiteral("garbage.docx"), QByteArray(2000, 'x'));
    // The next two files share this beginning. What tells them apart is the stream name added to
    // one of them: with it the file is reported as needing a password, without it as corrupt.
    const QByteArray cfb = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0');
    // The name is stored as UTF-16, so its 16 letters take 32 bytes. fromRawData does not copy,
    // which holds here because a string literal lives as long as the program.
    const QByteArray stream = QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptedPackage"), 32);
    const QString encrypted = dir.write(QStringLiteral("secret.docx"), cfb + stream + QByteArray(64, '\0'));
    const QString legacy = dir.write(QStringLiteral("old.docx"), cfb);
    const QString noMain = dir.file(QStringLiteral("nomain.docx"));
    // A package that can be opened but has no main document part.
    DocxFixture::Write(noMain, {{QStringLiteral("word/other.xml"), "<x/>"}});
    const QString badXml = dir.file(QStringLiteral("badxml.docx"));
    // The part is there, but its elements are never closed, so it fails as XML and not as a
    // package.
    DocxFixture::Write(badXml, {{QStringLiteral("word/document.xml"), "<w:document><w:body><w:p>"}});
    QByteArray cut = DocxFixture::Package({{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p/>")}});
    // Takes off the last third. A zip archive keeps its central directory at the end, so what
    // remains still begins like a package but has lost its list of parts.
    cut.chop(cut.size() / 3);
    const QString truncated = dir.write(QStringLiteral("truncated.docx"), cut);

    struct Case
    {
        QString Path;
        qint32 Code;
    };
    // Each file goes through both ways in. Extraction has to raise the expected code with the path
    // in its message, and opening the same file as a document has to raise as well.
    for (const Case& c :
         {Case{garbage, WordErrorCodes::FileCorrupt}, Case{encrypted, WordErrorCodes::PasswordIncorrect},
          Case{legacy, WordErrorCodes::FileCorrupt}, Case{noMain, WordErrorCodes::FileCorrupt},
          Case{badXml, WordErrorCodes::FileCorrupt}, Case{truncated, WordErrorCodes::FileCorrupt}}) {
        try {
            TQzMsWordUtils::ExtractPlainTextFromWordFile(c.Path);
            // Records the failure without leaving the loop, so the remaining files are still
            // tried.
            ADD_FAILURE() << "no error for " << c.Path.toStdString();
        } catch (const EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code) << c.Path.toStdString();
            EXPECT_TRUE(e.Message().contains(c.Path)) << e.Message().toStdString();
        }
        TWordOpenArgs args;
        args.FileName = c.Path;
        EXPECT_THROW(TQzMsWordUtils::NativeApplication()->Documents()->Open(args), EOleException);
    }

    const QString missing = dir.file(QStringLiteral("missing.docx"));
    try {
        TQzMsWordUtils::ExtractPlainTextFromWordFile(missing);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        // The compared text ends at the minus sign: the code must be negative, but its digits are
        // left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("File does NOT exist: ") + missing
                                           + QStringLiteral(": File Extension:.docx; ErrorCode: -")))
            << e.Message().toStdString();
    }
}

TEST(DocxText, WhatIsNotARegularFileIsMissingAndLargePackagesAreReadPartByPart)
{
    QuireTest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("folder.docx"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pipe = dir.file(QStringLiteral("pipe.docx"));
    // Opening a pipe for reading blocks until something opens it for writing, and nothing does
    // here. Code that opened the path before looking at its kind would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Neither is waited on nor read: both are reported as missing, as a missing file is.
    for (const QString& path : {folder, pipe, QString()}) {
        try {
            TQzMsWordUtils::ExtractPlainTextFromWordFile(path);
            ADD_FAILURE() << path.toStdString();
        } catch (const EOleException& e) {
            EXPECT_EQ(e.ErrorCode(), WordErrorCodes::FileNotFound);
            // For the empty path this compares the fixed words only, as there is no name to follow
            // them.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("File does NOT exist: ") + path))
                << e.Message().toStdString();
        }
        TWordOpenArgs args;
        args.FileName = path;
        EXPECT_THROW(TQzMsWordUtils::NativeApplication()->Documents()->Open(args), EOleException);
    }

    // A package over 16 MB (a large picture that does not compress) is read part by part.
    QByteArray picture(17 << 20, Qt::Uninitialized);
    // A fixed start value gives the same bytes on every run.
    quint32 seed = 12345;
    for (char& c : picture) {
        // The unsigned product wraps modulo 2^32, which is well defined and part of the generator.
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after a short period
        // and would let the data compress.
        c = char(seed >> 24);
    }
    const QString big = dir.file(QStringLiteral("big.docx"));
    DocxFixture::Write(
        big,
        {{QStringLiteral("word/document.xml"), DocxFixture::DocumentXml("<w:p><w:r><w:t>Big one</w:t></w:r></w:p>")},
         {QStringLiteral("word/media/image1.bin"), picture}});
    // Makes sure the case is what it claims to be: 17 MB of picture must still be over 16 MB once
    // packed. Had it compressed below that, the extraction below would pass without testing a
    // large package.
    ASSERT_GT(QFileInfo(big).size(), 16 << 20);
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(big), QStringLiteral("Big one\r"));
    // An encrypted document that large is still recognised from its first bytes.
    const QByteArray cfb = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(600, '\0');
    const QByteArray stream = QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptedPackage"), 32);
    // The stream name begins at byte 608, ahead of 17 MB of filler, so it can be found without
    // reading the whole file.
    const QString secret = dir.write(QStringLiteral("secret.docx"), cfb + stream + picture);
    try {
        TQzMsWordUtils::ExtractPlainTextFromWordFile(secret);
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_EQ(e.ErrorCode(), WordErrorCodes::PasswordIncorrect) << e.Message().toStdString();
    }
}

TEST(DocxText, ExtractionFromManyThreadsAtOnce)
{
    QuireTest::TempDir dir;
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << dir.file(QStringLiteral("d%1.docx").arg(i));
        DocxFixture::WriteBody(paths.last(), "<w:p><w:r><w:t>doc " + QByteArray::number(i) + "</w:t></w:r></w:p>");
    }
    // Threads only add to this counter and the test compares it once at the end, so an operation
    // that gives a wrong text or count shows up as a missing success.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // All threads walk the same eight paths, so one file may be open and being extracted
            // in several threads at the same moment. An exception leaving this function would end
            // the whole test program, not just this test.
            for (int round = 0; round < 10; ++round)
                for (int i = 0; i < paths.size(); ++i) {
                    TWordOpenArgs args;
                    args.FileName = paths[i];
                    const IWordDocumentPtr d = TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
                    // Text and count must both be right for a success; "doc 3", for instance, is
                    // two words.
                    if (TQzMsWordUtils::ExtractPlainTextFromWordFile(paths[i]) == QStringLiteral("doc %1\r").arg(i)
                        && TQzMsWordUtils::GetWordCount(d) == 2)
                        ++good;
                    d->Close(false);
                }
        });
    // The threads use the paths, the counter and the files by reference, so they have to be
    // finished before the total is read and before any of these goes away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 4 * 10 * 8);
}

TEST(DocxText, ExtractionThroughAnOfficeInstanceRetriesAndReadsACopy)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("chapter.docx"));
    DocxFixture::WriteBody(path, "<w:p><w:r><w:t>Chapter text</w:t></w:r></w:p>");
    auto app = std::make_shared<TOtherApplication>();

    // A refused open is tried again; the user's own file is opened when no copy is needed.
    app->FailOpens = 1;
    EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(path, app), QStringLiteral("Chapter text\r"));
    // Two entries for one extraction, the refused attempt and the one that worked, both on the
    // user's own path and not on a copy.
    EXPECT_EQ(app->Opened, (QStringList{path, path}));

    // Asked to, or when the instance has the file open already, it reads a temporary copy and
    // removes it afterwards; the document is closed again.
    const IWordDocumentPtr held = open(path);
    // With true the copy is asked for. With false nothing asks for it, and the document held open
    // above is the only reason to make one.
    for (bool force : {true, false}) {
        // FailOpens is below zero since the first extraction, so nothing is refused here and
        // exactly one open is expected.
        app->Opened.clear();
        EXPECT_EQ(TQzMsWordUtils::ExtractPlainTextFromWordFile(path, app, QString(), force),
                  QStringLiteral("Chapter text\r"));
        ASSERT_EQ(app->Opened.size(), 1);
        // Opened still has the name of the copy after the file itself is gone, which is how the
        // test can check both its prefix and its removal.
        EXPECT_NE(app->Opened[0], path);
        EXPECT_TRUE(QFileInfo(app->Opened[0]).fileName().startsWith(QStringLiteral("TEMP_")));
        EXPECT_FALSE(QFile::exists(app->Opened[0]));
    }
    held->Close(false);
    // With the held document closed too, nothing may be left over: a document the extraction had
    // opened and not closed would still be counted, as this application passes its opens on to the
    // native one.
    EXPECT_EQ(TQzMsWordUtils::NativeApplication()->Documents()->Count(), 0);

    // A failure names the extension and the code, after the history of earlier attempts.
    const QString broken = dir.write(QStringLiteral("broken.docx"), QByteArray(100, 'x'));
    // Refuses the first attempt only, so a later one reaches the native engine, which fails on the
    // content. The message then has to begin with the numbered first failure and end with the code
    // of the last.
    app->FailOpens = 1;
    try {
        TQzMsWordUtils::ExtractPlainTextFromWordFile(broken, app);
        ADD_FAILURE();
    } catch (const EOleException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("1: EOleException: Call was rejected by callee; ")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(": File Extension:.docx; ErrorCode: ")
                                         + QString::number(WordErrorCodes::FileCorrupt)))
            << e.Message().toStdString();
    }
}

// The box text is in the file twice, as a drawing and as its fallback, but counts once: 2 + 3 = 5
// words, where reading both would give 8. The count takes in the box although Content() leaves it
// out, so the two are not measured over the same text.
TEST(DocxText, TextBoxesCountAndFormTheTextFrameStory)
{
    QuireTest::TempDir dir;
    const QString path = dir.file(QStringLiteral("box.docx"));
    DocxFixture::WriteBody(
        path,
        R"(<w:p><w:r><w:t xml:space="preserve">two words</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wps:txbx><w:txbxContent><w:p><w:r><w:t>three more words</w:t></w:r></w:p></w:txbxContent></wps:txbx></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>three more words</w:t></w:r></w:p></w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>)");
    const IWordDocumentPtr doc = open(path);
    EXPECT_EQ(TQzMsWordUtils::GetWordCount(doc), 5);
    EXPECT_EQ(doc->Content()->Text(), QStringLiteral("two words\r")); // the main story alone, as in Word
    EXPECT_EQ(doc->StoryRanges()->Item(WordStory::TextFrame)->Text(), QStringLiteral("three more words\r"));
    doc->Close(false);
}
