/*
 * Opens PDF documents through a function resolved from a separate module on first use, turning its
 * raw pointer and integer code into an owned document and a TOpenResult.
 */
#include "views/PdfEngine.h"

#include "foundation/QzModuleLoader.h"

namespace {

struct TModule
{
    TPdfModuleOpenFn Open = nullptr;
    QString Error;

    TModule()
    {
        Open = reinterpret_cast<TPdfModuleOpenFn>(QzModuleLoader::Resolve(
            QStringLiteral("quire_pdf.so"), QUIRE_PDF_MODULE_ENTRY, QStringLiteral("PDF"), Error));
    }
};

const TModule& Module()
{
    // Built once, on the first call; a failed load is kept too, so later opens report the same
    // error.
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
