// The session on the Linux engine library: it takes read scopes and a
// messages file, and has the calls of a long-lived caller (engine_service.h).
#include "enginesession/session.h"

#include "engine/engine_service.h"
#include "enginesession/session_host.h"

bool engineTakesReadScope() {
  return true;
}

bool engineTakesMessagesFile() {
  return true;
}

SessionResult EngineSession::openOnServer() {
  auto* thread = static_cast<graal_isolatethread_t*>(thread_);
  if (xslvalidate_attach_to_server(&thread) != 0) {
    // A thread whose server closed its connection is detached from it.
    close();
    return SessionResult::kFailed;
  }
  thread_ = thread;
  return SessionResult::kDone;
}

bool saysServerEnded(std::string_view messages) {
  return messages.find(XSLVALIDATE_SERVER_LOST_MESSAGE) != std::string_view::npos;
}

void stopEngineRunsForSignal() {
  xslvalidate_interrupt_cleanup();
}

SessionResult cancelRun(CancelTicket ticket) {
  if (ticket.thread == nullptr ||
      xslvalidate_stop_run(static_cast<graal_isolatethread_t*>(ticket.thread)) != 0)
    return SessionResult::kFailed;
  return SessionResult::kDone;
}
