/*
 * Maps file extensions to factories of document-type services and keeps live services for reuse.
 * The registry is one process-wide object that must be created before use and filled by the
 * standard registration; it builds a new service on each request. A cacher asks it on a miss,
 * stores the service under the lower-cased extension and initialises it. Extensions nobody
 * registered fall back to the any-file kind, and paths without an extension to the folder kind.
 * Both classes use recursive locks because their methods call one another while holding them.
 */
#include "data/doctype/DocTypeServiceProvider.h"

#include "data/QzDataHooks.h"
#include "data/doctype/FileDocTypeServices.h"
#include "data/doctype/MsWordDocTypeServiceImpl.h"
#include "data/doctype/VirtualDocTypeServices.h"
#include "foundation/AppBaseException.h"
#include "foundation/QzFileUtils.h"

#include <QFileInfo>

namespace {

// Guards the pointer alone. GetInst hands out a reference that outlives the lock, so FreeInst may
// run only when no caller still uses the registry.
std::mutex gInstLock;
std::unique_ptr<TDocTypeServiceProvider> gInst;

// Spelled in lower case because it is looked up directly among the lower-cased keys; it must match
// the folder kind's registration, ".Virtual_folder", once that is lower-cased.
const QString& folderKey()
{
    static const QString k = QStringLiteral(".virtual_folder");
    return k;
}

// Each call of the returned factory makes a separate service; sharing one is left to the cacher.
template <class T>
TBaseDocTypeServiceImplClass factory()
{
    return [](const IDocTypeHostPtr& app) -> IDocTypeServicePtr { return std::make_shared<T>(app); };
}

} // namespace

bool IsVirtualFile(const QString& extOrPath)
{
    // Any case must match, since the registration table writes ".Virtual_Prj" but the registry's
    // keys, which are also passed in here, read ".virtual_prj".
    return QzFileUtils::ExtractFileExt(extOrPath).startsWith(QLatin1String(".Virtual_"), Qt::CaseInsensitive);
}

// ---- registry ------------------------------------------------------------------------------

void TDocTypeServiceProvider::InitInst(IDocTypeHostPtr aApp)
{
    std::lock_guard<std::mutex> g(gInstLock);
    // The constructor is private, so std::make_unique could not call it. On a later call the given
    // host is dropped and the first one stays.
    if (!gInst)
        gInst.reset(new TDocTypeServiceProvider(std::move(aApp)));
}

TDocTypeServiceProvider& TDocTypeServiceProvider::GetInst()
{
    std::lock_guard<std::mutex> g(gInstLock);
    if (!gInst)
        throw EAppBaseException(QStringLiteral("Call TDocTypeServiceProvider.InitInst first!"));
    return *gInst;
}

bool TDocTypeServiceProvider::HasInst()
{
    std::lock_guard<std::mutex> g(gInstLock);
    return gInst != nullptr;
}

void TDocTypeServiceProvider::FreeInst()
{
    std::lock_guard<std::mutex> g(gInstLock);
    gInst.reset();
}

void TDocTypeServiceProvider::RegisterDocTypeService(const QString& aFileExt, TBaseDocTypeServiceImplClass aImplClass)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    const QString key = aFileExt.toLower();
    // Erased first because emplace leaves an existing entry as it is. An empty factory thus never
    // gets into the map, which lets ForEachKind call each entry without a test.
    FDocTypes.erase(key);
    if (aImplClass)
        FDocTypes.emplace(key, std::move(aImplClass));
}

bool TDocTypeServiceProvider::IsFileTypeSupported(const QString& aFileExt)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    return FDocTypes.count(aFileExt.toLower()) > 0;
}

bool TDocTypeServiceProvider::GetDocTypeServiceImplClass(const QString& aFileExt,
                                                         TBaseDocTypeServiceImplClass& aImplClass)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    // IsFileTypeSupported has no such mapping: it looks up an empty extension as it stands.
    const QString key = aFileExt.isEmpty() ? folderKey() : aFileExt.toLower();
    const auto it = FDocTypes.find(key);
    aImplClass = it != FDocTypes.end() ? it->second : factory<TAnyFileDocTypeServiceImpl>();
    return true;
}

IDocTypeServicePtr TDocTypeServiceProvider::GetDocTypeService(const QString& aFileExt)
{
    // Taken again inside GetDocTypeServiceImplClass, hence the recursive mutex. The factory also
    // runs under it, so a service's constructor should stay short.
    std::lock_guard<std::recursive_mutex> g(FLock);
    TBaseDocTypeServiceImplClass cls;
    GetDocTypeServiceImplClass(aFileExt, cls);
    return cls ? cls(FApp) : nullptr;
}

QString TDocTypeServiceProvider::GetFileExtByFullPath(const QString& aFilePath)
{
    const QString ext = QzFileUtils::ExtractFileExt(aFilePath);
    // The disk is asked only when there is an extension: an existing folder "Part.1" is a folder
    // despite its ".1", while a file named "README" is answered as a folder without a look at the
    // disk.
    if (ext.isEmpty() || QFileInfo(aFilePath).isDir())
        return QStringLiteral(".Virtual_folder");
    return ext;
}

IDocTypeServicePtr TDocTypeServiceProvider::GetDocTypeServiceByFullPath(const QString& aFilePath)
{
    return GetDocTypeService(GetFileExtByFullPath(aFilePath));
}

bool TDocTypeServiceProvider::HasOwnEditor(const QString& aProjectFolder, const QString& aFilePath)
{
    const IDocTypeServicePtr svc = GetDocTypeServiceByFullPath(aFilePath);
    return svc && svc->HasOwnEditor(aProjectFolder, aFilePath);
}

// Makes a temporary service per kind, without Initialize, to ask whether it is a folder. The
// service may die right after fn returns, so fn must not keep the reference. It also runs under
// the lock during the walk, and must not register or remove kinds.
template <class Fn>
void TDocTypeServiceProvider::ForEachKind(Fn fn)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    for (const auto& [key, cls] : FDocTypes) {
        const IDocTypeServicePtr svc = cls(FApp);
        if (svc && !svc->IsFolder())
            fn(key, *svc);
    }
}

QStringList TDocTypeServiceProvider::GetAllSupportedFileExtAsFileMaskList()
{
    QStringList masks;
    ForEachKind([&](const QString& key, IDocTypeService&) {
        if (!IsVirtualFile(key))
            masks << QLatin1Char('*') + key;
    });
    return masks;
}

QString TDocTypeServiceProvider::GetAllSupportedFileExtAsFileMasks()
{
    return GetAllSupportedFileExtAsFileMaskList().join(QLatin1Char(';'));
}

QString TDocTypeServiceProvider::GetAllSupportedFileExtAsFileOpenDialogSingleFilter(const QString& aFilterName)
{
    QStringList masks;
    ForEachKind([&](const QString& key, IDocTypeService&) { masks << QLatin1Char('*') + key; });
    return aFilterName + QLatin1Char('|') + masks.join(QLatin1Char(';'));
}

QString TDocTypeServiceProvider::GetAllSupportedFileExtAsFileOpenDialogMultiFilters()
{
    QStringList pairs;
    ForEachKind([&](const QString& key, IDocTypeService& svc) {
        // One pair per extension, not per class: ".jpeg" and ".jpg" each get their own entry with
        // the same display name.
        pairs << svc.GetDocTypeDisplayName() + QStringLiteral("|*") + key;
    });
    return pairs.join(QLatin1Char('|'));
}

QString TDocTypeServiceProvider::GetAllSupportedFileExts(const QString&)
{
    QStringList keys;
    ForEachKind([&](const QString& key, IDocTypeService&) { keys << key; });
    return keys.join(QLatin1Char(';'));
}

QString TDocTypeServiceProvider::ToQtFileDialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Takes names and masks in twos; a last name without a mask is dropped, so
    // "Text|*.txt|Pictures" gives "Text (*.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        // Qt separates the patterns inside the parentheses with spaces: "*.a;*.b" becomes "*.a
        // *.b".
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + masks + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// Until this has run, a lookup finds no kind but the any-file one, even for folders. The mixed
// case used here does not matter, as registering lower-cases the keys. A later registration under
// the same extension replaces the one made here.
void RegisterStandardDocTypeServices(TDocTypeServiceProvider& p)
{
    p.RegisterDocTypeService(QzDataHooks::cMainDocFileExt, factory<TMsWordDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".dotx"), factory<TDotxDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_folder"), factory<TFolderDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".gif"), factory<TGifDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".ico"), factory<TIcoDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".jpg"), factory<TJpgDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".jpeg"), factory<TJpgDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".png"), factory<TPngDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Svg"), factory<TSvgDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".txt"), factory<TPlainTextDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".pdf"), factory<TPdfDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_Corkboard"), factory<TCorkboardViewVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_GlobalSettings"),
                             factory<TGlobalSettingsViewVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_TableView"), factory<TTableViewVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_StartPage"), factory<TStartPageVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_Prj"), factory<TProjectVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_ProjectSettings"),
                             factory<TProjectSettingsVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_Publish"), factory<TProjectPublishVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_Unclassified"),
                             factory<TUnclassifiedVirtualDocTypeServiceImpl>());
    p.RegisterDocTypeService(QStringLiteral(".Virtual_SettingsCheck"),
                             factory<TMSWordSettingsCheckViewVirtualDocTypeServiceImpl>());
}

// ---- cache ---------------------------------------------------------------------------------

TDocTypeServiceCacher::~TDocTypeServiceCacher()
{
    // Finalizing comes before the clear, while the cache still holds every service. Callers that
    // kept a shared pointer hold a finalized service from here on.
    FinalizeCachedDocTypeServices();
    std::lock_guard<std::recursive_mutex> g(FLock);
    FCache.clear();
}

IDocTypeServicePtr TDocTypeServiceCacher::GetCachedOrCreateDocTypeService(const QString& aFileExt)
{
    // ".TXT" and ".txt" share one service. An empty extension is cached under its own key, apart
    // from ".virtual_folder", although both give the folder kind.
    const QString key = aFileExt.toLower();
    std::lock_guard<std::recursive_mutex> g(FLock);
    const auto it = FCache.find(key);
    if (it != FCache.end())
        return it->second;
    // Throws when InitInst has not run. The cache lock is held while the registry takes its own,
    // which fixes the lock order.
    IDocTypeServicePtr svc = TDocTypeServiceProvider::GetInst().GetDocTypeService(key);
    if (svc) {
        // Stored before Initialize, so that a lookup of the same extension from within it finds
        // this service rather than making a second one.
        FCache.emplace(key, svc);
        svc->Initialize();
    }
    return svc;
}

IDocTypeServicePtr TDocTypeServiceCacher::GetDocTypeServiceByFullPath(const QString& aFilePath)
{
    return GetCachedOrCreateDocTypeService(TDocTypeServiceProvider::GetFileExtByFullPath(aFilePath));
}

bool TDocTypeServiceCacher::IsFileTypeSupported(const QString& aFileExt)
{
    return TDocTypeServiceProvider::GetInst().IsFileTypeSupported(aFileExt);
}

// Looks at the name only, unlike GetDocTypeServiceByFullPath: an existing folder "Part.1" is
// looked up here as ".1".
IDocTypeServicePtr TDocTypeServiceCacher::ServiceOfPlainExt(const QString& aFilePath)
{
    return GetCachedOrCreateDocTypeService(QzFileUtils::ExtractFileExt(aFilePath));
}

QString TDocTypeServiceCacher::ExtractText(const QString& aFilePath, const QString& aPassword)
{
    // Held for the whole extraction, so one cacher reads one document at a time and other threads
    // wait for it, even for a simple lookup.
    std::lock_guard<std::recursive_mutex> g(FLock);
    const IDocTypeServicePtr svc = ServiceOfPlainExt(aFilePath);
    return svc ? svc->ExtractText(aFilePath, aPassword) : QString();
}

bool TDocTypeServiceCacher::IsDocSupportTextExtracting(const QString& aFilePath)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    const IDocTypeServicePtr svc = ServiceOfPlainExt(aFilePath);
    return svc && svc->IsDocSupportTextExtracting();
}

bool TDocTypeServiceCacher::CanIndexInBackgroundThread(const QString& aFilePath)
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    const IDocTypeServicePtr svc = ServiceOfPlainExt(aFilePath);
    return svc && svc->CanIndexInBackgroundThread();
}

// Services were already initialised on entering the cache, so they get the call again here; an
// Initialize must bear being repeated.
void TDocTypeServiceCacher::EnsureAllCachedDocTypeServicesAreInitialized()
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    for (auto& [key, svc] : FCache)
        svc->Initialize();
}

// The entries stay in the cache and are still handed out afterwards. The destructor calls this
// once more, so a Finalize must bear a second call.
void TDocTypeServiceCacher::FinalizeCachedDocTypeServices()
{
    std::lock_guard<std::recursive_mutex> g(FLock);
    for (auto& [key, svc] : FCache) {
        try {
            svc->Finalize();
        } catch (const std::exception&) {
            // One service failing to let go must not keep the others from finalizing.
        }
    }
}
