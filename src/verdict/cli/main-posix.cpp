// Entry point of xslvalidate-verdict on POSIX hosts: arguments arrive as
// bytes and are decoded as UTF-8 into the tool's UTF-16 path text.
#include <signal.h>

#include <string>
#include <vector>

#include "enginesession/session.h"
#include "host/arguments.h"
#include "host/end_by_signal.h"
#include "verdict/cli/verdict.h"
#include "verdict/host/scratch_guard.h"

namespace {

// The program's one handler of the signals that end it: its scratch
// folders and held files removed (which also tells its workers to begin
// nothing more), the engine servers' runs for it stopped and their
// temporary files removed, then what those runs put in place in the
// meantime removed too, and the signal ends it as it would have. (The
// validation service puts a handler of its own over SIGTERM and SIGINT,
// which drains instead.)
void endingSignal(int signal) {
  removeScratchForSignal();
  stopEngineRunsForSignal();
  removeScratchForSignal();
  endBySignal(signal);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output is a failed write (status 4, scratch
  // removed), never the end of the process by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  prepareScratchCleanup();
  handleEndingSignals(endingSignal);
  std::vector<std::u16string> arguments;
  arguments.reserve(argc);
  for (int i = 0; i < argc; ++i)
    arguments.push_back(decodeArgument(argv[i]));
  return runVerdict(arguments);
}
