/*
 * EngineSession turns typed requests into calls on the engine bridge for the thread that opened
 * it. open has the bridge's createIsolate fill an EngineEnvironment and keeps its isolate and
 * thread handles, and close detaches that thread again. Each run builds a fresh environment from
 * those handles and a messages file, and read rules from the request. It calls the bridge, turns
 * what the bridge left in the environment into a RunOutcome, and keeps the messages in the session
 * only when the request named no messages file of its own. The two session_host switches decide
 * what each host's engine is handed.
 */
#include "enginesession/session.h"

#include "engine/bridge.h"
#include "enginesession/session_host.h"

namespace {

// The bridge's handles and messages file for one run of a session.
EngineEnvironment environmentFor(void* isolate, void* thread, const std::u16string& sessionFile,
                                 const std::optional<std::u16string>& requestFile) {
  EngineEnvironment environment{};
  environment.isolate = static_cast<graal_isolate_t*>(isolate);
  environment.thread = static_cast<graal_isolatethread_t*>(thread);
  if (engineTakesMessagesFile())
    environment.messagesFile = requestFile.value_or(sessionFile);
  return environment;
}

// The bridge's read rules for `scope` and `parameter`; the scope only where
// the engine keeps to it.
ReadRules rulesFor(const ReadScope& scope, const DocumentParameter& parameter) {
  ReadRules rules;
  // Where this is false (Windows), document and folders stay empty, yet the document parameter
  // below is still handed on, as "+doc=u.xml".
  if (engineTakesReadScope()) {
    rules.document = scope.userDocument;
    rules.scope = scope.folders;
  }
  rules.parameter = parameter.name;
  rules.parameterFile = parameter.file;
  return rules;
}

// The outcome of a run with `status` whose messages the bridge read into
// `environment` (one run's: its lists were empty before).
RunOutcome outcomeOf(int status, EngineEnvironment* environment) {
  RunOutcome outcome;
  outcome.status = status;
  outcome.compiled = environment->lastRunCompiled;
  // The compile's messages arrive as a list and are joined in order into one string. The other two
  // are moved, which empties this run's local environment and nothing else.
  for (std::string& compile : environment->compileMessages)
    outcome.compileMessages += compile;
  outcome.runMessages = std::move(environment->runMessages);
  outcome.messages = std::move(environment->messages);
  return outcome;
}

}  // namespace

TransformRequest transformRequest(std::u16string_view document, std::u16string_view stylesheet,
                                  std::u16string_view output, ReadScope scope) {
  TransformRequest request;
  request.document = document;
  request.stylesheet = stylesheet;
  request.output = output;
  request.scope = std::move(scope);
  return request;
}

SchemaRequest schemaRequest(std::u16string_view document, std::vector<std::u16string> schemas,
                            std::u16string_view report, ReadScope scope) {
  SchemaRequest request;
  request.document = document;
  request.schemas = std::move(schemas);
  request.report = report;
  request.scope = std::move(scope);
  return request;
}

EngineSession::~EngineSession() {
  close();
}

bool EngineSession::open() {
  // A second open on an open session creates nothing: one "create" call, not two.
  if (isOpen())
    return true;
  EngineEnvironment environment{};
  // On a nonzero status both handles stay null, so isOpen stays false and close later detaches
  // nothing.
  if (createIsolate(&environment) != 0)
    return false;
  isolate_ = environment.isolate;
  thread_ = environment.thread;
  return true;
}

void EngineSession::close() {
  if (!isOpen())
    return;
  // Only the thread is detached; the isolate handle is merely cleared.
  graal_detach_thread(static_cast<graal_isolatethread_t*>(thread_));
  thread_ = nullptr;
  isolate_ = nullptr;
}

RunOutcome EngineSession::transform(const TransformRequest& request) {
  // Status 2 with every other field at its default; the bridge is never called.
  if (!isOpen())
    return RunOutcome{2};
  EngineEnvironment environment =
      environmentFor(isolate_, thread_, messagesFile_, request.messagesFile);
  TransformRun run;
  run.input = request.document;
  run.stylesheet = request.stylesheet;
  run.output = request.output;
  run.lines = request.keepLines;
  run.parameters = request.parameters;
  run.rules = rulesFor(request.scope, request.documentParameter);
  const RunOutcome outcome = outcomeOf(runTransformRun(&environment, run), &environment);
  // An unset messagesFile means the messages went to the session's file, so they are collected; a
  // set one, even empty, keeps them out.
  collect(outcome, !request.messagesFile);
  return outcome;
}

RunOutcome EngineSession::validateSchema(const SchemaRequest& request) {
  if (!isOpen())
    return RunOutcome{2};
  EngineEnvironment environment =
      environmentFor(isolate_, thread_, messagesFile_, request.messagesFile);
  const int status = runSchemaValidation(&environment, request.document, request.schemas,
                                         request.report, rulesFor(request.scope, {}));
  const RunOutcome outcome = outcomeOf(status, &environment);
  collect(outcome, !request.messagesFile);
  return outcome;
}

void EngineSession::collect(const RunOutcome& outcome, bool sessionFile) {
  // The outcome has already been returned to the caller whole; only the session's copy is skipped.
  if (!sessionFile)
    return;
  collected_.all += outcome.messages;
  // "compile" gains one entry per run that had compile messages, while "all" and "run" just grow
  // as single strings.
  if (!outcome.compileMessages.empty())
    collected_.compile.push_back(outcome.compileMessages);
  collected_.run += outcome.runMessages;
}
