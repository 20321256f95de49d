#pragma once

// The operations through which the program works on word-processor documents. They are written
// against the object model of WordObjectModel.h, so the same call works on a document read by the
// native engine and on one open in an office session; file-level calls without an application use
// the native engine. The operations that need an office instance are the office library's
// (office/QzMsWordUtils.h), whose class of the same name extends this one.

#include "docx/WordObjectModel.h"

#include "foundation/QzFileOps.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

/// What a LibreOffice lock file (".~lock.<name>#") says about the process that holds the document.
using TOfficeLockFileInfo = QzFileUtils::TOfficeLockInfo;

namespace QzWordEngine {

/// The native engine's part. The office library's `TQzMsWordUtils` (office/QzMsWordUtils.h) adds
/// what needs an office instance; code of the engine names this one as `QzWordEngine::TQzMsWordUtils`.
class TQzMsWordUtils
{
public:
    TQzMsWordUtils() = delete;

    // ---- the native engine and its file-level operations

    /// The native engine's application: documents read from and written to disk. One per process.
    static IWordApplicationPtr NativeApplication();

    /// The untrimmed text of a document file's main story. Raises EOleSysError with
    /// "File does NOT exist: " + path + ": File Extension:" + extension for a missing file, the
    /// password error for a protected or encrypted file and a clear error for a corrupt one.
    /// `app` null means the native engine. An office instance opens the file hidden (6 attempts
    /// 500 ms apart), through a temporary copy when it has the file open already or when asked.
    static QString ExtractPlainTextFromWordFile(const QString& srcFile, const IWordApplicationPtr& app = nullptr,
                                                const QString& docPassword = QString(),
                                                bool forceToCopySrcFileFirst = false);
    /// Creates an empty document file; false at once when the path exists. `app` null means the
    /// native engine.
    static bool CreateEmptyDocFileInDisk(const IWordApplicationPtr& app, const QString& fileName, int totalRetry = 6,
                                         int sleepMs = 500);

    // ---- text, statistics and editing

    /// The text of the document's Content range, trimmed of blanks and control characters when asked.
    static QString GetDocumentContentAsPlainText(const IWordDocumentPtr& doc, bool trim);
    /// Replaces the text of the Content range; returns an empty text.
    static QString SetDocumentContentAsPlainText(const IWordDocumentPtr& doc, const QString& content);
    /// The first `len` characters of the Content text, then trimmed when asked.
    static QString GetDocumentContentByLength(const IWordDocumentPtr& doc, int len, bool trim);
    /// A built-in property, read without leaving a saved document marked as changed.
    static QVariant GetDocBuiltinProperty(const IWordDocumentPtr& doc, int propIdx);
    static int GetWordCount(const IWordDocumentPtr& doc);
    /// Pages as the document states them; empty when the count is unknown (no layout yet).
    static std::optional<int> GetPageCount(const IWordDocumentPtr& doc);
    static int GetCharCount(const IWordDocumentPtr& doc, bool withSpaces);
    /// Brings the document's statistics up to date.
    static void ComputeDocStatistics(const IWordDocumentPtr& doc);
    /// Marks the document saved and clears its undo list; returns Saved.
    static bool MarkWordDocAsSaved(const IWordDocumentPtr& doc);
    static bool IsDocExistingInDisk(const IWordDocumentPtr& doc);
    /// True when every story holds at most one character and no shape.
    static bool IsDocEmpty(const IWordDocumentPtr& doc);
    static bool EmptyDoc(const IWordDocumentPtr& doc);
    static bool EmptyDocHeadersFooters(const IWordDocumentPtr& doc);
    /// Protects for form fields only (or removes the protection); returns true.
    static bool LockDocument(const IWordDocumentPtr& doc, bool lock);
    /// Deletes empty paragraphs at the end that are not inside a table.
    static void DeleteBlankLinesAtDocumentEnd(const IWordDocumentPtr& doc);
    /// Selects occurrence `occurenceIdx` (from 1; the search wraps) of a text in the document's window.
    static bool HighlightTextInWordDoc(const QString& textSnippet, int occurenceIdx, const IWordApplicationPtr& app,
                                       const IWordDocumentPtr& doc, bool matchCase, bool matchWholeWord);
    /// The lowest outline level of all paragraphs, 10 when there is none below 10.
    static int GetOutmostOutlineLevel(const IWordDocumentPtr& doc);
    static int GetOutmostOutlineLevel(const IWordParagraphsPtr& paras);
    /// Moves the index to the first paragraph at or after it whose trimmed text is not empty.
    static void SkipBlankParagraphs(const IWordParagraphsPtr& paras, int& startParaIdx);
    /// "Body Text" for 10, else "Heading" + blank + the level (translated).
    static QString GetOutlineLevelName(int level);
    /// "Heading " + level; "Normal" above 9.
    static QString GetHeadingStyleNameByLevel(qint16 level);
    /// Word's built-in style id: -2 for level 1 ... -10 for 9; -1 (Normal) otherwise.
    static int GetHeadingStyleByLevel(qint16 level);
    static void MoveToDocEnd(const IWordRangePtr& docRng);
    static void AppendBlankParagragh(const IWordRangePtr& docRng);

    // ---- styles and bibliography

    /// Copies every style of the source document into the destination; true.
    static bool CopyStylesUsingOrganizerCopy(const IWordApplicationPtr& app, const IWordDocumentPtr& srcDoc,
                                             const IWordDocumentPtr& destDoc);
    /// Copies every style of a file into a document; false on any error.
    static bool CopyStylesUsingOrganizerCopy(const IWordApplicationPtr& app, const QString& srcFile,
                                             const IWordDocumentPtr& destDoc);
    /// Copies every style of a document into a file, which is saved; false on any error.
    static bool CopyStylesUsingOrganizerCopy(const IWordApplicationPtr& app, const IWordDocumentPtr& srcDoc,
                                             const QString& destFile);
    /// Deletes every style that is not built in.
    static void DeleteNoneBuiltinStyles(const IWordDocumentPtr& doc);
    /// Deletes every source of the document's bibliography.
    static void ClearBibliographyCurrentList(const IWordApplicationPtr& app, const IWordDocumentPtr& doc);
    /// Adds every source of a file's bibliography to the target document (empty XML skipped).
    static void CopyBibliography(const IWordApplicationPtr& app, const IWordDocumentPtr& targetDoc,
                                 const QString& srcFile);
    /// True when a source's Tag equals `uid` (case-sensitive); `item` is the lowest-index match.
    static bool FindBibliographyItemByUid(const IWordApplicationPtr& app, const IWordDocumentPtr& doc,
                                          const QString& uid, IWordSourcePtr& item);
    /// Shows `msg`, a line break and the XML of each source of the document (in the log: the
    /// engine has no user interface).
    static void debug_ShowBibSources(const IWordDocumentPtr& doc, const QString& msg);
    /// The number of sources of the document (0 when it has no bibliography); closes the document.
    static int Debug_LogBibliographyList(const IWordApplicationPtr& app, const IWordDocumentPtr& doc);

    // ---- owner files

    /// Appends "~$" + the file name without 2, 1 and 0 leading characters (in that order), each in
    /// the document's folder; nothing for a name of fewer than two characters.
    static void GetPossibleOwnerFilePaths(const QString& docFullPath, QStringList& possibleOwnerFilePaths);
    /// True when a candidate owner file exists and is hidden; `ownerFilePath` is the first such.
    static bool HasOwnerFile(const QString& docFullPath, QString& ownerFilePath);
    /// True when a stale owner file was found (and, when cleaning was asked, deleted).
    static bool CheckAndCleanAbnormalLockingFile(const IWordApplicationPtr& app, const QString& docFullPath,
                                                 bool cleanOwnerFile);
    /// The LibreOffice lock file of a document: ".~lock." + name + "#" beside it.
    static QString GetOfficeLockFilePath(const QString& docFullPath);
    /// Reads a LibreOffice lock file; empty when it is missing or unreadable.
    static std::optional<TOfficeLockFileInfo> ReadOfficeLockFile(const QString& lockFilePath);
    /// Deletes the document's LibreOffice lock file only when `isEndedInstanceOfOurs` answers true
    /// for the profile URL recorded in it; true when a lock was deleted.
    static bool CleanStaleOfficeLockFile(const QString& docFullPath,
                                         const std::function<bool(const QString& profileUrl)>& isEndedInstanceOfOurs);

    // ---- section page setup as JSON

    /// One object per section ({PageSetup, Headers, Footers}); a null JSON value when the document
    /// has no sections or a section cannot be read.
    static nlohmann::json DocSectionsInfoToJSON(const IWordDocumentPtr& doc);
    /// The same for a file, opened and closed again.
    static nlohmann::json DocSectionsInfoToJSON(const IWordApplicationPtr& app, const QString& docFile);
    /// Applies the page setup of each section object; members the JSON lacks are left as they are.
    /// False when the document has no sections.
    static bool JSONToDocSectionsInfo(const IWordApplicationPtr& app, const IWordDocumentPtr& doc,
                                      const nlohmann::json& sectionsInfo);
};

} // namespace QzWordEngine
