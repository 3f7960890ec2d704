// The session on the Windows engine DLL: its five calls only. It writes
// every message to standard error and knows no read scope; it has no engine
// server to attach to and no way to stop a run.
#include "enginesession/session.h"

#include "enginesession/session_host.h"

bool engineTakesReadScope() {
  return false;
}

bool engineTakesMessagesFile() {
  return false;
}

SessionResult EngineSession::openOnServer() {
  return SessionResult::kNotAvailable;
}

bool saysServerEnded(std::string_view) {
  return false;
}

void stopEngineRunsForSignal() {}

SessionResult cancelRun(CancelTicket) {
  return SessionResult::kNotAvailable;
}
