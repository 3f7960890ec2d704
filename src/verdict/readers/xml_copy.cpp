/*
 * Serializes a parsed element back to XML text while keeping its namespaces correct in a new
 * context. inScope merges a node's own declarations with those it inherits. writeCopy emits only
 * the declarations the output scope lacks, undeclares an output default namespace where one would
 * capture the element, and recurses with both the source scope and the output scope. Text and
 * attribute values pass through escaped, which turns markup characters, carriage returns and some
 * control characters into references.
 */
#include "verdict/readers/xml_copy.h"

#include <cstdio>

#include "text/utf8_decode.h"

namespace {

// The URI `prefix` is bound to in `scope`, or null.
const std::string* boundTo(const Bindings& scope, const std::string& prefix) {
  // Searches from the back, so the binding added last for a prefix wins, matching how writeCopy
  // appends declarations as it writes them.
  for (auto it = scope.rbegin(); it != scope.rend(); ++it)
    if (it->first == prefix)
      return &it->second;
  return nullptr;
}

std::string qualified(const std::string& prefix, const std::string& local) {
  return prefix.empty() ? local : prefix + ":" + local;
}

// Escapes `text`; `attribute` adds the quote, tab and line feed.
std::string escaped(std::string_view text, bool attribute) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    size_t length = decodeUtf8Sequence(text.substr(i), &c);
    if (length == 0) {  // not UTF-8: passed on as it is
      out += text[i++];
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // A literal carriage return would become a line feed under XML line-end handling, so it is
      // written as a reference.
      case '\r': out += "&#xD;"; break;
      case '"': out += attribute ? "&#34;" : "\""; break;
      // In attributes, tab and line feed would become spaces under attribute-value normalization,
      // so they are written as references there.
      case '\t': out += attribute ? "&#x9;" : "\t"; break;
      case '\n': out += attribute ? "&#xA;" : "\n"; break;
      default:
        // C1 controls and U+2028 become hexadecimal references; U+0085, for instance, is written
        // as "&#x85;".
        if ((c >= 0x7F && c <= 0x9F) || c == 0x2028) {
          char reference[16];
          std::snprintf(reference, sizeof reference, "&#x%x;", static_cast<unsigned>(c));
          out += reference;
        } else {
          out.append(text.substr(i, length));
        }
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string serializedText(std::string_view text) {
  return escaped(text, false);
}

std::string serializedAttribute(std::string_view value) {
  return escaped(value, true);
}

Bindings inScope(const TreeNode& node, const Bindings& inherited) {
  // Own declarations come first, and an inherited binding survives only when no own declaration
  // reuses its prefix.
  Bindings scope = node.declarations;
  for (const auto& binding : inherited) {
    bool hidden = false;
    for (const auto& declared : node.declarations)
      hidden = hidden || declared.first == binding.first;
    if (!hidden)
      scope.push_back(binding);
  }
  return scope;
}

void writeCopy(const TreeNode& node, const Bindings& inherited, const Bindings& outputScope,
               CopyKind kind, std::string* out) {
  const Bindings mine = inScope(node, inherited);
  Bindings scope = outputScope;
  std::string name = qualified(node.prefix, node.local);
  std::string start = "<" + name;
  for (const auto& [prefix, uri] : mine) {
    const std::string* bound = boundTo(scope, prefix);
    // The xml prefix is never declared, an empty URI is an undeclaration handled below, and a
    // binding the output already has is not repeated.
    if (prefix == "xml" || uri.empty() || (bound && *bound == uri))
      continue;
    start += (prefix.empty() ? " xmlns" : " xmlns:" + prefix) + "=\"" +
             serializedAttribute(uri) + "\"";
    scope.emplace_back(prefix, uri);
  }
  // No default namespace here where the output has one: undeclared when
  // the element's own name needs it, and on a deep copy whenever its
  // in-scope namespaces have none.
  const std::string* outputDefault = boundTo(scope, "");
  const std::string* ownDefault = boundTo(mine, "");
  const bool noDefault = !ownDefault || ownDefault->empty();
  // Copying an unprefixed element in no namespace under an output default of "urn:a", for example,
  // adds xmlns="" so that the element does not fall into urn:a.
  if (outputDefault && !outputDefault->empty() && noDefault &&
      ((node.prefix.empty() && node.uri.empty()) || kind == CopyKind::kDeep)) {
    start += " xmlns=\"\"";
    scope.emplace_back("", "");
  }
  for (const TreeAttribute& attribute : node.attributes)
    start += " " + qualified(attribute.prefix, attribute.local) + "=\"" +
             serializedAttribute(attribute.value) + "\"";
  std::string content;
  for (const TreeNode& child : node.children) {
    switch (child.kind) {
      case TreeNode::Kind::kElement:
        // Children get this node's source bindings and the output scope as extended here, so a
        // declaration written on this start tag is not repeated below.
        writeCopy(child, mine, scope, kind, &content);
        break;
      case TreeNode::Kind::kText:
        content += serializedText(child.text);
        break;
      case TreeNode::Kind::kComment:
        if (kind == CopyKind::kDeep)
          content += "<!--" + child.text + "-->";
        break;
      case TreeNode::Kind::kInstruction:
        content += "<?" + child.local + (child.text.empty() ? "" : " " + child.text) + "?>";
        break;
    }
  }
  *out += start;
  // Content left empty, for instance when the only children were comments and the copy is not
  // kDeep, gives a self-closing tag.
  if (content.empty())
    *out += "/>";
  else
    *out += ">" + content + "</" + name + ">";
}
