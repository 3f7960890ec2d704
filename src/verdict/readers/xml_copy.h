// A parsed element written back as XML, byte for byte as the engine's
// serializer writes a copy of it, so that a document the verdict builds
// from parsed parts reads, to the engine, as the one it built itself.
#ifndef XSLVALIDATE_VERDICT_READERS_XML_COPY_H_
#define XSLVALIDATE_VERDICT_READERS_XML_COPY_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verdict/readers/xml_tree.h"

// Namespace bindings, prefix ("": the default namespace) and URI. In an
// output scope a later binding of a prefix hides an earlier one; an
// element's in-scope list (inScope) holds each prefix once, its own
// declarations first, then its parent's in-scope ones.
using Bindings = std::vector<std::pair<std::string, std::string>>;

// `text` escaped as the serializer escapes a text node: &, <, > and
// carriage return, and DEL, the C1 controls and U+2028 as character
// references.
std::string serializedText(std::string_view text);

// `value` escaped as the serializer escapes an attribute value, in double
// quotes: as a text, and the quote, tab and line feed as well.
std::string serializedAttribute(std::string_view value);

// How a copy treats what an element's in-scope namespaces leave out.
enum class CopyKind {
  kDeep,     // as xsl:copy-of: comments kept, a default namespace not in
             // scope on an element is undeclared where the output has one
  kShallow,  // as xsl:copy applied down the tree, comments left out
};

// Appends `node` (an element) to `out` as a copy of it with all its
// in-scope namespaces: inScope(node, inherited), where `inherited` is its
// parent's in-scope list in its own document. `outputScope` are the
// bindings in scope where it is written; a binding already there is not
// declared again; the others are declared in the in-scope list's order.
void writeCopy(const TreeNode& node, const Bindings& inherited, const Bindings& outputScope,
               CopyKind kind, std::string* out);

// The bindings in scope on `node` when its parent's are `inherited`: its
// own declarations in their order, then each inherited one it does not
// redeclare.
Bindings inScope(const TreeNode& node, const Bindings& inherited);

#endif  // XSLVALIDATE_VERDICT_READERS_XML_COPY_H_
