// Writes the program's default style template, "DefaultGlobalStyles.dotx": a blank Word template
// whose styles (Normal and the headings) are those of our own document engine. Run at build time.
#include "docx/NativeWordApplication.h"
#include "docx/WordObjectModel.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quire_make_default_template <output .dotx>\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QFile::remove(out);
    try {
        auto word = TNativeWordApplication::Create();
        auto doc = word->Documents()->Add();
        TWordSaveAsArgs args;
        args.FileName = out;
        args.FileFormat = WordSaveFormat::Dotx;
        doc->SaveAs(args);
        doc->Close(false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quire_make_default_template: %s\n", e.what());
        return 1;
    }
    return QFile::exists(out) ? 0 : 1;
}
