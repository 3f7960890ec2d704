/*
 * Builds the list of stylesheets and schema sets that a check plan will run, and runs each of them
 * once over a tiny document so the engine server compiles them ahead of real work. warmUpRuns
 * walks the bundled stylesheets first, then the plan's rule sets and configurations, and drops
 * duplicates and empty entries. warmUp needs an open session, a scratch folder and bundled places.
 * It writes the document into a warm-up folder of its own, runs each entry as a transform or a
 * schema validation, and tallies what compiled and what ran. It then removes the folder and clears
 * the session's messages.
 */
#include "verdict/service/daemon_warm_up.h"

#include <algorithm>
#include <filesystem>

#include "verdict/host/host_files.h"
#include "verdict/check/scenarios.h"
#include "verdict/host/shown.h"

namespace {

// A scenario with no schemas or no report runner yields an empty entry, which is dropped here. The
// linear search keeps the first occurrence, so a rule set shared by two scenarios stays where it
// first appeared.
void addOnce(std::vector<WarmUpRun>* runs, WarmUpRun run) {
  if (run.stylesheet.empty() && run.schemas.empty())
    return;
  // Equality compares the stylesheet, the schema list and `lines`, so the same schemas listed in a
  // different set count as a separate run.
  if (std::find(runs->begin(), runs->end(), run) == runs->end())
    runs->push_back(std::move(run));
}

void addStylesheet(std::vector<WarmUpRun>* runs, const std::u16string& stylesheet) {
  addOnce(runs, WarmUpRun{stylesheet, {}});
}

}  // namespace

std::vector<WarmUpRun> warmUpRuns(const CheckPlan& plan, const BundledPlaces& bundled) {
  std::vector<WarmUpRun> runs;
  // The document look stylesheet is always first, unless its place is empty.
  addStylesheet(&runs, bundled.look);
  // The contexts stylesheet is added only when rule sets are named by hand and no configuration is
  // given.
  if (!plan.ruleSets.empty() && plan.configurations.empty())
    addStylesheet(&runs, bundled.contexts);
  if (plan.pageFacts)
    addOnce(&runs, WarmUpRun{bundled.page, {}, true});
  if (!plan.htmlDir.empty() && !plan.configurations.empty())
    addStylesheet(&runs, bundled.explanation);
  for (const std::u16string& ruleSet : plan.ruleSets)
    addStylesheet(&runs, ruleSet);
  for (const ScenarioSet* set : plan.configurations) {
    addStylesheet(&runs, set->matchStylesheet);
    for (const Scenario& scenario : set->scenarios) {
      addOnce(&runs, WarmUpRun{std::u16string(), scenario.schemas});
      for (const std::u16string& ruleSet : scenario.ruleSets)
        addStylesheet(&runs, ruleSet);
      addStylesheet(&runs, scenario.reportRunner);
    }
    addStylesheet(&runs, set->noScenarioRunner);
  }
  return runs;
}

namespace {

// A run's file as the warm-up's words name it: its last segment.
std::string named(const WarmUpRun& run) {
  // A schema entry is named by its first schema: {"/s/ubl.xsd", "/s/common.xsd"} gives "the XML
  // Schemas with " followed by shown("ubl.xsd").
  const std::u16string& file = run.stylesheet.empty() ? run.schemas.front() : run.stylesheet;
  const size_t slash = file.find_last_of(u"/\\");
  const std::string name = shown(slash == std::u16string::npos ? file : file.substr(slash + 1));
  return run.stylesheet.empty() ? "the XML Schemas with " + name : "the stylesheet " + name;
}

}  // namespace

WarmUpOutcome warmUp(const CheckPlan& plan, BatchWorker* worker,
                     const std::function<void()>& beforeRun) {
  WarmUpOutcome outcome;
  // Without bundled places the list stays empty, but the precondition check below still returns a
  // problem.
  const std::vector<WarmUpRun> runs = worker->check.bundled
                                          ? warmUpRuns(plan, *worker->check.bundled)
                                          : std::vector<WarmUpRun>();
  outcome.runs = runs.size();
  // In a folder of its own: nothing a check left in the scratch folder
  // (a report step's input) is beside the tiny document.
  const std::u16string folder = inFolder(worker->check.scratch, u"warm-up");
  const std::u16string document = inFolder(folder, u"warm-up.xml");
  const std::u16string output = inFolder(folder, u"warm-up-output.xml");
  if (!worker->session.isOpen() || worker->check.scratch.empty() || !worker->check.bundled ||
      !makeFolders(folder) || !writeWholeFile(document, "<warm-up/>\n").empty()) {
    outcome.problem = "no engine or temporary folder to warm up with";
    return outcome;
  }
  for (const WarmUpRun& run : runs) {
    beforeRun();
    TransformRequest transform = transformRequest(document, run.stylesheet, output);
    transform.keepLines = run.lines;
    const RunOutcome ran =
        run.stylesheet.empty()
            ? worker->session.validateSchema(schemaRequest(document, run.schemas, output))
            : worker->session.transform(transform);
    const int status = ran.status;
    // A schema step has no mark between compile and run: its failure is
    // that the schemas could not be read or compiled.
    const bool compiled = status == 0 || (!run.stylesheet.empty() && ran.compiled);
    outcome.compiled += compiled;
    outcome.ran += status == 0;
    // Only the first failing run is described; later failures still change the counts.
    if (status != 0 && outcome.problem.empty())
      outcome.problem = named(run) + (compiled ? " failed on the warm-up document"
                                               : " could not be compiled");
  }
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the warm-up.
  std::filesystem::remove_all(fsPath(folder), ignored);
  // What the tiny document made the rule sets say is no document's.
  worker->session.clearMessages();
  return outcome;
}
