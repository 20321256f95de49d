#pragma once

// The office's file converters: for each save format number (Word's numbering, which callers keep),
// the LibreOffice filter that writes it, and which extensions it opens and saves.

#include <QList>
#include <QString>

struct TOfficeFileConverter
{
    bool CanOpen = false;
    bool CanSave = false;
    /// Extensions without dot, separated by blanks ("htm html").
    QString Extensions;
    int SaveFormat = -1;
    /// LibreOffice's export filter and its options.
    QString FilterName;
    QString FilterOptions;
    /// The filter draws pages, so the document must be laid out in a view (PDF); the others
    /// write the document model and convert it without one.
    bool NeedsLayout = false;
};

namespace OfficeFileConverters {

/// Every converter, in a fixed order.
const QList<TOfficeFileConverter>& All();

/// The converter that writes `saveFormat`, or null.
const TOfficeFileConverter* ForSaveFormat(int saveFormat);

/// Walks the converters: the extension (dots removed, any case) is compared with each blank-separated
/// entry of the converters that can save (`forSaving`) or open. Answers the first match, or null.
const TOfficeFileConverter* FindByExtension(const QString& fileExt, bool forSaving);

} // namespace OfficeFileConverters
