#pragma once

// The operations through which the program works on word-processor documents. They are written
// against the object model of WordObjectModel.h, so the same call works on a document read by the
// native engine and on one open in an office session; file-level calls without an application use
// the native engine.

#include "word/engine/WordObjectModel.h"

#include "foundation/QzFileOps.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

/// What a LibreOffice lock file (".~lock.<name>#") says about the process that holds the document.
using TOfficeLockFileInfo = QzFileUtils::TOfficeLockInfo;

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
    static bool CreateEmptyDocFileInDisk(const IWordApplicationPtr& app, const QString& fileName,
                                         int totalRetry = 6, int sleepMs = 500);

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

    // ---- instances, opening, conversion and installation facts
    // Defined in src/word/office (quire_office), which drives LibreOffice: link quire_office to call them.

    /// A group of file extensions and its description.
    struct TFileExtDesc
    {
        QString Exts;
        QString Desc;
    };
    using TFileExtDescArray = QList<TFileExtDesc>;

    /// A new private office instance (a headless LibreOffice process of its own, started on first use),
    /// owned by the caller; `Quit` ends it.
    static IWordApplicationPtr CreateRealStandaloneWordApp();
    /// Replaces `app` with a new private office instance of its own (as `CreateRealStandaloneWordApp`).
    static void ConnectToRealStandaloneWordAppInstance(IWordApplicationPtr& app);
    /// `app` := the process-wide private office (`tryUseExistingInstance`) or a new one of its own;
    /// reads the installation facts once. True when `app` holds an application; raises
    /// "LibreOffice is not installed" when it is not.
    static bool TryConnectToWordAppComObject(IWordApplicationPtr& app, bool tryUseExistingInstance);
    /// Alerts off, no markup warning, screen updating as asked (a headless office shows no dialogs).
    static void DisableAllPossibleWordDialogBoxes(const IWordApplicationPtr& app, bool enableScreenUpdating);
    /// Opens a document hidden or shown, `totalRetry` attempts `sleepMs` apart; the last failure carries
    /// the history of the earlier ones ("n: Class: message; "). `app` null: the private office instance.
    static IWordDocumentPtr OpenDoc(const IWordApplicationPtr& app, const QString& filePath, const QString& docPassword,
                                    bool showWordDocWindow, bool readOnly, bool forceUseOldOpenApi, int totalRetry,
                                    int sleepMs);
    /// `OpenDoc`, null when nothing was opened.
    static IWordDocumentPtr OpenDocAsInterface(const IWordApplicationPtr& app, const QString& filePath,
                                               const QString& docPassword, bool showWordDocWindow, bool readOnly,
                                               bool forceUseOldOpenApi, int totalRetry, int sleepMs);
    /// Converts a file into another format (Word's save-format number; empty means RTF) through an
    /// office instance (`app` of the office, else the process-wide private instance). True when the
    /// target exists afterwards. Failures carry "; File extension in context:" + the source's extension
    /// and "; ErrorCode: " + the code.
    static bool ConvertFile(const QString& srcFile, const QString& targetFile, std::optional<int> targetFileFormat,
                            const IWordApplicationPtr& app, bool forceToCopySrcFileFirst, const QString& docPassword,
                            bool useSourceFileFolderForTempFile, int totalRetry, int sleepMs);
    /// `ConvertFile` with the format of the extension (`GetWordAPISaveAsFormat_ByFileExt`), 6 attempts
    /// 500 ms apart.
    static bool ConvertFile(const QString& srcFile, const QString& targetFile, const QString& targetFileExt,
                            const IWordApplicationPtr& app, bool forceToCopySrcFileFirst, const QString& docPassword,
                            bool useSourceFileFolderForTempFile);
    /// Pages of a file by the office's live layout (null `app`: the private office instance).
    static int GetLayoutPageCount(const QString& filePath, const IWordApplicationPtr& app = nullptr);
    /// True when the path is open in `app`; `wordDoc` is then that document.
    static bool IsDocumentOpened(const IWordApplicationPtr& app, const QString& fileFullPath, IWordDocumentPtr& wordDoc);
    /// True when `app` has documents and its active one can be read.
    static bool IsActiveWordDocumentValid(const IWordApplicationPtr& app);
    /// ".docx" 12, ".doc" 0, ".rtf" 6, ".txt" 7 (any case), else the file converters' format, else -1.
    static int GetWordAPISaveAsFormat_ByFileExt(const QString& fileExt, const IWordApplicationPtr& app = nullptr);
    /// 12 for an application of version 12 or later, else 0.
    static int GetWordAPISaveAsFormat_ByCurrWordVer(const IWordApplicationPtr& app);
    /// The save format of the first converter that saves the extension (dots removed, any case), -1 if none.
    static int GetSaveFormatFromFileConverters(const QString& fileExt, const IWordApplicationPtr& app = nullptr);
    static bool CanWordOpenFileType(const IWordApplicationPtr& app, const QString& fileExt);
    static bool CanWordSaveFileType(const IWordApplicationPtr& app, const QString& fileExt);
    /// Always empty: callers ask `CanWordOpenFileType` / `CanWordSaveFileType` instead.
    static TFileExtDescArray GetWordSupportedFileTypeList(const IWordApplicationPtr& app);
    // An application or document travels in a QVariant where callers keep "some automation object".
    static QVariant WordAppToOleVariant(const IWordApplicationPtr& app);
    /// The application held by the variant; null when it holds none.
    static IWordApplicationPtr OleVariantToWordApp(const QVariant& v);
    /// True when the variant holds a document; `wordDoc` is then that document.
    static bool OleVariantToWordDoc(const QVariant& v, IWordDocumentPtr& wordDoc);
    /// True when the variant holds a value (neither invalid nor null).
    static bool IsObjectValid(const QVariant& v);

    /// Once per run: the add-in list and the version number of `app` (see `InstalledWordVerNum`).
    static void InitWordInstallationInfo(const IWordApplicationPtr& app);
    static bool WordInstallationInfoInited();
    /// The installed version number: the format level the office application reports (16 for
    /// LibreOffice, like the native engine), so that tests for "12 or later" hold; 0 until read.
    static float InstalledWordVerNum();
    /// One line "description (Connected=True|False)" per add-in, filled by `InitWordInstallationInfo`.
    static QStringList InstalledComAddinNames();
    /// `InstalledWordVerNum`, read first through a new office application when it is still 0.
    /// Raises "LibreOffice is not installed" when it is not.
    static float GetInstalledMsWordVersion();
    /// The installed office's own name and version ("LibreOffice 7.4.7.2"); raises as above.
    static QString GetInstalledWordVersionName();
    /// `VersionNumToVersionName` of the application's version.
    static QString GetWordReadableVersion(const IWordApplicationPtr& app);
    // The application's version against Word's numbering (9 Word 2000 ... 16 Word 2016 and later).
    static bool IsWord2000(const IWordApplicationPtr& app);
    static bool IsWord2002(const IWordApplicationPtr& app);
    static bool IsWord2003(const IWordApplicationPtr& app);
    static bool IsWord2007(const IWordApplicationPtr& app);
    static bool IsWord2000OrAbove(const IWordApplicationPtr& app);
    static bool IsWord2002XPOrAbove(const IWordApplicationPtr& app);
    static bool IsWord2003OrAbove(const IWordApplicationPtr& app);
    static bool IsWord2007OrAbove(const IWordApplicationPtr& app);
    static bool IsGreaterThanWord2010(const IWordApplicationPtr& app);
    static bool IsGreaterThanWord2013(const IWordApplicationPtr& app);
    /// The text as a number with "." as decimal point; -1 when it is not one.
    static float ParseWordVerNumber(const QString& wordVerStr);
    /// "Word 2000" ... "Word 2016" for 9 to 16, else "Word 2019 or Above (n)".
    static QString VersionNumToVersionName(float verNum);
    /// "docx" (the format the engines write), with a dot when asked.
    static QString GetWordDocDefaultExt(const IWordApplicationPtr& app = nullptr, bool includeDot = true);
    /// "dotx", with a dot when asked.
    static QString GetWordTemplateFileDefaultExt(const IWordApplicationPtr& app = nullptr, bool includeDot = true);
    /// True above 10 and up to 14.
    static bool IsWordVersionSupport_ShowAllWinInTaskBar_Option(float wordVerNum);
    /// The same test on the application's version.
    static bool IsWordVersionSupport_ShowAllWinInTaskBar_Option(const IWordApplicationPtr& app);
    /// False: the office has no such option.
    static bool IsInstalledWordSupport_ShowAllWinInTaskBar_Option();
    /// Appends "% (Connected=%)" per add-in of `app` (the office reports none).
    static void GetInstalledComAddinNames(const IWordApplicationPtr& app, QStringList& list);
    /// The profile folder the private office instance runs with (empty before it started).
    static QString GetOfficeProfileFolder();
    /// Ends office processes this program started that have lost their program (left behind by a
    /// crash); never touches another program's office. True when one was ended.
    static bool TryKillHangMsWordInstancesIfNeeded(bool showConfirmDlg, bool showMsgIfNoHangInstance);
    // Registry add-in switches and window classes have no meaning here: they answer "none".
    static int GetAddinLoadBehavior(const QString&) { return 0; }
    static bool IsAddinSetAsAutoLoad(const QString&) { return false; }
    static bool DisableAddin(const QString&) { return false; }
    static bool EnableAddin(const QString&) { return false; }
    static bool AddAddinTo_ResiliencyDoNotDisableAddinList(const QString&) { return false; }
    /// Nothing to delete: true.
    static bool RemoveWordDisabledItemsRegistryEntry() { return true; }
    static QString WordMainWindowClassName() { return QStringLiteral("none"); }
    static bool IsWordWindowForeground() { return false; }
    /// The office's editing surface below a window: 0 (none is found).
    static quintptr GetWordEditorWindowHandle(quintptr) { return 0; }
    /// False: no editor window is found below the given window; `handle` is left as it is.
    static bool GetWordEditorParentWindowHandle(quintptr, const IWordApplicationPtr&, quintptr&) { return false; }
};
