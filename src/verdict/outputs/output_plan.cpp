/*
 * Collects every file a call writes and the files it reads, then refuses the call on the first
 * conflict. outputClash keys inputs by file identity, and each output either by identity, when its
 * file exists, or by a lower-cased normalized path. It then compares each output with the inputs
 * and with the earlier outputs, so the order planOutputs adds files in decides which clash the
 * message names.
 */
#include "verdict/outputs/output_plan.h"

#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "verdict/host/host_files.h"
#include "verdict/outputs/html_page.h"
#include "verdict/check/scenarios.h"
#include "verdict/host/shown.h"
#include "verdict/check/validation_report.h"

namespace {

// Which file a path names, as a key two spellings of one file share: its
// identity when it exists, else its absolute normalized path (symbolic
// links of the part that exists resolved), in lower case. A path through
// a folder not yet there ("new/../a.xml") names what it will name once
// the writer has made that folder.
std::pair<bool, std::u16string> fileKey(const std::u16string& path, FileIdentity* identity) {
  *identity = fileIdentity(path);
  // An existing file is keyed by its identity alone: the string half stays empty, and the caller
  // reads device and index from *identity.
  if (identity->exists)
    return {true, std::u16string()};
  std::error_code failed;
  std::filesystem::path whole = std::filesystem::absolute(fsPath(path), failed);
  if (failed)
    return {false, asciiLowered(path)};
  *identity = fileIdentity(fromFsPath(whole.lexically_normal()));
  // The raw spelling can miss a file that the normalized one finds: for "new/../a.xml" with no
  // folder "new", the raw lookup fails but the normalized path names the existing a.xml.
  if (identity->exists)
    return {true, std::u16string()};
  // If the file is still absent, symbolic links in the part that exists are resolved, so a new
  // file under a linked folder gets the same key as one under its target; on failure the given
  // spelling is used.
  whole = std::filesystem::weakly_canonical(whole, failed);
  return {false, asciiLowered(failed ? path : fromFsPath(whole.lexically_normal()))};
}

using IdentityKey = std::pair<unsigned long long, unsigned long long>;

}  // namespace

std::u16string pagePath(const InputDocument& document, std::u16string_view pagesDir) {
  return inFolder(reportFolderOf(document, pagesDir), htmlPageName(document.path));
}

std::vector<PlannedOutput> planOutputs(const CheckPlan& plan,
                                       const std::vector<InputDocument>& documents,
                                       const OutputPlaces& places) {
  std::vector<PlannedOutput> outputs;
  // The JUnit file keeps document kAny, so it is never an alternative of a document's output.
  if (!places.junit.empty())
    outputs.push_back(PlannedOutput{places.junit, "the JUnit file " + shown(places.junit)});
  for (size_t d = 0; d < documents.size(); ++d) {
    const InputDocument& document = documents[d];
    const std::u16string folder = reportFolderOf(document, places.reportDir);
    const std::string of =
        " of " + (document.shownAs.empty() ? shown(document.path) : document.shownAs);
    auto add = [&](const std::u16string& path, const std::string& what, size_t scenario) {
      outputs.push_back(PlannedOutput{path, what + " " + shown(path) + of, d, scenario});
    };
    if (plan.keepRuleSetReports) {
      for (const std::u16string& stylesheet : plan.ruleSets)
        add(reportPathFor(document.path, stylesheet, folder), "the report",
            PlannedOutput::kAny);
      // Scenarios are numbered across every configuration in turn: configurations of two and three
      // scenarios give 0 and 1, then 2 to 4. The count rises even for a scenario without rule
      // sets, so each number follows the scenario's position.
      size_t scenario = 0;
      for (const ScenarioSet* set : plan.configurations)
        for (const Scenario& each : set->scenarios) {
          for (const std::u16string& stylesheet : each.ruleSets)
            add(reportPathFor(document.path, stylesheet, folder), "the report", scenario);
          ++scenario;
        }
    }
    if (!plan.configurations.empty()) {
      const std::u16string pageFolder =
          plan.htmlDir.empty() ? std::u16string() : reportFolderOf(document, plan.htmlDir);
      const ReportFiles files = reportFiles(document.path, folder, pageFolder, plan.reportPrefix,
                                            plan.reportPostfix);
      add(files.report, "the validation report", PlannedOutput::kAny);
      if (plan.keepReportInput)
        add(files.input, "the validation report's input", PlannedOutput::kAny);
      // An empty HTML name means no HTML is written, so nothing is planned for it.
      if (!files.html.empty())
        add(files.html, "the validation report's HTML", PlannedOutput::kAny);
    }
    if (!places.pagesDir.empty())
      add(pagePath(document, places.pagesDir), "the page", PlannedOutput::kAny);
  }
  return outputs;
}

std::vector<CallInput> callInputs(const CheckPlan& plan,
                                  const std::vector<InputDocument>& documents) {
  std::vector<CallInput> inputs;
  for (const InputDocument& document : documents)
    inputs.push_back(CallInput{document.path, "the document " + shown(document.path), {}});
  auto add = [&inputs](const std::u16string& path, const char* what) {
    // Empty paths are skipped, so a configuration or scenario lacking one of these files adds
    // nothing.
    if (!path.empty())
      inputs.push_back(CallInput{path, std::string(what) + " " + shown(path), {}});
  };
  for (const std::u16string& stylesheet : plan.ruleSets)
    add(stylesheet, "the rule set");
  for (const ScenarioSet* set : plan.configurations) {
    add(set->file, "the configuration");
    add(set->noScenarioReport, "the report stylesheet");
    for (const Scenario& scenario : set->scenarios) {
      for (const std::u16string& schema : scenario.schemas)
        add(schema, "the schema");
      for (const std::u16string& stylesheet : scenario.ruleSets)
        add(stylesheet, "the rule set");
      add(scenario.reportStylesheet, "the report stylesheet");
    }
  }
  return inputs;
}

std::string outputClash(const std::vector<CallInput>& inputs,
                        const std::vector<PlannedOutput>& outputs) {
  std::map<IdentityKey, const CallInput*> read;
  for (const CallInput& input : inputs) {
    // An input without a path, such as redirected standard input, brings its identity along
    // instead of a name to look up.
    const FileIdentity identity = input.path.empty() ? input.identity : fileIdentity(input.path);
    if (identity.exists)
      read.emplace(IdentityKey(identity.device, identity.index), &input);
  }
  // Outputs by the file they name; several only where they are
  // alternatives of one document (or one output planned twice).
  std::map<IdentityKey, std::vector<const PlannedOutput*>> existing;
  std::map<std::u16string, std::vector<const PlannedOutput*>> planned;
  for (const PlannedOutput& output : outputs) {
    FileIdentity identity;
    const auto [exists, path] = fileKey(output.path, &identity);
    const IdentityKey key(identity.device, identity.index);
    // Only an existing output can be an input, because inputs that do not exist were never entered
    // in read.
    if (exists) {
      if (auto found = read.find(key); found != read.end())
        return output.what + " would overwrite " + found->second->what;
    }
    std::vector<const PlannedOutput*>& same = exists ? existing[key] : planned[path];
    for (const PlannedOutput* other : same) {
      // Two outputs on one file pass only within one document: either two different numbered
      // scenarios (only the matching one writes), or the same what, meaning one output planned
      // twice. R1 of scenario 0 and R2 of scenario 1 of document 0 pass; the same pair over
      // documents 0 and 1 clashes.
      const bool alternatives = other->document == output.document &&
                                ((other->scenario != output.scenario &&
                                  other->scenario != PlannedOutput::kAny &&
                                  output.scenario != PlannedOutput::kAny) ||
                                 other->what == output.what);
      if (!alternatives)
        return other->what + " and " + output.what + " are the same file";
    }
    // The output is added after the comparison, so each output meets every earlier one on the same
    // key exactly once.
    same.push_back(&output);
  }
  return std::string();
}
