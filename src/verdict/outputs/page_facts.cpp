/*
 * Fills a checked document's result with what the page shows beyond the check. First it names
 * every rule set, using the matched scenario's resource name or else the set's file name. Then,
 * for a document that is readable XML and a worker with a session and a scratch folder, it writes
 * each finding's parsed location to a list file and runs the bundled page stylesheet over the
 * document. From that run it copies the identity, the source lines and each finding's line, column
 * and value. The engine's answer must hold one entry per finding, in the rule-set order used to
 * gather them, or nothing but its messages is kept.
 */
#include "verdict/outputs/page_facts.h"

#include <cstdio>

#include "path/path_text.h"
#include "verdict/host/host_files.h"
#include "verdict/readers/page_summary.h"
#include "verdict/result/reason_code.h"
#include "verdict/check/scenarios.h"
#include "verdict/host/shown.h"
#include "verdict/host/source_lines.h"

namespace {

// The file name of `path`, without its folder.
std::string fileName(std::u16string_view path) {
  PathText text{hostGrammar()};
  return shown(path.substr(text.filenameStart(path)));
}

// Each rule set's name on the page: the resource name the matched
// scenario gives it, else its file name.
void nameRuleSets(const CheckPlan& plan, DocumentResult* result) {
  // Starts from the plan's own rule-set paths with no resource names. Only a configuration whose
  // shown file name equals the result's configuration, together with a scenario in it named like
  // the result's scenario, replaces them. The first such configuration ends the search whether or
  // not a scenario in it matched.
  const std::vector<std::u16string>* paths = &plan.ruleSets;
  const std::vector<std::string>* names = nullptr;
  for (const ScenarioSet* set : plan.configurations) {
    if (!result->scenario || !result->configuration || shown(set->file) != *result->configuration)
      continue;
    for (const Scenario& scenario : set->scenarios) {
      if (scenario.name == *result->scenario) {
        paths = &scenario.ruleSets;
        names = &scenario.ruleSetNames;
        break;
      }
    }
    break;
  }
  // Names are paired with rule sets by index, so a count that differs leaves every name as it was.
  if (paths->size() != result->ruleSets.size())
    return;
  for (size_t i = 0; i < paths->size(); ++i) {
    // A resource name counts only when it exists at that index and is non-empty; e.g. names {"A",
    // ""} give set 0 "A" and set 1 its file name.
    const bool named = names && i < names->size() && !(*names)[i].empty();
    result->ruleSets[i].name = named ? (*names)[i] : fileName((*paths)[i]);
  }
}

// Whether the check found the document unreadable as XML: nothing of it
// can be shown, and reading it again would only fail again.
bool notXml(const DocumentResult& result) {
  return result.reasonCode == reason_code::kNotWellFormed ||
         result.reasonCode == reason_code::kDoctypeRefused ||
         result.reasonCode == reason_code::kEngineFailed;
}

}  // namespace

bool wantsPageFacts(const CheckPlan& plan, const DocumentResult& result) {
  if (plan.pageFacts)
    return true;
  if (!engineGivesSourceLines())
    return false;
  for (const RuleSetRecord& set : result.ruleSets)
    for (const FindingRecord& finding : set.findings)
      if (finding.location)
        return true;
  return false;
}

void addPageFacts(const CheckPlan& plan, CheckWorker* worker, std::u16string_view document,
                  DocumentResult* result) {
  nameRuleSets(plan, result);
  // Rule sets are named even when the rest is skipped; without a session or a scratch folder there
  // is no engine to run and no place to write.
  if (notXml(*result) || worker->session == nullptr || worker->scratch.empty())
    return;
  // Parallel lists in rule-set order, so the engine's i-th answer goes back to the i-th finding; a
  // finding without a location still takes a slot (nullopt), which keeps the indices aligned.
  std::vector<FindingRecord*> findings;
  std::vector<std::optional<std::vector<LocationStep>>> locations;
  for (RuleSetRecord& set : result->ruleSets) {
    for (FindingRecord& finding : set.findings) {
      findings.push_back(&finding);
      locations.push_back(finding.location ? parseLocation(*finding.location) : std::nullopt);
    }
  }
  const std::u16string list = inFolder(worker->scratch, u"page-locations.xml");
  const std::u16string output = inFolder(worker->scratch, u"page.xml");
  // Removing any earlier page.xml first means a run that writes nothing cannot be read as this
  // document's facts.
  removeFile(output);
  // A non-empty return from the write means failure, and the engine is not run.
  if (!writeWholeFile(list, locationsXml(locations)).empty())
    return;
  TransformRequest request = transformRequest(document, worker->bundled->page, output);
  request.keepLines = true;
  const RunOutcome outcome = worker->session->transform(request);
  const int status = outcome.status;
  TreeNode root;
  PageFacts facts;
  // A non-zero status, unreadable output, facts that do not parse, or a position count unequal to
  // the findings all keep only the engine's messages and change no finding.
  if (status != 0 || !readXmlFile(output, &root).empty() || !readPageFacts(root, &facts) ||
      facts.at.size() != findings.size()) {
    result->engineMessages += outcome.messages;
    return;
  }
  result->identity = facts.identity;
  result->sourceLines = facts.sourceLines;
  for (size_t i = 0; i < findings.size(); ++i) {
    findings[i]->line = facts.at[i].line;
    findings[i]->column = facts.at[i].column;
    findings[i]->value = facts.at[i].value;
  }
}
