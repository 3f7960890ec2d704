// A file the engine wrote (a report) or a user's configuration, parsed by
// the host's XML library into a small tree of our own. Never used on the
// document being checked: that is read by the engine alone.
#ifndef XSLVALIDATE_VERDICT_READERS_XML_TREE_H_
#define XSLVALIDATE_VERDICT_READERS_XML_TREE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TreeAttribute {
  std::string uri;  // empty: no namespace
  std::string prefix;
  std::string local;
  std::string value;  // as the parser normalized it
};

// An element, a text, a comment or a processing instruction. Texts are
// UTF-8; CDATA sections are text. Namespace declarations are not
// attributes: an element keeps those made on it, in order, apart.
struct TreeNode {
  enum class Kind { kElement, kText, kComment, kInstruction };
  Kind kind = Kind::kElement;
  std::string uri;  // an element's namespace URI; empty: none
  std::string prefix;
  std::string local;  // an element's local name; an instruction's target
  std::vector<std::pair<std::string, std::string>> declarations;  // prefix ("": default), URI
  std::vector<TreeAttribute> attributes;
  std::vector<TreeNode> children;  // in document order
  std::string text;  // a text's, comment's or instruction's content
  long long line = 0;  // where the element starts; 0 where the library gives none
  bool isText() const { return kind == Kind::kText; }
};

// The reason given for a file that declares a DOCTYPE, exactly.
extern const char kDoctypeRefused[];

// Parses the file at `path` into `root` (its root element). Network,
// DTD loading, entity expansion and XInclude are off; a DOCTYPE is
// refused (kDoctypeRefused). Returns empty text, or why the file could
// not be read, in words that follow "it " or a file's name.
std::string readXmlFile(std::u16string_view path, TreeNode* root);

// The same for the bytes of a whole document.
std::string parseXmlBytes(std::string_view bytes, TreeNode* root);

// The host library's parse of `bytes`, which scanProlog has found to
// declare no DOCTYPE; it refuses one all the same. Returns empty text or
// the parser's reason. In xml_tree-posix.cpp and xml_tree-win32.cpp.
std::string parseWithHostLibrary(std::string_view bytes, TreeNode* root);

// An element's string value: the text of all its descendant text nodes,
// in document order.
std::string stringValue(const TreeNode& node);

// `text` with white space (space, tab, CR, LF) trimmed and each inner run
// made one space.
std::string normalizeSpace(std::string_view text);

// True when `node` is the element {uri}local.
bool isElement(const TreeNode& node, std::string_view uri, std::string_view local);

// The element children of `node` named {uri}local, in order.
std::vector<const TreeNode*> childElements(const TreeNode& node, std::string_view uri,
                                           std::string_view local);

// The first of them, or null.
const TreeNode* firstChild(const TreeNode& node, std::string_view uri, std::string_view local);

// The attribute named `local` in no namespace, or null.
const TreeAttribute* findAttribute(const TreeNode& node, std::string_view local);

// `node`'s name as {uri}local.
std::string expandedName(const TreeNode& node);

#endif  // XSLVALIDATE_VERDICT_READERS_XML_TREE_H_
