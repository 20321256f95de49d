#pragma once

// Namespace declarations of the XML parts the engine writes. pugixml keeps names as the file wrote
// them ("w14:ligatures") and knows nothing of the declarations that bind their prefixes, so an
// element copied from one part into another loses the declaration its prefix had on the source's
// root. These functions carry the declarations along and find prefixes left without one.

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace DocxNamespaces {

/// The namespace `prefix` stands for at `node` ("" for the default namespace), from the nearest
/// declaration on the node or an ancestor; null when none is in scope. "xml" is always bound.
const char* Lookup(const pugi::xml_node& node, std::string_view prefix);

/// Gives `copy`, just copied from `source` (a node of another document), the declarations of every
/// prefix its names use: a prefix with no declaration in scope where the copy stands is declared on
/// the copy's root element with the namespace it had at `source`; a prefix bound there to another
/// namespace is renamed in the copy to a free one. A prefix the source marks as ignorable
/// (mc:Ignorable on its root) is marked ignorable in the destination too, so that a reader that does
/// not know the extension skips it as it did in the source.
void CarryDeclarations(const pugi::xml_node& source, pugi::xml_node copy);

/// The prefixes below (and at) `root` that are used without a declaration in scope, each once, in
/// the order met; declarations above `root` count.
std::vector<std::string> UnboundPrefixes(const pugi::xml_node& root);

/// Declares on the document's root element the namespaces of the Office prefixes (w14, mc, wp...)
/// that the document uses without a declaration; answers the unbound prefixes it does not know.
std::vector<std::string> DeclareKnownPrefixes(pugi::xml_document& doc);

} // namespace DocxNamespaces
