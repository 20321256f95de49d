/*
 * Helpers over the Word object model that read, count, empty, protect and search a document, work
 * out its outline levels, and deal with the lock files beside it. They keep no state of their own;
 * what they share is the document's changed mark and its protection. The count getters go through
 * GetDocBuiltinProperty, which restores the changed mark, and the emptying methods lift the
 * protection first and do not put it back. Collections of the object model count from 1. The lock
 * file methods work on paths and treat Word's owner files and LibreOffice's lock files separately.
 */
#include "QzMsWordUtils.h"

#include "QzAppHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isBlankOrControl(QChar c)
{
    // The bound 0x20 takes in the paragraph mark (0x0D) and the table cell mark (0x07), so the
    // text of an empty cell trims to nothing; isSpace adds blanks above that range, such as the
    // no-break space.
    return c.unicode() <= 0x20 || c.isSpace();
}

/// Trims blanks and control characters from both ends.
QString trimText(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

} // namespace

// ---- text, statistics and editing

QString TQzMsWordUtils::GetDocumentContentAsPlainText(const IWordDocumentPtr& doc, bool trim)
{
    const QString text = doc->Content()->Text();
    return trim ? trimText(text) : text;
}

QString TQzMsWordUtils::SetDocumentContentAsPlainText(const IWordDocumentPtr& doc, const QString& content)
{
    // Replaces the whole main text. The returned string is always empty and carries no result.
    doc->Content()->SetText(content);
    return QString();
}

QString TQzMsWordUtils::GetDocumentContentByLength(const IWordDocumentPtr& doc, int len, bool trim)
{
    // The cut comes before the trimming, so the result can be shorter than `len`: "\r\rabcdef"
    // with 5 gives "\r\rabc", trimmed to "abc". A negative length is raised to 0 because
    // QString::left would return the whole text for it.
    const QString text = doc->Content()->Text().left(qMax(0, len));
    return trim ? trimText(text) : text;
}

QVariant TQzMsWordUtils::GetDocBuiltinProperty(const IWordDocumentPtr& doc, int propIdx)
{
    // Noted before the property is read, because the reading itself may set the changed mark. A
    // document that already had unsaved edits skips the restoring below and so keeps its undo
    // history.
    const bool wasSaved = doc->Saved();
    QVariant value = doc->BuiltInDocumentProperty(propIdx);
    // Asking for a count must never leave the user's document marked as changed.
    if (wasSaved && !doc->Saved())
        MarkWordDocAsSaved(doc);
    return value;
}

int TQzMsWordUtils::GetWordCount(const IWordDocumentPtr& doc)
{
    // A value that cannot be turned into a number comes out as 0.
    return GetDocBuiltinProperty(doc, WordBuiltinProperty::Words).toInt();
}

std::optional<int> TQzMsWordUtils::GetPageCount(const IWordDocumentPtr& doc)
{
    const QVariant v = GetDocBuiltinProperty(doc, WordBuiltinProperty::Pages);
    // Unlike the other counts, an unavailable page count is told apart from 0, so the caller can
    // see that there is no figure.
    if (v.isNull() || !v.isValid())
        return std::nullopt;
    return v.toInt();
}

int TQzMsWordUtils::GetCharCount(const IWordDocumentPtr& doc, bool withSpaces)
{
    return GetDocBuiltinProperty(doc, withSpaces ? WordBuiltinProperty::CharactersWithSpaces
                                                 : WordBuiltinProperty::Characters)
        .toInt();
}

void TQzMsWordUtils::ComputeDocStatistics(const IWordDocumentPtr& doc)
{
    for (int stat : {WordStatistic::Characters, WordStatistic::CharactersWithSpaces, WordStatistic::FarEastCharacters,
                     WordStatistic::Lines, WordStatistic::Pages, WordStatistic::Paragraphs, WordStatistic::Words})
        (void)doc->ComputeStatistics(stat);
}

bool TQzMsWordUtils::MarkWordDocAsSaved(const IWordDocumentPtr& doc)
{
    doc->SetSaved(true);
    // The undo history is dropped along with the changed mark, so call this only where the user
    // can do without undoing earlier edits.
    doc->UndoClear();
    return doc->Saved();
}

bool TQzMsWordUtils::IsDocExistingInDisk(const IWordDocumentPtr& doc)
{
    if (!doc)
        return false;
    const QString name = doc->FullName();
    return !name.isEmpty() && QFileInfo(name).isFile();
}

// Walks the stories (main text, headers, footnotes and so on) and ends with false at the first one
// that has text or shapes. If reading a story raises, the answer so far stands: false when it was
// the first, true when at least one empty story came before it.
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
            // An empty story still holds its closing paragraph mark, so a length of 1 means no
            // text.
            if (story->Text().size() > 1)
                return false;
            int shapes = 0;
            try {
                shapes = story->ShapeCount();
            } catch (const EAppBaseException&) {
                shapes = 0;  // a story whose shapes cannot be read has none
            }
            if (shapes > 0)
                return false;
            result = true;
        }
    } catch (const EAppBaseException&) {
        // A story type the document lacks ends the walk with what was found so far.
    }
    return result;
}

bool TQzMsWordUtils::EmptyDoc(const IWordDocumentPtr& doc)
{
    // Protection has to go first, since a protected document refuses the deletions below.
    LockDocument(doc, false);
    const IWordSectionsPtr sections = doc->Sections();
    // Runs from the last section to the first, because deleting a section's text can take its
    // break along and renumber the sections after it.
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
    // Headers and footers are not part of a section's body range, so the loop above leaves them
    // alone.
    EmptyDocHeadersFooters(doc);
    return true;
}

bool TQzMsWordUtils::EmptyDocHeadersFooters(const IWordDocumentPtr& doc)
{
    // Repeated here because this method can be called on its own; after EmptyDoc it finds no
    // protection and does nothing.
    LockDocument(doc, false);
    try {
        const IWordSectionsPtr sections = doc->Sections();
        for (int i = 1; i <= sections->Count(); ++i) {
            const IWordSectionPtr section = sections->Item(i);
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

bool TQzMsWordUtils::LockDocument(const IWordDocumentPtr& doc, bool lock)
{
    if (lock) {
        // Word raises an error when a protected document is protected again or an unprotected one
        // is unprotected, so both branches look at the present state first. A document protected
        // in another way keeps that kind of protection.
        if (doc->ProtectionType() == WordProtection::None)
            doc->Protect(WordProtection::AllowOnlyFormFields, false);
    } else if (doc->ProtectionType() != WordProtection::None) {
        doc->Unprotect();
    }
    return true;
}

void TQzMsWordUtils::DeleteBlankLinesAtDocumentEnd(const IWordDocumentPtr& doc)
{
    if (!doc)
        return;
    const IWordParagraphsPtr paras = doc->Paragraphs();
    // Going backwards keeps the lower indexes valid while paragraphs disappear. For "Text\r",
    // "\r", "\r" the third and second are deleted, and the first, 5 characters long, ends the
    // walk.
    for (int i = paras->Count(); i >= 1; --i) {
        IWordRangePtr range;
        try {
            const IWordParagraphPtr para = paras->Item(i);
            range = para ? para->Range() : nullptr;
        } catch (const EAppBaseException&) {
            return;
        }
        // Only a bare paragraph mark counts as blank here; a paragraph holding a single space has
        // length 2 and stops the walk.
        if (!range || range->Text().size() > 1)
            return;
        // Paragraphs in a table are passed over without ending the walk, so cells at the
        // document's end stay as they are.
        if (!range->Information(WordInfoWithInTable).toBool()) {
            try {
                range->Delete();
            } catch (const EOleException&) {
            }
        }
    }
}

bool TQzMsWordUtils::HighlightTextInWordDoc(const QString& textSnippet, int occurenceIdx,
                                            const IWordApplicationPtr& app, const IWordDocumentPtr& doc,
                                            bool matchCase, bool matchWholeWord)
{
    if (!app || !doc)
        return false;
    const IWordWindowPtr window = doc->ActiveWindow();
    if (!window)
        return false;
    const IWordSelectionPtr selection = window->Selection();
    // Puts the cursor at the start, so that occurrences are counted from the beginning of the
    // document and not from where the user last was.
    selection->SetRange(0, 0);
    const IWordFindPtr find = selection->Find();
    TWordFindArgs args;
    args.FindText = textSnippet;
    args.MatchCase = matchCase;
    args.MatchWholeWord = matchWholeWord;
    args.Forward = true;
    args.Wrap = 1;
    // Occurrences count from 1; the search wraps, so an index past the last occurrence lands on an
    // earlier one again.
    const int wanted = qMax(1, occurenceIdx);
    int count = 0;
    bool found = false;
    // Each hit moves the selection, and the next search goes on from there. An index of 3 runs
    // three searches and leaves the third hit selected; a search without a hit ends the loop at
    // once, so a missing text cannot keep it running.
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
    // A smaller number is a more outward level, so the search starts from body text and takes the
    // minimum: levels 3, 2 and body text give 2. Without headings, or without paragraphs, body
    // text is the answer.
    int result = WordOutlineLevelBodyText;
    for (int i = 1; i <= paras->Count(); ++i)
        result = qMin(result, paras->Item(i)->OutlineLevel());
    return result;
}

void TQzMsWordUtils::SkipBlankParagraphs(const IWordParagraphsPtr& paras, int& startParaIdx)
{
    // The index counts from 1 and is moved in place. When only blank paragraphs remain it ends at
    // Count() + 1, which the caller has to test before using it.
    while (startParaIdx <= paras->Count()) {
        if (!trimText(paras->Item(startParaIdx)->Range()->Text()).isEmpty())
            return;
        ++startParaIdx;
    }
}

QString TQzMsWordUtils::GetOutlineLevelName(int level)
{
    if (level == WordOutlineLevelBodyText)
        return QzAppHooks::TranslateText(QStringLiteral("lngOutlineBodyText"), QStringLiteral("Body Text"));
    return QzAppHooks::TranslateText(QStringLiteral("lngHeading"), QStringLiteral("Heading")) + QLatin1Char(' ')
           + QString::number(level);
}

QString TQzMsWordUtils::GetHeadingStyleNameByLevel(qint16 level)
{
    // These are the fixed English style names, not the translated ones of GetOutlineLevelName, so
    // they must not be localized.
    if (level > 9)
        return QStringLiteral("Normal");
    return QStringLiteral("Heading ") + QString::number(level);
}

int TQzMsWordUtils::GetHeadingStyleByLevel(qint16 level)
{
    // Word numbers its built-in styles downwards: Normal is -1, Heading 1 is -2 and Heading 9 is
    // -10. Level 3 thus gives -4, and a level outside 1 to 9 gives Normal.
    if (level >= 1 && level <= 9)
        return -1 - level;
    return -1;
}

void TQzMsWordUtils::MoveToDocEnd(const IWordRangePtr& docRng)
{
    // Moves the caller's own range object, which afterwards is empty and stands at its former end.
    docRng->Collapse(WordCollapseEnd);
}

void TQzMsWordUtils::AppendBlankParagragh(const IWordRangePtr& docRng)
{
    docRng->InsertParagraphAfter();
}

// ---- owner files

void TQzMsWordUtils::GetPossibleOwnerFilePaths(const QString& docFullPath, QStringList& possibleOwnerFilePaths)
{
    const QFileInfo info(docFullPath);
    const QString name = info.fileName();
    if (name.size() < 2)
        return;
    QString folder = info.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString prefix = QStringLiteral("~$");
    // Word replaces up to two leading characters of the name, depending on its length, so all
    // three forms are offered: for "report.docx" they are "~$port.docx", "~$eport.docx" and
    // "~$report.docx". They are appended; entries already in the list stay.
    possibleOwnerFilePaths << folder + prefix + name.mid(2) << folder + prefix + name.mid(1) << folder + prefix + name;
}

bool TQzMsWordUtils::HasOwnerFile(const QString& docFullPath, QString& ownerFilePath)
{
    ownerFilePath.clear();
    QStringList candidates;
    GetPossibleOwnerFilePaths(docFullPath, candidates);
    for (const QString& c : std::as_const(candidates)) {
        const QFileInfo info(c);
        // Word marks its owner files hidden; a visible file of that name is someone else's.
        if (info.isFile() && info.isHidden()) {
            ownerFilePath = c;
            return true;
        }
    }
    return false;
}

bool TQzMsWordUtils::CheckAndCleanAbnormalLockingFile(const IWordApplicationPtr& app, const QString& docFullPath,
                                                      bool cleanOwnerFile)
{
    QString owner;
    if (!HasOwnerFile(docFullPath, owner))
        return false;
    // The owner file is stale only when the document is not open in the given instance.
    if (app) {
        try {
            const IWordDocumentsPtr docs = app->Documents();
            const int count = docs ? docs->Count() : 0;
            for (int i = 1; i <= count; ++i) {
                if (docs->Item(i)->FullName().compare(docFullPath, Qt::CaseInsensitive) == 0)
                    return false;
            }
        } catch (const EAppBaseException&) {
        }
    }
    // The meaning of true depends on the flag: with cleaning it says that the file was removed,
    // without it that a stale file is there.
    if (cleanOwnerFile && !owner.isEmpty())
        return QFile::remove(owner);
    return true;
}

QString TQzMsWordUtils::GetOfficeLockFilePath(const QString& docFullPath)
{
    const QFileInfo info(docFullPath);
    // For "/docs/a.docx" this gives "/docs/.~lock.a.docx#", the name LibreOffice uses.
    return info.path() + QStringLiteral("/.~lock.") + info.fileName() + QLatin1Char('#');
}

std::optional<TOfficeLockFileInfo> TQzMsWordUtils::ReadOfficeLockFile(const QString& lockFilePath)
{
    QFile f(lockFilePath);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One line of comma-separated fields ended by ";": user, host, system user, date, profile URL.
    // Commas and semicolons inside a field are escaped with a backslash.
    const QString text = QString::fromUtf8(f.read(64 * 1024));
    QStringList fields;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The character after a backslash is taken as it is, so "Ann\, B" stays one field, "Ann,
        // B". A backslash at the very end has nothing to escape and is kept.
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            current += text[++i];
        } else if (c == QLatin1Char(',')) {
            fields << current;
            current.clear();
        } else if (c == QLatin1Char(';')) {
            break;
        } else {
            current += c;
        }
    }
    // The last field has no comma behind it, so it is added here, whether a semicolon or the end
    // of the text closed it.
    fields << current;
    // All five fields are read by index below, so a shorter line is refused as a whole.
    if (fields.size() < 5)
        return std::nullopt;
    TOfficeLockFileInfo info;
    info.UserName = fields[0];
    info.HostName = fields[1];
    info.SystemUserName = fields[2];
    info.Date = fields[3];
    info.ProfileUrl = fields[4].trimmed();
    return info;
}

bool TQzMsWordUtils::CleanStaleOfficeLockFile(const QString& docFullPath,
                                              const std::function<bool(const QString& profileUrl)>& isEndedInstanceOfOurs)
{
    const QString lockPath = GetOfficeLockFilePath(docFullPath);
    // A missing or malformed lock file yields no value and is left alone. The callback is tested
    // before it is called, because calling an empty std::function throws.
    const std::optional<TOfficeLockFileInfo> info = ReadOfficeLockFile(lockPath);
    // Only a lock written by one of our own ended instances goes: any other may belong to a live
    // office somewhere (another user, another machine over a synced folder) with unsaved edits.
    if (!info || info->ProfileUrl.isEmpty() || !isEndedInstanceOfOurs || !isEndedInstanceOfOurs(info->ProfileUrl))
        return false;
    return QFile::remove(lockPath);
}
