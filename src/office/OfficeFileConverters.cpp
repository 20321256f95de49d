/*
 * Holds one constant table that ties save format numbers and file extensions to LibreOffice
 * filters, with two linear searches over it. The searches return pointers into that table, which
 * is built on first use and kept until exit, so callers must not free them.
 */
#include "office/OfficeFileConverters.h"

#include <QStringList>

namespace OfficeFileConverters {

const QList<TOfficeFileConverter>& All()
{
    // Save formats are Word's numbers: 0 .doc, 6 RTF, 7 text, 10 filtered HTML, 12 .docx, 14 .dotx,
    // 17 PDF, 23 OpenDocument text.
    static const QList<TOfficeFileConverter> converters = {
        {true, true, QStringLiteral("doc"), 0, QStringLiteral("MS Word 97"), {}, false},
        {true, true, QStringLiteral("rtf"), 6, QStringLiteral("Rich Text Format"), {}, false},
        {true, true, QStringLiteral("txt"), 7, QStringLiteral("Text (encoded)"), QStringLiteral("UTF8,LF"), false},
        {true, true, QStringLiteral("htm html"), 10, QStringLiteral("HTML (StarWriter)"), {}, false},
        {true, true, QStringLiteral("docx"), 12, QStringLiteral("MS Word 2007 XML"), {}, false},
        {true, true, QStringLiteral("dotx"), 14, QStringLiteral("MS Word 2007 XML Template"), {}, false},
        {false, true, QStringLiteral("pdf"), 17, QStringLiteral("writer_pdf_Export"), {}, true},
        {true, true, QStringLiteral("odt"), 23, QStringLiteral("writer8"), {}, false},
    };
    return converters;
}

const TOfficeFileConverter* ForSaveFormat(int saveFormat)
{
    for (const TOfficeFileConverter& c : All())
        if (c.SaveFormat == saveFormat && c.CanSave)
            return &c;
    return nullptr;
}

const TOfficeFileConverter* FindByExtension(const QString& fileExt, bool forSaving)
{
    QString ext = fileExt;
    ext.remove(QLatin1Char('.'));
    for (const TOfficeFileConverter& c : All()) {
        // The table's PDF entry can be saved but not opened, so "pdf" finds it when saving and
        // gives null when opening.
        if (forSaving ? !c.CanSave : !c.CanOpen)
            continue;
        // Splitting "htm html" gives two entries, so "HTML" matches the second. Empty parts are
        // skipped, so an empty extension matches nothing.
        const QStringList exts = c.Extensions.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& e : exts)
            if (e.compare(ext, Qt::CaseInsensitive) == 0)
                return &c;
    }
    return nullptr;
}

} // namespace OfficeFileConverters
