#include "docx/DocxNamespaces.h"

#include <algorithm>
#include <cstring>

namespace DocxNamespaces {

namespace {

const char* const kMcNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const char* const kWordMainNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

struct TKnownNamespace
{
    const char* Prefix;
    const char* Uri;
    bool Ignorable; ///< an extension Word marks as ignorable wherever it writes it
};

// The prefixes Word writes in the parts of a document, with the namespaces it binds them to.
const TKnownNamespace kKnown[] = {
    {"w", kWordMainNs, false},
    {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships", false},
    {"m", "http://schemas.openxmlformats.org/officeDocument/2006/math", false},
    {"mc", kMcNs, false},
    {"o", "urn:schemas-microsoft-com:office:office", false},
    {"v", "urn:schemas-microsoft-com:vml", false},
    {"w10", "urn:schemas-microsoft-com:office:word", false},
    {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", false},
    {"a", "http://schemas.openxmlformats.org/drawingml/2006/main", false},
    {"pic", "http://schemas.openxmlformats.org/drawingml/2006/picture", false},
    {"wne", "http://schemas.microsoft.com/office/word/2006/wordml", false},
    {"wpc", "http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas", false},
    {"wpg", "http://schemas.microsoft.com/office/word/2010/wordprocessingGroup", false},
    {"wpi", "http://schemas.microsoft.com/office/word/2010/wordprocessingInk", false},
    {"wps", "http://schemas.microsoft.com/office/word/2010/wordprocessingShape", false},
    {"a14", "http://schemas.microsoft.com/office/drawing/2010/main", false},
    {"b", "http://schemas.openxmlformats.org/officeDocument/2006/bibliography", false},
    {"wp14", "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing", true},
    {"w14", "http://schemas.microsoft.com/office/word/2010/wordml", true},
    {"w15", "http://schemas.microsoft.com/office/word/2012/wordml", true},
    {"w16se", "http://schemas.microsoft.com/office/word/2015/wordml/symex", true},
    {"w16cid", "http://schemas.microsoft.com/office/word/2016/wordml/cid", true},
    {"w16", "http://schemas.microsoft.com/office/word/2018/wordml", true},
    {"w16cex", "http://schemas.microsoft.com/office/word/2018/wordml/cex", true},
    {"w16sdtdh", "http://schemas.microsoft.com/office/word/2020/wordml/sdtdatahash", true},
    {"w16du", "http://schemas.microsoft.com/office/word/2023/wordml/word16du", true},
};

/// The prefix of a qualified name ("" for none).
std::string_view prefixOf(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? std::string_view(name, size_t(colon - name)) : std::string_view();
}

/// The prefix an attribute declares ("xmlns:p" -> "p", "xmlns" -> ""), or false when it declares none.
bool declaredPrefix(const char* attrName, std::string_view& prefix)
{
    if (std::strncmp(attrName, "xmlns", 5) != 0)
        return false;
    if (attrName[5] == 0) {
        prefix = std::string_view();
        return true;
    }
    if (attrName[5] != ':')
        return false;
    prefix = std::string_view(attrName + 6);
    return true;
}

/// Whether a name's prefix needs a declaration: "xml" is bound by definition, "xmlns" declares, and
/// an unprefixed name without a default namespace is in no namespace, which is well-formed.
bool needsDeclaration(std::string_view prefix)
{
    return !prefix.empty() && prefix != "xml" && prefix != "xmlns";
}

std::string declarationName(std::string_view prefix)
{
    return prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
}

pugi::xml_node rootElementOf(pugi::xml_node n)
{
    while (n.parent() && n.parent().type() == pugi::node_element)
        n = n.parent();
    return n;
}

/// Calls `fn` for every element at or below `root`, without recursion (parts may nest deeply).
template <class Fn>
void forEachElement(const pugi::xml_node& root, Fn fn)
{
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element)
            continue;
        fn(n);
        for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling())
            if (c.type() == pugi::node_element)
                stack.push_back(c);
    }
}

/// The prefixes used at or below `copy` that no declaration inside `copy` binds, each once.
std::vector<std::string> prefixesFromOutside(const pugi::xml_node& copy)
{
    std::vector<std::string> out;
    const auto note = [&](const pugi::xml_node& at, std::string_view prefix, bool attribute) {
        // An unprefixed element takes the source's default namespace along, if it had one.
        if (prefix.empty() ? attribute : !needsDeclaration(prefix))
            return;
        if (std::find(out.begin(), out.end(), prefix) != out.end())
            return;
        const std::string decl = declarationName(prefix);
        for (pugi::xml_node n = at; n; n = n.parent()) {
            if (n.attribute(decl.c_str()))
                return;
            if (n == copy)
                break;
        }
        out.emplace_back(prefix);
    };
    forEachElement(copy, [&](const pugi::xml_node& n) {
        note(n, prefixOf(n.name()), false);
        for (pugi::xml_attribute a : n.attributes()) {
            std::string_view ignored;
            if (!declaredPrefix(a.name(), ignored))
                note(n, prefixOf(a.name()), true);
        }
    });
    return out;
}

void renamePrefix(pugi::xml_node copy, std::string_view from, const std::string& to)
{
    const std::string decl = declarationName(from);
    const auto renamed = [&](const char* name) {
        const std::string_view p = prefixOf(name);
        return p == from && !p.empty() ? to + (name + from.size()) : std::string();
    };
    // A declaration of `from` inside the copy binds its own content: that part stays as it is.
    std::vector<pugi::xml_node> stack{copy};
    while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        if (n.type() != pugi::node_element || (n != copy && n.attribute(decl.c_str())))
            continue;
        if (const std::string name = renamed(n.name()); !name.empty())
            n.set_name(name.c_str());
        for (pugi::xml_attribute a : n.attributes())
            if (const std::string name = renamed(a.name()); !name.empty())
                a.set_name(name.c_str());
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            stack.push_back(c);
    }
}

/// The prefix `root` binds the markup-compatibility namespace to, declaring "mc" when it binds
/// none; empty when "mc" stands for something else there.
std::string mcPrefixOf(pugi::xml_node root)
{
    for (pugi::xml_attribute a : root.attributes()) {
        std::string_view p;
        if (declaredPrefix(a.name(), p) && !p.empty() && std::strcmp(a.value(), kMcNs) == 0)
            return std::string(p);
    }
    if (Lookup(root, "mc"))
        return std::string();
    root.append_attribute("xmlns:mc") = kMcNs;
    return "mc";
}

/// The prefixes a root element lists as ignorable.
std::vector<std::string> ignorablePrefixes(const pugi::xml_node& root)
{
    std::vector<std::string> out;
    for (pugi::xml_attribute a : root.attributes()) {
        const std::string_view p = prefixOf(a.name());
        if (p.empty() || std::strcmp(a.name() + p.size() + 1, "Ignorable") != 0)
            continue;
        const char* uri = Lookup(root, p);
        if (!uri || std::strcmp(uri, kMcNs) != 0)
            continue;
        std::string_view list(a.value());
        while (!list.empty()) {
            const size_t start = list.find_first_not_of(" \t\r\n");
            if (start == std::string_view::npos)
                break;
            list.remove_prefix(start);
            const size_t end = std::min(list.find_first_of(" \t\r\n"), list.size());
            out.emplace_back(list.substr(0, end));
            list.remove_prefix(end);
        }
    }
    return out;
}

void markIgnorable(pugi::xml_node root, const std::string& prefix)
{
    const std::vector<std::string> already = ignorablePrefixes(root);
    if (std::find(already.begin(), already.end(), prefix) != already.end())
        return;
    const std::string mc = mcPrefixOf(root);
    if (mc.empty())
        return;
    const std::string attr = mc + ":Ignorable";
    pugi::xml_attribute list = root.attribute(attr.c_str());
    if (!list)
        list = root.append_attribute(attr.c_str());
    const std::string value = list.value();
    list.set_value((value.empty() ? prefix : value + ' ' + prefix).c_str());
}

} // namespace

const char* Lookup(const pugi::xml_node& node, std::string_view prefix)
{
    if (prefix == "xml")
        return "http://www.w3.org/XML/1998/namespace";
    const std::string decl = declarationName(prefix);
    for (pugi::xml_node n = node; n; n = n.parent())
        if (n.type() == pugi::node_element)
            if (pugi::xml_attribute a = n.attribute(decl.c_str()))
                return a.value();
    return nullptr;
}

void CarryDeclarations(const pugi::xml_node& source, pugi::xml_node copy)
{
    if (!source || !copy)
        return;
    pugi::xml_node root = rootElementOf(copy);
    const pugi::xml_node sourceRoot = rootElementOf(source);
    std::vector<std::string> sourceIgnorable;
    bool ignorableRead = false;
    for (const std::string& prefix : prefixesFromOutside(copy)) {
        const char* wanted = Lookup(source, prefix);
        if (!wanted)
            continue; // unbound in the source as well: nothing to carry
        if (prefix.empty()) {
            // The default namespace is declared on the copy itself: on the root it would take in
            // the destination's own unprefixed names.
            const char* here = copy.parent() ? Lookup(copy.parent(), prefix) : nullptr;
            if (!here || std::strcmp(here, wanted) != 0)
                copy.append_attribute("xmlns") = wanted;
            continue;
        }
        std::string name = prefix;
        if (const char* here = copy.parent() ? Lookup(copy.parent(), prefix) : nullptr) {
            // The engine names the main namespace "w" in every part, strict or transitional alike.
            if (std::strcmp(here, wanted) == 0 || prefix == "w")
                continue;
            // Bound to another namespace here: the copy takes a prefix of its own.
            for (int i = 1;; ++i) {
                name = prefix + std::to_string(i);
                const char* taken = Lookup(copy.parent(), name);
                if (!taken || std::strcmp(taken, wanted) == 0)
                    break;
            }
            renamePrefix(copy, prefix, name);
            if (Lookup(copy, name))
                continue;
        }
        root.append_attribute(declarationName(name).c_str()) = wanted;
        if (!ignorableRead) {
            sourceIgnorable = ignorablePrefixes(sourceRoot);
            ignorableRead = true;
        }
        if (std::find(sourceIgnorable.begin(), sourceIgnorable.end(), prefix) != sourceIgnorable.end())
            markIgnorable(root, name);
    }
}

std::vector<std::string> UnboundPrefixes(const pugi::xml_node& top)
{
    pugi::xml_node root = top;
    if (top.type() == pugi::node_document)
        root = top.find_child([](const pugi::xml_node& c) { return c.type() == pugi::node_element; });
    if (!root)
        return {};
    // Declarations in scope, innermost last, each with the depth of the element that made it.
    struct TDecl
    {
        std::string_view Prefix;
        int Depth;
    };
    std::vector<TDecl> scope;
    for (pugi::xml_node n = root.parent(); n; n = n.parent())
        for (pugi::xml_attribute a : n.attributes()) {
            std::string_view p;
            if (declaredPrefix(a.name(), p))
                scope.push_back({p, -1});
        }
    std::vector<std::string> out;
    const auto check = [&](std::string_view prefix) {
        if (!needsDeclaration(prefix))
            return;
        for (auto it = scope.rbegin(); it != scope.rend(); ++it)
            if (it->Prefix == prefix)
                return;
        if (std::find(out.begin(), out.end(), prefix) == out.end())
            out.emplace_back(prefix);
    };
    // A walk down and across that keeps the depth, so the declarations of elements left are dropped.
    int depth = 0;
    pugi::xml_node n = root;
    while (n) {
        if (n.type() == pugi::node_element) {
            for (pugi::xml_attribute a : n.attributes()) {
                std::string_view p;
                if (declaredPrefix(a.name(), p))
                    scope.push_back({p, depth});
            }
            check(prefixOf(n.name()));
            for (pugi::xml_attribute a : n.attributes()) {
                std::string_view p;
                if (!declaredPrefix(a.name(), p))
                    check(prefixOf(a.name()));
            }
            if (const pugi::xml_node c = n.first_child()) {
                n = c;
                ++depth;
                continue;
            }
        }
        // Leaving `n`: its declarations go, then on to the next sibling, climbing as needed.
        for (;;) {
            while (!scope.empty() && scope.back().Depth >= depth)
                scope.pop_back();
            if (n == root || depth == 0)
                return out;
            if (const pugi::xml_node s = n.next_sibling()) {
                n = s;
                break;
            }
            n = n.parent();
            --depth;
        }
    }
    return out;
}

std::vector<std::string> DeclareKnownPrefixes(pugi::xml_document& doc)
{
    std::vector<std::string> unknown;
    pugi::xml_node root = doc.document_element();
    if (!root)
        return unknown;
    for (const std::string& prefix : UnboundPrefixes(doc)) {
        const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                        [&](const TKnownNamespace& k) { return prefix == k.Prefix; });
        if (known == std::end(kKnown)) {
            unknown.push_back(prefix);
            continue;
        }
        root.append_attribute(declarationName(prefix).c_str()) = known->Uri;
        if (known->Ignorable)
            markIgnorable(root, prefix);
    }
    return unknown;
}

} // namespace DocxNamespaces
