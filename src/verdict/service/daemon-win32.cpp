// The validation service is not offered on Windows.
#include <cstdio>

#include "verdict/service/daemon.h"
#include "verdict/result/statuses.h"

// Clears the token so no caller keeps a stale one, and gives the refusal as the problem text.
std::string readTokenFile(const std::u16string&, std::string* token) {
  token->clear();
  return "the service is not offered on Windows";
}

int runDaemon(const LoadedPlan&, const DaemonSettings&, const PlanLoader&) {
  // The only answer: every daemon start ends here with a usage error.
  std::fputs("xslvalidate-verdict: --daemon is not offered on Windows\n", stderr);
  return kUsageError;
}
