// What the host's engine takes beyond the options every engine knows; each
// host's session file (session-posix.cpp, session-win32.cpp) says.
#ifndef XSLVALIDATE_ENGINESESSION_SESSION_HOST_H_
#define XSLVALIDATE_ENGINESESSION_SESSION_HOST_H_

// True when the engine keeps to a run's read scope (the user's document
// and the folders it may read in).
bool engineTakesReadScope();

// True when the engine writes a run's messages to a file it is given,
// marking the end of the compile there.
bool engineTakesMessagesFile();

#endif  // XSLVALIDATE_ENGINESESSION_SESSION_HOST_H_
