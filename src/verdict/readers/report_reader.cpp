/*
 * Turns a parsed report tree into a ReportRead, choosing the reading by the root element. An SVRL
 * report is walked recursively for fired rules and findings. A schema report yields its valid flag
 * and its findings with line and column. Any other root gives its expanded name and the distinct
 * namespaces of its elements. readReportFile parses a file and hands the tree to readReportTree,
 * and two more readers check the fixed record forms that helper stylesheets write; each reader
 * resets its output first, so nothing from an earlier call survives.
 */
#include "verdict/readers/report_reader.h"

#include <algorithm>

namespace {

const char kSvrl[] = "http://purl.oclc.org/dsdl/svrl";
const char kSchemaReport[] = "urn:xslvalidate:schema-report";

// Keeps a missing attribute apart from an empty one: a present attribute whose value is "" gives
// an engaged empty string, not nullopt.
std::optional<std::string> optionalAttribute(const TreeNode& node, std::string_view name) {
  if (const TreeAttribute* attribute = findAttribute(node, name))
    return attribute->value;
  return std::nullopt;
}

// The SVRL findings and fired rules under `node`, in document order.
void readSvrl(const TreeNode& node, ReportRead* report) {
  // Recurses into every element child, finding elements included, so fired rules and findings
  // nested at any depth are all found, in document order.
  for (const TreeNode& child : node.children) {
    if (child.kind != TreeNode::Kind::kElement)
      continue;
    if (isElement(child, kSvrl, "fired-rule"))
      ++report->head.firedRules;
    if (isElement(child, kSvrl, "failed-assert") ||
        isElement(child, kSvrl, "successful-report")) {
      Finding finding;
      finding.kind = child.local;
      finding.id = optionalAttribute(child, "id");
      finding.flag = optionalAttribute(child, "flag");
      finding.location = optionalAttribute(child, "location");
      finding.test = optionalAttribute(child, "test");
      // Several svrl:text children are joined with one space, so "A" and "B" give "A B"; with
      // none, the text stays empty.
      bool first = true;
      for (const TreeNode* text : childElements(child, kSvrl, "text")) {
        finding.text += (first ? "" : " ") + stringValue(*text);
        first = false;
      }
      report->findings.push_back(std::move(finding));
    }
    readSvrl(child, report);
  }
}

// A line or column: a non-negative decimal of at most 18 digits, or
// nothing (0).
bool readCount(const std::optional<std::string>& text, long long* out) {
  *out = 0;
  if (!text || text->empty())
    return true;
  // Eighteen digits keep the value below 10^18, inside long long's range of about 9.2 × 10^18, so
  // the accumulation cannot overflow; a 19-character "0000000000000000007" is refused even though
  // its value is small.
  if (text->size() > 18)
    return false;
  for (char c : *text) {
    if (c < '0' || c > '9')
      return false;
    *out = *out * 10 + (c - '0');
  }
  return true;
}

void collectNamespaces(const TreeNode& node, std::vector<std::string>* found) {
  if (node.kind != TreeNode::Kind::kElement)
    return;
  // The linear search keeps first-seen order and each URI once, so the root's own URI always comes
  // first.
  if (std::find(found->begin(), found->end(), node.uri) == found->end())
    found->push_back(node.uri);
  for (const TreeNode& child : node.children)
    collectNamespaces(child, found);
}

}  // namespace

std::string readReportTree(const TreeNode& root, ReportRead* report) {
  *report = ReportRead();
  if (isElement(root, kSvrl, "schematron-output")) {
    report->head.svrl = true;
    readSvrl(root, report);
    return std::string();
  }
  if (isElement(root, kSchemaReport, "schema-report")) {
    report->head.schemaReport = true;
    const std::string valid = optionalAttribute(root, "valid").value_or("");
    // Only the exact strings count; a missing attribute becomes "" and is refused just like "
    // true" or "1".
    if (valid != "true" && valid != "false")
      return "the schema report's valid attribute is neither true nor false";
    report->head.valid = valid == "true";
    for (const TreeNode* one : childElements(root, kSchemaReport, "finding")) {
      SchemaFinding finding;
      finding.severity = optionalAttribute(*one, "severity").value_or("");
      // Returning here leaves the findings already pushed in report.
      if (!readCount(optionalAttribute(*one, "line"), &finding.line) ||
          !readCount(optionalAttribute(*one, "column"), &finding.column))
        return "a schema finding's line or column is not a number";
      finding.text = stringValue(*one);
      report->schemaFindings.push_back(std::move(finding));
    }
    return std::string();
  }
  // Neither known form: only the root's name and its namespaces are recorded, and this is not an
  // error.
  report->head.rootName = expandedName(root);
  collectNamespaces(root, &report->head.namespaces);
  return std::string();
}

std::string readReportFile(std::u16string_view path, std::string_view notXml,
                           ReportRead* report) {
  *report = ReportRead();
  TreeNode root;
  // Any parser problem, whatever its text, is replaced by the caller's notXml message.
  if (!readXmlFile(path, &root).empty())
    return std::string(notXml);
  return readReportTree(root, report);
}

bool readDocumentLook(const TreeNode& root, SummaryHead* head) {
  const char kLook[] = "urn:xslvalidate:look";
  *head = SummaryHead();
  const TreeAttribute* svrl = findAttribute(root, "svrl");
  const TreeAttribute* name = findAttribute(root, "root");
  // Both attributes must be present, and svrl must be exactly true or false, or the record is
  // rejected.
  if (!isElement(root, kLook, "look") || !svrl || !name ||
      (svrl->value != "true" && svrl->value != "false"))
    return false;
  head->svrl = svrl->value == "true";
  head->rootName = name->value;
  for (const TreeNode* one : childElements(root, kLook, "namespace")) {
    const TreeAttribute* uri = findAttribute(*one, "uri");
    // A namespace child without a uri rejects the whole record rather than being skipped.
    if (!uri)
      return false;
    head->namespaces.push_back(uri->value);
  }
  return true;
}

bool readRuleContexts(const TreeNode& root, std::vector<std::string>* uris) {
  const char kContexts[] = "urn:xslvalidate:contexts";
  uris->clear();
  if (!isElement(root, kContexts, "contexts"))
    return false;
  for (const TreeNode* one : childElements(root, kContexts, "namespace")) {
    const TreeAttribute* uri = findAttribute(*one, "uri");
    if (!uri)
      return false;
    uris->push_back(uri->value);
  }
  return true;
}
