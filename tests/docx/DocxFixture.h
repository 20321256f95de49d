#pragma once

// Small .docx files made by the tests themselves: the parts are given as XML text and zipped with
// libzip, so no office program or script is needed.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace DocxFixture {

/// The namespace declarations of a main document part.
extern const char* const kNamespaces;

/// A word/document.xml with the given body content.
QByteArray DocumentXml(const QByteArray& bodyContent);
/// A styles part with the given style elements.
QByteArray StylesXml(const QByteArray& styles);
/// A docProps/app.xml with the given children.
QByteArray AppXml(const QByteArray& children);

/// Zip bytes of a package: the given parts plus, when not given, the content types, the package
/// relationships (main part, app.xml when present) and the main part's relationships (styles,
/// settings, numbering, footnotes and customXml parts that are present; headers and footers by
/// the ids "rIdH1", "rIdH2", "rIdF1" for word/header1.xml, header2.xml and footer1.xml).
QByteArray Package(QMap<QString, QByteArray> parts);
/// Writes a package to a file.
void Write(const QString& path, const QMap<QString, QByteArray>& parts);
/// Writes a document with only a body.
void WriteBody(const QString& path, const QByteArray& bodyContent);

/// Reads one part of a package file (empty when missing).
QByteArray ReadPart(const QString& path, const QString& part);
/// The parts of a package file (XML and relationships) that a namespace-aware reader refuses, each
/// as "part: error" ("word/styles.xml: Namespace prefix w14 not declared"); empty when all read.
QStringList NamespaceErrors(const QString& path);
/// The raw (compressed) bytes and CRC of an entry, to prove it was copied untouched.
QByteArray RawEntry(const QString& path, const QString& part);

} // namespace DocxFixture
