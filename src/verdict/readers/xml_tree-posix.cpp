// The tree over libxml2: the document is parsed from memory with network
// access, DTD loading, entity substitution and XInclude all off (none of
// their options is given), and the parse stops at a DOCTYPE.
#include "verdict/readers/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <mutex>

namespace {

// The flag that refuseDoctype and parseWithHostLibrary share through the parser's _private
// pointer. Stopping the parser also makes the parse fail, so this is how the caller tells a
// DOCTYPE apart from a document that is not well-formed.
struct Parse {
  bool doctype = false;
};

// Called by the parser at a DOCTYPE, before anything of it is read.
void refuseDoctype(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  // The context the parser hands this callback is its own parser context, whose _private points at
  // the caller's Parse.
  xmlParserCtxtPtr parser = static_cast<xmlParserCtxtPtr>(context);
  static_cast<Parse*>(parser->_private)->doctype = true;
  xmlStopParser(parser);
}

// Null becomes empty text. libxml2 gives null for an absent prefix, such as on a default-namespace
// binding.
std::string text(const xmlChar* value) {
  return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

void build(xmlNodePtr element, TreeNode* node) {
  node->uri = element->ns ? text(element->ns->href) : std::string();
  node->prefix = element->ns ? text(element->ns->prefix) : std::string();
  node->local = text(element->name);
  // xmlGetLineNo gives a negative value where it knows no line, and that is kept as 0.
  node->line = xmlGetLineNo(element) > 0 ? xmlGetLineNo(element) : 0;
  for (xmlNsPtr declared = element->nsDef; declared; declared = declared->next)
    node->declarations.emplace_back(text(declared->prefix), text(declared->href));
  for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
    // With inLine set, the attribute's child nodes are joined into one string that the caller
    // owns. It is freed below, once it has been copied.
    xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
    node->attributes.push_back(TreeAttribute{attribute->ns ? text(attribute->ns->href) : "",
                                             attribute->ns ? text(attribute->ns->prefix) : "",
                                             text(attribute->name), text(value)});
    xmlFree(value);
  }
  // Any other child type is left out of the tree.
  for (xmlNodePtr child = element->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) {
      node->children.emplace_back();
      build(child, &node->children.back());
    } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      // Adjacent texts are one node, as in the XPath data model.
      if (node->children.empty() || !node->children.back().isText()) {
        node->children.emplace_back();
        node->children.back().kind = TreeNode::Kind::kText;
      }
      // A text "a" followed by a CDATA section "b" becomes one text child, "ab".
      node->children.back().text += text(child->content);
    } else if (child->type == XML_COMMENT_NODE || child->type == XML_PI_NODE) {
      node->children.emplace_back();
      TreeNode& other = node->children.back();
      other.kind = child->type == XML_COMMENT_NODE ? TreeNode::Kind::kComment
                                                   : TreeNode::Kind::kInstruction;
      if (child->type == XML_PI_NODE)
        other.local = text(child->name);
      other.text = text(child->content);
    }
  }
}

}  // namespace

std::string parseWithHostLibrary(std::string_view bytes, TreeNode* root) {
  // xmlCtxtReadMemory takes the length as an int.
  if (bytes.size() > INT_MAX)
    return "is too large to read";
  // Once per process, before any worker thread parses.
  static std::once_flag initialized;
  std::call_once(initialized, xmlInitParser);
  xmlParserCtxtPtr parser = xmlNewParserCtxt();
  if (!parser)
    return "could not be read (the XML library could not start)";
  Parse parse;
  parser->_private = &parse;
  // _private must be set before this handler can run. Replacing internalSubset on the context's
  // SAX handler sends every DOCTYPE to refuseDoctype before any of it is read.
  parser->sax->internalSubset = refuseDoctype;
  // NOERROR and NOWARNING keep the library from printing, while the last error stays readable from
  // the context. NOCDATA merges CDATA sections into text, and BIG_LINES keeps line numbers above
  // 65535.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_NOCDATA | XML_PARSE_BIG_LINES;
  xmlDocPtr document = xmlCtxtReadMemory(parser, bytes.data(), static_cast<int>(bytes.size()),
                                         nullptr, nullptr, options);
  std::string problem;
  // This is checked first because a stopped parse would otherwise be reported as not well-formed.
  if (parse.doctype) {
    problem = kDoctypeRefused;
  } else if (!document || !parser->wellFormed || !xmlDocGetRootElement(document)) {
    const xmlError* error = xmlCtxtGetLastError(parser);
    std::string message = error && error->message ? error->message : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
      message.pop_back();
    problem = "is not well-formed XML";
    if (error && error->line > 0)
      problem += " (line " + std::to_string(error->line) + ")";
    if (!message.empty())
      problem += ": " + message;
  } else {
    build(xmlDocGetRootElement(document), root);
  }
  // A document may exist even when the parse failed. The tree has already been copied into
  // strings, so freeing it here leaves root intact.
  if (document)
    xmlFreeDoc(document);
  xmlFreeParserCtxt(parser);
  return problem;
}
