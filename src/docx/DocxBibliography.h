#pragma once

// Bibliography sources of a word-processing package: the custom XML part in the bibliography
// namespace (b:Sources with one b:Source per source).

#include <QString>
#include <QStringList>
#include <pugixml.hpp>
#include <vector>

class TDocxPackage;

namespace DocxBibliography {

/// The custom XML part that holds the sources, empty when the package has none.
QString SourcesPart(TDocxPackage& pkg, const QString& mainPart);
/// The b:Source elements in order.
std::vector<pugi::xml_node> Sources(TDocxPackage& pkg, const QString& mainPart);
/// The source's b:Tag text.
QString Tag(const pugi::xml_node& source);
/// The b:Source element as standalone XML (its namespace declared on it).
QString SourceXml(const pugi::xml_node& source);
/// Adds a source from its XML, creating the sources part (with its item properties, relationships
/// and content types) when missing. Raises for XML that is not a b:Source. Answers the parts changed.
QStringList AddSource(TDocxPackage& pkg, const QString& mainPart, const QString& xml);

} // namespace DocxBibliography
