#include "verdict/readers/xml_tree.h"

#include "verdict/document_prolog.h"
#include "verdict/host_files.h"

const char kDoctypeRefused[] =
    "declares a DOCTYPE, which is refused (no entity or DTD is ever read)";

namespace {

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void appendText(const TreeNode& node, std::string* out) {
  if (node.isText())
    *out += node.text;
  for (const TreeNode& child : node.children)
    appendText(child, out);
}

}  // namespace

std::string parseXmlBytes(std::string_view bytes, TreeNode* root) {
  *root = TreeNode();
  // Said in words of our own before the library sees it, on either host.
  if (scanProlog(bytes, true) == PrologKind::kDoctype)
    return kDoctypeRefused;
  return parseWithHostLibrary(bytes, root);
}

std::string readXmlFile(std::u16string_view path, TreeNode* root) {
  std::string bytes;
  if (!readWholeFile(path, &bytes))
    return "could not be opened";
  return parseXmlBytes(bytes, root);
}

std::string stringValue(const TreeNode& node) {
  std::string out;
  appendText(node, &out);
  return out;
}

std::string normalizeSpace(std::string_view text) {
  std::string out;
  bool pending = false;
  for (char c : text) {
    if (isXmlSpace(c)) {
      pending = !out.empty();
      continue;
    }
    if (pending)
      out += ' ';
    pending = false;
    out += c;
  }
  return out;
}

bool isElement(const TreeNode& node, std::string_view uri, std::string_view local) {
  return node.kind == TreeNode::Kind::kElement && node.uri == uri && node.local == local;
}

std::vector<const TreeNode*> childElements(const TreeNode& node, std::string_view uri,
                                           std::string_view local) {
  std::vector<const TreeNode*> found;
  for (const TreeNode& child : node.children)
    if (isElement(child, uri, local))
      found.push_back(&child);
  return found;
}

const TreeNode* firstChild(const TreeNode& node, std::string_view uri, std::string_view local) {
  for (const TreeNode& child : node.children)
    if (isElement(child, uri, local))
      return &child;
  return nullptr;
}

const TreeAttribute* findAttribute(const TreeNode& node, std::string_view local) {
  for (const TreeAttribute& attribute : node.attributes)
    if (attribute.uri.empty() && attribute.local == local)
      return &attribute;
  return nullptr;
}

std::string expandedName(const TreeNode& node) {
  return "{" + node.uri + "}" + node.local;
}
