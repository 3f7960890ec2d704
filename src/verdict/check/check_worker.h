// What a worker that checks documents holds: its engine connection, its
// scratch folder, and where the verdict's own stylesheets were placed.
#ifndef XSLVALIDATE_VERDICT_CHECK_CHECK_WORKER_H_
#define XSLVALIDATE_VERDICT_CHECK_CHECK_WORKER_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "enginesession/session.h"

// Where the verdict's own stylesheets (bundled_stylesheets.h) are run
// from for one call or one service: placed once, before any worker checks,
// and only read after that, by every worker alike. The engine server keeps
// a compile by its stylesheet's path, so one place for all workers means
// one compile of each.
struct BundledPlaces {
  std::u16string look, contexts, explanation, page;
  std::string problem;  // why they could not be placed; empty when they were
};

// Places every bundled stylesheet: keptStylesheet's file where there is
// one (shared with this user's other calls), else a copy in `folder`,
// which the caller keeps for as long as `places` is used and removes
// after. Sets `places->problem` when a copy could not be written.
void placeBundledStylesheets(std::u16string_view folder, BundledPlaces* places);

// One worker's engine connection and private scratch folder. A worker
// checks one document at a time; several workers may check at once, each
// on its own thread, with the same bundled stylesheets.
struct CheckWorker {
  EngineSession* session = nullptr;  // open; null: no engine
  std::u16string scratch;
  const BundledPlaces* bundled = nullptr;  // the call's; set before the first check
  // Per rule set by hand: the namespaces its rules' contexts name (empty
  // when they name none), or nullopt when the rule set could not be read
  // as XML; worked out once per worker.
  std::map<std::u16string, std::optional<std::vector<std::string>>> ruleContexts;
  // The name the next document's validation report gives it as its
  // documentReference (the service's: the name the request gave); empty:
  // its file: URI.
  std::string documentReference;
};

#endif  // XSLVALIDATE_VERDICT_CHECK_CHECK_WORKER_H_
