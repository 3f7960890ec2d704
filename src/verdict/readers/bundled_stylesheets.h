// The stylesheets bundled with the verdict, compiled into the program so
// that it needs no file beside it.
#ifndef XSLVALIDATE_VERDICT_READERS_BUNDLED_STYLESHEETS_H_
#define XSLVALIDATE_VERDICT_READERS_BUNDLED_STYLESHEETS_H_

#include <string_view>

// The bytes of src/verdict/document_look.xsl: what a document is (its root
// element, the namespaces of its elements) as a small XML record.
std::string_view documentLookStylesheet();

// The bytes of src/verdict/contexts.xsl: the namespaces a rule set's rule
// contexts name, read from the rule set itself, as a small XML record.
std::string_view contextsStylesheet();

// The bytes of src/verdict/explanation.xsl: a validation report's HTML
// explanation as a page of its own.
std::string_view explanationStylesheet();

// The bytes of src/verdict/page.xsl: what the page shows of the document
// itself (its identification, where each finding is), as a small XML
// record.
std::string_view pageFactsStylesheet();

#endif  // XSLVALIDATE_VERDICT_READERS_BUNDLED_STYLESHEETS_H_
