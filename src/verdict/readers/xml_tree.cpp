#include "verdict/readers/xml_tree.h"

#include <cctype>
#include <cstdio>

#include "verdict/readers/document_prolog.h"
#include "verdict/host/host_files.h"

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

// Where the value of the XML declaration's version starts when it is
// "1.1" (the bytes in UTF-8 or another ASCII-compatible encoding), else
// npos.
size_t xml11Version(std::string_view bytes) {
  size_t at = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (bytes.substr(at, 5) != "<?xml" || at + 5 >= bytes.size() || !isXmlSpace(bytes[at + 5]))
    return std::string_view::npos;
  at += 5;
  while (at < bytes.size() && isXmlSpace(bytes[at]))
    ++at;
  if (bytes.substr(at, 7) != "version")
    return std::string_view::npos;
  at += 7;
  while (at < bytes.size() && isXmlSpace(bytes[at]))
    ++at;
  if (at >= bytes.size() || bytes[at++] != '=')
    return std::string_view::npos;
  while (at < bytes.size() && isXmlSpace(bytes[at]))
    ++at;
  if (at + 4 >= bytes.size() || (bytes[at] != '"' && bytes[at] != '\'') ||
      bytes.substr(at + 1, 3) != "1.1" || bytes[at + 4] != bytes[at])
    return std::string_view::npos;
  return at + 1;
}

// The first code point of the private-use range that stands, in an XML
// 1.1 document read by an XML 1.0 library, for the control characters
// U+0001..U+001F that only XML 1.1 lets a document carry (by reference).
constexpr char32_t kStandIn = 0xF0000;

bool isXml11Control(unsigned long long code) {
  return code >= 1 && code <= 0x1F && code != 0x9 && code != 0xA && code != 0xD;
}

// An XML 1.1 document as the XML 1.0 document the host library reads: its
// version said as 1.0, and each reference to a control character U+0001..
// U+001F made a reference to its stand-in (kStandIn + the code); comments,
// CDATA sections and processing instructions, where a reference is text,
// pass as they are. False when the document already holds a stand-in,
// which would then be taken for a control character.
bool asXml10(std::string_view bytes, size_t version, std::string* out) {
  if (bytes.find("\xF3\xB0\x80") != std::string_view::npos)
    return false;  // U+F0000..U+F003F written as they are
  out->assign(bytes.substr(0, version));
  *out += "1.0";
  static const struct {
    std::string_view open, close;
  } kVerbatim[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  size_t at = version + 3;
  while (at < bytes.size()) {
    bool verbatim = false;
    for (const auto& part : kVerbatim) {
      if (bytes.substr(at, part.open.size()) != part.open)
        continue;
      const size_t close = bytes.find(part.close, at + part.open.size());
      const size_t end =
          close == std::string_view::npos ? bytes.size() : close + part.close.size();
      out->append(bytes.substr(at, end - at));
      at = end;
      verbatim = true;
      break;
    }
    if (verbatim)
      continue;
    if (bytes.substr(at, 2) != "&#") {
      *out += bytes[at++];
      continue;
    }
    const bool hex = at + 2 < bytes.size() && bytes[at + 2] == 'x';
    size_t end = at + (hex ? 3 : 2);
    unsigned long long code = 0;
    while (end < bytes.size() && end - at < 12 &&
           (hex ? std::isxdigit(static_cast<unsigned char>(bytes[end]))
                : std::isdigit(static_cast<unsigned char>(bytes[end])))) {
      const char c = bytes[end++];
      code = code * (hex ? 16 : 10) +
             static_cast<unsigned long long>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (code >= kStandIn && code < kStandIn + 0x40)
      return false;
    if (end < bytes.size() && bytes[end] == ';' && isXml11Control(code)) {
      char standIn[16];
      std::snprintf(standIn, sizeof standIn, "&#x%lX",
                    static_cast<unsigned long>(kStandIn + code));
      *out += standIn;
    } else {
      out->append(bytes.substr(at, end - at));
    }
    at = end;
  }
  return true;
}

// `text` with each stand-in back as the control character it stands for.
void restoreControls(std::string* text) {
  size_t at = text->find("\xF3\xB0\x80");
  if (at == std::string::npos)
    return;
  std::string out;
  size_t from = 0;
  for (; at != std::string::npos; at = text->find("\xF3\xB0\x80", from)) {
    const unsigned char last = at + 3 < text->size() ? (*text)[at + 3] : 0;
    out.append(*text, from, at - from);
    if (last >= 0x80 && last < 0xA0) {
      out += static_cast<char>(last - 0x80);
      from = at + 4;
    } else {
      out.append(*text, at, 3);
      from = at + 3;
    }
  }
  out.append(*text, from, std::string::npos);
  *text = std::move(out);
}

void restoreTree(TreeNode* node) {
  restoreControls(&node->text);
  for (TreeAttribute& attribute : node->attributes)
    restoreControls(&attribute.value);
  for (TreeNode& child : node->children)
    restoreTree(&child);
}

}  // namespace

std::string parseXmlBytes(std::string_view bytes, TreeNode* root) {
  *root = TreeNode();
  // Said in words of our own before the library sees it, on either host.
  if (scanProlog(bytes, true) == PrologKind::kDoctype)
    return kDoctypeRefused;
  // The engine may write XML 1.1 (a rule set's output definition asks for
  // it), which neither host's library reads: the control characters it
  // may refer to travel as private-use stand-ins and are put back after.
  const size_t version = xml11Version(bytes);
  if (version == std::string_view::npos)
    return parseWithHostLibrary(bytes, root);
  std::string converted;
  if (!asXml10(bytes, version, &converted))
    return "is XML 1.1 holding private-use characters U+F0000..U+F003F, which this reader "
           "keeps for the control characters XML 1.1 may refer to";
  const std::string problem = parseWithHostLibrary(converted, root);
  if (problem.empty())
    restoreTree(root);
  return problem;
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
