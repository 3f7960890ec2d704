// The engine library's side of the engine servers: finds or starts the
// user's shared server, or starts a private one for this caller alone, and
// hands them runs. Every failure of the shared server before a run has
// started there means "run on a private server instead", never a failed
// run.
#ifndef XSLVALIDATE_JVMENGINE_CLIENT_H_
#define XSLVALIDATE_JVMENGINE_CLIENT_H_

#include <string>
#include <vector>

struct ServerConnection;

// Connects to the calling user's engine server of this build and of this
// process's context (caller_context.h), starting one (detached) when none
// listens, unless XSLVALIDATE_SERVER is "off", the caller sets
// XSLVALIDATE_MAX_HEAP (a setting of a JVM of its own, which a shared
// server cannot honour), or its limits need a process of its own
// (limitsNeedOwnProcess). nullptr whenever the server cannot be had or
// refuses this caller (for example a socket directory of the wrong owner
// or mode, another umask, another context) or does not answer within a few
// seconds: the caller's runs then go to a private server. Writes nothing
// to standard error but, with the debug switch on (debug.h), a line saying
// which server it connected to or started, or why not; that reason is also
// put in `*whyNot` when given.
ServerConnection* connectToEngineServer(std::string* whyNot = nullptr);

// Why this caller's runs need a JVM of its own, whatever the shared server
// (XSLVALIDATE_SERVER=off, XSLVALIDATE_MAX_HEAP, a limit that counts a
// whole process); nullptr when the shared server may serve it.
const char* whyCallerNeedsOwnServer();

// Starts a private engine server: a child of this process running the
// server program beside the library in its private mode, connected by a
// socket pair (no name anywhere), in this process's session and process
// group, with its current folder, environment, limits, namespaces, ids,
// umask, standard streams and every descriptor not marked close-on-exec,
// and sent SIGTERM should the calling thread end (PR_SET_PDEATHSIG). It
// serves this caller alone and ends when the connection is closed. Waits
// until its JVM is up. nullptr with the reason in `*failure` when it could
// not be started (what the server said is on standard error).
ServerConnection* startPrivateEngineServer(std::string* failure);

// Whether `connection` is to a private server (startPrivateEngineServer).
bool isPrivateServer(const ServerConnection* connection);

// Why a run with `options` must be made by a private server although the
// shared server serves this caller, decided before the run; empty when the
// shared server can make it. Such a run has an option the shared server
// cannot keep to it (anything the run's record has no field for), names a
// file that reaches this process's own entries (own_names.h: /proc/self,
// /dev/stdin, ...), or is made in a current folder whose name is not
// UTF-8.
std::string whyRunNeedsOwnProcess(const std::vector<std::string>& options);

// What became of a run handed to the server.
enum class ServerRunState {
  kRan,         // the server ran it; `status` is its status
  kNotStarted,  // nothing of it was done: run it on a private server
  kLost,        // the server went away during the run; `status` is 2,
                // and the caller says why
  kStopped,     // stopServerRun ended it, or it came after; `status` is 2
};
struct ServerRun {
  ServerRunState state = ServerRunState::kNotStarted;
  int status = 2;
  std::string whyNotStarted;  // kNotStarted: why the server did not run it
};

// The process id of the server at the other end of `connection`.
int serverProcessOf(const ServerConnection* connection);

// Hands the run with `options` (UTF-8 "-s:", "-xsl:", "-o:" options) to the
// server, with this process's standard error, and waits for the status; a
// shared server also gets the run's record (never the options themselves),
// this process's current directory (for relative names), its environment
// and its time zone, a private one the options as given. Runs the shared
// server cannot make as this process would come back kNotStarted, nothing
// of them having reached this caller: one whose options have no record
// (whyRunNeedsOwnProcess says so before), one the server hands back (it
// reads this process's own names or a system property only this process
// can tell, a stylesheet with static constructs, the server's memory ran
// out); so does a run the server does not take within a few seconds, and
// every run once the connection has failed; the reason is in
// `whyNotStarted`. A private server never hands a run back. The debug
// switch goes with the run, whose trace lines come back on standard error.
ServerRun runOnEngineServer(ServerConnection* connection, const std::vector<std::string>& options);

// Stops the run `connection` is making, from any thread: the connection is
// shut, so the server stops the run and removes its temporary files, and
// that run and every later one on `connection` come back kStopped (never
// made elsewhere). Call it only while `connection` is open; close it and
// connect anew to run again.
void stopServerRun(ServerConnection* connection);

// Whether `connection` failed before a run started (the server closed it:
// retired, or gone), as opposed to one stopped by stopServerRun.
bool serverConnectionLost(const ServerConnection* connection);

// Ends the conversation and frees `connection`; a private server is
// waited for until it has ended.
void closeServerConnection(ServerConnection* connection);

#endif  // XSLVALIDATE_JVMENGINE_CLIENT_H_
