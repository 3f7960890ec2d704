// The engine server's succession: a server at its number of runs starts a
// successor warmed with what its caches hold and serves on until that
// successor has taken the socket over; callers connected to the old one
// move to it; a successor that fails or is told to end leaves the old way
// of retiring, and nothing behind. And the size of the caches, a start
// setting of the server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_server_fixture.h"
#include "process.h"

namespace engine_server_test {
namespace {

// One run as a caller's debug trace shows it: the server that ran it, and
// what the server said of its stylesheet's compile ("taken" from its cache,
// "compiled", or nothing).
struct TracedRun {
  pid_t server = -1;
  std::string compile;
};

std::vector<TracedRun> tracedRuns(const std::string& err) {
  const std::string onServer = "run on the engine server (process ";
  std::vector<TracedRun> runs;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (const auto at = line.find(onServer); at != std::string::npos) {
      runs.push_back({std::atoi(line.c_str() + at + onServer.size()), ""});
    } else if (!runs.empty() && line.find("xslvalidate debug: stylesheet ") == 0) {
      runs.back().compile =
          line.find("taken from the engine server's cache") != std::string::npos ? "taken"
                                                                                 : "compiled";
    }
  }
  return runs;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
    ++count;
  return count;
}

class ServerSuccession : public EngineServer {
 protected:
  // The names in the server folder.
  std::set<std::string> folder() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(serverDir(), error))
      names.insert(entry.path().filename().string());
    return names;
  }

  // True when the folder holds one server's socket, pid and lock files and
  // nothing else.
  bool oneServersFiles() const {
    const std::set<std::string> names = folder();
    return names.size() == 3 && serverFiles(".sock").size() == 1 &&
           serverFiles(".pid").size() == 1 && serverFiles(".lock").size() == 1;
  }

  bool onlyTheLock() const {
    const std::set<std::string> names = folder();
    return names.size() == 1 && serverFiles(".lock").size() == 1;
  }

  // The process id of a server started as a successor of a server of this
  // test's folder, or -1.
  pid_t successorPid() const {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string command = readFile("/proc/" + name + "/cmdline");
      const pid_t pid = std::atoi(name.c_str());
      // A successor's arguments: the socket, the key, its list, its pipe.
      if (command.find(serverDir() + "/engine-") != std::string::npos &&
          command.find(std::string("/proc/self/fd/4\0", 16)) != std::string::npos && alive(pid))
        return pid;
    }
    return -1;
  }

  // The library caller's arguments for `count` runs alternating the two
  // example stylesheets, its runs kept on a server.
  std::vector<std::string> serverOnlyRuns(int count) const {
    std::vector<std::string> argv = runs(count);
    argv.insert(argv.begin() + 1, "--server-only");
    return argv;
  }

  // The library caller's arguments for `count` runs alternating the two
  // example stylesheets, as any caller makes them.
  std::vector<std::string> runs(int count) const {
    std::vector<std::string> argv = {LIBRARY_CALLER};
    for (int i = 0; i < count; ++i) {
      if (i > 0) argv.push_back("--");
      argv.push_back("-s:invoice.xml");
      argv.push_back("-xsl:" + (i % 2 == 0 ? kTotals : kParties));
      argv.push_back(i % 2 == 0 ? "-o:invoice_totals.xml" : "-o:invoice_parties.xml");
    }
    return argv;
  }
};

// Two callers making runs in a row, each on one conversation, across
// several successions (a server hands over after five runs): every run is
// made on a server, none in the caller's process; each run on a successor
// finds its stylesheet compiled, as the first server held both before its
// first succession; the first server ends; afterwards one
// server listens and the folder holds its three files alone.
TEST_F(ServerSuccession, CallersMoveToAWarmSuccessor) {
  std::vector<std::string> env = environment();
  env.push_back("XSLVALIDATE_SERVER_MAX_RUNS=5");
  env.push_back("XSLVALIDATE_DEBUG=1");
  // The first server holds both stylesheets before its number of runs.
  ASSERT_EQ(0, tool({"invoice.xml", kTotals, kParties}, env).exitCode);
  ASSERT_EQ(1u, serverPids().size());
  const pid_t first = serverPids()[0];
  for (const std::string caller : {"a", "b"}) {
    fs::create_directory(work_ + "/" + caller);
    fs::copy_file(work_ + "/invoice.xml", work_ + "/" + caller + "/invoice.xml");
  }

  constexpr int kRuns = 30;
  std::set<pid_t> servers = {first};
  bool movedWithinAConversation = false;
  for (int round = 0; round < 10 && !movedWithinAConversation; ++round) {
    const RunningProcess a = startProcess(serverOnlyRuns(kRuns), env, work_ + "/a");
    const RunningProcess b = startProcess(serverOnlyRuns(kRuns), env, work_ + "/b");
    for (const ProcessResult& r : {waitProcess(a), waitProcess(b)}) {
      EXPECT_EQ(0, r.exitCode) << r.err;
      EXPECT_EQ(static_cast<std::size_t>(kRuns), occurrences(r.out, "0\n")) << r.out;
      // Every run on the shared servers: one made by a private server has
      // no such line.
      const std::vector<TracedRun> runs = tracedRuns(r.err);
      ASSERT_EQ(static_cast<std::size_t>(kRuns), runs.size()) << r.err;
      for (const TracedRun& run : runs) {
        servers.insert(run.server);
        if (run.server != first) EXPECT_EQ("taken", run.compile) << "on " << run.server << r.err;
        if (run.server != runs.front().server) movedWithinAConversation = true;
      }
    }
    if (HasFailure()) return;
  }
  EXPECT_TRUE(movedWithinAConversation) << "no caller was moved to a successor";
  EXPECT_GT(servers.size(), 1u);
  EXPECT_TRUE(waitFor([&] { return !alive(first); }, 30)) << "the first server ended";
  ASSERT_TRUE(waitFor([&] { return oneServersFiles(); }, 60)) << testing::PrintToString(folder());
  const pid_t last = serverPids()[0];
  EXPECT_TRUE(waitFor([&] {
    return std::none_of(servers.begin(), servers.end(),
                        [&](pid_t pid) { return pid != last && alive(pid); });
  }, 30)) << "only the last server runs";
  const ProcessResult r = tool({"invoice.xml", kTotals}, env);
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("engine server connected")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("(process " + std::to_string(last) + ",")) << r.err;
}

// A caller that may have a private server moves to the successor as
// well: once its server has handed over, its next run is made on the
// successor, not on a private server.
TEST_F(ServerSuccession, AnOrdinaryCallerMovesToo) {
  std::vector<std::string> env = environment();
  env.push_back("XSLVALIDATE_SERVER_MAX_RUNS=3");
  env.push_back("XSLVALIDATE_DEBUG=1");
  constexpr int kRuns = 20;
  bool moved = false;
  for (int round = 0; round < 10 && !moved; ++round) {
    const ProcessResult r = runProcess(runs(kRuns), env, work_);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("private engine server")) << r.err;
    const std::vector<TracedRun> traced = tracedRuns(r.err);
    ASSERT_EQ(static_cast<std::size_t>(kRuns), traced.size()) << r.err;
    for (const TracedRun& run : traced) moved = moved || run.server != traced.front().server;
  }
  EXPECT_TRUE(moved) << "the caller was never moved to a successor";
}

// A successor that fails to start: the server retires as one with none
// does, leaving only the start lock, and the next caller starts a server.
TEST_F(ServerSuccession, AFailingSuccessorLeavesTheOldRetirement) {
  std::vector<std::string> env = environment();
  env.push_back("XSLVALIDATE_SERVER_MAX_RUNS=2");
  env.push_back("XSLVALIDATE_SERVER_TEST_FAILING_SUCCESSOR=1");
  env.push_back("XSLVALIDATE_DEBUG=1");
  const ProcessResult started = tool({"invoice.xml", kTotals, kParties}, env);
  ASSERT_EQ(0, started.exitCode) << started.err;
  const std::vector<TracedRun> runs = tracedRuns(started.err);
  ASSERT_EQ(2u, runs.size()) << started.err;
  const pid_t first = runs[0].server;
  EXPECT_TRUE(waitFor([&] { return !alive(first); }, 30));
  EXPECT_TRUE(waitFor([&] { return onlyTheLock(); }, 10)) << testing::PrintToString(folder());
  const ProcessResult r = tool({"invoice.xml", kTotals}, env);
  EXPECT_EQ(0, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("engine server started")) << r.err;
}

// SIGTERM to the old server or to its successor while the successor is
// coming up: both end, and nothing is left but the start lock.
TEST_F(ServerSuccession, TerminatedDuringASuccessionLeavesNothing) {
  for (const bool toTheOld : {true, false}) {
    SCOPED_TRACE(toTheOld ? "SIGTERM to the old server" : "SIGTERM to the successor");
    std::vector<std::string> env = environment();
    env.push_back("XSLVALIDATE_SERVER_MAX_RUNS=2");
    ASSERT_EQ(0, tool({"invoice.xml", kTotals, kParties}, env).exitCode);
    ASSERT_EQ(1u, serverPids().size());
    const pid_t old = serverPids()[0];
    pid_t successor = -1;
    ASSERT_TRUE(waitFor([&] { return (successor = successorPid()) > 0; }, 10));
    kill(toTheOld ? old : successor, SIGTERM);
    EXPECT_TRUE(waitFor([&] { return !alive(old) && !alive(successor); }, 30));
    EXPECT_TRUE(waitFor([&] { return onlyTheLock(); }, 10)) << testing::PrintToString(folder());
  }
  EXPECT_EQ(0, tool({"invoice.xml", kTotals}, environment()).exitCode);
}

// A server killed in the middle of its hand-over leaves nothing private
// (the list of what its caches held never has a name in the folder), and
// its successor does not take the socket's name from the server a caller
// started meanwhile: one server serves the name from then on.
TEST_F(ServerSuccession, KilledDuringAHandOverLeavesOneServerAndNoList) {
  std::vector<std::string> env = environment();
  env.push_back("XSLVALIDATE_SERVER_MAX_RUNS=2");
  // The socket's identity: a successor that took the name over has put
  // a socket of its own there.
  const auto socketIdentity = [&] {
    const std::vector<std::string> sockets = serverFiles(".sock");
    struct stat status {};
    if (sockets.size() != 1 || lstat(sockets[0].c_str(), &status) != 0) return std::string();
    return std::to_string(status.st_ino) + ":" + std::to_string(status.st_ctim.tv_sec) + "." +
           std::to_string(status.st_ctim.tv_nsec);
  };
  // The successor must be held still before it takes the name over, which
  // a quick one may do before the test sees it: then it is let go, it
  // serves, and the next retirement is tried, a few times at most.
  pid_t old = -1, successor = -1;
  bool heldBeforeTakingOver = false;
  for (int attempt = 0; attempt < 5 && !heldBeforeTakingOver; ++attempt) {
    ASSERT_EQ(0, tool({"invoice.xml", kTotals, kParties}, env).exitCode);
    ASSERT_TRUE(waitFor([&] { return serverPids().size() == 1; }, 30));
    old = serverPids()[0];
    const std::string oldSocket = socketIdentity();
    ASSERT_TRUE(waitFor([&] { return (successor = successorPid()) > 0; }, 10));
    kill(successor, SIGSTOP);
    heldBeforeTakingOver = socketIdentity() == oldSocket;
    if (!heldBeforeTakingOver) {
      kill(successor, SIGCONT);
      ASSERT_TRUE(waitFor([&] { return !alive(old) && oneServersFiles(); }, 60))
          << testing::PrintToString(folder());
    }
  }
  ASSERT_TRUE(heldBeforeTakingOver) << "every successor took the name over before it was held";
  // Never left stopped, whatever the test's outcome.
  struct Release {
    pid_t pid;
    ~Release() {
      kill(pid, SIGCONT);
      if (alive(pid)) kill(pid, SIGKILL);
    }
  } release{successor};
  ASSERT_EQ(std::vector<pid_t>{old}, serverPids()) << "the successor took over before it stopped";
  for (const std::string& name : folder()) EXPECT_NE(0u, name.rfind("held-", 0)) << name;
  kill(old, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return !alive(old); }, 10));
  env.push_back("XSLVALIDATE_DEBUG=1");
  const ProcessResult started = tool({"invoice.xml", kTotals}, env);
  ASSERT_EQ(0, started.exitCode) << started.err;
  ASSERT_NE(std::string::npos, started.err.find("engine server started")) << started.err;
  const std::vector<TracedRun> runs = tracedRuns(started.err);
  ASSERT_EQ(1u, runs.size()) << started.err;
  const pid_t fresh = runs[0].server;
  kill(successor, SIGCONT);
  EXPECT_TRUE(waitFor([&] { return !alive(successor); }, 60)) << "the successor gave up";
  const ProcessResult later = tool({"invoice.xml", kParties}, env);
  ASSERT_EQ(0, later.exitCode) << later.err;
  ASSERT_EQ(1u, tracedRuns(later.err).size()) << later.err;
  EXPECT_EQ(fresh, tracedRuns(later.err)[0].server) << later.err;
  EXPECT_EQ(std::vector<pid_t>{fresh}, serverPids());
  EXPECT_TRUE(oneServersFiles()) << testing::PrintToString(folder());
}

// A server sweeps, at its start, what hand-overs of servers no longer
// running left in the folder (lists of held compiles, temporary sockets),
// and leaves those of a process that runs.
TEST_F(ServerSuccession, AStartingServerSweepsStaleHandOvers) {
  const pid_t gone = [] {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status;
    waitpid(child, &status, 0);
    return child;
  }();
  fs::create_directories(serverDir());
  fs::permissions(serverDir(), fs::perms::owner_all, fs::perm_options::replace);
  const std::string stale = serverDir() + "/held-" + std::to_string(gone);
  const std::string staleSocket = serverDir() + "/next-" + std::to_string(gone);
  const std::string running = serverDir() + "/held-" + std::to_string(getpid());
  for (const std::string& file : {stale, staleSocket, running}) write(file, "HOME=/home/someone");
  ASSERT_EQ(0, tool({"invoice.xml", kTotals}, environment()).exitCode);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleSocket));
  EXPECT_TRUE(fs::exists(running));
}

// The caches' size is the server's start setting: a caller with another
// gets a server of its own, which keeps that many compiles.
TEST_F(ServerSuccession, ACallerWithAnotherCacheSizeGetsItsOwnServer) {
  struct Case {
    const char* setting;  // XSLVALIDATE_SERVER_CACHE_ENTRIES, or none
    const char* third;    // what the third compile says
  } cases[] = {{nullptr, "taken"}, {"1", "compiled"}};
  std::size_t servers = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "default");
    std::vector<std::string> env = environment();
    env.push_back("XSLVALIDATE_DEBUG=1");
    if (c.setting) env.push_back(std::string("XSLVALIDATE_SERVER_CACHE_ENTRIES=") + c.setting);
    const ProcessResult r = tool({"invoice.xml", kTotals, kParties, kTotals}, env);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("engine server started")) << r.err;
    const std::vector<TracedRun> runs = tracedRuns(r.err);
    ASSERT_EQ(3u, runs.size()) << r.err;
    EXPECT_EQ(c.third, runs[2].compile) << r.err;
    EXPECT_EQ(++servers, serverPids().size());
  }
}

}  // namespace
}  // namespace engine_server_test
