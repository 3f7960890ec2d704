// Ending the process by a signal, from that signal's handler, as the
// signal's default action would have: a shell then sees 128 + its number.
#ifndef XSLVALIDATE_HOST_END_BY_SIGNAL_H_
#define XSLVALIDATE_HOST_END_BY_SIGNAL_H_

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

// Restores the default action of `signal`, unblocks it and raises it
// again. Does not return. Async-signal-safe.
[[noreturn]] inline void endBySignal(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, signal);
  pthread_sigmask(SIG_UNBLOCK, &self, nullptr);
  raise(signal);
  // Not reached: the default action of these signals ends the process.
  _exit(128 + signal);
}

// Installs `handler` for SIGINT, SIGTERM and SIGHUP, the signals that end
// a program, each blocking the others while it runs; a signal the program
// was started ignoring (nohup) stays ignored. For programs only: a library
// installs no handler in its caller.
inline void handleEndingSignals(void (*handler)(int)) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int signal : signals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 ||
        (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN))
      continue;
    struct sigaction ours {};
    ours.sa_handler = handler;
    sigemptyset(&ours.sa_mask);
    for (int other : signals) sigaddset(&ours.sa_mask, other);
    ours.sa_flags = SA_RESTART;
    sigaction(signal, &ours, nullptr);
  }
}

#endif  // XSLVALIDATE_HOST_END_BY_SIGNAL_H_
