// Calls the Linux engine library adds to the five for a long-lived caller
// (the validation service): runs kept on the shared engine server, and
// stopping a thread's run from another thread. The Windows engine has no
// such calls.
#ifndef XSLVALIDATE_ENGINE_ENGINE_SERVICE_H_
#define XSLVALIDATE_ENGINE_ENGINE_SERVICE_H_

#include "engine/engine_api.h"

// The line a run's messages get when its engine server ended before the
// run's status came back (the server died or was killed mid-run): the run
// failed for want of an engine, not through its stylesheet.
#define XSLVALIDATE_SERVER_LOST_MESSAGE \
  "jvmengine: the engine server ended before the run's status came back; " \
  "the run counts as failed"

#ifdef __cplusplus
extern "C" {
#endif

// Stops the run that `thread` (a handle from graal_create_isolate on
// another thread) is making on an engine server, shared or private, and
// fails every later run of that thread, until it detaches and attaches
// again. Returns 0; 1 when `thread` has no session. Call it only while
// `thread` stays attached: its owner must not detach meanwhile.
int xslvalidate_stop_run(graal_isolatethread_t* thread);

// Keeps every later run of `thread` (the calling thread's handle) that the
// shared engine server can make on it: when that server has closed the
// connection before a run (it retired after its number of runs, or died),
// the thread connects anew a few times, starting a server when none
// listens, and the run goes there; a run no shared server takes then fails
// with status 2 rather than starting a private server. Runs the shared
// server cannot make as this process would still go to a private server.
// Returns 0; 1 when `thread` is not the calling thread's open handle.
int xslvalidate_server_only(graal_isolatethread_t* thread);

// Attaches the calling thread to the shared engine server and to nothing
// else: as graal_create_isolate followed by xslvalidate_server_only,
// except that when the shared server cannot be had (none listens and none
// can be started, or it refuses this caller, over a few tries a moment
// apart, as a server that is ending may close a connection it took) it
// starts no private server, leaves the thread as it was and returns 1. A
// thread attached already keeps its connection while it is open; one its
// server closed (retired or died) is replaced by a fresh connection, or 1
// is returned. A thread whose runs go to a private server gets 1. Returns
// 0 with `*thread` set to the thread's handle otherwise.
int xslvalidate_attach_to_server(graal_isolatethread_t** thread);

// For a program's own handler of a signal that is ending it (SIGINT,
// SIGTERM, SIGHUP): has the engine servers stop every run they are making
// for this process and remove its temporary files, and waits until they
// have (at most 10 s). Async-signal-safe. The library installs no signal
// handler of its own: a program that wants its runs cleaned up on a
// signal calls this from its handler, then ends by the signal.
void xslvalidate_interrupt_cleanup(void);

#ifdef __cplusplus
}
#endif

#endif  // XSLVALIDATE_ENGINE_ENGINE_SERVICE_H_
