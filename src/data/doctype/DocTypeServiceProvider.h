#pragma once

// The registry of document kinds (extension -> service factory) and the cache that keeps one live
// service per extension. Lock order: cache, then registry; the registry never calls into a cache.

#include "data/doctype/DocTypeService.h"

#include <QStringList>

#include <map>
#include <mutex>

class TDocTypeServiceProvider
{
public:
    /// Creates the process-wide registry once; a second call does nothing.
    static void InitInst(IDocTypeHostPtr aApp);
    /// The registry; raises "Call TDocTypeServiceProvider.InitInst first!" before InitInst.
    static TDocTypeServiceProvider& GetInst();
    /// True once InitInst has made the registry (and until FreeInst).
    static bool HasInst();
    /// Frees the registry (tests and process end).
    static void FreeInst();

    /// Registers the factory under the lower-cased extension, replacing a registration; an empty
    /// factory only removes it.
    void RegisterDocTypeService(const QString& aFileExt, TBaseDocTypeServiceImplClass aImplClass);
    bool IsFileTypeSupported(const QString& aFileExt);
    /// The factory of the extension: the folder kind for an empty one, the any-file kind for an
    /// unregistered one. Always true.
    bool GetDocTypeServiceImplClass(const QString& aFileExt, TBaseDocTypeServiceImplClass& aImplClass);
    /// A new service of the extension's kind.
    IDocTypeServicePtr GetDocTypeService(const QString& aFileExt);
    /// The path's extension with its dot; ".Virtual_folder" for none and for an existing folder.
    static QString GetFileExtByFullPath(const QString& aFilePath);
    IDocTypeServicePtr GetDocTypeServiceByFullPath(const QString& aFilePath);
    /// Whether the program shows the path in an editor of its own: the service of its kind names
    /// one (a kind without a service of its own is the any-file kind, which shows text files).
    /// Files it does not show are the ones handed to the desktop.
    bool HasOwnEditor(const QString& aProjectFolder, const QString& aFilePath);

    /// "*.docx;*.txt..." over the registered kinds that are neither virtual nor folders.
    QString GetAllSupportedFileExtAsFileMasks();
    QStringList GetAllSupportedFileExtAsFileMaskList();
    /// "Name|*.a;*.b" over every kind but folders.
    QString GetAllSupportedFileExtAsFileOpenDialogSingleFilter(const QString& aFilterName);
    /// "Display name|*.ext|..." per kind but folders.
    QString GetAllSupportedFileExtAsFileOpenDialogMultiFilters();
    /// The keys of every kind but folders, joined with ";" (the separator is not used).
    QString GetAllSupportedFileExts(const QString& aSeparator = QStringLiteral(";"));

    /// A "Name|*.a|Name2|*.b" filter in Qt's file dialog form "Name (*.a);;Name2 (*.b)".
    static QString ToQtFileDialogFilter(const QString& filter);

    const IDocTypeHostPtr& App() const { return FApp; }

private:
    explicit TDocTypeServiceProvider(IDocTypeHostPtr app) : FApp(std::move(app)) {}
    template <class Fn>
    void ForEachKind(Fn fn);

    std::recursive_mutex FLock;
    std::map<QString, TBaseDocTypeServiceImplClass> FDocTypes; // sorted: a stable walk order
    IDocTypeHostPtr FApp;
};

/// Registers the standard kinds (the application's start-up table, the Word kinds included).
void RegisterStandardDocTypeServices(TDocTypeServiceProvider& provider);

/// True for the extension (or path) of a view opened like a document: ".Virtual_" + name, any case.
bool IsVirtualFile(const QString& extOrPath);

class TDocTypeServiceCacher
{
public:
    TDocTypeServiceCacher() = default;
    /// Finalizes the cached services, then lets them go.
    ~TDocTypeServiceCacher();
    TDocTypeServiceCacher(const TDocTypeServiceCacher&) = delete;
    TDocTypeServiceCacher& operator=(const TDocTypeServiceCacher&) = delete;

    /// The cached service of the lower-cased extension; on a miss a new one, cached and initialised.
    IDocTypeServicePtr GetCachedOrCreateDocTypeService(const QString& aFileExt);
    IDocTypeServicePtr GetDocTypeServiceByFullPath(const QString& aFilePath);
    bool IsFileTypeSupported(const QString& aFileExt);
    /// The text through the service of the path's plain extension; empty without a service.
    /// Exceptions of the service pass through.
    QString ExtractText(const QString& aFilePath, const QString& aPassword = QString());
    bool IsDocSupportTextExtracting(const QString& aFilePath);
    bool CanIndexInBackgroundThread(const QString& aFilePath);
    void EnsureAllCachedDocTypeServicesAreInitialized();
    void FinalizeCachedDocTypeServices();

private:
    IDocTypeServicePtr ServiceOfPlainExt(const QString& aFilePath);

    std::recursive_mutex FLock;
    std::map<QString, IDocTypeServicePtr> FCache;
};
