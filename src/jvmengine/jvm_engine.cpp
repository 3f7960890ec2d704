// The five engine calls on Saxon-HE, every run made by an engine server:
// the user's shared one or a private one, this caller's alone. This library
// holds no JVM; the JVM lives in the server program.
//
// graal_create_isolate connects to the user's shared engine server
// (client.h); when this caller cannot be served by it (XSLVALIDATE_SERVER
// is "off", a heap setting, limits of a process of its own, another
// context, no server to be had) it starts a private server instead. A run
// the shared server cannot make as this process would (an option it cannot
// keep to the run, a name of this process's own, decided before the run;
// or one it hands back before anything of it reached this caller) is made
// by a private server too, started when first needed. XSLVALIDATE_DEBUG
// names the route of every run ("engine run served by ...").
//
// Handles: the isolate thread is the calling thread's session (a
// thread-local record of its server connections); the isolate is its
// first connection; processor data is a handle from
// option_list.h, which the run takes (one run per list; a later run with
// the same handle fails as unknown processor data). A second graal_create_isolate on a thread returns its open
// session; "attached" is the library's own record: the caller's threads
// never enter the JVM themselves, each run does on a thread of its own
// (in the server). Statuses of j_run_transform: 0
// success, 2 a run that failed (as the engine's command line exits), 1 a
// call the engine cannot serve (no server could be started, thread not
// attached, unknown processor data).
//
// No C++ exception leaves these calls. The capacity given to
// createProcessorDataWithCapacity is a hint only.
//
// Besides the transform ("-s:", "-xsl:", "-o:"), j_run_transform runs the
// schema step: with "-s:<document>", one or more "-xsd:<schema file>" and
// "-o:<report>" (any order, no "-xsl:") it validates the document against
// the schemas taken together and writes a schema report,
//   <schema-report xmlns="urn:xslvalidate:schema-report" valid="true|false">
//   <finding severity="warning|error|fatal" line="N" column="N">message</finding>...
//   </schema-report>
// in UTF-8, one finding per problem in document order (line and column 0
// when unknown; a document not well-formed or refused as hostile gives a
// fatal finding). Status 0 once the report is written, valid or not; 2
// with one line on standard error when a schema cannot be read or
// compiled, the document is missing or not a regular file, or the report
// cannot be written. Any run may add "-err:<file>": what it would write on
// standard error goes to that file instead (created or truncated). A
// transform may add "-l:on": its source document keeps line and column
// numbers, which its stylesheet reads with line-number($node) and
// column-number($node) in the namespace urn:xslvalidate:source-lines
// (both -1 without the option).
// doc/schema-step.md has the whole of it.
//
// Option values are file names as UTF-8. One that is not valid UTF-8 is
// refused (status 2), never opened under a substitute name. Relative names
// are taken against the caller's current directory (on a private server, the
// one it had when that server started), so callers should not change
// directory after graal_create_isolate.
// The library is built with hidden visibility; only these five calls and
// the three of engine_service.h are exported (exports.map keeps it so).
#pragma GCC visibility push(default)
#include "engine/engine_api.h"
#include "engine/engine_service.h"
#pragma GCC visibility pop

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "client.h"
#include "jvmcore/debug.h"
#include "jvmcore/interrupt_cleanup.h"
#include "jvmcore/utf16.h"
#include "option_list.h"
#include "run_messages.h"
#include "text/escaped.h"

namespace {

// What a thread handle stands for: the calling thread's session with the
// engine, a connection to the user's shared engine server, or to a private
// one, or both (the private one for the runs the shared one cannot make).
// Each thread has one record, and its handle is the record's address: a
// handle is taken only on its own thread and only while open, which is
// told by comparing addresses, never by reading through a handle that may
// be stale or foreign.
struct Session {
  bool open = false;
  ServerConnection* shared = nullptr;    // the user's engine server, if it serves this caller
  ServerConnection* ownServer = nullptr;  // a private engine server, once one was needed
  std::string whyPrivate;  // why this caller's runs go to a private server (no shared one)
  bool serverOnly = false;  // xslvalidate_server_only: keeps to the shared server
  // Set by xslvalidate_stop_run, from another thread: every later run
  // fails, whichever server it would go to, until the thread detaches.
  std::atomic<bool> stopped{false};
  // Held to replace or close a connection, and by xslvalidate_stop_run
  // from another thread, so that a stop never reaches a closed connection.
  std::mutex serverLock;
};
thread_local Session tSession;

graal_isolatethread_t* handleOf(Session* session) {
  return reinterpret_cast<graal_isolatethread_t*>(session);
}

// The calling thread's open session when `thread` is its handle; nullptr
// otherwise (another thread's handle, a closed one, or none).
Session* openSession(graal_isolatethread_t* thread) {
  if (!thread || thread != handleOf(&tSession) || !tSession.open) return nullptr;
  return &tSession;
}

// Reports on standard error that `call` failed inside (out of memory or
// another C++ exception) and returns `result`.
template <typename T>
T failedCall(const char* call, T result) {
  std::fprintf(stderr, "%s: failed inside the engine library (out of memory?)\n", call);
  return result;
}

// Gives `session` a fresh connection to the shared engine server, closing
// the one it had: up to `tries` connects, a moment apart. False, the
// session unchanged, when none could be had.
bool connectAnew(Session* session, int tries) {
  ServerConnection* fresh = connectToEngineServer();
  for (int i = 1; !fresh && i < tries; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * i));
    fresh = connectToEngineServer();
  }
  if (!fresh) return false;
  std::lock_guard lock(session->serverLock);
  if (session->shared) closeServerConnection(session->shared);
  session->shared = fresh;
  session->open = true;
  return true;
}

// Gives `session` its private engine server unless it has one; false with
// the reason on standard error when none could be started.
bool havePrivateServer(Session* session) {
  if (session->ownServer) return true;
  std::string failure;
  ServerConnection* started = startPrivateEngineServer(&failure);
  if (!started) {
    std::fprintf(stderr, "jvmengine: no private engine server could be started: %s\n",
                 failure.c_str());
    return false;
  }
  std::lock_guard lock(session->serverLock);
  session->ownServer = started;
  session->open = true;
  return true;
}

// Closes every connection of `session` (a private server ends with it).
void closeSession(Session* session) {
  std::lock_guard lock(session->serverLock);
  if (session->shared) closeServerConnection(session->shared);
  if (session->ownServer) closeServerConnection(session->ownServer);
  session->shared = nullptr;
  session->ownServer = nullptr;
  session->open = false;
  session->serverOnly = false;
  session->stopped = false;
  session->whyPrivate.clear();
}

// Tells the caller what became of a run that did not end on its server.
void tellEnd(const std::vector<std::string>& options, const ServerRun& run) {
  if (run.state == ServerRunState::kLost) {
    tellRun(options, RunMessageMoment::kAfterTheRun, XSLVALIDATE_SERVER_LOST_MESSAGE);
  } else if (run.state == ServerRunState::kStopped) {
    tellRun(options, RunMessageMoment::kAfterTheRun, "jvmengine: the run was stopped by its caller");
  }
}

// The body of j_run_transform.
int runTransform(graal_isolatethread_t* thread, long long processorData) {
  Session* session = openSession(thread);
  if (!session) {
    std::fputs("j_run_transform: the calling thread is not attached to the engine\n", stderr);
    return 1;
  }
  const auto options = takeOptions(processorData);  // the run owns its list
  if (!options) {
    std::fprintf(stderr, "j_run_transform: unknown processor data %lld\n", processorData);
    return 1;
  }
  for (const std::string& option : *options) {
    if (!utf8ToUtf16(option)) {
      tellRun(*options, RunMessageMoment::kBeforeTheRun,
              "Cannot represent the file name in option " + escaped(option) +
                  ": it is not valid UTF-8, and the engine takes file names only as Unicode text");
      return 2;
    }
  }
  if (session->stopped) {
    tellEnd(*options, {ServerRunState::kStopped, 2});
    return 2;
  }
  // The route is decided before the run: the shared server when it serves
  // this caller and can make this run as this process would, else a
  // private server, and every run says which and why.
  std::string whyPrivate =
      session->shared ? whyRunNeedsOwnProcess(*options) : session->whyPrivate;
  if (session->shared && whyPrivate.empty()) {
    ServerRun run = runOnEngineServer(session->shared, *options);
    // The server retired or went away before the run: the next one takes
    // it (a retiring server's warm successor, or one that connecting
    // starts when none listens), as a JVM of the caller's own would start
    // cold. A caller tries once, so a stuck server costs it one wait; a
    // server-only one a few times, a moment apart, as a retiring server
    // may still take a connection it then closes.
    const int reconnects = session->serverOnly ? 5 : 1;
    for (int tries = 0; tries < reconnects && run.state == ServerRunState::kNotStarted &&
                        serverConnectionLost(session->shared);
         ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 * tries));
      debugLine("the engine server closed the connection: connecting anew");
      if (!connectAnew(session, 1)) break;
      run = runOnEngineServer(session->shared, *options);
    }
    if (run.state != ServerRunState::kNotStarted) {
      tellEnd(*options, run);
      debugLine("engine run served by the engine server (process %d)",
                serverProcessOf(session->shared));
      return run.status;
    }
    if (session->serverOnly && serverConnectionLost(session->shared)) {
      debugLine("engine run: none (%s; this caller keeps to the shared engine server)",
                run.whyNotStarted.c_str());
      tellRun(*options, RunMessageMoment::kBeforeTheRun,
              "jvmengine: no engine server took the run, and this caller runs only on the "
              "shared one; the run counts as failed");
      return 2;
    }
    // Nothing of it reached this caller: a private server makes it.
    whyPrivate = run.whyNotStarted;
  }
  if (!havePrivateServer(session)) return 1;
  // Said before the run, as a private server never hands a run back: the
  // line comes before anything the run writes.
  debugLine("engine run served by a private engine server (%s) (process %d)", whyPrivate.c_str(),
            serverProcessOf(session->ownServer));
  ServerRun run = runOnEngineServer(session->ownServer, *options);
  if (run.state == ServerRunState::kNotStarted) {
    // The private server went away before the run (it was killed): the
    // run counts as failed, as a run whose process ended.
    debugLine("the private engine server did not start the run (%s)", run.whyNotStarted.c_str());
    tellRun(*options, RunMessageMoment::kBeforeTheRun, XSLVALIDATE_SERVER_LOST_MESSAGE);
    return 2;
  }
  tellEnd(*options, run);
  return run.status;
}

}  // namespace

extern "C" {

// No C++ exception crosses these calls: each body runs inside a catch-all
// that reports the failure on standard error and returns the call's failure
// value.

int graal_create_isolate(graal_create_isolate_params_t*, graal_isolate_t** isolate,
                         graal_isolatethread_t** thread) {
  try {
    // A thread that has a session already keeps it. One the shared server
    // cannot serve gets its private server now, so that a caller that
    // cannot have one learns it here, as it learnt a JVM failed to start.
    if (!tSession.open) {
      std::string whyNot;
      if (ServerConnection* server = connectToEngineServer(&whyNot)) {
        std::lock_guard lock(tSession.serverLock);
        tSession.shared = server;
        tSession.open = true;
      } else {
        tSession.whyPrivate = whyNot;
        if (!havePrivateServer(&tSession)) return 1;
      }
    }
    if (isolate) {
      *isolate = reinterpret_cast<graal_isolate_t*>(tSession.shared ? tSession.shared
                                                                    : tSession.ownServer);
    }
    if (thread) *thread = handleOf(&tSession);
    return 0;
  } catch (...) {
    return failedCall("graal_create_isolate", 1);
  }
}

int graal_detach_thread(graal_isolatethread_t* thread) {
  try {
    Session* session = openSession(thread);
    if (!session) return 1;
    closeSession(session);
    return 0;
  } catch (...) {
    return failedCall("graal_detach_thread", 1);
  }
}

void xslvalidate_interrupt_cleanup(void) {
  cleanUpForInterrupt();
}

int xslvalidate_stop_run(graal_isolatethread_t* thread) {
  try {
    // Another thread's session: read through its handle, which its owner
    // keeps attached for as long as this call may come (engine_service.h);
    // its lock keeps the connections from being replaced meanwhile. Both
    // are stopped: the run is on one of them.
    Session* session = reinterpret_cast<Session*>(thread);
    if (!session) return 1;
    std::lock_guard lock(session->serverLock);
    if (!session->shared && !session->ownServer) return 1;
    session->stopped = true;
    if (session->shared) stopServerRun(session->shared);
    if (session->ownServer) stopServerRun(session->ownServer);
    return 0;
  } catch (...) {
    return failedCall("xslvalidate_stop_run", 1);
  }
}

int xslvalidate_server_only(graal_isolatethread_t* thread) {
  try {
    Session* session = openSession(thread);
    if (!session) return 1;
    session->serverOnly = true;
    debugLine("this thread's runs keep to the shared engine server when it serves this caller");
    return 0;
  } catch (...) {
    return failedCall("xslvalidate_server_only", 1);
  }
}

int xslvalidate_attach_to_server(graal_isolatethread_t** thread) {
  try {
    // A caller whose runs need a JVM of its own (XSLVALIDATE_SERVER=off,
    // a heap setting, a limit that counts its whole process) gets its
    // private server, started anew when the last one ended.
    if (const char* why = whyCallerNeedsOwnServer()) {
      if (tSession.ownServer && serverConnectionLost(tSession.ownServer)) closeSession(&tSession);
      tSession.whyPrivate = why;
      if (!havePrivateServer(&tSession)) return 1;
      tSession.serverOnly = true;
      if (thread) *thread = handleOf(&tSession);
      return 0;
    }
    // A thread whose runs go to a private server for another reason keeps
    // them there.
    if (tSession.open && !tSession.shared) return 1;
    if (!tSession.open || serverConnectionLost(tSession.shared)) {
      // A few tries: a server that is ending (stopped, or retiring) may
      // still take a connection it then closes.
      if (!connectAnew(&tSession, 4)) {
        debugLine("no engine server could be had; no private one is started for this caller");
        return 1;
      }
    }
    tSession.serverOnly = true;
    if (thread) *thread = handleOf(&tSession);
    return 0;
  } catch (...) {
    return failedCall("xslvalidate_attach_to_server", 1);
  }
}

long long createProcessorDataWithCapacity(graal_isolatethread_t*, int capacity) {
  try {
    return newOptionList(capacity);
  } catch (...) {
    return failedCall("createProcessorDataWithCapacity", 0);
  }
}

void addProcessorProperty(graal_isolatethread_t*, long long processorData, char* option) {
  try {
    if (!option || !appendOption(processorData, option)) {
      std::fprintf(stderr, "addProcessorProperty: unknown processor data %lld or no option\n",
                   processorData);
    }
  } catch (...) {
    failedCall("addProcessorProperty", 0);
  }
}

int j_run_transform(graal_isolatethread_t* thread, long long processorData) {
  try {
    return runTransform(thread, processorData);
  } catch (...) {
    return failedCall("j_run_transform", 1);
  }
}

}  // extern "C"
