/*
 * Carries out file-level and document-level jobs on Word documents through the IWord interfaces,
 * so that the same code serves an office instance and the native engine; where a null application
 * is accepted it usually stands for the native one. Jobs that start from a path open the document
 * hidden through openHidden or openWithRetries, work on it and close it again, with closeQuietly
 * covering the failure paths. Jobs that take an open document act on it in place and mostly leave
 * saving to the caller. Collections are counted from 1, and loops that delete run from the last
 * item down. The later parts turn section page setup into JSON and back, and find and remove
 * leftover owner and lock files.
 */
#include "docx/QzMsWordUtils.h"

#include "docx/DocxPackage.h"
#include "docx/DocxText.h"
#include "docx/NativeWordApplication.h"
#include "docx/NativeWordDocument.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSysInfo>
#include <nlohmann/json.hpp>

using QzWordEngine::TQzMsWordUtils;

namespace {

// The range up to 0x20 takes in paragraph marks, tabs and other control characters found in
// document text; isSpace adds the blanks beyond ASCII, such as the no-break space and the
// ideographic space.
bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace();
}

/// Trims blanks and control characters from both ends.
QString trimText(const QString& s)
{
    // For " \tab\r" b stops at 2 and e at 4, so mid(2, 2) gives "ab". When everything is blank, b
    // runs up to e, the second loop does nothing and the result is empty.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// Callers may pass no application at all; this turns that into the shared native one, so the
// result can be used without a null check.
IWordApplicationPtr orNative(const IWordApplicationPtr& app)
{
    return app ? app : TQzMsWordUtils::NativeApplication();
}

// Has to agree with orNative: a null application counts as native here because orNative would
// supply the native one. An application of another class is treated as an office instance.
bool isNative(const IWordApplicationPtr& app)
{
    return !app || dynamic_cast<TNativeWordApplication*>(app.get()) != nullptr;
}

/// Bibliographies exist from Word 12 (2007) on.
bool hasBibliographies(const IWordApplicationPtr& app)
{
    // The version is text such as "16.0". A text that is not a number leaves ok false and counts
    // as a version without bibliographies, rather than being compared as 0.
    bool ok = false;
    const double v = orNative(app)->Version().toDouble(&ok);
    return ok && v >= 12.0;
}

// The one place where documents are opened by path. An unset readOnly is handed on unset, which
// leaves the choice to the application, and a password is passed only when there is one.
IWordDocumentPtr openHidden(const IWordApplicationPtr& app, const QString& path, std::optional<bool> readOnly,
                            const QString& password = QString())
{
    TWordOpenArgs args;
    args.FileName = path;
    args.ReadOnly = readOnly;
    if (!password.isEmpty())
        args.PasswordDocument = password;
    args.Visible = false;
    return orNative(app)->Documents()->Open(args);
}

/// Opens a document hidden. An office instance may refuse calls while it is busy, so it gets 6
/// attempts 500 ms apart; the native engine's failures are final, so it gets one.
IWordDocumentPtr openWithRetries(const IWordApplicationPtr& app, const QString& path, bool readOnly,
                                 const QString& password = QString())
{
    if (isNative(app))
        return openHidden(app, path, readOnly, password);
    IWordDocumentPtr doc;
    // The document is handed out through the captured variable, which is assigned only when an
    // attempt succeeds; a failed attempt leaves it null.
    TQzRetryExec::RetryExec([&] { doc = openHidden(app, path, readOnly, password); }, nullptr, 6, 500,
                            QStringLiteral("; "));
    return doc;
}

/// True when the application has the file open.
bool isOpenIn(const IWordApplicationPtr& app, const QString& path)
{
    // Without an application nothing is asked, not even the native engine: the question concerns
    // only the instance that was passed in.
    if (!app)
        return false;
    try {
        const IWordDocumentsPtr docs = app->Documents();
        const int count = docs ? docs->Count() : 0;
        // Paths are compared as text, ignoring case, so the same file reached by a different
        // spelling of its path is not recognised.
        for (int i = 1; i <= count; ++i)
            if (docs->Item(i)->FullName().compare(path, Qt::CaseInsensitive) == 0)
                return true;
    } catch (const EAppBaseException&) {
        // what was found so far stands
    }
    return false;
}

/// Closes without saving, whatever happens.
void closeQuietly(const IWordDocumentPtr& doc)
{
    // A null document is accepted so that error handlers can call this without knowing whether the
    // open itself succeeded.
    if (!doc)
        return;
    try {
        doc->Close(false);
    } catch (const EAppBaseException&) {}
}

} // namespace

namespace QzWordEngine {

// ---- the native engine and its file-level operations

IWordApplicationPtr TQzMsWordUtils::NativeApplication()
{
    // Created at the first call and shared by all callers until the program ends. The language
    // makes the initialisation of a local static happen once even when several threads arrive
    // together.
    static const std::shared_ptr<TNativeWordApplication> app = TNativeWordApplication::Create();
    return app;
}

// Takes one of two routes. The native one reads the text straight from the package; the other
// drives an office instance and needs lock cleaning, perhaps a temporary copy, and retries.
// docPassword and forceToCopySrcFileFirst matter only to the second route.
QString TQzMsWordUtils::ExtractPlainTextFromWordFile(const QString& srcFile, const IWordApplicationPtr& app,
                                                     const QString& docPassword, bool forceToCopySrcFileFirst)
{
    const QString ext = QzFileUtils::ExtractFileExt(srcFile);
    // Every failure names the file's extension and, for an automation error, its code.
    auto decorated = [&](EAppBaseException& e) {
        // The exception is changed in place through the reference, so the bare throw that follows
        // in each handler passes on the same object, with its own type and the longer message.
        QString message = e.Message() + QStringLiteral(": File Extension:") + ext;
        if (const auto* ole = dynamic_cast<const EOleSysError*>(&e))
            message += QStringLiteral("; ErrorCode: ") + QString::number(ole->ErrorCode());
        e.SetMessage(message);
    };
    if (isNative(app)) {
        // The native engine reads only the parts it needs and closes the file at once, so it never
        // holds the user's file and needs no temporary copy. It refuses a missing file itself, with
        // the same message, so the file is looked up once.
        try {
            const std::unique_ptr<TDocxPackage> pkg = TDocxPackage::OpenForReading(srcFile);
            // A missing part, a missing root element and a missing body all end as an empty node,
            // since pugixml returns empty nodes for children of empty nodes. The single check
            // below therefore covers all three.
            const pugi::xml_document* x = pkg->Xml(pkg->MainDocumentPart());
            const pugi::xml_node body = x ? x->document_element().child("w:body") : pugi::xml_node();
            if (!body)
                throw EOleException(QStringLiteral("The document is not a valid Word document (no document body): ")
                                        + srcFile,
                                    WordErrorCodes::FileCorrupt, QStringLiteral("DocxEngine"));
            // The body is only a handle into the XML tree owned by the package, so the text must
            // be built while pkg is still alive; the returned string is complete before pkg is
            // destroyed.
            return DocxText::StoryTextWithTextBoxes(body);
        } catch (EAppBaseException& e) {
            decorated(e);
            throw;
        }
    }

    // Looked up before any lock file is touched or copy made. The check throws inside its own try
    // so that this message gets the file extension and error code as well.
    try {
        if (!QFileInfo(srcFile).isFile())
            throw EOleException(QStringLiteral("File does NOT exist: ") + srcFile, WordErrorCodes::FileNotFound,
                                QStringLiteral("DocxEngine"));
    } catch (EAppBaseException& e) {
        decorated(e);
        throw;
    }
    // An office instance: a stale owner file goes first; a file the instance already has open, or
    // one that must stay untouched, is read through a temporary copy, so that the office never holds
    // the user's file.
    CheckAndCleanAbnormalLockingFile(app, srcFile, true);
    // From here on, fileToOpen differing from srcFile is the sign that a temporary copy exists.
    // Each deletion below is guarded by that comparison; without it the user's own file would be
    // deleted.
    QString fileToOpen = srcFile;
    if (forceToCopySrcFileFirst || isOpenIn(app, srcFile))
        fileToOpen = QzFileUtils::CopyToTempFile(srcFile);
    IWordDocumentPtr doc;
    QString text;
    try {
        doc = openWithRetries(app, fileToOpen, false, docPassword);
        if (doc)
            text = doc->Content()->Text();
    } catch (EAppBaseException& e) {
        // Closed first and deleted second: Windows normally refuses to delete a file that a
        // program still holds open. The normal path below keeps the same order.
        closeQuietly(doc);
        if (fileToOpen != srcFile)
            QzFileUtils::TryDeleteFile(fileToOpen);
        decorated(e);
        throw;
    } catch (...) {
        // Exceptions of other types get the same cleanup but no decoration, as they have no
        // message that could be changed here.
        closeQuietly(doc);
        if (fileToOpen != srcFile)
            QzFileUtils::TryDeleteFile(fileToOpen);
        throw;
    }
    closeQuietly(doc);
    if (fileToOpen != srcFile)
        QzFileUtils::TryDeleteFile(fileToOpen);
    return text;
}

bool TQzMsWordUtils::CreateEmptyDocFileInDisk(const IWordApplicationPtr& app, const QString& fileName, int totalRetry,
                                              int sleepMs)
{
    // An existing path, even a folder, is never overwritten; the caller gets false and no document
    // is created.
    if (QFileInfo::exists(fileName))
        return false;
    const IWordApplicationPtr a = orNative(app);
    const IWordDocumentPtr doc = a->Documents()->Add();
    TWordSaveAsArgs args;
    args.FileName = fileName;
    // The docx format came with the same Word version as bibliographies, so that test also decides
    // the format: version 12 or later writes docx, an older one the binary doc format.
    args.FileFormat = hasBibliographies(a) ? WordSaveFormat::Docx : WordSaveFormat::Doc;
    try {
        TQzRetryExec::RetryExec([&] { doc->SaveAs(args); }, nullptr, totalRetry, sleepMs, QStringLiteral("; "));
        doc->Close(false);
    } catch (const EOleException&) {
        // An automation failure of the save or the close is answered by the file's absence.
        closeQuietly(doc);
    } catch (...) {
        // Failures other than automation errors are not turned into a result: the document is
        // closed and the exception goes on to the caller.
        closeQuietly(doc);
        throw;
    }
    // The answer comes from the disk and not from the calls above, so a save that worked followed
    // by a close that failed still counts as success.
    return QFileInfo(fileName).isFile();
}

// ---- text, statistics and editing

QString TQzMsWordUtils::GetDocumentContentAsPlainText(const IWordDocumentPtr& doc, bool trim)
{
    const QString text = doc->Content()->Text();
    return trim ? trimText(text) : text;
}

QString TQzMsWordUtils::SetDocumentContentAsPlainText(const IWordDocumentPtr& doc, const QString& content)
{
    // Replaces the whole main story. The returned string is always empty, so it says nothing about
    // the outcome.
    doc->Content()->SetText(content);
    return QString();
}

QString TQzMsWordUtils::GetDocumentContentByLength(const IWordDocumentPtr& doc, int len, bool trim)
{
    // The clamp matters because left() returns the whole string for a negative length. The cut
    // comes before the trimming, so the result can be shorter than len: "  abc" with len 4 becomes
    // "  ab" and, trimmed, "ab".
    const QString text = doc->Content()->Text().left(qMax(0, len));
    return trim ? trimText(text) : text;
}

QVariant TQzMsWordUtils::GetDocBuiltinProperty(const IWordDocumentPtr& doc, int propIdx)
{
    // Remembered before the property is read, so that only a document that was saved beforehand is
    // marked saved again. One with real edits stays unsaved and keeps its undo list.
    const bool wasSaved = doc->Saved();
    QVariant value = doc->BuiltInDocumentProperty(propIdx);
    // Asking for a count must never leave the user's document marked as changed.
    if (wasSaved && !doc->Saved())
        MarkWordDocAsSaved(doc);
    return value;
}

int TQzMsWordUtils::GetWordCount(const IWordDocumentPtr& doc)
{
    // A property without a value converts to 0, so an unknown word count cannot be told from an
    // empty document.
    return GetDocBuiltinProperty(doc, WordBuiltinProperty::Words).toInt();
}

std::optional<int> TQzMsWordUtils::GetPageCount(const IWordDocumentPtr& doc)
{
    // Unlike the word and character counts, a page count that is not available is reported as no
    // value instead of 0.
    const QVariant v = GetDocBuiltinProperty(doc, WordBuiltinProperty::Pages);
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toInt();
}

int TQzMsWordUtils::GetCharCount(const IWordDocumentPtr& doc, bool withSpaces)
{
    return GetDocBuiltinProperty(
               doc, withSpaces ? WordBuiltinProperty::CharactersWithSpaces : WordBuiltinProperty::Characters)
        .toInt();
}

void TQzMsWordUtils::ComputeDocStatistics(const IWordDocumentPtr& doc)
{
    // The figures themselves are dropped; the calls are made only so that the document works out
    // each of these statistics.
    for (int stat : {WordStatistic::Characters, WordStatistic::CharactersWithSpaces, WordStatistic::FarEastCharacters,
                     WordStatistic::Lines, WordStatistic::Pages, WordStatistic::Paragraphs, WordStatistic::Words})
        (void)doc->ComputeStatistics(stat);
}

bool TQzMsWordUtils::MarkWordDocAsSaved(const IWordDocumentPtr& doc)
{
    // Clears the undo list along with the changed flag, so earlier edits can no longer be undone.
    // The document is asked again at the end, and the result is its own view of its state.
    doc->SetSaved(true);
    doc->UndoClear();
    return doc->Saved();
}

bool TQzMsWordUtils::IsDocExistingInDisk(const IWordDocumentPtr& doc)
{
    if (!doc)
        return false;
    // A document that was never saved may have no name, and one whose file has since been moved or
    // deleted still has its old name; both count as not on disk.
    const QString name = doc->FullName();
    return !name.isEmpty() && QFileInfo(name).isFile();
}

// Empty means that the stories that could be read hold no more than their closing paragraph mark
// and no shapes. The first story with content settles the answer as false.
bool TQzMsWordUtils::IsDocEmpty(const IWordDocumentPtr& doc)
{
    const IWordStoryRangesPtr stories = doc->StoryRanges();
    const int count = stories->Count();
    if (count <= 0)
        return false;
    bool result = false;
    try {
        for (int i = 1; i <= count; ++i) {
            const IWordRangePtr story = stories->Item(i);
            // One character is allowed for the paragraph mark that ends a story. Blanks count as
            // content here: a single space and the mark make two characters, so the document is
            // not empty.
            if (story->Text().size() > 1)
                return false;
            int shapes = 0;
            try {
                shapes = story->ShapeCount();
            } catch (const EAppBaseException&) {
                shapes = 0; // a story whose shapes cannot be read has none
            }
            if (shapes > 0)
                return false;
            // Set only after a story has passed both tests. If stories 1 and 2 are empty and
            // asking for the third raises, the answer is true; if the first already raises, it
            // stays false.
            result = true;
        }
    } catch (const EAppBaseException&) {
        // A story type the document lacks ends the walk with what was found so far.
    }
    return result;
}

bool TQzMsWordUtils::EmptyDoc(const IWordDocumentPtr& doc)
{
    // Protection has to go before anything can be edited, and it is not put back afterwards. A
    // failure to unprotect is raised to the caller, since it lies outside the try blocks.
    LockDocument(doc, false);
    const IWordSectionsPtr sections = doc->Sections();
    // Goes from the last section to the first, because deleting a section's content can make
    // sections disappear; the lower indexes still to visit then keep their meaning.
    for (int i = sections->Count(); i >= 1; --i) {
        try {
            const IWordSectionPtr section = sections->Item(i);
            const IWordRangePtr range = section ? section->Range() : nullptr;
            if (range && !trimText(range->Text()).isEmpty())
                range->Delete();
        } catch (const EAppBaseException&) {
            // One section that cannot be emptied does not stop the others.
        }
    }
    EmptyDocHeadersFooters(doc);
    return true;
}

bool TQzMsWordUtils::EmptyDocHeadersFooters(const IWordDocumentPtr& doc)
{
    // Does nothing when EmptyDoc has already unprotected the document, but is needed by callers
    // who come here directly.
    LockDocument(doc, false);
    try {
        const IWordSectionsPtr sections = doc->Sections();
        for (int i = 1; i <= sections->Count(); ++i) {
            const IWordSectionPtr section = sections->Item(i);
            // Headers are emptied before footers, section by section. Since the try surrounds the
            // whole walk, a failure also leaves the remaining sections untouched, unlike in
            // EmptyDoc, where each section has its own try.
            for (const IWordHeadersFootersPtr& list : {section->Headers(), section->Footers()}) {
                for (int k = 1; k <= list->Count(); ++k) {
                    const IWordHeaderFooterPtr hf = list->Item(k);
                    const IWordRangePtr range = hf ? hf->Range() : nullptr;
                    if (range)
                        range->SetText(QString());
                }
            }
        }
    } catch (const EAppBaseException&) {
        // The first failure ends the walk quietly.
    }
    return true;
}

// Acts only when the state has to change, so it can be called repeatedly. Locking a document that
// already has some protection keeps that kind and does not replace it with the form-fields one.
bool TQzMsWordUtils::LockDocument(const IWordDocumentPtr& doc, bool lock)
{
    if (lock) {
        if (doc->ProtectionType() == WordProtection::None)
            doc->Protect(WordProtection::AllowOnlyFormFields, false);
    } else if (doc->ProtectionType() != WordProtection::None) {
        doc->Unprotect();
    }
    return true;
}

// Walks upwards from the last paragraph and stops at the first one that holds more than its mark.
// With "A\r", "\r", "\r" the last two are deleted and "A\r", two characters long, ends the walk. A
// line of spaces ends it too.
void TQzMsWordUtils::DeleteBlankLinesAtDocumentEnd(const IWordDocumentPtr& doc)
{
    if (!doc)
        return;
    const IWordParagraphsPtr paras = doc->Paragraphs();
    for (int i = paras->Count(); i >= 1; --i) {
        IWordRangePtr range;
        try {
            const IWordParagraphPtr para = paras->Item(i);
            range = para ? para->Range() : nullptr;
        } catch (const EAppBaseException&) {
            return;
        }
        if (!range || range->Text().size() > 1)
            return;
        // A blank paragraph inside a table is kept, but the walk goes on above it. A paragraph
        // that the back-end refuses to delete is likewise passed over.
        if (!range->Information(WordInfoWithInTable).toBool()) {
            try {
                range->Delete();
            } catch (const EOleException&) {}
        }
    }
}

bool TQzMsWordUtils::HighlightTextInWordDoc(const QString& textSnippet, int occurenceIdx,
                                            const IWordApplicationPtr& app, const IWordDocumentPtr& doc, bool matchCase,
                                            bool matchWholeWord)
{
    // A null application is refused here rather than replaced by the native engine.
    if (!app || !doc)
        return false;
    const IWordWindowPtr window = doc->ActiveWindow();
    if (!window)
        return false;
    const IWordSelectionPtr selection = window->Selection();
    // Puts the selection at the very start, so occurrences are counted from the beginning of the
    // document and not from where the user's cursor happened to be.
    selection->SetRange(0, 0);
    const IWordFindPtr find = selection->Find();
    TWordFindArgs args;
    args.FindText = textSnippet;
    args.MatchCase = matchCase;
    args.MatchWholeWord = matchWholeWord;
    // With wildcards off, characters such as * and ? in the snippet are searched for as
    // themselves.
    args.MatchWildcards = false;
    args.MatchSoundsLike = false;
    args.MatchAllWordForms = false;
    args.Forward = true;
    args.Wrap = 1;
    args.Format = false;
    args.MatchKashida = true;
    args.MatchDiacritics = true;
    args.MatchAlefHamza = true;
    args.MatchControl = true;
    // Occurrences count from 1; the search wraps, so an index past the last occurrence lands on an
    // earlier one again.
    const int wanted = qMax(1, occurenceIdx);
    int count = 0;
    bool found = false;
    // Each Execute goes on from the match selected before, and the final selection is the
    // highlight; no formatting is applied. The first miss ends the loop, so a text that does not
    // occur costs one search.
    do {
        find->Execute(args);
        ++count;
        found = find->Found();
    } while (found && count < wanted);
    return found;
}

int TQzMsWordUtils::GetOutmostOutlineLevel(const IWordDocumentPtr& doc)
{
    return GetOutmostOutlineLevel(doc->Paragraphs());
}

int TQzMsWordUtils::GetOutmostOutlineLevel(const IWordParagraphsPtr& paras)
{
    // Smaller numbers are further out, so the minimum is wanted. Body text is the highest level
    // and serves as the start value, which is also the answer for a document without paragraphs:
    // levels 3, 10 and 2 give 2.
    int result = WordOutlineLevelBodyText;
    for (int i = 1; i <= paras->Count(); ++i)
        result = qMin(result, paras->Item(i)->OutlineLevel());
    return result;
}

// Moves the caller's 1-based index forward to the first paragraph with visible text. If none is
// left, the index ends one past Count(), which the caller has to check before using it.
void TQzMsWordUtils::SkipBlankParagraphs(const IWordParagraphsPtr& paras, int& startParaIdx)
{
    while (startParaIdx <= paras->Count()) {
        if (!trimText(paras->Item(startParaIdx)->Range()->Text()).isEmpty())
            return;
        ++startParaIdx;
    }
}

// Gives a translated text for display, for example "Heading 3". It is not a style name;
// GetHeadingStyleNameByLevel supplies those, untranslated.
QString TQzMsWordUtils::GetOutlineLevelName(int level)
{
    if (level == WordOutlineLevelBodyText)
        return QzAppHooks::TranslateText(QStringLiteral("lngOutlineBodyText"), QStringLiteral("Body Text"));
    return QzAppHooks::TranslateText(QStringLiteral("lngHeading"), QStringLiteral("Heading")) + QLatin1Char(' ')
        + QString::number(level);
}

// Expects a level of 1 or more. Levels above 9, among them body text, have no heading style and
// map to "Normal".
QString TQzMsWordUtils::GetHeadingStyleNameByLevel(qint16 level)
{
    if (level > 9)
        return QStringLiteral("Normal");
    return QStringLiteral("Heading ") + QString::number(level);
}

// Word numbers its built-in styles downwards from -1 for Normal, so level 1 gives -2 and level 9
// gives -10. A level outside 1 to 9 falls back to Normal.
int TQzMsWordUtils::GetHeadingStyleByLevel(qint16 level)
{
    if (level >= 1 && level <= 9)
        return -1 - level;
    return -1;
}

// Changes the caller's range object itself, leaving it empty at its own former end. That is the
// end of the document only if the range reached that far.
void TQzMsWordUtils::MoveToDocEnd(const IWordRangePtr& docRng)
{
    docRng->Collapse(WordCollapseEnd);
}

void TQzMsWordUtils::AppendBlankParagragh(const IWordRangePtr& docRng)
{
    docRng->InsertParagraphAfter();
}

// ---- styles and bibliography

bool TQzMsWordUtils::CopyStylesUsingOrganizerCopy(const IWordApplicationPtr& app, const IWordDocumentPtr& srcDoc,
                                                  const IWordDocumentPtr& destDoc)
{
    // Copies the styles one at a time into the open target and does not save it; the caller
    // decides whether they reach a file.
    const IWordApplicationPtr a = orNative(app);
    const IWordStylesPtr styles = srcDoc->Styles();
    const int count = styles->Count();
    const QString src = srcDoc->FullName();
    const QString dest = destDoc->FullName();
    // Two documents of the native engine are copied between directly: a new document has no name
    // yet, and several may be open at once (on other threads too).
    auto* nativeSrc = dynamic_cast<TNativeWordDocument*>(srcDoc.get());
    auto* nativeDest = dynamic_cast<TNativeWordDocument*>(destDoc.get());
    for (int i = 1; i <= count; ++i) {
        try {
            const IWordStylePtr style = styles->Item(i);
            // The direct way needs both documents to be native. Any other pair goes through
            // OrganizerCopy, which finds the documents by their full names, so both need names the
            // application can resolve.
            if (style && nativeSrc && nativeDest)
                nativeDest->CopyStyleFrom(*nativeSrc, style->NameLocal());
            else if (style)
                a->OrganizerCopy(src, dest, style->NameLocal(), 0);
        } catch (const EAppBaseException&) {
            // One style that cannot be copied does not stop the others.
        }
    }
    return true;
}

// The source file is opened read-only and closed unchanged, while destDoc stays open with the new
// styles in it. Failures are reported as false instead of being raised.
bool TQzMsWordUtils::CopyStylesUsingOrganizerCopy(const IWordApplicationPtr& app, const QString& srcFile,
                                                  const IWordDocumentPtr& destDoc)
{
    IWordDocumentPtr src;
    try {
        src = openHidden(app, srcFile, true);
        CopyStylesUsingOrganizerCopy(app, src, destDoc);
        src->Close(false);
        return true;
    } catch (const std::exception&) {
        closeQuietly(src);
        return false;
    }
}

// The opposite direction: the target is a file, so it is opened for writing, with retries when an
// office instance is used, and saved here because nobody else holds it.
bool TQzMsWordUtils::CopyStylesUsingOrganizerCopy(const IWordApplicationPtr& app, const IWordDocumentPtr& srcDoc,
                                                  const QString& destFile)
{
    IWordDocumentPtr dest;
    try {
        dest = openWithRetries(app, destFile, false);
        CopyStylesUsingOrganizerCopy(app, srcDoc, dest);
        // The copied styles must reach the file: closing without saving would drop them.
        if (!dest->Saved())
            dest->Save();
        dest->Close(false);
        return true;
    } catch (const std::exception&) {
        closeQuietly(dest);
        return false;
    }
}

void TQzMsWordUtils::DeleteNoneBuiltinStyles(const IWordDocumentPtr& doc)
{
    const IWordStylesPtr styles = doc->Styles();
    // Downwards, so the indexes still to visit stay valid while styles disappear.
    for (int i = styles->Count(); i >= 1; --i) {
        try {
            const IWordStylePtr style = styles->Item(i);
            // Built-in styles are left alone. A style that cannot be read or deleted is skipped
            // and the walk goes on.
            if (style && !style->BuiltIn())
                style->Delete();
        } catch (const EAppBaseException&) {}
    }
}

void TQzMsWordUtils::ClearBibliographyCurrentList(const IWordApplicationPtr& app, const IWordDocumentPtr& doc)
{
    if (!hasBibliographies(app))
        return;
    const IWordBibliographyPtr bib = doc->Bibliography();
    if (!bib)
        return;
    const IWordSourcesPtr sources = bib->Sources();
    // Runs downwards because each deletion moves the later sources up; counting upwards would skip
    // every second one.
    for (int i = sources->Count(); i >= 1; --i) {
        try {
            if (const IWordSourcePtr s = sources->Item(i))
                s->Delete();
        } catch (const EAppBaseException&) {}
    }
}

void TQzMsWordUtils::CopyBibliography(const IWordApplicationPtr& app, const IWordDocumentPtr& targetDoc,
                                      const QString& srcFile)
{
    if (!hasBibliographies(app))
        return;
    // Opened before the try, so a source file that cannot be opened raises straight to the caller
    // with nothing to close. Later failures close the document first and are then raised again.
    const IWordDocumentPtr src = openHidden(app, srcFile, std::nullopt);
    try {
        const IWordBibliographyPtr bib = src->Bibliography();
        if (bib) {
            const IWordSourcesPtr sources = bib->Sources();
            const int count = sources->Count();
            for (int i = 1; i <= count; ++i) {
                try {
                    // Each source travels as its XML text, which ties it to neither document. A
                    // source with no XML is skipped, and one that fails does not stop the rest.
                    const IWordSourcePtr s = sources->Item(i);
                    const QString xml = s ? s->XML() : QString();
                    if (xml.isEmpty())
                        continue;
                    // A target without a bibliography takes no source; like any failure of one
                    // source, that is passed over.
                    const IWordBibliographyPtr targetBib = targetDoc->Bibliography();
                    if (targetBib)
                        targetBib->Sources()->Add(xml);
                } catch (const EAppBaseException&) {}
            }
        }
    } catch (...) {
        closeQuietly(src);
        throw;
    }
    closeQuietly(src);
}

// The out parameter is cleared first, so it never keeps a source from an earlier search. Tags must
// match exactly, including case.
bool TQzMsWordUtils::FindBibliographyItemByUid(const IWordApplicationPtr& app, const IWordDocumentPtr& doc,
                                               const QString& uid, IWordSourcePtr& item)
{
    Q_UNUSED(app);
    item.reset();
    bool result = false;
    const IWordBibliographyPtr bib = doc->Bibliography();
    if (!bib)
        return false;
    const IWordSourcesPtr sources = bib->Sources();
    // From the last to the first, so that among equal tags the lowest index is the one kept.
    for (int i = sources->Count(); i >= 1; --i) {
        try {
            const IWordSourcePtr s = sources->Item(i);
            if (s && s->Tag() == uid) {
                // The loop deliberately goes on after a match, and later matches overwrite it.
                // With tags A, B, A and uid A, index 3 is taken first and then replaced by index
                // 1.
                result = true;
                item = s;
            }
        } catch (const EAppBaseException&) {}
    }
    return result;
}

void TQzMsWordUtils::debug_ShowBibSources(const IWordDocumentPtr& doc, const QString& msg)
{
    const IWordBibliographyPtr bib = doc ? doc->Bibliography() : nullptr;
    if (!bib)
        return;
    const IWordSourcesPtr sources = bib->Sources();
    for (int i = 1; i <= sources->Count(); ++i)
        if (const IWordSourcePtr s = sources->Item(i))
            qInfo().noquote() << msg + QLatin1Char('\n') + s->XML();
}

// Besides logging the number of sources, this closes the document without saving, so unsaved edits
// are lost and the caller must not go on using it. The name is logged before the close.
int TQzMsWordUtils::Debug_LogBibliographyList(const IWordApplicationPtr& app, const IWordDocumentPtr& doc)
{
    int count = 0;
    if (hasBibliographies(app))
        if (const IWordBibliographyPtr bib = doc->Bibliography())
            count = bib->Sources()->Count();
    qInfo().noquote() << QStringLiteral("Bibliography sources in %1: %2").arg(doc->FullName()).arg(count);
    closeQuietly(doc);
    return count;
}

// ---- section page setup as JSON

namespace {

// The member names are a contract with JSONToDocSectionsInfo: one renamed only here would be
// silently ignored when read back. The nested braces become JSON objects because each inner list
// is a pair that starts with a string.
nlohmann::json pageSetupToJson(const TWordPageSetup& p)
{
    return nlohmann::json{{"LineNumbering",
                           {{"RestartMode", p.LineNumbering.RestartMode},
                            {"StartingNumber", p.LineNumbering.StartingNumber},
                            {"DistanceFromText", p.LineNumbering.DistanceFromText},
                            {"CountBy", p.LineNumbering.CountBy},
                            {"Active", p.LineNumbering.Active}}},
                          {"TextColumns",
                           {{"Count", p.TextColumns.Count},
                            {"EvenlySpaced", p.TextColumns.EvenlySpaced},
                            {"LineBetween", p.TextColumns.LineBetween},
                            {"Width", p.TextColumns.Width},
                            {"Spacing", p.TextColumns.Spacing}}},
                          {"Orientation", p.Orientation},
                          {"LeftMargin", p.LeftMargin},
                          {"TopMargin", p.TopMargin},
                          {"RightMargin", p.RightMargin},
                          {"BottomMargin", p.BottomMargin},
                          {"Gutter", p.Gutter},
                          {"HeaderDistance", p.HeaderDistance},
                          {"FooterDistance", p.FooterDistance},
                          {"PageWidth", p.PageWidth},
                          {"PageHeight", p.PageHeight},
                          {"FirstPageTray", p.FirstPageTray},
                          {"OtherPagesTray", p.OtherPagesTray},
                          {"SectionStart", p.SectionStart},
                          {"OddAndEvenPagesHeaderFooter", p.OddAndEvenPagesHeaderFooter},
                          {"DifferentFirstPageHeaderFooter", p.DifferentFirstPageHeaderFooter},
                          {"VerticalAlignment", p.VerticalAlignment},
                          {"SuppressEndnotes", p.SuppressEndnotes},
                          {"MirrorMargins", p.MirrorMargins},
                          {"TwoPagesOnOne", p.TwoPagesOnOne},
                          {"GutterPos", p.GutterPos},
                          {"LayoutMode", p.LayoutMode}};
}

// The three names follow the index order of the collection: item 1 is Primary, 2 FirstPage, 3
// EvenPages. An item that is missing still gets its member, with empty text, so readers find all
// three. toStdString delivers the UTF-8 that the JSON library expects.
nlohmann::json headerFooterTexts(const IWordHeadersFootersPtr& list)
{
    static const char* const names[] = {"Primary", "FirstPage", "EvenPages"};
    nlohmann::json obj = nlohmann::json::object();
    for (int k = 1; k <= 3; ++k) {
        const IWordHeaderFooterPtr hf = list->Item(k);
        const IWordRangePtr r = hf ? hf->Range() : nullptr;
        obj[names[k - 1]] = (r ? r->Text() : QString()).toStdString();
    }
    return obj;
}

// Only the members present are applied: a partial description must not zero the page size or
// margins of the document.
void take(const nlohmann::json& o, const char* name, int& v)
{
    // A JSON true becomes -1, the value Word's object model uses for true. Other numbers go
    // through double and lose their fraction, so 2.7 becomes 2. A missing member or one of another
    // type leaves v as it was.
    const auto it = o.find(name);
    if (it != o.end() && (it->is_number() || it->is_boolean()))
        v = it->is_boolean() ? (it->get<bool>() ? -1 : 0) : int(it->get<double>());
}

// The type of the field picks the overload, since a non-const reference binds only to exactly that
// type. Booleans are not accepted here, because a yes or no makes no sense as a measurement.
void take(const nlohmann::json& o, const char* name, double& v)
{
    const auto it = o.find(name);
    if (it != o.end() && it->is_number())
        v = it->get<double>();
}

// Any number other than 0 counts as true, so the -1 written for true in integer fields is
// understood here as well.
void take(const nlohmann::json& o, const char* name, bool& v)
{
    const auto it = o.find(name);
    if (it != o.end() && (it->is_boolean() || it->is_number()))
        v = it->is_boolean() ? it->get<bool>() : it->get<double>() != 0;
}

} // namespace

// Gives one array element per section. JSON null means that there are no sections or that one
// raised an automation error, whereas a null section ends the walk and keeps what was gathered
// before it.
nlohmann::json TQzMsWordUtils::DocSectionsInfoToJSON(const IWordDocumentPtr& doc)
{
    const IWordSectionsPtr sections = doc->Sections();
    const int count = sections->Count();
    if (count <= 0)
        return nullptr;
    nlohmann::json result = nlohmann::json::array();
    try {
        for (int i = 1; i <= count; ++i) {
            const IWordSectionPtr section = sections->Item(i);
            if (!section)
                return result;
            result.push_back({{"PageSetup", pageSetupToJson(section->PageSetup())},
                              {"Headers", headerFooterTexts(section->Headers())},
                              {"Footers", headerFooterTexts(section->Footers())}});
        }
    } catch (const EOleException&) {
        // A section the back-end cannot read spoils the whole description; other failures propagate.
        return nullptr;
    }
    return result;
}

// The file is closed without saving on every path. After a successful read a failing close is
// raised; after a failed read the quiet close keeps the original exception as the one the caller
// sees.
nlohmann::json TQzMsWordUtils::DocSectionsInfoToJSON(const IWordApplicationPtr& app, const QString& docFile)
{
    const IWordDocumentPtr doc = openHidden(app, docFile, std::nullopt);
    nlohmann::json result;
    try {
        result = DocSectionsInfoToJSON(doc);
    } catch (...) {
        closeQuietly(doc);
        throw;
    }
    doc->Close(false);
    return result;
}

// Matches sections and array elements by position and applies only the page setup; header and
// footer texts in the description are not written back. The result is true whenever the document
// has sections, even if no element could be applied.
bool TQzMsWordUtils::JSONToDocSectionsInfo(const IWordApplicationPtr& app, const IWordDocumentPtr& doc,
                                           const nlohmann::json& sectionsInfo)
{
    Q_UNUSED(app);
    const IWordSectionsPtr sections = doc->Sections();
    const int count = sections->Count();
    if (count <= 0)
        return false;
    for (int i = 1; i <= count; ++i) {
        IWordSectionPtr section;
        try {
            section = sections->Item(i);
        } catch (const EAppBaseException&) {
            break;
        }
        // The first section without a usable element ends the walk: with two elements for three
        // sections the third keeps its setup. The array test comes before size(), which for a JSON
        // object would count its members.
        if (!section || !sectionsInfo.is_array() || size_t(i) > sectionsInfo.size())
            break;
        const nlohmann::json& el = sectionsInfo[size_t(i - 1)];
        // contains() has to come first, because reading a missing key from a const JSON object
        // with the index operator is undefined behaviour.
        if (!el.is_object() || !el.contains("PageSetup") || !el["PageSetup"].is_object())
            break;
        const nlohmann::json& ps = el["PageSetup"];
        // Starts from the section's present setup and overlays the members found, so whatever the
        // description leaves out is written back unchanged by SetPageSetup.
        TWordPageSetup p = section->PageSetup();
        take(ps, "Orientation", p.Orientation);
        take(ps, "LeftMargin", p.LeftMargin);
        take(ps, "TopMargin", p.TopMargin);
        take(ps, "RightMargin", p.RightMargin);
        take(ps, "BottomMargin", p.BottomMargin);
        take(ps, "Gutter", p.Gutter);
        take(ps, "HeaderDistance", p.HeaderDistance);
        take(ps, "FooterDistance", p.FooterDistance);
        take(ps, "PageWidth", p.PageWidth);
        take(ps, "PageHeight", p.PageHeight);
        take(ps, "FirstPageTray", p.FirstPageTray);
        take(ps, "OtherPagesTray", p.OtherPagesTray);
        take(ps, "SectionStart", p.SectionStart);
        take(ps, "OddAndEvenPagesHeaderFooter", p.OddAndEvenPagesHeaderFooter);
        take(ps, "DifferentFirstPageHeaderFooter", p.DifferentFirstPageHeaderFooter);
        take(ps, "VerticalAlignment", p.VerticalAlignment);
        take(ps, "SuppressEndnotes", p.SuppressEndnotes);
        take(ps, "MirrorMargins", p.MirrorMargins);
        take(ps, "TwoPagesOnOne", p.TwoPagesOnOne);
        take(ps, "GutterPos", p.GutterPos);
        take(ps, "LayoutMode", p.LayoutMode);
        // The nested groups are optional as a whole and in each member, under the same rule as the
        // top level.
        if (const auto ln = ps.find("LineNumbering"); ln != ps.end() && ln->is_object()) {
            take(*ln, "RestartMode", p.LineNumbering.RestartMode);
            take(*ln, "StartingNumber", p.LineNumbering.StartingNumber);
            take(*ln, "DistanceFromText", p.LineNumbering.DistanceFromText);
            take(*ln, "CountBy", p.LineNumbering.CountBy);
            take(*ln, "Active", p.LineNumbering.Active);
        }
        if (const auto tc = ps.find("TextColumns"); tc != ps.end() && tc->is_object()) {
            take(*tc, "Count", p.TextColumns.Count);
            take(*tc, "EvenlySpaced", p.TextColumns.EvenlySpaced);
            take(*tc, "LineBetween", p.TextColumns.LineBetween);
            take(*tc, "Width", p.TextColumns.Width);
            take(*tc, "Spacing", p.TextColumns.Spacing);
        }
        section->SetPageSetup(p);
    }
    return true;
}

// ---- owner files

void TQzMsWordUtils::GetPossibleOwnerFilePaths(const QString& docFullPath, QStringList& possibleOwnerFilePaths)
{
    // Word replaces the first characters of a name depending on its length, so three forms are
    // offered: for report.docx they are ~$port.docx, ~$eport.docx and ~$report.docx. They are
    // appended to the caller's list, and a name shorter than two characters adds none.
    const QFileInfo info(docFullPath);
    const QString name = info.fileName();
    if (name.size() < 2)
        return;
    const QString folder = info.path();
    const QString prefix = QStringLiteral("~$");
    possibleOwnerFilePaths << QzFileUtils::JoinPath(folder, prefix + name.mid(2))
                           << QzFileUtils::JoinPath(folder, prefix + name.mid(1))
                           << QzFileUtils::JoinPath(folder, prefix + name);
}

// Returns the first candidate that both exists and is hidden. The out parameter is cleared at the
// start, so it is empty whenever the result is false.
bool TQzMsWordUtils::HasOwnerFile(const QString& docFullPath, QString& ownerFilePath)
{
    ownerFilePath.clear();
    QStringList candidates;
    GetPossibleOwnerFilePaths(docFullPath, candidates);
    for (const QString& c : std::as_const(candidates)) {
        // Word marks its owner files hidden; a visible file of that name is someone else's.
        if (QzFileUtils::IsExistingFile(c) && QzFileUtils::IsHiddenPath(c)) {
            ownerFilePath = c;
            return true;
        }
    }
    return false;
}

// The meaning of true depends on cleanOwnerFile: without cleaning it says that a stale owner file
// is there, with cleaning that it was deleted. False covers no owner file, a document open in this
// instance and a failed deletion.
bool TQzMsWordUtils::CheckAndCleanAbnormalLockingFile(const IWordApplicationPtr& app, const QString& docFullPath,
                                                      bool cleanOwnerFile)
{
    QString owner;
    if (!HasOwnerFile(docFullPath, owner))
        return false;
    // The owner file is stale only when the document is not open in the given instance.
    if (isOpenIn(app, docFullPath))
        return false;
    if (cleanOwnerFile && !owner.isEmpty()) {
        QString error;
        return QzFileUtils::ShellDelete(owner, error, false, true);
    }
    return true;
}

QString TQzMsWordUtils::GetOfficeLockFilePath(const QString& docFullPath)
{
    return QzFileUtils::OfficeLockFileName(docFullPath);
}

// No value means that the lock file could not be read, which includes the ordinary case that there
// is none.
std::optional<TOfficeLockFileInfo> TQzMsWordUtils::ReadOfficeLockFile(const QString& lockFilePath)
{
    TOfficeLockFileInfo info;
    if (!QzFileUtils::ReadOfficeLockFile(lockFilePath, info))
        return std::nullopt;
    return info;
}

// Removes the lock only when every test passes, and true means that the file is really gone. An
// empty callback counts as a refusal, because calling an empty std::function would throw.
bool TQzMsWordUtils::CleanStaleOfficeLockFile(
    const QString& docFullPath, const std::function<bool(const QString& profileUrl)>& isEndedInstanceOfOurs)
{
    const QString lockPath = GetOfficeLockFilePath(docFullPath);
    const std::optional<TOfficeLockFileInfo> info = ReadOfficeLockFile(lockPath);
    // Only a lock written by one of our own ended instances goes: any other may belong to a live
    // office somewhere (another user, another machine over a synced folder) with unsaved edits.
    if (!info || info->ProfileUrl.isEmpty() || !isEndedInstanceOfOurs)
        return false;
    // A lock written on another machine (a folder synced or shared over the network) is never one
    // of our instances, whatever its profile path says.
    if (info->HostName.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return false;
    // Asked last, so the callback sees only profile addresses from locks written on this machine.
    if (!isEndedInstanceOfOurs(info->ProfileUrl))
        return false;
    return QFile::remove(lockPath);
}

} // namespace QzWordEngine
