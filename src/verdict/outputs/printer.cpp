/*
 * Renders one document's result record as text for a person, as indented JSON, or as that JSON
 * flattened onto one line. Both forms walk the record in the same order: scenario, schema step,
 * each rule set with its findings, then the verdict and its reason. Small helpers turn absent,
 * empty or non-positive values into null in JSON and into left-out parts in text. Free text goes
 * through visible or oneLine for text and jsonString for JSON, and jsonLine depends on that
 * escaping to strip layout by line ends alone.
 */
#include "verdict/outputs/printer.h"

#include "verdict/outputs/json.h"
#include "verdict/outputs/outcome_text.h"
#include "verdict/readers/summary_line.h"

namespace {

// An absent optional becomes null and a present one a quoted string, so an empty present string
// stays "" here.
std::string jsonOptional(const std::optional<std::string>& value) {
  return value ? jsonString(*value) : "null";
}

// A rule finding's line or column: null where the document gave none.
std::string jsonPosition(long long value) {
  // Zero and negative values both mean no position; e.g. 12 gives 12, and 0 gives null.
  return value > 0 ? std::to_string(value) : std::string("null");
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

// Unlike jsonOptional, an empty text is null, so plain-string fields read null when unset.
std::string jsonText(const std::string& text) {
  return text.empty() ? std::string("null") : jsonString(text);
}

// Joins each severity and its count in map order: JSON gives "error": 2 and text gives error 2.
// Empty counts give an empty string, so JSON shows {}.
std::string countsText(const Counts& counts, bool json) {
  std::string text;
  for (const auto& [severity, count] : counts.bySeverity) {
    if (!text.empty())
      text += ", ";
    text += json ? jsonString(severity) + ": " : visible(severity) + " ";
    text += std::to_string(count);
  }
  return text;
}

// The severity as the text shows it: with the report's flag beside it
// where an override or an unknown flag made the two differ.
std::string shownSeverity(const FindingRecord& finding) {
  std::string severity = visible(finding.severity);
  // The flag is shown when the severity was overridden, or when normalizing the flag does not give
  // the severity; e.g. severity error with an overridden flag warning reads "error (overrides flag
  // warning)".
  if (finding.flag && (finding.overridden ||
                       normalizedFlag(*finding.flag) != finding.severity))
    severity += std::string(" (") + (finding.overridden ? "overrides " : "") +
                "flag " + visible(*finding.flag) + ")";
  return severity;
}

std::string list(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items)
    text += (text.empty() ? "" : ", ") + visible(item);
  return text;
}

std::string textSchema(const SchemaRecord& schema) {
  // A schema step that was not asked for adds nothing, not even its heading line.
  if (schema.state == SchemaState::kNotAsked)
    return std::string();
  std::string text = "schema " + list(schema.schemas) + ": ";
  switch (schema.state) {
    case SchemaState::kValid: text += "valid\n"; break;
    case SchemaState::kInvalid:
      text += "invalid, the rule sets were not run\n";
      break;
    // Any state other than valid or invalid is shown as no result, with the problem text.
    default: text += "no result: " + visible(schema.problem) + "\n"; break;
  }
  for (const FindingRecord& finding : schema.findings) {
    text += "  " + shownSeverity(finding);
    // The position is printed only for a positive line, and the column is then printed as stored.
    if (finding.line > 0)
      text += " at line " + std::to_string(finding.line) + ", column " +
              std::to_string(finding.column);
    text += ": " + oneLine(finding.text) + "\n";
  }
  return text;
}

std::string textRuleSet(const RuleSetRecord& set) {
  // A report not kept (scenario mode without --svrl) has no place to show.
  std::string text = visible(set.stylesheet) +
                     (set.report.empty() ? std::string() : " -> " + visible(set.report)) + "\n";
  for (const FindingRecord& finding : set.findings) {
    text += "  " + shownSeverity(finding) + " " +
            (finding.id ? visible(*finding.id) : std::string("(no id)"));
    const std::string place = findingPlace(finding);
    if (!place.empty())
      text += " at " + place;
    text += ": " + oneLine(finding.text) + "\n";
  }
  // The order decides the closing line: a problem wins over the not-run state, and counts appear
  // only when neither holds.
  if (!set.problem.empty())
    text += "  no verdict: " + visible(set.problem) + "\n";
  else if (set.run == RunState::kNotRun)
    text += "  not run, the XML Schema step did not pass\n";
  else
    text += "  counts: " + countsText(set.counts, false) + "\n";
  return text;
}

std::string jsonFinding(const FindingRecord& finding) {
  std::string text = "{\"kind\": " + jsonString(finding.kind);
  // Schema findings get no id. Rule findings add location and test, and their positions go through
  // jsonPosition, while schema positions are printed as raw numbers even when zero.
  if (finding.kind != "schema")
    text += ", \"id\": " + jsonOptional(finding.id);
  text += ", \"flag\": " + jsonOptional(finding.flag) +
          ", \"severity\": " + jsonString(finding.severity) +
          ", \"overridden\": " + jsonBool(finding.overridden) +
          ", \"rejects\": " + jsonBool(finding.rejects);
  if (finding.kind == "schema")
    text += ", \"line\": " + std::to_string(finding.line) +
            ", \"column\": " + std::to_string(finding.column);
  else
    text += ", \"line\": " + jsonPosition(finding.line) +
            ", \"column\": " + jsonPosition(finding.column) +
            ", \"location\": " + jsonOptional(finding.location) +
            ", \"test\": " + jsonOptional(finding.test);
  return text + ", \"message\": " + jsonString(trimmed(finding.text)) + "}";
}

// The findings as a JSON array, one per line at `indent`.
std::string jsonFindings(const std::vector<FindingRecord>& findings,
                         const std::string& indent) {
  // An empty list stays on one line as []; otherwise each finding gets its own line two spaces
  // past indent, and the closing bracket lines up with indent.
  if (findings.empty())
    return "[]";
  std::string text = "[";
  for (size_t i = 0; i < findings.size(); ++i)
    text += (i ? ",\n" : "\n") + indent + "  " + jsonFinding(findings[i]);
  return text + "\n" + indent + "]";
}

std::string jsonSchema(const SchemaRecord& schema) {
  std::string schemas;
  for (const std::string& path : schema.schemas)
    schemas += (schemas.empty() ? "" : ", ") + jsonString(path);
  return "{\n    \"state\": \"" + std::string(schemaStateName(schema.state)) +
         "\",\n    \"schemas\": [" + schemas +
         "],\n    \"findings\": " + jsonFindings(schema.findings, "    ") +
         ",\n    \"problem\": " + jsonText(schema.problem) + "\n  }";
}

std::string jsonRuleSet(const RuleSetRecord& set) {
  return "    {\n      \"stylesheet\": " + jsonString(set.stylesheet) +
         ",\n      \"report\": " + jsonText(set.report) +
         ",\n      \"run\": \"" + runName(set.run) + "\"" +
         ",\n      \"runStatus\": " +
         (set.run == RunState::kNotRun ? "null" : std::to_string(set.runStatus)) +
         ",\n      \"svrl\": " + (set.svrl ? jsonBool(*set.svrl) : "null") +
         ",\n      \"firedRules\": " + jsonBool(set.firedRules) +
         ",\n      \"findings\": " + jsonFindings(set.findings, "      ") +
         ",\n      \"counts\": {" + countsText(set.counts, true) + "}" +
         ",\n      \"problem\": " + jsonText(set.problem) + "\n    }";
}

}  // namespace

std::string textOutput(const DocumentResult& result) {
  std::string text;
  // The configuration in brackets is empty when the result has a scenario but no configuration.
  if (result.scenario)
    text += "scenario: " + visible(*result.scenario) + " (" +
            visible(result.configuration.value_or("")) + ")\n";
  text += textSchema(result.schema);
  for (const RuleSetRecord& set : result.ruleSets)
    text += textRuleSet(set);
  if (result.validationReport) {
    text += "report: " + visible(*result.validationReport) + " (assessment " +
            visible(result.assessment.value_or("")) + ", by " +
            (result.assessmentBy == "acceptMatch" ? "the scenario's acceptMatch"
                                                  : "the report's own assessment") +
            ")\n";
    // When the report's assessment decided, the sentence names the opposite of the verdict; e.g.
    // an accepted document reads that the findings alone would reject it.
    if (result.assessmentOverrides)
      text += std::string("the configuration's report decides: the findings alone would ") +
              (result.verdict == Verdict::kAccepted ? "reject" : "accept") + " the document\n";
  }
  std::string document = visible(result.document);
  // The verdict line ends with the reason code in brackets, for scripts.
  const std::string code =
      result.reasonCode ? " [" + std::string(result.reasonCode) + "]\n" : std::string("\n");
  switch (result.verdict) {
    case Verdict::kAccepted:
      return text + "accepted: " + document + "\n";
    case Verdict::kRejected:
      if (result.rejecting == 0)  // the document's own fault
        return text + "rejected: " + document + ": " + visible(result.reason) + code;
      // Singular or plural wording: 1 gives "(1 finding rejects it)", 3 gives "(3 findings reject
      // it)".
      return text + "rejected: " + document + " (" + std::to_string(result.rejecting) +
             (result.rejecting == 1 ? " finding rejects it)" : " findings reject it)") + code;
    // kNone leaves the switch and falls to the no-verdict line below, which takes the reason and
    // code like the rejected case.
    case Verdict::kNone:
      break;
  }
  return text + "no verdict: " + document + ": " + visible(result.reason) + code;
}

std::string jsonOutput(const DocumentResult& result) {
  const char* verdict = verdictName(result.verdict);
  std::string sets;
  for (const RuleSetRecord& set : result.ruleSets)
    sets += (sets.empty() ? "\n" : ",\n") + jsonRuleSet(set);
  // ruleSets closes as [] on the same line when empty, otherwise on its own line after the sets.
  // parserError is an object only when parserLine is positive, and reasonCode is null when no code
  // pointer is set.
  return "{\n  \"document\": " + jsonString(result.document) +
         ",\n  \"warningsAsErrors\": " + jsonBool(result.warningsAsErrors) +
         ",\n  \"scenario\": " + jsonOptional(result.scenario) +
         ",\n  \"configuration\": " + jsonOptional(result.configuration) +
         ",\n  \"schema\": " + jsonSchema(result.schema) +
         ",\n  \"ruleSets\": [" + sets + (sets.empty() ? "]" : "\n  ]") +
         ",\n  \"verdict\": \"" + verdict + "\"" +
         ",\n  \"rejectingFindings\": " + std::to_string(result.rejecting) +
         ",\n  \"validationReport\": " + jsonOptional(result.validationReport) +
         ",\n  \"assessment\": " + jsonOptional(result.assessment) +
         ",\n  \"assessmentBy\": " + jsonText(result.assessmentBy) +
         ",\n  \"assessmentOverrides\": " + jsonBool(result.assessmentOverrides) +
         ",\n  \"reason\": " + jsonText(result.reason) +
         ",\n  \"reasonCode\": " +
         (result.reasonCode ? jsonString(result.reasonCode) : std::string("null")) +
         ",\n  \"parserError\": " +
         (result.parserLine > 0
              ? "{\"line\": " + std::to_string(result.parserLine) +
                    ", \"column\": " + std::to_string(result.parserColumn) +
                    ", \"message\": " + jsonString(result.parserMessage) + "}"
              : std::string("null")) +
         ",\n  \"engineMessages\": " + jsonText(result.engineMessages) + "\n}\n";
}

std::string jsonLine(const DocumentResult& result) {
  // Texts are escaped, so every line end in the JSON form is layout.
  const std::string json = jsonOutput(result);
  std::string line;
  // Each line end is dropped together with the spaces that begin the next line, so indentation
  // vanishes while spaces inside a line stay; e.g. "{\n  \"a\": 1\n}\n" becomes {"a": 1} before
  // the final line end is added.
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\n') {
      line += json[i];
      continue;
    }
    while (i + 1 < json.size() && json[i + 1] == ' ')
      ++i;
  }
  return line + "\n";
}
