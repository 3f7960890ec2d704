// The tree over MSXML 6 through COM, the library the schema step already
// loads (no mingw build of another XML library is packaged). The bytes are
// handed over as they are, so the parser reads their encoding itself;
// DTDs are prohibited, externals are not resolved and nothing is
// validated. White space is kept: texts are read as written.
#include "verdict/readers/xml_tree.h"

#include <windows.h>

#include <msxml2.h>
#include <oleauto.h>

#include "host/utf8.h"
#include "verdict/host/com_support-win32.h"

namespace {

const IID kIidDocument2 = {0x2933BF95, 0x7B36, 0x11d2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// The node's value (a text's or an attribute's) as UTF-8.
std::string valueOf(IXMLDOMNode* node) {
  // Only a BSTR value is read. Anything else, or a failed UTF-8 conversion, gives empty text, and
  // VariantClear frees whatever was returned.
  VARIANT value;
  VariantInit(&value);
  std::string text;
  if (node->get_nodeValue(&value) == S_OK && value.vt == VT_BSTR && value.bstrVal) {
    // The length comes from SysStringLen rather than a terminating null.
    std::u16string wide(reinterpret_cast<const char16_t*>(value.bstrVal),
                        SysStringLen(value.bstrVal));
    text = toUtf8(wide).value_or(std::string());
  }
  VariantClear(&value);
  return text;
}

void build(IXMLDOMNode* element, TreeNode* node) {
  // Each ComText holds a BSTR the getter fills. The base name is the local name without its
  // prefix.
  ComText uri, prefix, local;
  element->get_namespaceURI(&uri.b);
  element->get_prefix(&prefix.b);
  element->get_baseName(&local.b);
  node->uri = uri.utf8();
  node->prefix = prefix.utf8();
  node->local = local.utf8();
  ComRef<IXMLDOMNamedNodeMap> attributes;
  long count = 0;
  if (element->get_attributes(&attributes.p) == S_OK && attributes.p)
    attributes->get_length(&count);
  for (long i = 0; i < count; ++i) {
    ComRef<IXMLDOMNode> attribute;
    if (attributes->get_item(i, &attribute.p) != S_OK || !attribute.p)
      continue;
    ComText name, attributeUri, attributePrefix, attributeLocal;
    attribute->get_nodeName(&name.b);
    const std::string qualified = name.utf8();
    // MSXML lists namespace declarations among the attributes, so they are moved to declarations
    // by name. "xmlns" gives the default prefix "", and "xmlns:cbc" gives "cbc" through substr(6).
    if (qualified == "xmlns" || qualified.rfind("xmlns:", 0) == 0) {
      node->declarations.emplace_back(qualified == "xmlns" ? "" : qualified.substr(6),
                                      valueOf(attribute.p));
      continue;
    }
    attribute->get_namespaceURI(&attributeUri.b);
    attribute->get_prefix(&attributePrefix.b);
    attribute->get_baseName(&attributeLocal.b);
    node->attributes.push_back(TreeAttribute{attributeUri.utf8(), attributePrefix.utf8(),
                                             attributeLocal.utf8(), valueOf(attribute.p)});
  }
  ComRef<IXMLDOMNode> child;
  element->get_firstChild(&child.p);
  while (child.p) {
    // If get_nodeType fails, the type stays NODE_INVALID, no branch matches and the child is
    // skipped.
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    if (type == NODE_ELEMENT) {
      node->children.emplace_back();
      build(child.p, &node->children.back());
    } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
      // Adjacent texts are one node, as in the XPath data model.
      if (node->children.empty() || !node->children.back().isText()) {
        node->children.emplace_back();
        node->children.back().kind = TreeNode::Kind::kText;
      }
      node->children.back().text += valueOf(child.p);
    } else if (type == NODE_COMMENT || type == NODE_PROCESSING_INSTRUCTION) {
      node->children.emplace_back();
      TreeNode& other = node->children.back();
      other.kind = type == NODE_COMMENT ? TreeNode::Kind::kComment
                                        : TreeNode::Kind::kInstruction;
      if (type == NODE_PROCESSING_INSTRUCTION) {
        ComText target;
        child->get_nodeName(&target.b);
        other.local = target.utf8();
      }
      other.text = valueOf(child.p);
    }
    // The next sibling is fetched before the current reference is released by hand. child.p then
    // takes over the returned reference, and the loop ends when no sibling is given.
    IXMLDOMNode* next = nullptr;
    child->get_nextSibling(&next);
    child.p->Release();
    child.p = next;
  }
}

}  // namespace

std::string parseWithHostLibrary(std::string_view bytes, TreeNode* root) {
  // Once per process, as the schema step does it.
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE)
    return "could not be read (COM could not be started for MSXML 6)";
  CLSID id;
  ComRef<IXMLDOMDocument2> document;
  if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.6.0", &id)) ||
      FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, kIidDocument2,
                              document.out())))
    return "could not be read (MSXML 6 is not available)";
  // Synchronous loading makes load return only after the parse. White space is kept so texts read
  // as written, and ProhibitDTD makes any DOCTYPE fail the load.
  document->put_async(VARIANT_FALSE);
  document->put_validateOnParse(VARIANT_FALSE);
  document->put_resolveExternals(VARIANT_FALSE);
  document->put_preserveWhiteSpace(VARIANT_TRUE);
  document->setProperty(ComText(u"ProhibitDTD").b, boolVariant(true));

  // The byte count is narrowed to ULONG, and a null array is reported as too large. An empty input
  // gives a zero-length array and no copy.
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array)
    return "is too large to read";
  void* data = nullptr;
  if (SafeArrayAccessData(array, &data) == S_OK) {
    if (!bytes.empty())
      memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(array);
  }
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_ARRAY | VT_UI1;
  source.parray = array;
  VARIANT_BOOL loaded = VARIANT_FALSE;
  document->load(source, &loaded);
  // VariantClear on a VT_ARRAY variant also destroys the array, so it is not freed separately.
  VariantClear(&source);

  if (loaded != VARIANT_TRUE) {
    std::string problem = "is not well-formed XML";
    ComRef<IXMLDOMParseError> error;
    if (SUCCEEDED(document->get_parseError(&error.p)) && error.p) {
      long line = 0;
      ComText reason;
      error->get_line(&line);
      error->get_reason(&reason.b);
      std::string message = reason.utf8();
      // Trailing CR, LF and spaces are trimmed so the reason ends the sentence, the same form the
      // libxml2 path gives.
      while (!message.empty() &&
             (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
      if (line > 0)
        problem += " (line " + std::to_string(line) + ")";
      if (!message.empty())
        problem += ": " + message;
    }
    return problem;
  }
  // A load that succeeded but has no document element is still refused.
  ComRef<IXMLDOMElement> element;
  if (FAILED(document->get_documentElement(&element.p)) || !element.p)
    return "is not well-formed XML: it has no root element";
  build(element.p, root);
  return std::string();
}
