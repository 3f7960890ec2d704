// The reports the engine wrote, read with the XML library into the
// records the verdict judges: an SVRL report's findings, a schema report's
// findings, or the name and namespaces of any other root element.
#ifndef XSLVALIDATE_VERDICT_READERS_REPORT_READER_H_
#define XSLVALIDATE_VERDICT_READERS_REPORT_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verdict/readers/xml_tree.h"
#include "verdict/readers/summary_line.h"

struct ReportRead {
  SummaryHead head;
  std::vector<Finding> findings;              // SVRL: failed-assert, successful-report
  std::vector<SchemaFinding> schemaFindings;  // schema report
};

// Reads the parsed report `root`: for svrl:schematron-output the number of
// svrl:fired-rule elements in it and every svrl:failed-assert and
// svrl:successful-report at any depth, in document order (a finding's text
// is its svrl:text children's texts joined by a space); for a schema
// report (schema-report in urn:xslvalidate:schema-report) its valid
// attribute and its findings; for anything else the root's {uri}local
// and the namespace URIs of all its elements, each once, in document
// order. Returns empty text, or why the report does not have its form (a
// schema report's valid that is not true or false, a line or column that
// is not a number).
std::string readReportTree(const TreeNode& root, ReportRead* report);

// Parses the file at `path` and reads it as readReportTree does. Returns
// empty text, `notXml` when the file is not XML (or declares a DOCTYPE),
// or readReportTree's reason.
std::string readReportFile(std::u16string_view path, std::string_view notXml,
                           ReportRead* report);

// Reads the record document_look.xsl writes (a look element in
// urn:xslvalidate:look with svrl, root and namespace children) into
// `head`: svrl, rootName and namespaces. False when it has another form.
bool readDocumentLook(const TreeNode& root, SummaryHead* head);

// Reads the record contexts.xsl writes (a contexts element in
// urn:xslvalidate:contexts with one namespace child per URI) into `uris`,
// in order. False when it has another form.
bool readRuleContexts(const TreeNode& root, std::vector<std::string>* uris);

#endif  // XSLVALIDATE_VERDICT_READERS_REPORT_READER_H_
