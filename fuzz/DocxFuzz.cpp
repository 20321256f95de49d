// The .docx package and the object model over it: a package read from outside bytes goes through
// what the program does with a project's documents (text and counts, styles and copying them in,
// page setup, saving and reading back). Clear errors (EOleException) are fine; a crash, a
// sanitizer report or a saved package that does not read back is a fault.
//
// An input is a zip as it stands when it starts with "PK"; otherwise it holds the parts as
// "name\0content\0name\0content..." and is zipped here (stored), so that mutations reach the
// XML instead of breaking the compressed data and its checksums.

#include "docx/DocxPackage.h"
#include "docx/NativeWordDocument.h"
#include "docx/QzMsWordUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <zip.h>

using QzWordEngine::TQzMsWordUtils;

namespace {

// Takes one fuzz input through the Word engine and then through the package layer alone. The entry
// point has packageOf() turn the bytes into a package and writes it to a file; exercise() opens
// that file, reads and changes the document, saves it under a second name and opens the result
// again. The files have fixed names in one temporary folder, so each input overwrites those of the
// input before. An EOleException inside guarded() ends only that step, while one from reading back
// the saved file stops the process.
struct TFolder
{
    QTemporaryDir Dir{QDir::tempPath() + QStringLiteral("/quire-fuzz-XXXXXX")};
    QString File(const char* name) const { return Dir.filePath(QString::fromLatin1(name)); }
};

TFolder& folder()
{
    static TFolder f;
    return f;
}

// Fields are taken in pairs: "a\0X\0b\0Y" splits into a, X, b, Y and becomes entry a holding X and
// entry b holding Y. A last field without a partner is dropped, such as the empty one after a
// closing NUL. The result is empty when the zip cannot be built.
QByteArray packageOf(const QByteArray& input)
{
    if (input.startsWith("PK"))
        return input;
    const QList<QByteArray> fields = input.split('\0');
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    // The archive takes over one reference to the source and releases it on closing. This second
    // reference keeps the written buffer alive so that it can be read back below.
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    zip_error_fini(&err);
    if (!za) {
        zip_source_free(out);
        return QByteArray();
    }
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].isEmpty())
            continue;
        // The source only points into fields, and the bytes are read as late as zip_close(), so
        // fields must stay alive and unchanged until then.
        zip_source_t* s = zip_source_buffer(za, fields[i + 1].constData(), zip_uint64_t(fields[i + 1].size()), 0);
        const zip_int64_t idx = s ? zip_file_add(za, fields[i].constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        // Adding without the overwrite flag fails for a name already present, so the first of two
        // equal names wins. A source that was not added still belongs to this function and is
        // freed here.
        if (idx < 0) {
            zip_source_free(s);
            continue;
        }
        zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
    }
    QByteArray bytes;
    if (zip_close(za) != 0) {
        // After a failed close the archive is still open and has to be discarded.
        zip_discard(za);
    } else if (zip_source_open(out) == 0) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(out, &st) == 0) {
            bytes.resize(qsizetype(st.size));
            if (zip_source_read(out, bytes.data(), st.size) != zip_int64_t(st.size))
                bytes.clear();
        }
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
}

/// A small template with a numbered heading style, to copy styles from.
QString styleSource()
{
    // Built once per process. If the building throws, the static stays unset and the next input
    // tries again.
    static const QString path = [] {
        const QString p = folder().File("source.dotx");
        std::unique_ptr<TDocxPackage> pkg = TDocxPackage::CreateBlank();
        const QString main = pkg->MainDocumentPart();
        // The numbering and the style name each other: ListHeading uses num 1, which leads to
        // abstractNum 0, whose level 0 points back to ListHeading. Change these ids together.
        pkg->SetPartXml(QStringLiteral("word/numbering.xml"),
                        R"(<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                        R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:pStyle w:val="ListHeading"/>)"
                        R"(<w:numFmt w:val="decimal"/></w:lvl></w:abstractNum><w:num w:numId="1">)"
                        R"(<w:abstractNumId w:val="0"/></w:num></w:numbering>)");
        pkg->AddRelationship(
            main, QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering"),
            QStringLiteral("numbering.xml"));
        pugi::xml_document* styles = pkg->Xml(pkg->RelatedPart(main, QStringLiteral("styles")));
        pugi::xml_document extra;
        extra.load_string(
            R"(<w:style w:type="paragraph" w:customStyle="1" w:styleId="ListHeading"><w:name w:val="List Heading"/>)"
            R"(<w:basedOn w:val="Heading1"/><w:pPr><w:numPr><w:numId w:val="1"/></w:numPr></w:pPr></w:style>)");
        styles->document_element().append_copy(extra.document_element());
        // The style was appended straight to the parsed tree, so the package has to be told that
        // this part changed.
        pkg->MarkDirty(pkg->RelatedPart(main, QStringLiteral("styles")));
        pkg->SaveToFile(p);
        return p;
    }();
    return path;
}

// Only EOleException counts as an answer to bad input; any other exception passes through and ends
// the run. Later steps work on the document as the failed step left it.
template <class F>
void guarded(F work)
{
    try {
        work();
    } catch (const EOleException&) {
        // a clear error for bad input
    }
}

void exercise(const QString& path)
{
    const IWordApplicationPtr app = TQzMsWordUtils::NativeApplication();
    IWordDocumentPtr doc;
    guarded([&] {
        TWordOpenArgs args;
        args.FileName = path;
        doc = app->Documents()->Open(args);
    });
    // A refused open leaves doc null, since the assignment inside guarded() never happened.
    if (!doc)
        return;
    guarded([&] { TQzMsWordUtils::GetDocumentContentAsPlainText(doc, false); });
    guarded([&] { TQzMsWordUtils::GetWordCount(doc); });
    guarded([&] {
        for (int s : {0, 1, 2, 3, 4})
            doc->ComputeStatistics(s);
    });
    guarded([&] {
        const IWordStylesPtr styles = doc->Styles();
        // The collections count from 1. The cap bounds the work per input: 120 styles are read as
        // 1 to 50, 3 styles as 1 to 3.
        const int n = std::min(styles->Count(), 50);
        for (int i = 1; i <= n; ++i) {
            styles->Item(i)->NameLocal();
            styles->Item(i)->BuiltIn();
        }
    });
    guarded([&] {
        const IWordParagraphsPtr paragraphs = doc->Paragraphs();
        const int n = std::min(paragraphs->Count(), 50);
        for (int i = 1; i <= n; ++i)
            paragraphs->Item(i)->OutlineLevel();
    });
    guarded([&] {
        const IWordStoryRangesPtr stories = doc->StoryRanges();
        stories->Count();
    });
    guarded([&] {
        const IWordSectionsPtr sections = doc->Sections();
        const int n = std::min(sections->Count(), 5);
        for (int i = 1; i <= n; ++i) {
            // The setup is a copy, so the changes reach the section only through SetPageSetup().
            TWordPageSetup setup = sections->Item(i)->PageSetup();
            setup.LeftMargin += 1;
            setup.MirrorMargins = setup.MirrorMargins ? 0 : -1;
            sections->Item(i)->SetPageSetup(setup);
        }
    });
    guarded([&] { TQzMsWordUtils::CopyStylesUsingOrganizerCopy(app, styleSource(), doc); });
    guarded([&] {
        const IWordStylesPtr styles = doc->Styles();
        // Deletes at most one style, the last that is not built in. The loop stops there because
        // the deletion makes the remaining count and indexes stale.
        for (int i = styles->Count(); i >= 1; --i)
            if (!styles->Item(i)->BuiltIn()) {
                styles->Item(i)->Delete();
                break;
            }
    });
    const QString saved = folder().File("saved.docx");
    // Set only once SaveAs() has returned. An earlier input's saved.docx may still be in the
    // folder, and without this flag it would be read back in place of this one's.
    bool wasSaved = false;
    guarded([&] {
        TWordSaveAsArgs args;
        args.FileName = saved;
        doc->SaveAs(args);
        wasSaved = true;
    });
    guarded([&] { doc->Close(false); });
    if (!wasSaved)
        return;
    // What the engine wrote, it reads again.
    try {
        TWordOpenArgs args;
        args.FileName = saved;
        const IWordDocumentPtr again = app->Documents()->Open(args);
        TQzMsWordUtils::GetDocumentContentAsPlainText(again, false);
        again->Close(false);
    } catch (const EOleException& e) {
        qFatal("a saved package does not read back: %s", qPrintable(e.Message()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps referring to argc and argv, so they must live as long as it does,
    // hence the statics.
    static int argc = 1;
    static char name[] = "fuzz_docx";
    static char* argv[] = {name, nullptr};
    static QCoreApplication qapp(argc, argv);
    const QString path = folder().File("input.docx");
    const QByteArray package = packageOf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    write(path, package);
    exercise(path);
    // The package layer directly, as the folder scan reads documents.
    guarded([&] {
        // Works from the bytes in memory, so it runs even when the engine refused to open the
        // file.
        std::unique_ptr<TDocxPackage> pkg = TDocxPackage::FromBytes(package, path);
        const QString main = pkg->MainDocumentPart();
        pkg->Relationships(main);
        pkg->RelatedPart(main, QStringLiteral("styles"));
        pkg->SaveToBytes();
    });
    return 0;
}
