/*
 * Implements the engine's C calls and the long-lived caller's calls by recording each one into a
 * single process-wide RecordingEngine, whose status fields and callbacks a test sets beforehand.
 * createProcessorDataWithCapacity appends a RecordedRun and returns its 1-based position as the
 * handle, by which addProcessorProperty and j_run_transform find it again. A call made with a
 * thread other than the one graal_create_isolate hands out is recorded with "on bad thread".
 */
#include "engine/recording_engine_test_support.h"

#include "engine/engine_api.h"
#include "engine/engine_service.h"

namespace {

RecordingEngine engine;
// Only the addresses of these two tokens matter: they serve as the isolate and thread handles.
int isolateToken;
int threadToken;

}  // namespace

RecordingEngine& recordingEngine() { return engine; }

RecordingEngine& resetRecordingEngine() {
  // Replaces every field, so the calls, runs and callbacks of an earlier test are gone, while
  // callers keep the same object.
  engine = RecordingEngine();
  return engine;
}

void* recordingEngineThread() { return &threadToken; }

extern "C" {

int graal_create_isolate(graal_create_isolate_params_t* params,
                         graal_isolate_t** isolate,
                         graal_isolatethread_t** thread) {
  engine.calls.push_back(params ? "create with params" : "create");
  // On a failing status neither out-parameter is written.
  if (engine.createStatus != 0)
    return engine.createStatus;
  *isolate = reinterpret_cast<graal_isolate_t*>(&isolateToken);
  *thread = reinterpret_cast<graal_isolatethread_t*>(&threadToken);
  return 0;
}

int graal_detach_thread(graal_isolatethread_t* thread) {
  engine.calls.push_back("detach");
  engine.detachedThread = thread;
  return engine.detachStatus;
}

long long createProcessorDataWithCapacity(graal_isolatethread_t* thread,
                                          int capacity) {
  engine.calls.push_back(thread == recordingEngineThread() ? "data"
                                                           : "data on bad thread");
  RecordedRun run;
  run.capacity = capacity;
  engine.runs.push_back(run);
  // Example: the third run gets handle 3, which addProcessorProperty looks up at runs index 2.
  return static_cast<long long>(engine.runs.size());  // 1-based handle
}

void addProcessorProperty(graal_isolatethread_t* thread,
                          long long processorData, char* option) {
  engine.calls.push_back(thread == recordingEngineThread() ? "add"
                                                           : "add on bad thread");
  // The option is copied into a std::string here, so the caller's buffer need only last for this
  // call.
  engine.runs.at(processorData - 1).options.push_back(option);
}

int j_run_transform(graal_isolatethread_t* thread, long long processorData) {
  engine.calls.push_back(thread == recordingEngineThread() ? "run"
                                                           : "run on bad thread");
  RecordedRun& run = engine.runs.at(processorData - 1);
  run.ran = true;
  // whileRunning sees the run before runStatus picks its status.
  if (engine.whileRunning)
    engine.whileRunning(run);
  return engine.runStatus ? engine.runStatus(run) : 0;
}

int xslvalidate_stop_run(graal_isolatethread_t* thread) {
  engine.calls.push_back("stop");
  engine.stoppedThread = thread;
  return engine.stopStatus;
}

void xslvalidate_interrupt_cleanup(void) {
  engine.calls.push_back("interrupt cleanup");
}

int xslvalidate_server_only(graal_isolatethread_t*) {
  engine.calls.push_back("server only");
  return 0;
}

int xslvalidate_attach_to_server(graal_isolatethread_t** thread) {
  engine.calls.push_back("attach to server");
  if (engine.attachStatus != 0)
    return engine.attachStatus;
  *thread = reinterpret_cast<graal_isolatethread_t*>(&threadToken);
  return 0;
}

}  // extern "C"
