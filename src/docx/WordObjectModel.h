#pragma once

// The word-processor object model the program talks to. It mirrors the part of Word's automation
// model that the program uses (application, documents, document, range, paragraphs, sections,
// styles, selection and find, bibliography). Two back-ends implement it: the native OOXML engine
// for documents on disk, and an office session for documents open in a running office instance.
// Callers hold every object through std::shared_ptr and never ask which back-end they have.
//
// Numbers follow Word's conventions so that callers can keep Word's values: collections count
// from 1, Booleans that Word reports as integers are -1 (true) and 0 (false), lengths are points.

#include "foundation/AppBaseException.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <memory>
#include <optional>

/// An automation failure with the numeric code the back-end reported (an HRESULT-style code).
class EOleSysError : public EAppBaseException
{
public:
    EOleSysError(QString message, qint32 errorCode) : EAppBaseException(std::move(message)), FErrorCode(errorCode) {}
    qint32 ErrorCode() const noexcept { return FErrorCode; }
    QString ClassName() const override { return QStringLiteral("EOleSysError"); }

private:
    qint32 FErrorCode;
};

/// An automation failure raised by the document back-end itself, naming its source.
class EOleException : public EOleSysError
{
public:
    EOleException(QString message, qint32 errorCode, QString source = QString())
        : EOleSysError(std::move(message), errorCode), FSource(std::move(source))
    {}
    const QString& Source() const noexcept { return FSource; }
    QString ClassName() const override { return QStringLiteral("EOleException"); }

private:
    QString FSource;
};

/// Error codes the back-ends raise, so callers can tell the common failures apart.
namespace WordErrorCodes {
/// The password was refused (a protected or encrypted document).
inline constexpr qint32 PasswordIncorrect = qint32(0x800A1520u);
/// The file is not a readable document (corrupt or not a word-processing package).
inline constexpr qint32 FileCorrupt = qint32(0x800A175Du);
/// The file does not exist or cannot be read.
inline constexpr qint32 FileNotFound = qint32(0x800A1436u);
/// The member exists in the model but this back-end cannot do it.
inline constexpr qint32 NotSupported = qint32(0x800A11FDu);
/// An index or argument outside the allowed range.
inline constexpr qint32 BadArgument = qint32(0x800A1066u);
/// Any other failure.
inline constexpr qint32 Failed = qint32(0x80004005u);
} // namespace WordErrorCodes

class IWordRange;
class IWordDocument;

/// Word's built-in document property numbers used by the program.
namespace WordBuiltinProperty {
inline constexpr int Title = 1;
inline constexpr int Subject = 2;
inline constexpr int Author = 3;
inline constexpr int Keywords = 4;
inline constexpr int Comments = 5;
inline constexpr int LastAuthor = 7;
inline constexpr int RevisionNumber = 8;
inline constexpr int AppName = 9;
inline constexpr int TimeCreated = 11;
inline constexpr int TimeLastSaved = 12;
inline constexpr int Pages = 14;
inline constexpr int Words = 15;
inline constexpr int Characters = 16;
inline constexpr int Category = 18;
inline constexpr int Company = 21;
inline constexpr int Lines = 23;
inline constexpr int Paragraphs = 24;
inline constexpr int CharactersWithSpaces = 30;
} // namespace WordBuiltinProperty

/// Word's statistic numbers for ComputeStatistics.
namespace WordStatistic {
inline constexpr int Words = 0;
inline constexpr int Lines = 1;
inline constexpr int Pages = 2;
inline constexpr int Characters = 3;
inline constexpr int Paragraphs = 4;
inline constexpr int CharactersWithSpaces = 5;
inline constexpr int FarEastCharacters = 6;
} // namespace WordStatistic

/// Word's save formats (FileFormat of SaveAs). -1 means that no format was found.
namespace WordSaveFormat {
inline constexpr int None = -1;
inline constexpr int Doc = 0;
inline constexpr int Rtf = 6;
inline constexpr int Text = 7;
inline constexpr int FilteredHtml = 10;
inline constexpr int Docx = 12;
inline constexpr int Dotx = 14;
} // namespace WordSaveFormat

/// Document protection types.
namespace WordProtection {
inline constexpr int None = -1;
inline constexpr int AllowOnlyFormFields = 2;
} // namespace WordProtection

/// Story types of a document's story ranges.
namespace WordStory {
inline constexpr int MainText = 1;
inline constexpr int Footnotes = 2;
inline constexpr int Endnotes = 3;
inline constexpr int Comments = 4;
inline constexpr int TextFrame = 5;
inline constexpr int EvenPagesHeader = 6;
inline constexpr int PrimaryHeader = 7;
inline constexpr int EvenPagesFooter = 8;
inline constexpr int PrimaryFooter = 9;
inline constexpr int FirstPageHeader = 10;
inline constexpr int FirstPageFooter = 11;
} // namespace WordStory

/// Header and footer kinds (the index of Headers / Footers items).
namespace WordHeaderFooterIndex {
inline constexpr int Primary = 1;
inline constexpr int FirstPage = 2;
inline constexpr int EvenPages = 3;
} // namespace WordHeaderFooterIndex

/// Arguments of Range.InsertBreak.
namespace WordBreak {
inline constexpr int SectionNextPage = 2;
inline constexpr int SectionContinuous = 3;
inline constexpr int Page = 7;
} // namespace WordBreak

/// Range.Information item: true when the range lies within a table.
inline constexpr int WordInfoWithInTable = 12;
/// Range.Collapse directions.
inline constexpr int WordCollapseEnd = 0;
inline constexpr int WordCollapseStart = 1;
/// Outline level of body text.
inline constexpr int WordOutlineLevelBodyText = 10;

/// The 15 arguments of Documents.Open / OpenNoRepairDialog; empty optionals are omitted arguments.
struct TWordOpenArgs
{
    // Every member starts out set ({}), so a call that names only the first ones is complete.
    QString FileName{};
    bool ConfirmConversions = false;
    std::optional<bool> ReadOnly{};
    bool AddToRecentFiles = false;
    std::optional<QString> PasswordDocument{};
    std::optional<QString> PasswordTemplate{};
    bool Revert = false;
    std::optional<QString> WritePasswordDocument{};
    std::optional<QString> WritePasswordTemplate{};
    std::optional<int> Format{};
    std::optional<int> Encoding{};
    bool Visible = false;
    bool OpenAndRepair = false;
    std::optional<int> DocumentDirection{};
    bool NoEncodingDialog = true;
    /// Open without Word's repair dialog (OpenNoRepairDialog rather than Open).
    bool NoRepairDialog = true;
};

/// The 16 arguments of Document.SaveAs; empty optionals are omitted arguments.
struct TWordSaveAsArgs
{
    // Every member starts out set ({}), so a call that names only the first ones is complete.
    QString FileName{};
    std::optional<int> FileFormat{};
    bool LockComments = false;
    QString Password{};
    bool AddToRecentFiles = false;
    QString WritePassword{};
    bool ReadOnlyRecommended = false;
    bool EmbedTrueTypeFonts = false;
    bool SaveNativePictureFormat = false;
    bool SaveFormsData = false;
    bool SaveAsAOCELetter = false;
    std::optional<int> Encoding{};
    std::optional<bool> InsertLineBreaks{};
    std::optional<bool> AllowSubstitutions{};
    std::optional<int> LineEnding{};
    std::optional<bool> AddBiDiMarks{};
};

/// The arguments of Find.Execute.
struct TWordFindArgs
{
    QString FindText;
    bool MatchCase = false;
    bool MatchWholeWord = false;
    bool MatchWildcards = false;
    bool MatchSoundsLike = false;
    bool MatchAllWordForms = false;
    bool Forward = true;
    /// 0 stop at the end, 1 continue from the start, 2 ask.
    int Wrap = 1;
    bool Format = false;
    QString ReplaceWith;
    int Replace = 0;
    /// Right-to-left and control-character matching, as Word's own Find dialog starts them.
    bool MatchKashida = true;
    bool MatchDiacritics = true;
    bool MatchAlefHamza = true;
    bool MatchControl = true;
};

/// Line numbering of a section (values as Word gives them).
struct TWordLineNumbering
{
    int RestartMode = 0;
    int StartingNumber = 1;
    double DistanceFromText = 0;
    int CountBy = 1;
    int Active = 0;
};

/// Text columns of a section.
struct TWordTextColumns
{
    int Count = 1;
    int EvenlySpaced = -1;
    int LineBetween = 0;
    double Width = 0;
    double Spacing = 0;
};

/// The page setup of a section (lengths in points; Booleans as -1 / 0).
struct TWordPageSetup
{
    TWordLineNumbering LineNumbering;
    TWordTextColumns TextColumns;
    int Orientation = 0;
    double LeftMargin = 0;
    double TopMargin = 0;
    double RightMargin = 0;
    double BottomMargin = 0;
    double Gutter = 0;
    double HeaderDistance = 0;
    double FooterDistance = 0;
    double PageWidth = 0;
    double PageHeight = 0;
    int FirstPageTray = 0;
    int OtherPagesTray = 0;
    int SectionStart = 2;
    int OddAndEvenPagesHeaderFooter = 0;
    int DifferentFirstPageHeaderFooter = 0;
    int VerticalAlignment = 0;
    int SuppressEndnotes = 0;
    int MirrorMargins = 0;
    bool TwoPagesOnOne = false;
    int GutterPos = 0;
    int LayoutMode = 0;
};

/// One COM add-in line of the application (what the settings check reports).
struct TWordAddin
{
    QString Description;
    bool Connect = false;
};

/// One file converter: which extensions it opens or saves and its save format.
struct TWordFileConverter
{
    bool CanOpen = false;
    bool CanSave = false;
    /// Extensions separated by blanks ("htm html").
    QString Extensions;
    int SaveFormat = WordSaveFormat::None;
};

/// A stretch of a document: its main story, a paragraph, a section, a header or footer.
class IWordRange
{
public:
    virtual ~IWordRange() = default;
    /// The text: paragraphs end with CR, tabs are TAB, manual line breaks VT.
    virtual QString Text() = 0;
    /// Replaces the whole range with the text (CR starts a new paragraph).
    virtual void SetText(const QString& text) = 0;
    /// Makes the range empty at its end (WordCollapseEnd) or start.
    virtual void Collapse(int direction) = 0;
    /// Adds a paragraph mark after the range; the range grows to include it.
    virtual void InsertParagraphAfter() = 0;
    /// Inserts a page or section break at the range (a WordBreak value).
    virtual void InsertBreak(int breakType) = 0;
    /// Inserts the content of a document file at the range.
    virtual void InsertFile(const QString& fileName) = 0;
    virtual void Copy() = 0;
    virtual void Paste() = 0;
    /// Information item (WordInfoWithInTable answers a bool).
    virtual QVariant Information(int item) = 0;
    /// Deletes the range's content.
    virtual void Delete() = 0;
    /// Number of shapes (pictures, drawings, text boxes) anchored in the range.
    virtual int ShapeCount() = 0;
};
using IWordRangePtr = std::shared_ptr<IWordRange>;

class IWordParagraph
{
public:
    virtual ~IWordParagraph() = default;
    virtual IWordRangePtr Range() = 0;
    /// 1 to 9 for headings, 10 for body text.
    virtual int OutlineLevel() = 0;
};
using IWordParagraphPtr = std::shared_ptr<IWordParagraph>;

class IWordParagraphs
{
public:
    virtual ~IWordParagraphs() = default;
    virtual int Count() = 0;
    /// The paragraph at a 1-based index; raises outside 1..Count.
    virtual IWordParagraphPtr Item(int index) = 0;
};
using IWordParagraphsPtr = std::shared_ptr<IWordParagraphs>;

class IWordHeaderFooter
{
public:
    virtual ~IWordHeaderFooter() = default;
    virtual IWordRangePtr Range() = 0;
};
using IWordHeaderFooterPtr = std::shared_ptr<IWordHeaderFooter>;

class IWordHeadersFooters
{
public:
    virtual ~IWordHeadersFooters() = default;
    /// Always 3: primary, first page, even pages.
    virtual int Count() = 0;
    /// A WordHeaderFooterIndex value.
    virtual IWordHeaderFooterPtr Item(int index) = 0;
};
using IWordHeadersFootersPtr = std::shared_ptr<IWordHeadersFooters>;

class IWordSection
{
public:
    virtual ~IWordSection() = default;
    virtual IWordRangePtr Range() = 0;
    virtual TWordPageSetup PageSetup() = 0;
    /// Writes every value of the page setup that differs from the section's current one.
    virtual void SetPageSetup(const TWordPageSetup& setup) = 0;
    virtual IWordHeadersFootersPtr Headers() = 0;
    virtual IWordHeadersFootersPtr Footers() = 0;
};
using IWordSectionPtr = std::shared_ptr<IWordSection>;

class IWordSections
{
public:
    virtual ~IWordSections() = default;
    virtual int Count() = 0;
    virtual IWordSectionPtr Item(int index) = 0;
};
using IWordSectionsPtr = std::shared_ptr<IWordSections>;

class IWordStoryRanges
{
public:
    virtual ~IWordStoryRanges() = default;
    virtual int Count() = 0;
    /// The story of a WordStory type; raises when the document has no such story.
    virtual IWordRangePtr Item(int storyType) = 0;
};
using IWordStoryRangesPtr = std::shared_ptr<IWordStoryRanges>;

class IWordStyle
{
public:
    virtual ~IWordStyle() = default;
    virtual QString NameLocal() = 0;
    virtual bool BuiltIn() = 0;
    virtual void Delete() = 0;
};
using IWordStylePtr = std::shared_ptr<IWordStyle>;

class IWordStyles
{
public:
    virtual ~IWordStyles() = default;
    virtual int Count() = 0;
    virtual IWordStylePtr Item(int index) = 0;
};
using IWordStylesPtr = std::shared_ptr<IWordStyles>;

/// One bibliography source; its XML is the b:Source element.
class IWordSource
{
public:
    virtual ~IWordSource() = default;
    virtual QString Tag() = 0;
    virtual QString XML() = 0;
    virtual void Delete() = 0;
};
using IWordSourcePtr = std::shared_ptr<IWordSource>;

class IWordSources
{
public:
    virtual ~IWordSources() = default;
    virtual int Count() = 0;
    virtual IWordSourcePtr Item(int index) = 0;
    /// Adds a source from its XML (a b:Source element).
    virtual void Add(const QString& xml) = 0;
};
using IWordSourcesPtr = std::shared_ptr<IWordSources>;

class IWordBibliography
{
public:
    virtual ~IWordBibliography() = default;
    virtual IWordSourcesPtr Sources() = 0;
};
using IWordBibliographyPtr = std::shared_ptr<IWordBibliography>;

class IWordFind
{
public:
    virtual ~IWordFind() = default;
    /// Runs the search from the selection; on success the selection covers the occurrence.
    virtual bool Execute(const TWordFindArgs& args) = 0;
    /// Whether the last Execute found something.
    virtual bool Found() = 0;
};
using IWordFindPtr = std::shared_ptr<IWordFind>;

class IWordSelection
{
public:
    virtual ~IWordSelection() = default;
    virtual void SetRange(int start, int end) = 0;
    virtual IWordFindPtr Find() = 0;
};
using IWordSelectionPtr = std::shared_ptr<IWordSelection>;

class IWordWindow
{
public:
    virtual ~IWordWindow() = default;
    virtual QString Caption() = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual IWordSelectionPtr Selection() = 0;
};
using IWordWindowPtr = std::shared_ptr<IWordWindow>;

/// One open document.
class IWordDocument
{
public:
    virtual ~IWordDocument() = default;
    /// Full path of the file, empty for a document never saved.
    virtual QString FullName() = 0;
    virtual bool Saved() = 0;
    virtual void SetSaved(bool saved) = 0;
    /// The main story (the text without headers, footnotes or text boxes).
    virtual IWordRangePtr Content() = 0;
    virtual IWordSectionsPtr Sections() = 0;
    virtual IWordParagraphsPtr Paragraphs() = 0;
    virtual IWordStylesPtr Styles() = 0;
    virtual IWordStoryRangesPtr StoryRanges() = 0;
    /// Value of a built-in property (WordBuiltinProperty); a null QVariant when the value is
    /// unknown to this back-end (for instance a page count no layout has produced).
    virtual QVariant BuiltInDocumentProperty(int index) = 0;
    /// A WordStatistic; empty when this back-end cannot know it (pages and lines need a layout).
    virtual std::optional<qint64> ComputeStatistics(int statistic) = 0;
    /// A WordProtection value.
    virtual int ProtectionType() = 0;
    virtual void Protect(int type, bool noReset = false, const QString& password = QString()) = 0;
    virtual void Unprotect(const QString& password = QString()) = 0;
    virtual void UndoClear() = 0;
    /// Copies the styles of a template file into the document.
    virtual void CopyStylesFromTemplate(const QString& templatePath) = 0;
    /// Saves under a name and format; the file exists afterwards.
    virtual void SaveAs(const TWordSaveAsArgs& args) = 0;
    virtual void Save() = 0;
    /// Closes the document; with saveChanges false it never prompts and discards changes.
    virtual void Close(bool saveChanges = false) = 0;
    /// The document's window, null when the document has none (a document not shown).
    virtual IWordWindowPtr ActiveWindow() = 0;
    /// The bibliography, null when the back-end offers none.
    virtual IWordBibliographyPtr Bibliography() = 0;
};
using IWordDocumentPtr = std::shared_ptr<IWordDocument>;

class IWordDocuments
{
public:
    virtual ~IWordDocuments() = default;
    virtual int Count() = 0;
    virtual IWordDocumentPtr Item(int index) = 0;
    /// Opens a document; raises when it cannot be opened.
    virtual IWordDocumentPtr Open(const TWordOpenArgs& args) = 0;
    /// Adds a new blank document (or one based on a template), hidden unless asked.
    virtual IWordDocumentPtr Add(const QString& templatePath = QString(), bool newTemplate = false,
                                 int documentType = 0, bool visible = false) = 0;
};
using IWordDocumentsPtr = std::shared_ptr<IWordDocuments>;

/// The word processor itself.
class IWordApplication
{
public:
    virtual ~IWordApplication() = default;
    virtual IWordDocumentsPtr Documents() = 0;
    /// The active document, null when there is none.
    virtual IWordDocumentPtr ActiveDocument() = 0;
    /// Version text; parses as a number with "." as the decimal point.
    virtual QString Version() = 0;
    virtual void SetDisplayAlerts(int alerts) = 0;
    virtual void SetWarnBeforeSavingPrintingSendingMarkup(bool warn) = 0;
    virtual bool ScreenUpdating() = 0;
    virtual void SetScreenUpdating(bool on) = 0;
    virtual bool ShowWindowsInTaskbar() = 0;
    virtual void SetShowWindowsInTaskbar(bool show) = 0;
    virtual QList<TWordAddin> COMAddIns() = 0;
    virtual QList<TWordFileConverter> FileConverters() = 0;
    /// Marks the normal template saved, so that quitting asks nothing.
    virtual void SetNormalTemplateSaved(bool saved) = 0;
    /// Copies one item (object 0: a style, by its local name) from one document or file to
    /// another, both given by full path.
    virtual void OrganizerCopy(const QString& source, const QString& destination, const QString& name, int object) = 0;
    /// Ends the application; open documents are closed without saving.
    virtual void Quit() = 0;
};
using IWordApplicationPtr = std::shared_ptr<IWordApplication>;
