/*
 * Creates Word documents, reads and writes their text, keeps their stored properties current and
 * converts them to web pages. Documents are handled by the native engine, while a private Word
 * instance, started on first use and ended by Finalize, serves web page conversion. A new document
 * is a copy of a blank one, looked up in memory, then on disk, and built by the engine as a last
 * resort. RetrieveDocProperties writes new values into the metadata row and lists the changed
 * fields; a page count the file lacks may arrive later from a pool thread. Process-wide caches and
 * hooks have their own locks, and the Word instance is guarded by FAppLock.
 */
#include "data/doctype/MsWordDocTypeServiceImpl.h"

#include "data/MetadataDb.h"
#include "data/MetadataDbMgr.h"
#include "data/project/ProjectDb.h"
#include "foundation/QzAppHooks.h"
#include "foundation/QzCallbackGuard.h"
#include "foundation/QzFileOps.h"
#include "foundation/QzFileUtils.h"
#include "foundation/QzThreadPool.h"
#include "office/OfficeInstallation.h"
#include "office/QzMsWordUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

#include <map>

Q_LOGGING_CATEGORY(lcWordSvc, "quire.data.wordservice")

namespace {

using QzAppHooks::Tr;

/// Blank documents by style template: one per template, so each project's new documents carry its
/// own styles. Filled and read under the lock; shared by every Word service of the process.
std::mutex gBlankLock;
std::map<QString, QByteArray> gBlankDocs;

// Guards the process-wide conversion hook below. The hook is copied under this lock and called
// outside it.
std::mutex gHtmlLock;
TMsWordDocTypeServiceImpl::THtmlPreprocessor gHtmlPreprocessor;

/// The engine's version as the template name wants it ("16").
QString engineVersionText()
{
    // Dots become underscores, so "16.0" would give "16_0" and the file name keeps a single dot
    // before its extension.
    QString v = TQzMsWordUtils::NativeApplication()->Version();
    v.replace(QLatin1Char('.'), QLatin1Char('_'));
    return v;
}

/// Writes the bytes to a new file; never replaces a file that appeared meanwhile.
bool writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // A short write or a failed flush removes the file again, so that no truncated document stays
    // behind under the new name.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        f.close();
        f.remove();
        return false;
    }
    return true;
}

// Strips characters up to 0x20 from both ends, which covers spaces, tabs and line ends but not the
// no-break space U+00A0. For " \r\nAb\t" a stops at 3 and b at 5, giving "Ab". A string of blanks
// alone ends with a == b and comes out empty.
QString trimBlanksAndControls(const QString& s)
{
    qsizetype a = 0;
    qsizetype b = s.size();
    while (a < b && s[a].unicode() <= 0x20)
        ++a;
    while (b > a && s[b - 1].unicode() <= 0x20)
        --b;
    return s.mid(a, b - a);
}

// Accepts null because a caller may arrive here after a failed open. Errors from closing are
// dropped: by then the caller has saved its work or given it up.
void closeQuietly(const IWordDocumentPtr& doc)
{
    if (!doc)
        return;
    try {
        doc->Close(false);
    } catch (const std::exception&) {}
}

// Lets exceptions from Open pass through; each caller opens inside a try block of its own.
IWordDocumentPtr openNative(const QString& path, bool readOnly)
{
    TWordOpenArgs args;
    args.FileName = path;
    args.ReadOnly = readOnly;
    return TQzMsWordUtils::NativeApplication()->Documents()->Open(args);
}

} // namespace

TMsWordDocTypeServiceImpl::TMsWordDocTypeServiceImpl(IDocTypeHostPtr app)
    : TBaseOfficeDocTypeServiceImpl(std::move(app))
{}

TMsWordDocTypeServiceImpl::~TMsWordDocTypeServiceImpl() = default;

QString TMsWordDocTypeServiceImpl::GetDocTypeDisplayName()
{
    return Tr("lngMsWordDocName", "MS Word Document (.docx)");
}

bool TMsWordDocTypeServiceImpl::IsAvailable()
{
    // Documents are read and written by the native engine, which reports Word's current format.
    return TQzMsWordUtils::ParseWordVerNumber(TQzMsWordUtils::NativeApplication()->Version()) >= 12.0f;
}

TfrmBaseEditorClass TMsWordDocTypeServiceImpl::GetEditorFormClass(const QString& projectFolder, const QString& path,
                                                                  TFileViewMode viewMode)
{
    if (viewMode == TFileViewMode::fvmUndefined || viewMode == TFileViewMode::fvmDocContent)
        return QString::fromLatin1(EditorForms::TfrmWordEditor);
    return TBaseDocTypeServiceImpl::GetEditorFormClass(projectFolder, path, viewMode);
}

// ---- new documents -------------------------------------------------------------------------

QString TMsWordDocTypeServiceImpl::GetBlankDocTemplatePath(const QString& styleTemplatePath) const
{
    // Stands in when the service has no host, so a path can be built either way.
    const IDocTypeHost defaults;
    const QString base = App() ? App()->GetAppLocalDataFolder() : defaults.GetAppLocalDataFolder();
    // The engine version is part of the name, so another engine version starts with a fresh blank
    // document instead of reusing the old one.
    QString name = QStringLiteral("BlankWordDoc") + engineVersionText();
    if (!styleTemplatePath.isEmpty() && QFileInfo(styleTemplatePath).isFile()) {
        try {
            // The checksum is padded to eight hex digits: 0x1A2B gives "_00001a2b". An edited
            // template thus leads to a new name and a new blank document. The checksum is computed
            // before += touches name, so a throw leaves the plain name intact.
            name += QLatin1Char('_')
                + QStringLiteral("%1").arg(QzFileUtils::GetFileCrc32c(styleTemplatePath), 8, 16, QLatin1Char('0'));
        } catch (const std::exception&) {
            // An unreadable template styles nothing: the plain blank document serves.
        }
    }
    return QzFileUtils::AddTrailingPathDelimiter(base) + QStringLiteral("DocContentTemplates/")
        + QzFileUtils::ToValidFileName(name) + QStringLiteral(".docx");
}

QString TMsWordDocTypeServiceImpl::CreateNewDoc(const QString& projectFolder, const QString& targetFolder,
                                                const QString& docName, const TNewDocContext& context)
{
    // A missing host or callback is a caller's mistake and throws, while a failure to create the
    // file returns an empty path.
    if (!App())
        throw EAppBaseException(QStringLiteral("The \"aApp: IApp\" parameter must be provided!"));
    // Checked up front although only CreateBlankDocWithWord uses it; otherwise an incomplete
    // context would go unnoticed whenever a blank document is already cached.
    if (!context.EnsureFileIsNotLocked)
        throw EAppBaseException(QStringLiteral("The aEventBus parameter must be provided!"));
    const QString name = docName.isEmpty() ? Tr("lngNewDocument", "New Document") : docName;
    // The name is chosen before the lock is taken. On the two copying paths, writeNewFile refuses
    // to overwrite if another file has claimed it by then.
    const QString path = GetNewDocFilePath(targetFolder, name);
    const QString styleTemplate = App()->GetProjectStyleTemplatePath(projectFolder);
    const QString blankFile = GetBlankDocTemplatePath(styleTemplate);
    // The blank file's name carries the template's checksum: it is the key of its blank document.
    const QString key = QFileInfo(blankFile).fileName();

    // Held until the method returns, helpers included, so two threads can't build the same blank
    // document at once. The helpers change gBlankDocs under this lock and must not take it
    // themselves, as std::mutex is not recursive.
    std::lock_guard<std::mutex> g(gBlankLock);
    const auto hit = gBlankDocs.find(key);
    if (hit != gBlankDocs.end())
        return writeNewFile(path, hit->second) ? path : QString();
    if (QFileInfo(blankFile).isFile())
        return CreateDocFromBlankTemplate(path, blankFile, key);
    return CreateBlankDocWithWord(path, styleTemplate, blankFile, key, context);
}

// Loads the blank document kept on disk by an earlier run or before the cache was cleared. Needs
// gBlankLock held by the caller.
QString TMsWordDocTypeServiceImpl::CreateDocFromBlankTemplate(const QString& path, const QString& blankFile,
                                                              const QString& key)
{
    QFile f(blankFile);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    // An empty blank file is neither cached nor copied; caching it would make every later document
    // with this key empty.
    if (bytes.isEmpty())
        return QString();
    gBlankDocs[key] = bytes;
    return writeNewFile(path, bytes) ? path : QString();
}

// Builds the document directly at the user's path, styles it, then reads the saved file back as
// the blank for later documents. Needs gBlankLock held by the caller.
QString TMsWordDocTypeServiceImpl::CreateBlankDocWithWord(const QString& path, const QString& styleTemplate,
                                                          const QString& blankFile, const QString& key,
                                                          const TNewDocContext& context)
{
    // ShowProgress is optional, unlike EnsureFileIsNotLocked, so it is tested at each step.
    auto progress = [&](const char* k, const char* text) {
        if (context.ShowProgress)
            context.ShowProgress(Tr(k, text));
    };
    progress("lngStartingAnotherNeededMsWordInstance",
             "One-time initialization: starting standalone Microsoft Word instance.");
    progress("lngCreatingNewDocAsTempl",
             "One-time initialization: creating a blank document for reusing as a template.");
    // The one step whose failure yields an empty path. Once the file exists, failing to style or
    // cache it still returns the path.
    if (!TQzMsWordUtils::CreateEmptyDocFileInDisk(nullptr, path, 1, 0))
        return QString();
    progress("lngApplyStylesForTemplDoc", "One-time initialization: Apply global styles for the  blank document.");
    // Runs before the template is read, and receives the path even when it is empty or names no
    // file.
    context.EnsureFileIsNotLocked(styleTemplate);
    if (!styleTemplate.isEmpty() && QFileInfo(styleTemplate).isFile()) {
        // Declared outside the try block so that the document is closed even if copying the styles
        // or saving fails.
        IWordDocumentPtr doc;
        try {
            doc = openNative(path, false);
            doc->CopyStylesFromTemplate(styleTemplate);
            doc->Save();
        } catch (const std::exception& e) {
            // The document exists; it merely keeps the engine's own styles.
            qCWarning(lcWordSvc) << "Could not apply the styles of" << styleTemplate << "to" << path << ":" << e.what();
        }
        // Closed before the file is read back below, so that the bytes come from a finished
        // document.
        closeQuietly(doc);
    }
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        if (!bytes.isEmpty()) {
            gBlankDocs[key] = bytes;
            // The folder may not exist yet on the first run, and the write below needs it.
            QDir().mkpath(QFileInfo(blankFile).absolutePath());
            try {
                QzFileUtils::WriteFileReplacing(blankFile, bytes);
            } catch (const std::exception& e) {
                // Only the in-memory copy then, which serves this run.
                qCWarning(lcWordSvc) << "Could not keep the blank document" << blankFile << ":" << e.what();
            }
        }
    }
    return path;
}

// Forgets just the copies in memory. Blank files on disk stay, so the next CreateNewDoc loads them
// again through CreateDocFromBlankTemplate.
void TMsWordDocTypeServiceImpl::ClearBlankDocCache()
{
    std::lock_guard<std::mutex> g(gBlankLock);
    gBlankDocs.clear();
}

// ---- the private office instance and web pages ---------------------------------------------

IWordApplicationPtr TMsWordDocTypeServiceImpl::MsWordApp()
{
    // Held during the start as well, so simultaneous callers share one instance. If starting Word
    // or disabling its dialogs fails, the pointer is reset: this call returns null and the next
    // one tries again.
    std::lock_guard<std::mutex> g(FAppLock);
    if (!FMsWordApp) {
        try {
            FMsWordApp = TQzMsWordUtils::CreateRealStandaloneWordApp();
            TQzMsWordUtils::DisableAllPossibleWordDialogBoxes(FMsWordApp, true);
        } catch (const EAppBaseException& e) {
            qCWarning(lcWordSvc) << "The office could not be started:" << e.Message();
            FMsWordApp.reset();
        }
    }
    return FMsWordApp;
}

// Replaces the hook for every Word service of the process. An empty function brings back the
// built-in conversion.
void TMsWordDocTypeServiceImpl::SetHtmlPreprocessor(THtmlPreprocessor fn)
{
    std::lock_guard<std::mutex> g(gHtmlLock);
    gHtmlPreprocessor = std::move(fn);
}

bool TMsWordDocTypeServiceImpl::ConvertToWebPage(const QString& srcFile, const QString& destFile,
                                                 const std::function<void(const QString&)>& notify)
{
    // A local copy lets the hook run without the lock, so a long conversion doesn't block others
    // and the hook may itself call SetHtmlPreprocessor.
    THtmlPreprocessor pre;
    {
        std::lock_guard<std::mutex> g(gHtmlLock);
        pre = gHtmlPreprocessor;
    }
    if (!FVersionReported) {
        // Set before the query, so the version is reported at most once per service even if asking
        // for it fails.
        FVersionReported = true;
        if (notify) {
            try {
                notify(QStringLiteral("Word Version Number: ")
                       + QString::number(TQzMsWordUtils::GetInstalledMsWordVersion()));
                notify(QStringLiteral("Word Version Name: ") + TQzMsWordUtils::GetInstalledWordVersionName());
            } catch (const EAppBaseException& e) {
                notify(e.Message());
            }
        }
    }
    // Fetched before the hook is considered because the hook receives it. The hook runs even when
    // this is null; the built-in conversion then returns false.
    const IWordApplicationPtr app = MsWordApp();
    if (pre)
        return pre(srcFile, destFile, app);
    if (!app)
        return false;
    try {
        return TQzMsWordUtils::ConvertFile(srcFile, destFile, QStringLiteral(".html"), app, true, QString(), false);
    } catch (const EAppBaseException& e) {
        qCWarning(lcWordSvc) << "Web page conversion failed:" << e.Message();
        return false;
    }
}

void TMsWordDocTypeServiceImpl::Finalize()
{
    // The pointer is moved out under the lock and Word is ended outside it, so a slow Quit doesn't
    // hold up MsWordApp. A later call there starts a new instance.
    IWordApplicationPtr app;
    {
        std::lock_guard<std::mutex> g(FAppLock);
        app = std::move(FMsWordApp);
        FMsWordApp.reset();
    }
    if (!app)
        return;
    try {
        // Must precede Quit: Word may otherwise ask whether to save changes to its Normal
        // template.
        app->SetNormalTemplateSaved(true);
        app->Quit();
    } catch (...) {
        // Quitting an office that already went away is not worth a report.
    }
}

// ---- text ----------------------------------------------------------------------------------

bool TMsWordDocTypeServiceImpl::IsWrongPasswordError(const std::exception& e)
{
    // The cast gives null for any other exception type, which then counts as a different error.
    const auto* ole = dynamic_cast<const EOleSysError*>(&e);
    return ole && ole->ErrorCode() == WordErrorCodes::PasswordIncorrect;
}

QString TMsWordDocTypeServiceImpl::ExtractText(const QString& path, const QString&)
{
    // A document that needs a password yields empty text instead of an error; other failures go on
    // to the caller.
    try {
        return TQzMsWordUtils::ExtractPlainTextFromWordFile(path, nullptr, QString(), false);
    } catch (EAppBaseException& e) {
        if (IsWrongPasswordError(e))
            return QString();
        // The exception is caught by non-const reference and rethrown with a bare throw, so it
        // keeps its real type and carries the longer message: "X" becomes "X: File:" plus the
        // path.
        e.SetMessage(e.Message() + QStringLiteral(": File:") + path);
        throw;
    }
}

// Returns true only if the text was replaced and saved. A document that already has text is left
// alone when onlyIfEmpty is set, and that also returns false.
bool TMsWordDocTypeServiceImpl::SetDocContentAsPlainText(const QString& path, const QString& text, bool onlyIfEmpty)
{
    IWordDocumentPtr doc;
    try {
        doc = openNative(path, false);
    } catch (const EAppBaseException&) {
        return false;
    }
    bool done = false;
    try {
        const QString current = TQzMsWordUtils::GetDocumentContentAsPlainText(doc, true);
        if (current.isEmpty() || !onlyIfEmpty) {
            TQzMsWordUtils::SetDocumentContentAsPlainText(doc, text);
            doc->Save();
            // Set after Save, so an exception from either call above leaves it false.
            done = true;
        }
    } catch (const EAppBaseException& e) {
        qCWarning(lcWordSvc) << "Could not set the text of" << path << ":" << e.Message();
    }
    closeQuietly(doc);
    return done;
}

// ---- properties ----------------------------------------------------------------------------

bool TMsWordDocTypeServiceImpl::SyncBibliographyFromDoc(const IWordDocumentPtr& doc, TSQLProjectData& projectData)
{
    // Works in one direction, from the document to the project: sources are added or updated, and
    // those the document lacks stay in the project. A bibliography that can't be read counts as no
    // change.
    IWordSourcesPtr sources;
    try {
        const IWordBibliographyPtr bib = doc->Bibliography();
        sources = bib ? bib->Sources() : nullptr;
    } catch (const EAppBaseException&) {
        return false;
    }
    if (!sources)
        return false;
    bool changed = false;
    const int count = sources->Count();
    // Word collections count from 1, so three sources are items 1, 2 and 3.
    for (int i = 1; i <= count; ++i) {
        try {
            const IWordSourcePtr src = sources->Item(i);
            const QString xml = src->XML();
            // A source without XML is skipped, which also keeps it from blanking the data of a
            // known one.
            if (xml.isEmpty())
                continue;
            const QString tag = src->Tag();
            // The source's tag serves as its unique id in the project. Only differing XML counts
            // as a change, so repeating the sync on an unchanged document returns false.
            if (TBibliographySource* known = projectData.BibliographyList.FindByUid(tag)) {
                if (known->XmlData != xml) {
                    known->XmlData = xml;
                    changed = true;
                }
            } else {
                projectData.BibliographyList.AddSource(tag, xml);
                changed = true;
            }
        } catch (const EAppBaseException&) {
            // One unreadable source does not cost the others.
        }
    }
    return changed;
}

// True means that a job was queued, not that a count exists. False tells RetrieveDocProperties to
// settle the page count itself. A metaId of 0 or less has no row to store into.
bool TMsWordDocTypeServiceImpl::QueueLayoutPageCount(const QString& path, qint64 metaId)
{
    if (!App() || metaId <= 0)
        return false;
    TQzThreadPool* pool = App()->ThreadPool();
    TMetadataDbMgr* mgr = App()->MetadataDbMgr();
    if (!pool || !mgr || !TOfficeInstallation::IsInstalled())
        return false;
    const IDocTypeHostPtr host = App();
    // Captures copies and not the service itself, so the job can outlive the service. The manager
    // is a raw pointer and has to stay alive until the job has run.
    pool->QueueAnonymousMethod([host, mgr, path, metaId] {
        int pages = 0;
        try {
            // Errors end the job inside the try block, so none of the standard exceptions reaches
            // the pool thread.
            pages = TQzMsWordUtils::GetLayoutPageCount(path);
        } catch (const std::exception& e) {
            qCInfo(lcWordSvc) << "No layout page count for" << path << ":" << e.what();
            return;
        }
        if (pages > 0)
            StoreLayoutPageCount(host, mgr, path, metaId, pages);
    });
    return true;
}

// Runs on the pool thread and stores the count twice: in the database at once, then in the cached
// row, normally by way of the UI thread.
void TMsWordDocTypeServiceImpl::StoreLayoutPageCount(const IDocTypeHostPtr& host, TMetadataDbMgr* mgr,
                                                     const QString& path, qint64 metaId, int pages)
{
    // Only the PageCount column is written, from a row of its own: no other column may be
    // overwritten with stale values.
    TSQLFileMeta row;
    row.ID = metaId;
    row.PageCount = pages;
    mgr->UpdateMetadata(row, path, QStringLiteral("PageCount"), false);
    const QString projectFolder = host->GetProjectFolderOfFile(path);
    if (projectFolder.isEmpty())
        return;
    // The cached row is shared with the UI thread, which reads it without a lock: it changes there.
    // The queued call's captures are made here and read there; Qt's event queue orders that, but the
    // race checker does not see inside Qt, so the hand-over also goes through a lock of our own.
    static std::mutex handOver;
    // Asks the host for the manager again instead of capturing mgr, because this may run later,
    // when there may be none.
    auto updateCached = [host, projectFolder, metaId, pages] {
        {
            // Taken and released at once: it guards nothing itself, but waits until the posting
            // thread has let go of handOver.
            std::lock_guard<std::mutex> seen(handOver);
        }
        TMetadataDbMgr* m = host->MetadataDbMgr();
        if (!m)
            return;
        std::lock_guard<std::recursive_mutex> g(m->Locker());
        if (const auto cached = m->GetCachedFileMetaById(projectFolder, metaId))
            cached->PageCount = pages;
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // Taken in this branch only. In the direct call below, updateCached locks handOver on the
        // same thread and would deadlock if it were already held.
        std::lock_guard<std::mutex> made(handOver);
        QzCallbackGuard::Later(app, QStringLiteral("layout page count"), updateCached);
    } else
        updateCached(); // on the UI thread already, or there is none
}

// Each count is written and listed only when it differs from the row, so the caller can tell which
// columns need saving.
bool TMsWordDocTypeServiceImpl::RetrieveDocProperties(const QString& path, const IWordDocumentPtr& doc,
                                                      TSQLProjectData* projectData, TSQLFileMeta& meta,
                                                      TDocPropsResult& result, TFileOperationType operation,
                                                      bool closeDoc, TDocPropTypes props)
{
    // The base service runs first and its entries in result are cleared next, so the lists hold
    // only what is found below. Without an open document, the base's answer is final.
    bool delivered = TBaseDocTypeServiceImpl::RetrieveDocProperties(path, doc, projectData, meta, result, operation,
                                                                    closeDoc, props);
    result.Clear();
    if (!doc)
        return delivered;
    if (Asked(props, TDocPropType::dptFileModTime) && operation == TFileOperationType::fotSaveFile) {
        // Set one second ahead of the clock and listed without a comparison, so each save that
        // asks for this property reports it as changed.
        meta.FileModTimeUtc = QDateTime::currentDateTimeUtc().addMSecs(1000);
        AppendChangedField(result.MetaChangedFields, QStringLiteral("FileModTimeUtc"));
    }
    if (Asked(props, TDocPropType::dptWordCount)) {
        const int n = TQzMsWordUtils::GetWordCount(doc);
        if (n != meta.WordCount) {
            meta.WordCount = n;
            AppendChangedField(result.MetaChangedFields, QStringLiteral("WordCount"));
        }
    }
    if (Asked(props, TDocPropType::dptCharCount)) {
        // Without project data, spaces are not counted as characters.
        const int n = TQzMsWordUtils::GetCharCount(doc, projectData && projectData->CountSpacesAsCharacters);
        if (n != meta.CharCount) {
            meta.CharCount = n;
            AppendChangedField(result.MetaChangedFields, QStringLiteral("CharCount"));
        }
    }
    if (Asked(props, TDocPropType::dptPageCount)) {
        // An empty optional means the file states no count, which is different from a count of
        // zero.
        const std::optional<int> n = TQzMsWordUtils::GetPageCount(doc);
        if (!n) {
            // The file states no page count: the office lays the document out in the background
            // and saves the count into the row when it has it. Where no layout can be asked for, a
            // document never counted has the one page every document has, not none.
            if (!QueueLayoutPageCount(path, meta.ID) && meta.PageCount <= 0) {
                meta.PageCount = 1;
                AppendChangedField(result.MetaChangedFields, QStringLiteral("PageCount"));
            }
        } else if (*n != meta.PageCount) {
            meta.PageCount = *n;
            AppendChangedField(result.MetaChangedFields, QStringLiteral("PageCount"));
        }
    }
    // Does not depend on props. A description is replaced if it is blank or was extracted earlier,
    // so one typed by the user survives. The flag set below is what lets the next call refresh an
    // extracted text.
    if (trimBlanksAndControls(meta.PageDescription).isEmpty() || meta.SynopsisWasAutoExtracted) {
        const QString synopsis = TQzMsWordUtils::GetDocumentContentByLength(doc, 100, true);
        if (synopsis != meta.PageDescription) {
            meta.PageDescription = synopsis;
            meta.SynopsisWasAutoExtracted = true;
            AppendChangedField(result.MetaChangedFields, QStringLiteral("PageDescription"));
            AppendChangedField(result.MetaChangedFields, QStringLiteral("SynopsisWasAutoExtracted"));
        }
    }
    if (Asked(props, TDocPropType::dptDocContent)) {
        result.PlainText = TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false);
        // The index reads text boxes too, as text extraction from the file does.
        try {
            const IWordStoryRangesPtr stories = doc->StoryRanges();
            // Added without a separator after the main text. If fetching the text boxes throws,
            // the text gathered so far is kept.
            if (stories)
                result.PlainText += stories->Item(WordStory::TextFrame)->Text();
        } catch (const EAppBaseException&) {
            // no text boxes
        }
        delivered = true;
    }
    // The null test must stay ahead of the call, which dereferences projectData.
    if (Asked(props, TDocPropType::dptBibliography) && projectData && SyncBibliographyFromDoc(doc, *projectData))
        AppendChangedField(result.ProjectChangedFields, QStringLiteral("BibliographyList"));
    // Comes last because all the reads above need the document open.
    if (closeDoc)
        closeQuietly(doc);
    return delivered;
}

bool TMsWordDocTypeServiceImpl::RetrieveDocPropertiesFromFile(const QString& path, TSQLProjectData* projectData,
                                                              TSQLFileMeta& meta, TDocPropsResult& result,
                                                              TFileOperationType operation,
                                                              const IWordApplicationPtr& app, bool closeDoc,
                                                              TDocPropTypes props)
{
    // Cleared before the early returns, so a refused or unopened file leaves no results from an
    // earlier call.
    result.Clear();
    const QString ext = QFileInfo(path).suffix();
    // Only the last suffix counts and case is ignored: "a.b.DOCX" passes, "a.dotx" does not.
    if (ext.compare(QLatin1String("docx"), Qt::CaseInsensitive) != 0
        && ext.compare(QLatin1String("doc"), Qt::CaseInsensitive) != 0)
        return false;
    IWordDocumentPtr doc;
    try {
        // A Word instance passed by the caller opens the file; otherwise the native engine opens
        // it read-only.
        if (app) {
            doc = TQzMsWordUtils::OpenDocAsInterface(app, path, QString(), false, false, false, 6, 500);
        } else {
            doc = openNative(path, true);
        }
    } catch (const EAppBaseException& e) {
        qCInfo(lcWordSvc) << "Could not open" << path << ":" << e.Message();
        return false;
    }
    if (!doc)
        return false;
    // Closing is left to this call, which does it when closeDoc is set.
    return RetrieveDocProperties(path, doc, projectData, meta, result, operation, closeDoc, props);
}
