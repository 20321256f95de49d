#pragma once

// Small .docx files written directly (a minimal package), so the tests need no office to make them.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace DocxFixture {

/// Writes a document whose paragraphs are `paragraphs`; a paragraph "\f" is a page break.
/// Answers the path.
QString Write(const QString& path, const QStringList& paragraphs);

/// A document (a template) whose styles part holds a custom paragraph style `styleName`, used by its
/// paragraphs.
QString WriteWithStyle(const QString& path, const QStringList& paragraphs, const QString& styleName);

/// A document of `pages` pages: each page a heading-like line "Page n" and a few paragraphs, pages
/// separated by page breaks.
QString WritePages(const QString& path, int pages);

/// Writes a package of the given parts (name -> bytes); the content types (with the override of
/// every word/*.xml part Word names) and the package's relationship to word/document.xml are
/// added unless given. Answers the path.
QString WriteParts(const QString& path, QMap<QString, QByteArray> parts);

/// Writes the office's lock file beside the document at `docPath`, as another user on another
/// machine holds it open: the office asks the writer what to do when it opens the document. False
/// when the file could not be written.
bool WriteForeignLock(const QString& docPath);

} // namespace DocxFixture
