#pragma once

// The operations on word-processor documents, the office's included: the engine's part (native
// documents, text, styles, owner files, page setup) and what needs an office instance (getting one,
// opening under retries, converting, and the facts about the installed office). Callers above the
// office library use this class for both.

#include "docx/QzMsWordUtils.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class TQzMsWordUtils : public QzWordEngine::TQzMsWordUtils
{
public:
    TQzMsWordUtils() = delete;

    // ---- instances, opening, conversion and installation facts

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
    static bool IsDocumentOpened(const IWordApplicationPtr& app, const QString& fileFullPath,
                                 IWordDocumentPtr& wordDoc);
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
