// The stylesheets that run a configuration's report stylesheet: the runner
// that makes the report and judges it in one run, and the judge alone,
// both written as data by the XML writer.
#ifndef XSLVALIDATE_VERDICT_CHECK_REPORT_RUNNER_H_
#define XSLVALIDATE_VERDICT_CHECK_REPORT_RUNNER_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A file name as a file: URI (absolute, each byte outside the unreserved
// characters and "/" percent-encoded, Windows separators made "/").
std::string fileUri(std::u16string_view path);

// The file name, in the folder of the report runner's input, under which
// the runner writes its acceptance (xsl:result-document).
extern const char16_t kAcceptName[];

// The stylesheet that runs `reportStylesheet` (imported) with its
// parameter input-document as the engine gives it (none: the empty
// sequence), and in the same run says whether the report it made is
// accepted: it writes
// the report as its output and "accept" or "reject" as kAcceptName beside
// its input. Acceptance is `acceptMatch` (an XPath over the report, with
// `namespaces` bound) when it is not empty, else the report's own
// assessment. Written as data by the XML writer (xml_writer.h): empty text
// when a binding or the XPath is one it refuses.
std::string reportRunnerText(std::u16string_view reportStylesheet,
                             const std::vector<std::pair<std::string, std::string>>& namespaces,
                             const std::string& acceptMatch);

// The stylesheet that writes "accept" or "reject" for a validation report
// as reportRunnerText decides it, alone; run only to tell an acceptMatch
// that is not XPath from a report stylesheet that does not compile. Empty
// text when the writer refuses it.
std::string acceptStylesheetText(const std::vector<std::pair<std::string, std::string>>& namespaces,
                                 const std::string& acceptMatch);

#endif  // XSLVALIDATE_VERDICT_CHECK_REPORT_RUNNER_H_
