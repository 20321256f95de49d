#pragma once

// Word documents for website tests, made with the document engine's package class: a heading, body
// paragraphs, and on request a picture and a link to another document.

#include <QString>
#include <QStringList>

namespace SiteDocxFixture {

struct TDocSpec
{
    QString Heading;
    QStringList Paragraphs;
    /// A link target as written in the document ("Chapter%202.docx"); empty: no link.
    QString LinkTarget;
    bool WithPicture = false;
};

/// Writes the document; answers the path.
QString Write(const QString& path, const TDocSpec& spec);

} // namespace SiteDocxFixture
