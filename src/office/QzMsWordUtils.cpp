// The operations of TQzMsWordUtils that need an office instance: getting one, opening under retries,
// converting, and the facts about the installed office. The rest is the engine's class it extends.

#include "office/QzMsWordUtils.h"

#include "office/OfficeDocument.h"
#include "office/OfficeFileConverters.h"
#include "office/OfficeInstallation.h"
#include "office/OfficeInstance.h"
#include "office/OfficeWordApplication.h"
#include "office/OfficeWordOps.h"
#include "foundation/QzFileUtils.h"
#include "office/QzMsOfficeUtilsU.h"
#include "office/QzOLEUtils.h"
#include "office/QzVariantUtils.h"
#include "foundation/QzUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <mutex>

namespace {

// A null `app` fails the cast as well and gives null. `OfficeWordOps` takes a null instance as the
// process-wide private one, so callers pass the result on without testing it.
std::shared_ptr<TOfficeInstance> InstanceOf(const IWordApplicationPtr& app)
{
    if (auto* office = dynamic_cast<TOfficeWordApplication*>(app.get()))
        return office->Instance();
    return nullptr; // the native engine converts nothing: the private office instance does
}

IWordApplicationPtr OrPrivateOffice(const IWordApplicationPtr& app)
{
    return app ? app : TOfficeWordApplication::PrivateApplication();
}

// The installation facts, read once per run.
std::mutex gInstallationLock;
// Guarded by `gInstallationLock`, as are the two values below. It is set last, so true means both
// of them have been filled.
bool gInstallationInfoInited = false;
// 0 means not read yet; -1 means the application's version text was not a number.
float gInstalledWordVerNum = 0;
QStringList gInstalledComAddinNames;

// `app` must not be null. Version text that is no number comes back as -1, which fails every
// equality and "or above" test further down.
float VersionOf(const IWordApplicationPtr& app)
{
    return TQzMsWordUtils::ParseWordVerNumber(app->Version());
}

} // namespace

// This way of getting an application does not call `InitWordInstallationInfo`; only
// `TryConnectToWordAppComObject` and `GetInstalledMsWordVersion` do.
IWordApplicationPtr TQzMsWordUtils::CreateRealStandaloneWordApp()
{
    TOfficeInstallation::RequireInstalled();
    return TOfficeWordApplication::Create();
}

void TQzMsWordUtils::ConnectToRealStandaloneWordAppInstance(IWordApplicationPtr& app)
{
    // Assigned only once the creation has succeeded: when it raises, `app` keeps its former
    // application, unlike in `TryConnectToWordAppComObject`, which clears it first.
    app = CreateRealStandaloneWordApp();
}

bool TQzMsWordUtils::TryConnectToWordAppComObject(IWordApplicationPtr& app, bool tryUseExistingInstance)
{
    app.reset();
    const bool connected = TQzMsOfficeUtils::TryConnectToOfficeAppComObject(
        TQzMsOfficeUtils::GetOleServerNameByAppType(TOfficeAppType::oatWord), app, tryUseExistingInstance);
    // The test takes the lock and releases it before the call takes it again, since a `std::mutex`
    // must not be locked twice by one thread. Two threads may both get past the test;
    // `InitWordInstallationInfo` checks again under its own lock.
    if (connected && !WordInstallationInfoInited())
        InitWordInstallationInfo(app);
    return connected;
}

void TQzMsWordUtils::DisableAllPossibleWordDialogBoxes(const IWordApplicationPtr& app, bool enableScreenUpdating)
{
    app->SetDisplayAlerts(0);
    app->SetWarnBeforeSavingPrintingSendingMarkup(false);
    app->SetScreenUpdating(enableScreenUpdating);
}

IWordDocumentPtr TQzMsWordUtils::OpenDoc(const IWordApplicationPtr& app, const QString& filePath,
                                         const QString& docPassword, bool showWordDocWindow, bool readOnly,
                                         bool forceUseOldOpenApi, int totalRetry, int sleepMs)
{
    // Chosen once, outside the retries: every attempt uses the same application, and a failure to
    // get the private one goes straight to the caller.
    const IWordApplicationPtr a = OrPrivateOffice(app);
    TWordOpenArgs args;
    args.FileName = filePath;
    args.ReadOnly = readOnly;
    args.PasswordDocument = docPassword;
    args.Visible = showWordDocWindow;
    // the open call without the repair dialog only once the installed version is known to have it
    args.NoRepairDialog = !forceUseOldOpenApi && InstalledWordVerNum() >= 12;
    IWordDocumentPtr doc;
    // `doc` is assigned only by an attempt that succeeds. The handler stops the retries for a
    // time-out or a missing office; for other errors it leaves both flags as `RetryExec` passed
    // them.
    TQzRetryExec::RetryExec([&] { doc = a->Documents()->Open(args); },
                            [](const std::exception& e, int, bool& reRaise, bool& goOn) {
                                // a hung office was already ended once and a missing one stays missing
                                if (dynamic_cast<const EOfficeTimeout*>(&e)
                                    || dynamic_cast<const EOfficeNotInstalled*>(&e)) {
                                    reRaise = true;
                                    goOn = false;
                                }
                            },
                            totalRetry, sleepMs, QStringLiteral("; "));
    return doc;
}

IWordDocumentPtr TQzMsWordUtils::OpenDocAsInterface(const IWordApplicationPtr& app, const QString& filePath,
                                                    const QString& docPassword, bool showWordDocWindow, bool readOnly,
                                                    bool forceUseOldOpenApi, int totalRetry, int sleepMs)
{
    return OpenDoc(app, filePath, docPassword, showWordDocWindow, readOnly, forceUseOldOpenApi, totalRetry, sleepMs);
}

bool TQzMsWordUtils::ConvertFile(const QString& srcFile, const QString& targetFile, std::optional<int> targetFileFormat,
                                 const IWordApplicationPtr& app, bool forceToCopySrcFileFirst,
                                 const QString& docPassword, bool useSourceFileFolderForTempFile, int totalRetry,
                                 int sleepMs)
{
    // `InstanceOf` turns a native-engine `app` into null, so the private office converts. The last
    // flag arrives as `useTargetFolderForTempFile`: true puts the temporary copy beside the
    // target.
    return OfficeWordOps::ConvertFile(srcFile, targetFile, targetFileFormat, InstanceOf(app), forceToCopySrcFileFirst,
                                      docPassword, useSourceFileFolderForTempFile, totalRetry, sleepMs);
}

bool TQzMsWordUtils::ConvertFile(const QString& srcFile, const QString& targetFile, const QString& targetFileExt,
                                 const IWordApplicationPtr& app, bool forceToCopySrcFileFirst,
                                 const QString& docPassword, bool useSourceFileFolderForTempFile)
{
    // The format passed here is never empty: an extension nobody saves gives
    // `WordSaveFormat::None`, not the empty value that stands for RTF. The two trailing numbers
    // select the overload with retries.
    return ConvertFile(srcFile, targetFile, GetWordAPISaveAsFormat_ByFileExt(targetFileExt, app), app,
                       forceToCopySrcFileFirst, docPassword, useSourceFileFolderForTempFile, 6, 500);
}

int TQzMsWordUtils::GetLayoutPageCount(const QString& filePath, const IWordApplicationPtr& app)
{
    return OfficeWordOps::GetLayoutPageCount(filePath, InstanceOf(app));
}

// `wordDoc` may be used only when the result is true. The loop stores each document there before
// comparing its path, so after a miss it can hold the last one looked at.
bool TQzMsWordUtils::IsDocumentOpened(const IWordApplicationPtr& app, const QString& fileFullPath,
                                      IWordDocumentPtr& wordDoc)
{
    wordDoc.reset();
    bool found = false;
    try {
        if (!app)
            return false;
        const IWordDocumentsPtr docs = app->Documents();
        const int count = docs ? docs->Count() : 0;
        // `Item` counts from 1. The loop stops at the first match, so an exception can only arrive
        // while `found` is still false, and the answer is then false.
        for (int i = 1; i <= count && !found; ++i) {
            wordDoc = docs->Item(i);
            // exact: names that differ in case are different files here
            found = QzFileUtils::SamePathText(wordDoc->FullName(), fileFullPath);
        }
    } catch (const std::exception&) {
        // what was found so far stands
    }
    return found;
}

bool TQzMsWordUtils::IsActiveWordDocumentValid(const IWordApplicationPtr& app)
{
    if (!app || app->Documents()->Count() <= 0)
        return false;
    try {
        const IWordDocumentPtr doc = app->ActiveDocument();
        if (!doc)
            return false;
        // The name is not needed; reading it shows whether the document still answers. An
        // `EOleSysError` from this probe means false, while other exception types pass on to the
        // caller.
        doc->FullName();
        return true;
    } catch (const EOleSysError&) {
        return false;
    }
}

int TQzMsWordUtils::GetWordAPISaveAsFormat_ByFileExt(const QString& fileExt, const IWordApplicationPtr& app)
{
    // The four tests below need the dot: ".DOCX" becomes ".docx" and matches, while "docx" falls
    // through to the converters, where dots are dropped. Because they come first, a converter list
    // cannot change the format of these four extensions.
    const QString ext = fileExt.toLower();
    if (ext == QLatin1String(".docx"))
        return WordSaveFormat::Docx;
    if (ext == QLatin1String(".doc"))
        return WordSaveFormat::Doc;
    if (ext == QLatin1String(".rtf"))
        return WordSaveFormat::Rtf;
    if (ext == QLatin1String(".txt"))
        return WordSaveFormat::Text;
    return GetSaveFormatFromFileConverters(ext, app);
}

int TQzMsWordUtils::GetWordAPISaveAsFormat_ByCurrWordVer(const IWordApplicationPtr& app)
{
    // 16 gives Docx and 11 gives Doc; so does a version that cannot be read, as it parses to -1.
    // `app` must not be null.
    return ParseWordVerNumber(app->Version()) >= 12 ? WordSaveFormat::Docx : WordSaveFormat::Doc;
}

TQzMsWordUtils::TFileExtDescArray TQzMsWordUtils::GetWordSupportedFileTypeList(const IWordApplicationPtr&)
{
    return {};
}

QVariant TQzMsWordUtils::WordAppToOleVariant(const IWordApplicationPtr& app)
{
    // A null application becomes an invalid variant, not a variant holding a null pointer.
    return app ? QVariant::fromValue(app) : QVariant();
}

IWordApplicationPtr TQzMsWordUtils::OleVariantToWordApp(const QVariant& v)
{
    // The stored type must be exactly `IWordApplicationPtr`. Testing it first keeps `value` from
    // trying a conversion, so a variant with a document, a text or nothing gives null.
    return v.metaType() == QMetaType::fromType<IWordApplicationPtr>() ? v.value<IWordApplicationPtr>() : nullptr;
}

bool TQzMsWordUtils::OleVariantToWordDoc(const QVariant& v, IWordDocumentPtr& wordDoc)
{
    // A variant of the right type that holds a null pointer counts as no document. On false
    // `wordDoc` keeps what it had.
    if (v.metaType() != QMetaType::fromType<IWordDocumentPtr>() || !v.value<IWordDocumentPtr>())
        return false;
    wordDoc = v.value<IWordDocumentPtr>();
    return true;
}

bool TQzMsWordUtils::IsObjectValid(const QVariant& v)
{
    return QzVariantUtils::IsVarAssigned(v);
}

namespace {

// The converter walk shared by the format lookup and the open/save tests. An application without
// converters of its own (the native engine) is answered from the office's.
const TWordFileConverter* FindConverter(const QList<TWordFileConverter>& converters, const QString& fileExt,
                                        bool forSaving)
{
    QString ext = fileExt;
    // Drops every dot, not just the leading one: ".docx" is looked up as "docx", and ".tar.gz"
    // would be looked up as "targz".
    ext.remove(QLatin1Char('.'));
    // List order decides: the first converter with the wanted ability and the extension wins. The
    // result points into `converters`, so the list must outlive it.
    for (const TWordFileConverter& c : converters) {
        if (forSaving ? !c.CanSave : !c.CanOpen)
            continue;
        for (const QString& e : c.Extensions.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (e.compare(ext, Qt::CaseInsensitive) == 0)
                return &c;
    }
    return nullptr;
}

QList<TWordFileConverter> ConvertersOf(const IWordApplicationPtr& app)
{
    // The two sources are never merged: one converter reported by `app` is enough to leave the
    // office's list out. That list is copied in its own order, which keeps the first match the
    // same.
    QList<TWordFileConverter> list = app ? app->FileConverters() : QList<TWordFileConverter>();
    if (list.isEmpty())
        for (const TOfficeFileConverter& c : OfficeFileConverters::All())
            list.append(TWordFileConverter{c.CanOpen, c.CanSave, c.Extensions, c.SaveFormat});
    return list;
}

} // namespace

int TQzMsWordUtils::GetSaveFormatFromFileConverters(const QString& fileExt, const IWordApplicationPtr& app)
{
    // Held in a local because `c` points into it. A list passed straight from `ConvertersOf` would
    // be destroyed before `SaveFormat` is read.
    const QList<TWordFileConverter> converters = ConvertersOf(app);
    const TWordFileConverter* c = FindConverter(converters, fileExt, true);
    return c ? c->SaveFormat : WordSaveFormat::None;
}

bool TQzMsWordUtils::CanWordOpenFileType(const IWordApplicationPtr& app, const QString& fileExt)
{
    const QList<TWordFileConverter> converters = ConvertersOf(app);
    return FindConverter(converters, fileExt, false) != nullptr;
}

bool TQzMsWordUtils::CanWordSaveFileType(const IWordApplicationPtr& app, const QString& fileExt)
{
    const QList<TWordFileConverter> converters = ConvertersOf(app);
    return FindConverter(converters, fileExt, true) != nullptr;
}

void TQzMsWordUtils::InitWordInstallationInfo(const IWordApplicationPtr& app)
{
    // Held while `app` is questioned, so nothing called from here may use the locking getters
    // below. The first application to get through settles the facts for the whole run.
    std::lock_guard lock(gInstallationLock);
    if (gInstallationInfoInited || !app)
        return;
    GetInstalledComAddinNames(app, gInstalledComAddinNames);
    gInstalledWordVerNum = VersionOf(app);
    // Set after both reads: if one of them raises, the flag stays false and a later connection
    // tries again.
    gInstallationInfoInited = true;
}

bool TQzMsWordUtils::WordInstallationInfoInited()
{
    std::lock_guard lock(gInstallationLock);
    return gInstallationInfoInited;
}

float TQzMsWordUtils::InstalledWordVerNum()
{
    std::lock_guard lock(gInstallationLock);
    return gInstalledWordVerNum;
}

QStringList TQzMsWordUtils::InstalledComAddinNames()
{
    // Returned as a copy made under the lock, so the caller can walk the list without holding it.
    std::lock_guard lock(gInstallationLock);
    return gInstalledComAddinNames;
}

float TQzMsWordUtils::GetInstalledMsWordVersion()
{
    TOfficeInstallation::RequireInstalled();
    if (InstalledWordVerNum() == 0) {
        // a new application of its own reads the facts; it starts no office for them
        IWordApplicationPtr app;
        // Asks for an application of its own (false), because `Quit` below would otherwise end the
        // shared private one.
        if (TryConnectToWordAppComObject(app, false)) {
            // Does nothing when `TryConnectToWordAppComObject` has already read the facts.
            InitWordInstallationInfo(app);
            app->Quit();
        }
    }
    return InstalledWordVerNum();
}

QString TQzMsWordUtils::GetInstalledWordVersionName()
{
    TOfficeInstallation::RequireInstalled();
    const QString report = TOfficeInstallation::VersionReport();
    const QString version = TOfficeInstallation::ParseVersionReport(report);
    return version.isEmpty() ? report : report.left(report.indexOf(version)) + version;
}

float TQzMsWordUtils::ParseWordVerNumber(const QString& wordVerStr)
{
    bool ok = false;
    // The C locale makes "16.0" read as 16 whatever the user's decimal sign is.
    const float value = QLocale::c().toFloat(wordVerStr.trimmed(), &ok);
    // -1 and not 0, since `GetInstalledMsWordVersion` takes 0 as not read yet and would create
    // another application.
    return ok ? value : -1.0f;
}

QString TQzMsWordUtils::VersionNumToVersionName(float verNum)
{
    // The fraction is cut off, so 15.9 is named "Word 2013". A number without a case gets the
    // default text: 17 gives "Word 2019 or Above (17)".
    const int n = int(verNum);
    switch (n) {
    case 9: return QStringLiteral("Word 2000");
    case 10: return QStringLiteral("Word 2002");
    case 11: return QStringLiteral("Word 2003");
    case 12: return QStringLiteral("Word 2007");
    case 14: return QStringLiteral("Word 2010");
    case 15: return QStringLiteral("Word 2013");
    case 16: return QStringLiteral("Word 2016");
    default: return QStringLiteral("Word 2019 or Above (%1)").arg(n);
    }
}

QString TQzMsWordUtils::GetWordDocDefaultExt(const IWordApplicationPtr&, bool includeDot)
{
    return includeDot ? QStringLiteral(".docx") : QStringLiteral("docx");
}

QString TQzMsWordUtils::GetWordTemplateFileDefaultExt(const IWordApplicationPtr&, bool includeDot)
{
    return includeDot ? QStringLiteral(".dotx") : QStringLiteral("dotx");
}

bool TQzMsWordUtils::IsWordVersionSupport_ShowAllWinInTaskBar_Option(float wordVerNum)
{
    // The lower bound is exclusive and the upper one inclusive: 10 fails, 11 and 14 pass, 16
    // fails.
    return wordVerNum > 10 && wordVerNum <= 14;
}

bool TQzMsWordUtils::IsWordVersionSupport_ShowAllWinInTaskBar_Option(const IWordApplicationPtr& app)
{
    return IsWordVersionSupport_ShowAllWinInTaskBar_Option(VersionOf(app));
}

QString TQzMsWordUtils::GetWordReadableVersion(const IWordApplicationPtr& app)
{
    return VersionNumToVersionName(VersionOf(app));
}

bool TQzMsWordUtils::IsWord2000(const IWordApplicationPtr& app)
{
    // Exact comparison, which is reliable for whole numbers this small in a float. Unlike
    // `VersionNumToVersionName` it does not cut the fraction: 9.5 is not 9 here.
    return VersionOf(app) == 9;
}
bool TQzMsWordUtils::IsWord2002(const IWordApplicationPtr& app)
{
    return VersionOf(app) == 10;
}
bool TQzMsWordUtils::IsWord2003(const IWordApplicationPtr& app)
{
    return VersionOf(app) == 11;
}
bool TQzMsWordUtils::IsWord2007(const IWordApplicationPtr& app)
{
    return VersionOf(app) == 12;
}
bool TQzMsWordUtils::IsWord2000OrAbove(const IWordApplicationPtr& app)
{
    return VersionOf(app) >= 9;
}
bool TQzMsWordUtils::IsWord2002XPOrAbove(const IWordApplicationPtr& app)
{
    return VersionOf(app) >= 10;
}
bool TQzMsWordUtils::IsWord2003OrAbove(const IWordApplicationPtr& app)
{
    return VersionOf(app) >= 11;
}
bool TQzMsWordUtils::IsWord2007OrAbove(const IWordApplicationPtr& app)
{
    return VersionOf(app) >= 12;
}
bool TQzMsWordUtils::IsGreaterThanWord2010(const IWordApplicationPtr& app)
{
    // Compares the number itself, so 14 fails while 14.5 and 15 pass.
    return VersionOf(app) > 14;
}
bool TQzMsWordUtils::IsGreaterThanWord2013(const IWordApplicationPtr& app)
{
    return VersionOf(app) > 15;
}

bool TQzMsWordUtils::IsInstalledWordSupport_ShowAllWinInTaskBar_Option()
{
    return false;
}

void TQzMsWordUtils::GetInstalledComAddinNames(const IWordApplicationPtr& app, QStringList& list)
{
    if (!app)
        return;
    // Adds to `list` without clearing it. Both values go into one `arg` call, so a "%2" inside a
    // description stays as text and is not replaced. A connected add-in described as "Spelling"
    // gives "Spelling (Connected=True)".
    for (const TWordAddin& addin : app->COMAddIns())
        list << QStringLiteral("%1 (Connected=%2)")
                    .arg(addin.Description, addin.Connect ? QStringLiteral("True") : QStringLiteral("False"));
}

QString TQzMsWordUtils::GetOfficeProfileFolder()
{
    return TOfficeInstance::PrivateInstance()->ProfileFolder();
}

bool TQzMsWordUtils::TryKillHangMsWordInstancesIfNeeded(bool, bool)
{
    // Only offices this program started are ever ended, so there is nothing to confirm.
    return TOfficeInstance::EndLeftoverInstances();
}
