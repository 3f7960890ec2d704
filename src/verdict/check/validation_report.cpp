#include "verdict/check/validation_report.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "host/utf8.h"
#include "path/path_text.h"
#include "verdict/check/document_hash.h"
#include "verdict/host/host_files.h"
#include "text/markup.h"
#include "verdict/readers/scenarios_reader.h"
#include "verdict/readers/xml_copy.h"
#include "verdict/result/reason_code.h"
#include "verdict/host/scratch_guard.h"
#include "verdict/host/shown.h"
#include "verdict/readers/summary_line.h"
#include "text/xml_writer.h"
#include "version.h"

namespace {

const char kInputNamespace[] = "http://www.xoev.de/de/validator/framework/1/createreportinput";
const char kScenariosNamespace[] = "http://www.xoev.de/de/validator/framework/1/scenarios";

const char kRecordsNamespace[] = "urn:xslvalidate:report-input";

// The scratch files of the step, in the worker's scratch folder.
struct StepFiles {
  std::u16string input, accept;
};

StepFiles stepFiles(const CheckWorker& worker) {
  return StepFiles{inFolder(worker.scratch, u"report-input.xml"),
                   inFolder(worker.scratch, kAcceptName)};
}

// An element of the input holding `text`, written as the engine writes
// one (empty: <name/>).
std::string element(const char* name, std::string_view text) {
  if (text.empty())
    return std::string("<") + name + "/>";
  return std::string("<") + name + ">" + serializedText(text) + "</" + name + ">";
}

std::string resourceXml(const Resource& resource) {
  return "<s:resource>" + element("s:name", resource.name) +
         element("s:location", resource.location) + "</s:resource>";
}

// The severity code of the input format for a finding's flag.
const char* severityCode(const FindingRecord& finding) {
  const std::string flag = normalizedFlag(finding.flag.value_or("error"));
  if (flag == "warning")
    return "SEVERITY_WARNING";
  if (flag == "fatal")
    return "SEVERITY_FATAL_ERROR";
  return "SEVERITY_ERROR";
}

std::string syntaxError(std::string_view message, const char* severity, long long line,
                        long long column) {
  std::string text = "<in:xmlSyntaxError>" + element("in:message", message) +
                     element("in:severityCode", severity);
  if (line > 0)
    text += element("in:rowNumber", std::to_string(line));
  if (column > 0)
    text += element("in:columnNumber", std::to_string(column));
  return text + "</in:xmlSyntaxError>";
}

// Now as an xs:dateTime in UTC, to the microsecond (trailing zeros of the
// fraction left out), as the engine's current-dateTime() writes it.
std::string timestampNow() {
  using namespace std::chrono;
  const auto now = time_point_cast<microseconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> time{now - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  std::string stamp = text;
  long long fraction = time.subseconds().count();
  if (fraction > 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, ".%06lld", fraction);
    std::string part = digits;
    while (part.back() == '0')
      part.pop_back();
    stamp += part;
  }
  return stamp + "Z";
}

// The report's input, the reference validator's createReportInput
// document, written from the verdict's own data and the parsed files:
// the scenario as the configuration writes it (comments left out) and the
// root element of each SVRL report, each written as the engine writes a
// copy of it. Returns empty text, or why a file could not be read.
std::string reportInput(const ReportRequest& request, const std::string& hash,
                        const DocumentResult& result, std::string* text) {
  const Bindings outputScope = {{"in", kInputNamespace},
                                {"s", kScenariosNamespace},
                                {"x", kRecordsNamespace}};
  // The namespace of the verdict's own records is declared on the root as
  // the input has always declared it.
  *text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><in:createReportInput xmlns:in=\"" +
          std::string(kInputNamespace) + "\" xmlns:s=\"" + kScenariosNamespace +
          "\" xmlns:x=\"" + kRecordsNamespace + "\" frameworkVersion=\"1.0.0\">\n"
          "<in:engine>" + element("in:name", "xslvalidate-verdict " XSLVALIDATE_VERSION) +
          "<in:info key=\"xsltProcessor\">" + serializedText(request.configuration->processor) +
          "</in:info></in:engine>\n" + element("in:timestamp", timestampNow()) + "\n"
          "<in:documentIdentification><in:documentHash>" +
          element("in:hashAlgorithm", "SHA-256") + element("in:hashValue", hash) +
          "</in:documentHash>" + element("in:documentReference",
                       request.shownName.empty() ? fileUri(request.document) : request.shownName) +
          "</in:documentIdentification>\n";
  if (request.scenario) {
    const TreeNode* root = request.configuration->document.get();
    std::vector<const TreeNode*> scenarios =
        root ? childElements(*root, kScenariosNamespace, "scenario")
             : std::vector<const TreeNode*>();
    if (request.scenarioIndex < 1 || request.scenarioIndex > scenarios.size())
      return "its scenario is not in the configuration as read";
    writeCopy(*scenarios[request.scenarioIndex - 1], inScope(*root, {}), outputScope,
              CopyKind::kShallow, text);
    *text += "\n";
  }
  if (request.wellFormednessError.empty())
    *text += "<in:validationResultsWellformedness/>\n";
  else
    *text += "<in:validationResultsWellformedness>" +
             syntaxError(request.wellFormednessError, "SEVERITY_FATAL_ERROR",
                         request.wellFormednessLine, request.wellFormednessColumn) +
             "</in:validationResultsWellformedness>\n";
  if (request.scenario && !request.scenario->schemaResources.empty()) {
    *text += "<in:validationResultsXmlSchema>";
    for (const Resource& resource : request.scenario->schemaResources)
      *text += resourceXml(resource);
    for (const FindingRecord& finding : result.schema.findings)
      *text += syntaxError(finding.text, severityCode(finding), finding.line, finding.column);
    *text += "</in:validationResultsXmlSchema>\n";
  }
  if (request.scenario) {
    for (size_t i = 0; i < result.ruleSets.size() &&
                       i < request.scenario->ruleSetResources.size();
         ++i) {
      const RuleSetRecord& ruleSet = result.ruleSets[i];
      if (ruleSet.run != RunState::kCompleted || !ruleSet.svrl.value_or(false) ||
          ruleSet.reportFile.empty())
        continue;
      TreeNode svrl;
      if (!readXmlFile(ruleSet.reportFile, &svrl).empty())
        return "the report " + shown(ruleSet.reportFile) + " could not be read again";
      *text += "<in:validationResultsSchematron>" +
               resourceXml(request.scenario->ruleSetResources[i]) + "<in:results>";
      writeCopy(svrl, {}, outputScope, CopyKind::kDeep, text);
      *text += "</in:results></in:validationResultsSchematron>\n";
    }
  }
  *text += "</in:createReportInput>";
  return std::string();
}

// The first line the engine wrote into `file`; empty when there is none.
std::string firstLine(std::u16string_view file) {
  std::string line;
  if (std::FILE* in = openFile(file, "rb")) {
    readLine(in, &line);
    std::fclose(in);
  }
  return line;
}

void withhold(DocumentResult* result, std::string reason) {
  result->verdict = Verdict::kNone;
  result->reason = std::move(reason);
  result->reasonCode = reason_code::kReportError;
}

}  // namespace

std::u16string validationReportPath(std::u16string_view document, std::u16string_view folder,
                                    std::u16string_view prefix, std::u16string_view postfix) {
  PathText text{hostGrammar()};
  const size_t start = text.filenameStart(document);
  std::u16string name(document.substr(start));
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos && dot > 0)
    name.resize(dot);
  name = std::u16string(prefix) + name + u"-report" + std::u16string(postfix) + u".xml";
  if (!folder.empty())
    return inFolder(folder, name);
  if (start == 0)
    return name;
  return std::u16string(document.substr(0, start)) + name;
}

ReportFiles reportFiles(std::u16string_view document, std::u16string_view reportFolder,
                        std::u16string_view pageFolder, std::u16string_view prefix,
                        std::u16string_view postfix) {
  ReportFiles files;
  files.report = validationReportPath(document, reportFolder, prefix, postfix);
  files.input =
      validationReportPath(document, reportFolder, prefix, std::u16string(postfix) + u"-input");
  if (!pageFolder.empty()) {
    files.html = validationReportPath(document, pageFolder, prefix, postfix);
    files.html.replace(files.html.size() - 4, 4, u".html");
  }
  return files;
}

void makeValidationReport(CheckWorker* worker, const ReportRequest& request,
                          DocumentResult* result) {
  const std::u16string& runner =
      request.scenario ? request.scenario->reportRunner : request.configuration->noScenarioRunner;
  if (runner.empty())
    return;
  StepFiles files = stepFiles(*worker);
  std::string hash;
  if (std::FILE* document = openFile(request.document, "rb")) {
    hash = sha256Base64(document);
    std::fclose(document);
  }
  if (hash.empty())
    return withhold(result, "the document could not be read again for its digest");
  // The input is written here; one engine run makes the report and, in
  // the same run, its acceptance.
  std::string input;
  if (!reportInput(request, hash, *result, &input).empty())
    return withhold(result, "the validation report's input could not be made");
  const std::string problem = writeWholeFile(files.input, input);
  if (!problem.empty())
    return withhold(result, "the temporary folder " + shown(worker->scratch) +
                                " could not be written (" + problem + ")");
  // The run knows the document as the user's: any read of it, whatever
  // names it, goes through the engine's guarded parser.
  ReadScope userDocument;
  userDocument.userDocument = request.document;
  // The report is written by the engine beside its place, under a name of
  // this call's own, and takes its place only once its acceptance is read:
  // the engine's flush to disk is the only one it needs.
  const ReportFiles outputs = reportFiles(request.document, request.reportFolder,
                                          request.pageFolder, request.prefix, request.postfix);
  const std::u16string& place = outputs.report;
  std::string reason;
  const std::u16string own = makePrivateFileBeside(place, &reason);
  if (own.empty()) {
    result->verdict = Verdict::kNone;
    result->reason = "the validation report " + shown(place) + " could not be written (" +
                     reason + ")";
    result->reasonCode = reason_code::kOutputUnwritable;
    return;
  }
  const int held = holdScratchFolder(own);
  removeFile(files.accept);
  // The runner reads the repository alone; the document is named to the
  // engine as the user's, and given to the report stylesheet only when it
  // is XML that no rule refused.
  TransformRequest run = transformRequest(files.input, runner, own,
                                          configurationReads(*request.configuration));
  run.scope.userDocument = userDocument.userDocument;
  if (request.wellFormednessError.empty() && !request.documentUnread)
    run.documentParameter = {"input-document", request.document};
  const bool ran = !endingBySignal() && worker->session->transform(run).status == 0;
  const std::string assessment = ran ? firstLine(files.accept) : std::string();
  reason = ran && (assessment == "accept" || assessment == "reject") ? renameFile(own, place)
                                                                      : "not run";
  if (!reason.empty())
    removeFile(own);
  releaseScratchFolder(held);
  if (!ran)
    return withhold(result, "the configuration's report stylesheet failed (see the engine's "
                            "messages)");
  if (assessment != "accept" && assessment != "reject")
    return withhold(result, "the configuration's acceptance gave no answer");
  if (!reason.empty()) {
    result->verdict = Verdict::kNone;
    result->reason = "the validation report " + shown(place) + " could not be written (" +
                     reason + ")";
    result->reasonCode = reason_code::kOutputUnwritable;
    return;
  }
  result->validationReport = shown(place);
  result->validationReportFile = place;
  if (request.keepInput) {
    const std::u16string& inputPlace = outputs.input;
    if (!writeFileAtomically(inputPlace, input)) {
      result->verdict = Verdict::kNone;
      result->reason = "the validation report's input " + shown(inputPlace) +
                       " could not be written";
      result->reasonCode = reason_code::kOutputUnwritable;
      return;
    }
  }
  if (!request.pageFolder.empty()) {
    const std::u16string& page = outputs.html;
    if (!makeFolders(request.pageFolder) ||
        worker->session->transform(transformRequest(place, worker->bundled->explanation, page))
                .status != 0) {
      result->verdict = Verdict::kNone;
      result->reason = "the report's explanation " + shown(page) + " could not be written";
      result->reasonCode = reason_code::kOutputUnwritable;
      return;
    }
  }

  // The report only chooses between accept and reject; a document not
  // handled by any scenario stays rejected whatever its report says.
  result->assessment = assessment;
  result->assessmentBy = request.scenario && !request.scenario->acceptMatch.empty()
                             ? "acceptMatch"
                             : "report";
  if (result->verdict == Verdict::kNone || !request.scenario)
    return;
  const bool findingsAccept = result->verdict == Verdict::kAccepted;
  bool warningRejects = false;
  for (const RuleSetRecord& ruleSet : result->ruleSets)
    for (const FindingRecord& finding : ruleSet.findings)
      warningRejects = warningRejects || (finding.rejects && finding.severity == "warning");
  for (const FindingRecord& finding : result->schema.findings)
    warningRejects = warningRejects || (finding.rejects && finding.severity == "warning");
  // --warnings-as-errors can only turn an acceptance into a rejection.
  const bool accepts = assessment == "accept" && !(result->warningsAsErrors && warningRejects);
  result->assessmentOverrides = accepts != findingsAccept;
  if (accepts) {
    result->verdict = Verdict::kAccepted;
    result->reason.clear();
    result->reasonCode = nullptr;
  } else if (findingsAccept) {
    result->verdict = Verdict::kRejected;
    result->reason = std::string("the configuration's report rejects it (") +
                     (result->assessmentBy == "acceptMatch" ? "by its acceptMatch"
                                                            : "by its assessment") +
                     "), where no finding would";
    result->reasonCode = reason_code::kAssessmentRejected;
  }
}
