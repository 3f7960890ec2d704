/*
 * Turns a checked document, and parts of the request that asked for it, into what the validation
 * service sends back, without touching the HTTP library. One group of functions maps a
 * DocumentResult to an HTTP status and to a copy a client may see, with private paths cut and
 * engine messages dropped. Another group judges the incoming request: its framing, its Accept
 * header, the document name in its path and its bearer token. The last builds the health XML and
 * the Prometheus text. Everything except DaemonMetrics is a free function with no shared state;
 * DaemonMetrics holds counters that record adds to and text renders, with no locking of its own.
 */
#include "verdict/service/daemon_answer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "text/markup.h"

// Any verdict other than accepted or rejected, kNone included, leaves the switch and gets 422.
int httpStatusOf(const DocumentResult& result) {
  switch (result.verdict) {
    case Verdict::kAccepted:
      return 200;
    case Verdict::kRejected:
      return 406;
    case Verdict::kNone:
      break;
  }
  return 422;
}

namespace {

// Whether the media range list `accept` names `type` (case-insensitive,
// parameters ignored).
bool names(std::string_view accept, std::string_view type) {
  // Walks the comma-separated ranges. `type` must already be lower case, since only the range's
  // side is folded: "Application/JSON; charset=utf-8" is cut at ';', trimmed to "Application/JSON"
  // and then matches "application/json".
  size_t start = 0;
  // The `<=` makes an empty header, or an empty range after a trailing comma, be looked at once.
  // After the last range, start becomes size + 1 and the loop ends.
  while (start <= accept.size()) {
    size_t end = accept.find(',', start);
    if (end == std::string_view::npos)
      end = accept.size();
    std::string_view range = accept.substr(start, end - start);
    range = range.substr(0, range.find(';'));
    while (!range.empty() && std::isspace(static_cast<unsigned char>(range.front())))
      range.remove_prefix(1);
    while (!range.empty() && std::isspace(static_cast<unsigned char>(range.back())))
      range.remove_suffix(1);
    // The whole range must match, so "application/jsonx" differs in length and never counts as
    // "application/json".
    if (range.size() == type.size()) {
      bool same = true;
      for (size_t i = 0; i < type.size() && same; ++i)
        same = std::tolower(static_cast<unsigned char>(range[i])) == type[i];
      if (same)
        return true;
    }
    start = end + 1;
  }
  return false;
}

// The last segment of a path or URI.
std::string lastSegment(std::string_view path) {
  // Both slash kinds split, so a Windows-style path is cut to its file name too.
  const size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// `text` with every path that starts with `folder` cut to its last segment;
// a path ends at white space, a quote, a bracket or a comma.
std::string cutPaths(std::string text, const std::string& folder) {
  // An empty folder would be found at every position, so it cuts nothing.
  if (folder.empty())
    return text;
  for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    size_t end = at + folder.size();
    // Colons and slashes do not end a path. In "/tmp/f/r9/INV-1.xml: gone" the path runs to the
    // space, so the colon stays with the name.
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
           std::string_view("\"'()[]<>,").find(text[end]) == std::string_view::npos)
      ++end;
    // A file: URI's scheme goes with it.
    size_t start = at;
    for (std::string_view scheme : {"file://", "file:"})
      if (start >= scheme.size() && text.compare(start - scheme.size(), scheme.size(), scheme) == 0) {
        start -= scheme.size();
        break;
      }
    const std::string cut = lastSegment(std::string_view(text).substr(at, end - at));
    text.replace(start, end - start, cut);
    // Searching resumes after the inserted name, so text already cut is not scanned again.
    at = start + cut.size();
  }
  return text;
}

}  // namespace

std::string framingProblem(std::string_view target,
                           const std::vector<std::pair<std::string, std::string>>& headers) {
  // Catches "*" (the asterisk form) and an empty target before any header is looked at.
  if (target.empty() || target.front() != '/')
    return "the request target is not a path";
  // Only `name` is folded, so the literal must be lower case. "CONTENT-LENGTH" and
  // "content-length" then both match.
  const auto same = [](std::string_view name, std::string_view lower) {
    return name.size() == lower.size() &&
           std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  // Points into `headers` for this call only. The first length seen is kept, so each later
  // Content-Length is compared against it.
  const std::string* length = nullptr;
  bool transferEncoding = false;
  for (const auto& [name, value] : headers) {
    if (same(name, "transfer-encoding"))
      transferEncoding = true;
    if (!same(name, "content-length"))
      continue;
    // Digits only: "+10", " 10" and "" are refused. Two headers that both say "10" pass the check
    // below.
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
      return "its Content-Length is not a number";
    if (length && *length != value)
      return "it has two Content-Length headers that differ";
    length = &value;
  }
  // Checked after the loop, so the order of the two headers does not matter.
  if (length && transferEncoding)
    return "it has both Content-Length and Transfer-Encoding";
  return std::string();
}

DocumentResult servedResult(DocumentResult result,
                            const std::vector<std::string>& privateFolders) {
  // Each private folder is applied in turn to the same text.
  const auto cut = [&](std::string text) {
    for (const std::string& folder : privateFolders)
      text = cutPaths(std::move(text), folder);
    return text;
  };
  // Fields that name a file lose everything but the last segment, whether or not it is under a
  // private folder. Free texts below only lose paths under `privateFolders`.
  if (result.configuration)
    result.configuration = lastSegment(*result.configuration);
  if (result.validationReport)
    result.validationReport = lastSegment(*result.validationReport);
  // The report file's location is dropped entirely rather than cut.
  result.validationReportFile.clear();
  for (std::string& schema : result.schema.schemas)
    schema = lastSegment(schema);
  result.schema.problem = cut(result.schema.problem);
  for (FindingRecord& finding : result.schema.findings)
    finding.text = cut(finding.text);
  for (RuleSetRecord& set : result.ruleSets) {
    set.stylesheet = lastSegment(set.stylesheet);
    set.report = lastSegment(set.report);
    set.problem = cut(set.problem);
  }
  result.reason = cut(result.reason);
  // Engine output is removed whole, not cut, since it can name any path.
  result.engineMessages.clear();
  result.compileMessages.clear();
  result.runMessages.clear();
  return result;
}

AnswerForm answerFormFor(std::string_view accept) {
  // The first of our forms the client names; the report wins a tie, as it
  // is what clients of the reference daemon read.
  if (names(accept, "application/xml") || names(accept, "text/xml"))
    return AnswerForm::kReport;
  if (names(accept, "application/json"))
    return AnswerForm::kJson;
  if (names(accept, "text/html"))
    return AnswerForm::kPage;
  return AnswerForm::kReport;
}

std::string documentNameOf(std::string_view path) {
  // Only '/' splits here. A name that still holds a backslash is refused below rather than cut.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "/" and "/inbox/" leave an empty name. A 200-byte name is kept, while a 201-byte one makes the
  // caller invent a name.
  if (name.empty() || name == "." || name == ".." || name.size() > 200)
    return std::string();
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\')
      return std::string();
  return std::string(name);
}

std::string healthXml(bool up, std::string_view version, long long freeMemory,
                      long long maxMemory, long long totalMemory) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<health xmlns=\"http://www.xoev.de/de/validator/framework/1/daemon\">\n"
      "  <status>";
  xml += up ? "UP" : "DOWN";
  xml += "</status>\n"
      "  <application>\n"
      "    <name>xslvalidate-verdict</name>\n"
      "    <version>";
  // The version is passed through markupText; the build element repeats the same version.
  xml += markupText(version);
  xml += "</version>\n    <build>";
  xml += markupText(version);
  xml += "</build>\n  </application>\n  <memory>\n";
  // The memory figures are plain integers, so they go in without markupText.
  xml += "    <freeMemory>" + std::to_string(freeMemory) + "</freeMemory>\n";
  xml += "    <maxMemory>" + std::to_string(maxMemory) + "</maxMemory>\n";
  xml += "    <totalMemory>" + std::to_string(totalMemory) + "</totalMemory>\n";
  xml += "  </memory>\n</health>\n";
  return xml;
}

bool bearerMatches(std::string_view given, std::string_view token) {
  // The scheme is compared byte for byte, so "bearer s3cret" does not match.
  const std::string expected = "Bearer " + std::string(token);
  // Every byte of the longer text is looked at, whatever differs first.
  unsigned char differ = given.size() == expected.size() ? 0 : 1;
  const size_t length = std::max(given.size(), expected.size());
  for (size_t i = 0; i < length; ++i) {
    // The shorter text is padded with zero bytes; a length difference has already set `differ`.
    const unsigned char a = i < given.size() ? given[i] : 0;
    const unsigned char b = i < expected.size() ? expected[i] : 0;
    differ |= a ^ b;
  }
  // An empty token never matches, so "Bearer " is refused when no token is set.
  return differ == 0 && !token.empty();
}

void DaemonMetrics::record(int status, double seconds) {
  // A status not seen before starts at zero in the map.
  ++requestsByStatus[status];
  size_t bucket = 0;
  // Picks the first bound not below `seconds`. For 0.02, it passes 0.01 and stops at 0.025 (index
  // 1); exactly 0.1 lands in the 0.1 bucket. For 60, it passes all ten bounds and lands at index
  // 10, the +Inf slot.
  while (bucket < kBuckets.size() && seconds > kBuckets[bucket])
    ++bucket;
  ++latency[bucket];
  latencySum += seconds;
  ++latencyCount;
}

namespace {

// One metric with a single sample, in the Prometheus text format: its
// help line, its type line and its value.
std::string singleMetric(const char* name, const char* type, const char* help,
                         const std::string& value) {
  return std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
         name + " " + value + "\n";
}

}  // namespace

std::string DaemonMetrics::text() const {
  std::string out =
      "# HELP xslvalidate_requests_total Requests answered, by HTTP status.\n"
      "# TYPE xslvalidate_requests_total counter\n";
  // The map is ordered, so statuses come out in ascending order.
  for (const auto& [status, count] : requestsByStatus)
    out += "xslvalidate_requests_total{status=\"" + std::to_string(status) + "\"} " +
           std::to_string(count) + "\n";
  out +=
      "# HELP xslvalidate_request_seconds Time from a request's start to its answer.\n"
      "# TYPE xslvalidate_request_seconds histogram\n";
  // Each bucket line counts every request at or under its bound. Samples of 0.02, 3 and 60 give 1
  // at 0.025, 2 at 5 and 3 at +Inf, and the +Inf count always equals the count line.
  unsigned long long cumulative = 0;
  for (size_t i = 0; i < latency.size(); ++i) {
    cumulative += latency[i];
    std::string bound = "+Inf";
    if (i < kBuckets.size()) {
      char text[32];
      // %g prints 1 as "1" and 2.5 as "2.5", with no trailing zeros in the label.
      std::snprintf(text, sizeof text, "%g", kBuckets[i]);
      bound = text;
    }
    out += "xslvalidate_request_seconds_bucket{le=\"" + bound + "\"} " +
           std::to_string(cumulative) + "\n";
  }
  char sum[64];
  std::snprintf(sum, sizeof sum, "%.6f", latencySum);
  out += "xslvalidate_request_seconds_sum " + std::string(sum) + "\n";
  out += "xslvalidate_request_seconds_count " + std::to_string(latencyCount) + "\n";
  out += singleMetric("xslvalidate_in_flight", "gauge",
                      "Documents taken and not yet answered.",
                      std::to_string(inFlight));
  out += singleMetric("xslvalidate_queue_length", "gauge",
                      "Documents waiting for a worker.",
                      std::to_string(queued));
  out += singleMetric("xslvalidate_workers", "gauge",
                      "Workers, each with its own engine connection.",
                      std::to_string(workers));
  out += singleMetric("xslvalidate_workers_without_engine_server", "gauge",
                      "Workers that could not get an engine server; their documents are "
                      "answered 503.",
                      std::to_string(withoutServer));
  out += singleMetric("xslvalidate_ready", "gauge",
                      "Whether the configuration in use has been warmed up (health answers UP).",
                      std::to_string(ready ? 1 : 0));
  out += singleMetric("xslvalidate_warmed_compiles", "gauge",
                      "Stylesheets and schema sets of the configuration in use that the warm-up"
                      " had the engine server compile; the server may since have let some go "
                      "from its cache.",
                      std::to_string(warmed));
  out += singleMetric("xslvalidate_probe_ok", "gauge",
                      "Whether the service's own probe document last got a verdict (health "
                      "answers DOWN when not).",
                      std::to_string(probeOk ? 1 : 0));
  out += singleMetric("xslvalidate_reloads_failed_total", "counter",
                      "Reloads refused; the configuration in use served on unchanged.",
                      std::to_string(failedReloads));
  // These lines appear only after a refused reload has set a reason code.
  if (!lastReloadFailure.empty())
    out += "# HELP xslvalidate_reload_last_failure The reason code of the last refused "
           "reload.\n"
           "# TYPE xslvalidate_reload_last_failure gauge\n"
           "xslvalidate_reload_last_failure{code=\"" + lastReloadFailure + "\"} 1\n";
  return out;
}
