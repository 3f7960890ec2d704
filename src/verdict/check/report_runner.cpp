#include "verdict/check/report_runner.h"

#include <filesystem>
#include <optional>

#include "host/utf8.h"
#include "text/xml_writer.h"
#include "verdict/host/host_files.h"

namespace {

const char kReportNamespace[] = "http://www.xoev.de/de/validator/varl/1";

// "accept" or "reject" for the report that is the context item: by
// `acceptMatch` with `namespaces` bound when it is not empty, else by the
// report's own assessment. The XPath and the bindings are values the
// writer escapes.
XmlElement acceptChoice(const std::vector<std::pair<std::string, std::string>>& namespaces,
                        const std::string& acceptMatch) {
  const std::string rep = std::string("Q{") + kReportNamespace + "}";
  const std::string test = !acceptMatch.empty()
                               ? acceptMatch
                               : "exists(/" + rep + "report/" + rep + "assessment/" + rep + "accept)";
  XmlElement choose{"choose", {}, {}, "", {}};
  choose.children.push_back(XmlElement{"when", namespaces, {{"test", test}}, "accept", {}});
  choose.children.push_back(XmlElement{"otherwise", {}, {}, "reject", {}});
  return choose;
}

}  // namespace

std::string fileUri(std::u16string_view path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(fsPath(path), error);
  const std::string bytes =
      toUtf8(fromFsPath(error ? fsPath(path) : absolute.lexically_normal())).value_or("");
  std::string uri = "file://";
  if (bytes.empty() || (bytes[0] != '/' && bytes[0] != '\\'))
    uri += '/';  // a Windows drive: file:///C:/...
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    if (c == '\\') {
      uri += '/';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~' || c == '/' || c == ':') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

const char16_t kAcceptName[] = u"accept.txt";

std::string reportRunnerText(std::u16string_view reportStylesheet,
                             const std::vector<std::pair<std::string, std::string>>& namespaces,
                             const std::string& acceptMatch) {
  const std::optional<std::string> accept = toUtf8(kAcceptName);
  if (!accept)
    return std::string();
  // The report is made once, as a tree, and both written and judged from
  // it: the imported stylesheet's own rules make it (xsl:apply-imports
  // from the document node), its output definition writes it.
  XmlElement judged{
      "for-each", {}, {{"select", "$report"}}, "", {acceptChoice(namespaces, acceptMatch)}};
  XmlElement root{"template", {}, {{"match", "/"}}, "", {}};
  root.children.push_back(XmlElement{"variable", {}, {{"name", "report"}}, "",
                                     {XmlElement{"apply-imports", {}, {}, "", {}}}});
  // Written compactly, as the reference validator writes its reports: no
  // indentation, and each element declares only the namespaces its
  // parent does not already have, so that a declaration the report
  // stylesheet made on every element it built is written once.
  const std::string compact = "Q{urn:xslvalidate:report-runner}compact";
  // (A report without an element, as a probe's, is written as it is.)
  root.children.push_back(XmlElement{
      "choose",
      {},
      {},
      "",
      {XmlElement{"when",
                  {},
                  {{"test", "$report/*"}},
                  "",
                  {XmlElement{"apply-templates",
                              {},
                              {{"select", "$report/node()"}, {"mode", compact}},
                              "",
                              {}}}},
       XmlElement{"otherwise", {}, {}, "", {XmlElement{"sequence", {}, {{"select", "$report"}}, "", {}}}}}});
  // Beside the run's input, whatever the output path: the report may go
  // straight to its place, the acceptance stays in the caller's scratch.
  root.children.push_back(
      XmlElement{"result-document", {},
                 {{"href", "{resolve-uri('" + *accept + "', base-uri(/))}"}, {"method", "text"}},
                 "", {std::move(judged)}});
  XmlElement stylesheet{
      "stylesheet",
      {},
      {{"xmlns", "http://www.w3.org/1999/XSL/Transform"}, {"version", "3.0"}},
      "",
      {XmlElement{"import", {}, {{"href", fileUri(reportStylesheet)}}, "", {}},
       // The checked document, which the engine parses as it parses every
       // run's source (makeValidationReport gives it); none when it is not
       // XML or was refused.
       XmlElement{"param", {}, {{"name", "input-document"}, {"select", "()"}}, "", {}},
       XmlElement{"output", {}, {{"indent", "no"}}, "", {}},
       std::move(root),
       XmlElement{"template",
                  {},
                  {{"match", "*"}, {"mode", compact}},
                  "",
                  {XmlElement{"variable", {}, {{"name", "parent"}, {"select", ".."}}, "", {}},
                   XmlElement{"copy",
                              {},
                              {{"copy-namespaces", "no"}},
                              "",
                              {XmlElement{"copy-of",
                                          {},
                                          {{"select",
                                            "namespace::*[let $n := . return not($parent/"
                                            "namespace::*[local-name() = local-name($n) and "
                                            "string() = string($n)])], @*"}},
                                          "",
                                          {}},
                               XmlElement{"apply-templates",
                                          {},
                                          {{"select", "node()"}, {"mode", compact}},
                                          "",
                                          {}}}}}},
       XmlElement{"template",
                  {},
                  {{"match", "text() | comment() | processing-instruction()"}, {"mode", compact}},
                  "",
                  {XmlElement{"copy", {}, {}, "", {}}}}}};
  return writeXml(stylesheet).value_or(std::string());
}

std::string acceptStylesheetText(const std::vector<std::pair<std::string, std::string>>& namespaces,
                                 const std::string& acceptMatch) {
  return textStylesheet(acceptChoice(namespaces, acceptMatch));
}

