#include "views/PdfEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Code is loaded only from a file that no one but its owner (this user or root) can change, in a
/// folder of the same kind.
bool SafeToLoad(const QString& path)
{
    const auto safe = [](const QString& p) {
        struct stat st
        {};
        if (::stat(QFile::encodeName(p).constData(), &st) != 0)
            return false;
        return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    return safe(path) && safe(QFileInfo(path).absolutePath());
}

/// The module's file: installed next to the program (lib/quirewright beside bin), else the build tree's.
QString ModulePath()
{
    const QString name = QStringLiteral("quire_pdf.so");
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/quirewright/") + name);
    if (QFileInfo::exists(installed))
        return installed;
#ifdef QUIRE_BUILD_MODULE_DIR
    const QString built = QStringLiteral(QUIRE_BUILD_MODULE_DIR "/") + name;
    if (QFileInfo::exists(built))
        return built;
#endif
    return installed;
}

struct TModule
{
    TPdfModuleOpenFn Open = nullptr;
    QString Error;

    TModule()
    {
        const QString path = ModulePath();
        if (!QFileInfo::exists(path)) {
            Error = QStringLiteral("The PDF module is missing: %1").arg(path);
            return;
        }
        if (!SafeToLoad(path)) {
            Error = QStringLiteral("The PDF module is not loaded: others can change it or its folder: %1").arg(path);
            return;
        }
        QLibrary lib(path); // stays loaded for the rest of the run
        Open = reinterpret_cast<TPdfModuleOpenFn>(lib.resolve(QUIRE_PDF_MODULE_ENTRY));
        if (!Open)
            Error = QStringLiteral("The PDF module cannot be loaded: %1").arg(lib.errorString());
    }
};

const TModule& Module()
{
    static const TModule module;
    return module;
}

} // namespace

std::unique_ptr<IPdfDocument> PdfEngine::Open(const QString& path, TOpenResult& result, QString* moduleError)
{
    const TModule& m = Module();
    if (!m.Open) {
        result = TOpenResult::NoModule;
        if (moduleError)
            *moduleError = m.Error;
        return nullptr;
    }
    int code = int(TOpenResult::CannotOpen);
    std::unique_ptr<IPdfDocument> doc(m.Open(path, &code));
    result = doc ? TOpenResult::Opened : TOpenResult(code);
    return doc;
}
