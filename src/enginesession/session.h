// The one way the verdict and the validation service reach the XSLT
// engine: a session per thread that runs, typed requests for a transform
// and a schema step, and an outcome per run.
//
// Messages: on Linux a run's messages go to a file that the session reads
// back after the run, the compile's messages apart from the run's. The
// Windows engine DLL writes every message to standard error only: there an
// outcome's messages stay empty and nothing is kept apart, and a request's
// read scope is not handed on (that engine knows no such options).
#ifndef XSLVALIDATE_ENGINESESSION_SESSION_H_
#define XSLVALIDATE_ENGINESESSION_SESSION_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What a run may read besides its source and stylesheet. The Linux engine
// keeps to it: every read of the user's document goes through its guarded
// parser, and a run with folders reads no file outside them. Empty fields
// ask for nothing.
struct ReadScope {
  std::u16string userDocument;          // the user's document, when it is not the run's source
  std::vector<std::u16string> folders;  // the folders the run may read in
};

// A stylesheet parameter that gets the document in `file`; none when
// `name` is empty.
struct DocumentParameter {
  std::string name;
  std::u16string file;
};

// One stylesheet run over one document.
struct TransformRequest {
  std::u16string document;    // the run's source
  std::u16string stylesheet;
  std::u16string output;      // where the result is written
  // Where this run's messages go instead of the session's messages file:
  // they are then in the outcome only, never in the session's collected
  // messages. An empty file: standard error. Unset: the session's.
  std::optional<std::u16string> messagesFile;
  // Whether the engine keeps the source's line and column numbers for the
  // stylesheet to read (an engine that cannot give them ignores this).
  bool keepLines = false;
  // String parameters, name and value (UTF-8), in order. A name that is
  // empty, holds '=' or begins with '-', '+', '?' or '!' refuses the run.
  std::vector<std::pair<std::string, std::string>> parameters;
  DocumentParameter documentParameter;
  ReadScope scope;
};

// A request for `stylesheet` over `document` into `output`, within `scope`;
// nothing else asked.
TransformRequest transformRequest(std::u16string_view document, std::u16string_view stylesheet,
                                  std::u16string_view output, ReadScope scope = {});

// One XML Schema validation of one document against schemas taken together.
struct SchemaRequest {
  std::u16string document;
  std::vector<std::u16string> schemas;  // in the order given, at least one
  std::u16string report;                // where the schema report is written
  std::optional<std::u16string> messagesFile;  // as TransformRequest's
  ReadScope scope;
};

// A request to validate `document` against `schemas` into `report`, within `scope`.
SchemaRequest schemaRequest(std::u16string_view document, std::vector<std::u16string> schemas,
                            std::u16string_view report, ReadScope scope = {});

// What one run gave.
struct RunOutcome {
  int status = 0;  // the engine's status unchanged: 0 on success
  // Whether the run's compile was done (the engine marked its end), even
  // when the run then failed; known only where messages go to a file.
  bool compiled = false;
  std::string compileMessages;  // the compile's (a reused compile's written again)
  std::string runMessages;      // the run's over the document; all, without the mark
  std::string messages;         // everything, compile's first
};

// The messages of a session's runs since they were last taken or cleared,
// from runs whose messages went to the session's messages file.
struct SessionMessages {
  std::string all;
  std::vector<std::string> compile;  // one entry per run with compile messages
  std::string run;
};

// What another thread needs to stop a session's run; taken while the
// session is open, good until it closes.
struct CancelTicket {
  void* thread = nullptr;
};

// How a session operation that a host may lack ended.
enum class SessionResult {
  kDone,
  kFailed,
  kNotAvailable,  // the host's engine has no such call (Windows)
};

// The calling thread's attachment to the engine. Opening attaches the
// thread, closing or destroying the session detaches it; use a session only
// on the thread that opened it (except its CancelTicket).
class EngineSession {
 public:
  EngineSession() = default;
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // Attaches the calling thread to the engine (a server, or a JVM of the
  // process's, as the engine decides). Returns false, after one line on
  // standard error, when no engine could be had. An open session is kept.
  bool open();

  // Attaches the calling thread to an engine server and to nothing else:
  // its runs never go into this process, and a server that retired or died
  // is replaced by a fresh one at the next run. On an open session, keeps
  // its connection while open, else gets a fresh one. kFailed when no
  // server can be had (the session is then closed), kNotAvailable on
  // Windows (the session is left as it was).
  SessionResult openOnServer();

  // Detaches the thread; nothing when the session is not open.
  void close();

  bool isOpen() const { return thread_ != nullptr; }

  // Where the messages of later runs go (Linux), collected after each run;
  // empty: standard error.
  void setMessagesFile(std::u16string file) { messagesFile_ = std::move(file); }
  const std::u16string& messagesFile() const { return messagesFile_; }

  // Runs one request. A closed session runs nothing and gives status 2.
  RunOutcome transform(const TransformRequest& request);
  RunOutcome validateSchema(const SchemaRequest& request);

  // The messages collected so far; taking them leaves none.
  const SessionMessages& messages() const { return collected_; }
  SessionMessages takeMessages() { return std::exchange(collected_, SessionMessages()); }
  void clearMessages() { collected_ = SessionMessages(); }

  // For stopping this session's run from another thread (cancelRun).
  CancelTicket cancelTicket() const { return CancelTicket{thread_}; }

 private:
  // Keeps `outcome`'s messages when they went to the session's file.
  void collect(const RunOutcome& outcome, bool sessionFile);

  void* isolate_ = nullptr;
  void* thread_ = nullptr;  // the engine's handle of the attached thread
  std::u16string messagesFile_;
  SessionMessages collected_;
};

// Stops the run that the session of `ticket` is making on an engine
// server, and fails each later run of it until it is closed and opened
// again. kFailed when its runs are made in this process (they cannot be
// stopped) or the ticket is empty; kNotAvailable on Windows. The session
// must stay open meanwhile.
SessionResult cancelRun(CancelTicket ticket);

// For the program's handler of a signal that is ending it: has the engine
// servers stop the runs they make for this process and remove their
// temporary files, waiting a bounded time (Linux); nothing on Windows,
// whose engine runs in this process. Async-signal-safe.
void stopEngineRunsForSignal();

// True when `messages` (a run's or a session's) say that the engine server
// ended before a run's status came back: the run failed for want of an
// engine, not through its stylesheet. Always false on Windows.
bool saysServerEnded(std::string_view messages);

#endif  // XSLVALIDATE_ENGINESESSION_SESSION_H_
