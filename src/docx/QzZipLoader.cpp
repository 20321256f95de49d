// libzip, loaded when it is first used. libzip brings libbz2 and OpenSSL's libcrypto (4.5 MB), all
// of them mapped and relocated before the first window, yet only reading or writing a document or a
// backup uses them. The program does not link libzip: the libzip functions it calls are
// defined here, and the first call opens the installed libzip.so.4 and passes every call on to it.
// Where the library cannot be opened, or lacks one of them, every call fails as libzip's own calls
// fail (no archive, no source, -1, with ZIP_ER_INTERNAL where an error is asked for) and the error's
// text says why; the log says it once.
//
// The definitions are hidden: were they exported, a library that links libzip itself could find
// these in place of libzip's own. The library is opened with its symbols kept to itself, so its own
// calls never come back here.

#define ZIP_EXTERN
#pragma GCC visibility push(hidden)
#include <zip.h>
#pragma GCC visibility pop

#include "docx/QzZipLoader.h"

#include "foundation/QzModuleLoader.h"

#include <QtGlobal>

#include <atomic>

struct TQzZipApi
{
    TQzLateLibrary Lib;
    // Every function was found: an older libzip than the program needs is not used at all.
    bool All = false;

    int (*Close)(zip_t*) = nullptr;
    void (*Discard)(zip_t*) = nullptr;
    int (*ErrorCodeZip)(const zip_error_t*) = nullptr;
    void (*ErrorFini)(zip_error_t*) = nullptr;
    void (*ErrorInit)(zip_error_t*) = nullptr;
    void (*ErrorInitWithCode)(zip_error_t*, int) = nullptr;
    const char* (*ErrorStrerror)(zip_error_t*) = nullptr;
    int (*Fclose)(zip_file_t*) = nullptr;
    zip_int64_t (*FileAdd)(zip_t*, const char*, zip_source_t*, zip_flags_t) = nullptr;
    int (*FileSetMtime)(zip_t*, zip_uint64_t, time_t, zip_flags_t) = nullptr;
    zip_file_t* (*Fopen)(zip_t*, const char*, zip_flags_t) = nullptr;
    zip_file_t* (*FopenIndex)(zip_t*, zip_uint64_t, zip_flags_t) = nullptr;
    zip_int64_t (*Fread)(zip_file_t*, void*, zip_uint64_t) = nullptr;
    const char* (*GetArchiveComment)(zip_t*, int*, zip_flags_t) = nullptr;
    zip_error_t* (*GetError)(zip_t*) = nullptr;
    const char* (*GetName)(zip_t*, zip_uint64_t, zip_flags_t) = nullptr;
    zip_int64_t (*GetNumEntries)(zip_t*, zip_flags_t) = nullptr;
    zip_t* (*Open)(const char*, int, int*) = nullptr;
    zip_t* (*OpenFromSource)(zip_source_t*, int, zip_error_t*) = nullptr;
    int (*SetArchiveComment)(zip_t*, const char*, zip_uint16_t) = nullptr;
    int (*SetFileCompression)(zip_t*, zip_uint64_t, zip_int32_t, zip_uint32_t) = nullptr;
    zip_source_t* (*SourceBuffer)(zip_t*, const void*, zip_uint64_t, int) = nullptr;
    zip_source_t* (*SourceBufferCreate)(const void*, zip_uint64_t, int, zip_error_t*) = nullptr;
    int (*SourceClose)(zip_source_t*) = nullptr;
    zip_source_t* (*SourceFile)(zip_t*, const char*, zip_uint64_t, zip_int64_t) = nullptr;
    zip_source_t* (*SourceFileCreate)(const char*, zip_uint64_t, zip_int64_t, zip_error_t*) = nullptr;
    void (*SourceFree)(zip_source_t*) = nullptr;
    void (*SourceKeep)(zip_source_t*) = nullptr;
    int (*SourceOpen)(zip_source_t*) = nullptr;
    zip_int64_t (*SourceRead)(zip_source_t*, void*, zip_uint64_t) = nullptr;
    int (*SourceStat)(zip_source_t*, zip_stat_t*) = nullptr;
    zip_source_t* (*SourceZip)(zip_t*, zip_t*, zip_uint64_t, zip_flags_t, zip_uint64_t, zip_int64_t) = nullptr;
    int (*Stat)(zip_t*, const char*, zip_flags_t, zip_stat_t*) = nullptr;
    int (*StatIndex)(zip_t*, zip_uint64_t, zip_flags_t, zip_stat_t*) = nullptr;
    void (*StatInit)(zip_stat_t*) = nullptr;
    const char* (*Strerror)(zip_t*) = nullptr;

    explicit TQzZipApi(const char* soname) : Lib(soname, "libzip")
    {
        if (Lib.IsOpen()) {
            All = Lib.Bind(Close, "zip_close") && Lib.Bind(Discard, "zip_discard")
                && Lib.Bind(ErrorCodeZip, "zip_error_code_zip") && Lib.Bind(ErrorFini, "zip_error_fini")
                && Lib.Bind(ErrorInit, "zip_error_init") && Lib.Bind(ErrorInitWithCode, "zip_error_init_with_code")
                && Lib.Bind(ErrorStrerror, "zip_error_strerror") && Lib.Bind(Fclose, "zip_fclose")
                && Lib.Bind(FileAdd, "zip_file_add") && Lib.Bind(FileSetMtime, "zip_file_set_mtime")
                && Lib.Bind(Fopen, "zip_fopen") && Lib.Bind(FopenIndex, "zip_fopen_index")
                && Lib.Bind(Fread, "zip_fread") && Lib.Bind(GetArchiveComment, "zip_get_archive_comment")
                && Lib.Bind(GetError, "zip_get_error") && Lib.Bind(GetName, "zip_get_name")
                && Lib.Bind(GetNumEntries, "zip_get_num_entries") && Lib.Bind(Open, "zip_open")
                && Lib.Bind(OpenFromSource, "zip_open_from_source")
                && Lib.Bind(SetArchiveComment, "zip_set_archive_comment")
                && Lib.Bind(SetFileCompression, "zip_set_file_compression")
                && Lib.Bind(SourceBuffer, "zip_source_buffer")
                && Lib.Bind(SourceBufferCreate, "zip_source_buffer_create") && Lib.Bind(SourceClose, "zip_source_close")
                && Lib.Bind(SourceFile, "zip_source_file") && Lib.Bind(SourceFileCreate, "zip_source_file_create")
                && Lib.Bind(SourceFree, "zip_source_free") && Lib.Bind(SourceKeep, "zip_source_keep")
                && Lib.Bind(SourceOpen, "zip_source_open") && Lib.Bind(SourceRead, "zip_source_read")
                && Lib.Bind(SourceStat, "zip_source_stat") && Lib.Bind(SourceZip, "zip_source_zip")
                && Lib.Bind(Stat, "zip_stat") && Lib.Bind(StatIndex, "zip_stat_index")
                && Lib.Bind(StatInit, "zip_stat_init") && Lib.Bind(Strerror, "zip_strerror");
        }
        if (!All)
            qWarning("Documents cannot be read or written: %s", Lib.Failure().c_str());
    }

    bool Ok() const { return All; }
    const char* Why() const { return Lib.Failure().c_str(); }
};

namespace {

std::atomic<const TQzZipApi*> gTestApi{nullptr};

const TQzZipApi& Api()
{
    if (const TQzZipApi* test = gTestApi.load(std::memory_order_acquire))
        return *test;
    static const TQzZipApi api("libzip.so.4"); // opened once, by whichever thread first needs it
    return api;
}

// An error as libzip's own zip_error_init_with_code leaves it.
void FillError(zip_error_t* error, int code)
{
    if (error) {
        error->zip_err = code;
        error->sys_err = 0;
        error->str = nullptr;
    }
}

// What a caller gets back where libzip is not there: the error it asked for says so.
void SetFailure(zip_error_t* error)
{
    FillError(error, ZIP_ER_INTERNAL);
}

zip_error_t gNoLibraryError{ZIP_ER_INTERNAL, 0, nullptr};

} // namespace

// Every call that takes an archive, a file or a source (but freeing one) is only ever reached with
// one a working library made; they still answer as a failure where there is none.
extern "C" {

int zip_close(zip_t* za)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.Close(za) : -1;
}

void zip_discard(zip_t* za)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        a.Discard(za);
}

int zip_error_code_zip(const zip_error_t* error)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.ErrorCodeZip(error) : error->zip_err;
}

void zip_error_fini(zip_error_t* error)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        a.ErrorFini(error); // else nothing was allocated in it
}

void zip_error_init(zip_error_t* error)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        a.ErrorInit(error);
    else
        FillError(error, ZIP_ER_OK);
}

void zip_error_init_with_code(zip_error_t* error, int ze)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        a.ErrorInitWithCode(error, ze);
    else
        FillError(error, ze);
}

const char* zip_error_strerror(zip_error_t* error)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.ErrorStrerror(error) : a.Why();
}

int zip_fclose(zip_file_t* zf)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.Fclose(zf) : ZIP_ER_INTERNAL;
}

zip_int64_t zip_file_add(zip_t* za, const char* name, zip_source_t* source, zip_flags_t flags)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.FileAdd(za, name, source, flags) : -1;
}

int zip_file_set_mtime(zip_t* za, zip_uint64_t index, time_t mtime, zip_flags_t flags)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.FileSetMtime(za, index, mtime, flags) : -1;
}

zip_file_t* zip_fopen(zip_t* za, const char* name, zip_flags_t flags)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.Fopen(za, name, flags) : nullptr;
}

zip_file_t* zip_fopen_index(zip_t* za, zip_uint64_t index, zip_flags_t flags)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.FopenIndex(za, index, flags) : nullptr;
}

zip_int64_t zip_fread(zip_file_t* zf, void* out, zip_uint64_t toread)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.Fread(zf, out, toread) : -1;
}

const char* zip_get_archive_comment(zip_t* za, int* lenp, zip_flags_t flags)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.GetArchiveComment(za, lenp, flags) : nullptr;
}

zip_error_t* zip_get_error(zip_t* za)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.GetError(za) : &gNoLibraryError;
}

const char* zip_get_name(zip_t* za, zip_uint64_t index, zip_flags_t flags)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.GetName(za, index, flags) : nullptr;
}

zip_int64_t zip_get_num_entries(zip_t* za, zip_flags_t flags)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.GetNumEntries(za, flags) : -1;
}

zip_t* zip_open(const char* path, int flags, int* errorp)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        return a.Open(path, flags, errorp);
    if (errorp)
        *errorp = ZIP_ER_INTERNAL;
    return nullptr;
}

zip_t* zip_open_from_source(zip_source_t* source, int flags, zip_error_t* error)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        return a.OpenFromSource(source, flags, error);
    SetFailure(error);
    return nullptr;
}

int zip_set_archive_comment(zip_t* za, const char* comment, zip_uint16_t len)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SetArchiveComment(za, comment, len) : -1;
}

int zip_set_file_compression(zip_t* za, zip_uint64_t index, zip_int32_t method, zip_uint32_t level)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SetFileCompression(za, index, method, level) : -1;
}

zip_source_t* zip_source_buffer(zip_t* za, const void* data, zip_uint64_t len, int freep)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SourceBuffer(za, data, len, freep) : nullptr;
}

zip_source_t* zip_source_buffer_create(const void* data, zip_uint64_t len, int freep, zip_error_t* error)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        return a.SourceBufferCreate(data, len, freep, error);
    SetFailure(error);
    return nullptr;
}

int zip_source_close(zip_source_t* source)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SourceClose(source) : -1;
}

zip_source_t* zip_source_file(zip_t* za, const char* fname, zip_uint64_t start, zip_int64_t len)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SourceFile(za, fname, start, len) : nullptr;
}

zip_source_t* zip_source_file_create(const char* fname, zip_uint64_t start, zip_int64_t len, zip_error_t* error)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        return a.SourceFileCreate(fname, start, len, error);
    SetFailure(error);
    return nullptr;
}

void zip_source_free(zip_source_t* source)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        a.SourceFree(source);
}

void zip_source_keep(zip_source_t* source)
{
    const TQzZipApi& a = Api();
    if (a.Ok())
        a.SourceKeep(source);
}

int zip_source_open(zip_source_t* source)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SourceOpen(source) : -1;
}

zip_int64_t zip_source_read(zip_source_t* source, void* data, zip_uint64_t len)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SourceRead(source, data, len) : -1;
}

int zip_source_stat(zip_source_t* source, zip_stat_t* st)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SourceStat(source, st) : -1;
}

zip_source_t* zip_source_zip(zip_t* za, zip_t* srcza, zip_uint64_t srcidx, zip_flags_t flags, zip_uint64_t start,
                             zip_int64_t len)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.SourceZip(za, srcza, srcidx, flags, start, len) : nullptr;
}

int zip_stat(zip_t* za, const char* fname, zip_flags_t flags, zip_stat_t* st)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.Stat(za, fname, flags, st) : -1;
}

int zip_stat_index(zip_t* za, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.StatIndex(za, index, flags, st) : -1;
}

void zip_stat_init(zip_stat_t* st)
{
    const TQzZipApi& a = Api();
    if (a.Ok()) {
        a.StatInit(st);
    } else {
        *st = zip_stat_t{};
        st->index = ZIP_UINT64_MAX;
        st->mtime = time_t(-1);
    }
}

const char* zip_strerror(zip_t* za)
{
    const TQzZipApi& a = Api();
    return a.Ok() ? a.Strerror(za) : a.Why();
}

} // extern "C"

namespace QzZipLoader {

bool Available(std::string* failure)
{
    const TQzZipApi& a = Api();
    if (!a.Ok() && failure)
        *failure = a.Why();
    return a.Ok();
}

TScopedLibrary::TScopedLibrary(const char* soname) : FApi(std::make_unique<TQzZipApi>(soname))
{
    gTestApi.store(FApi.get(), std::memory_order_release);
}

TScopedLibrary::~TScopedLibrary()
{
    gTestApi.store(nullptr, std::memory_order_release);
}

} // namespace QzZipLoader
