/*
 * Gets a module's entry point in steps that can each fail: choose the file, check who may write to
 * it, load it, look up the symbol. Resolve runs them in that order and stops at the first failure
 * with null and a reason. TQzLateLibrary opens a library by its run-time name instead and keeps
 * the reason in FFailure until asked.
 */
#include "foundation/QzModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

bool QzModuleLoader::SafeToLoad(const QString& path)
{
    const auto safe = [](const QString& p) {
        struct stat st
        {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0)
            return false;
        // With mode 0755 the masked bits are 0 and the path passes; with 0775 the group write bit
        // remains and it is refused.
        return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    // The folder counts too: whoever can write there can replace the file without write access to
    // it.
    return safe(path) && safe(QFileInfo(path).absolutePath());
}

QString QzModuleLoader::ModulePath(const QString& fileName)
{
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/quirewright/") + fileName);
    if (QFileInfo::exists(installed))
        return installed;
#ifdef QUIRE_BUILD_MODULE_DIR
    const QString built = QStringLiteral(QUIRE_BUILD_MODULE_DIR "/") + fileName;
    if (QFileInfo::exists(built))
        return built;
#endif
    // Neither file exists, so the error text in Resolve names the installed place.
    return installed;
}

void* QzModuleLoader::Resolve(const QString& fileName, const char* entry, const QString& what, QString& error)
{
    const QString path = ModulePath(fileName);
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("The %1 module is missing: %2").arg(what, path);
        return nullptr;
    }
    if (!SafeToLoad(path)) {
        error = QStringLiteral("The %1 module is not loaded: others can change it or its folder: %2").arg(what, path);
        return nullptr;
    }
    QLibrary lib(path); // never unloaded: what it made may live as long as the program
    void* fn = reinterpret_cast<void*>(lib.resolve(entry));
    if (!fn)
        error = QStringLiteral("The %1 module cannot be loaded: %2").arg(what, lib.errorString());
    return fn;
}

TQzLateLibrary::TQzLateLibrary(const char* soname, const char* what) : FWhat(what)
{
    FHandle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char* why = ::dlerror();
        FFailure = FWhat + " (" + soname + ") could not be loaded: " + (why ? why : "not found");
    }
}

void* TQzLateLibrary::Symbol(const char* name)
{
    void* fn = FHandle ? ::dlsym(FHandle, name) : nullptr;
    // When the library never opened, the constructor's reason stays in FFailure.
    if (!fn && FHandle)
        FFailure = "the installed " + FWhat + " lacks " + name;
    return fn;
}
