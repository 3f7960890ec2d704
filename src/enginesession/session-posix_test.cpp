// What the Linux session adds: read scopes, messages read back apart, the
// engine server and stopping a run.
#include "enginesession/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/recording_engine_test_support.h"
#include "enginesession/session_test_support.h"

namespace {

// The engine's mark in a messages file between compile and run messages.
const std::string kMark = std::string(1, '\0') + "xslvalidate-run-messages\n";

TEST(SessionPosixTest, ReadScopeBecomesTheEngineOptionsAfterTheParameters) {
  RecordingEngine& e = resetRecordingEngine();
  EngineSession session;
  ASSERT_TRUE(session.open());
  const ReadScope scope{u"/home/u/inv\xDCFF.xml", {u"/rules", u"/tmp/w"}};
  TransformRequest transform;
  transform.document = u"/tmp/w/outline.xml";
  transform.stylesheet = u"/rules/builder.xsl";
  transform.output = u"/tmp/w/input.xml";
  transform.parameters = {{"lang", "de"}};
  transform.documentParameter = {"doc", u"/home/u/inv\xDCFF.xml"};
  transform.scope = scope;
  session.transform(transform);
  SchemaRequest schema;
  schema.document = u"/home/u/inv.xml";
  schema.schemas = {u"/rules/a.xsd"};
  schema.report = u"/tmp/w/schema.xml";
  schema.scope = scope;
  session.validateSchema(schema);
  ASSERT_EQ(2u, e.runs.size());
  // A name that is not UTF-8 keeps its raw byte.
  EXPECT_EQ((std::vector<std::string>{"-s:/tmp/w/outline.xml", "-xsl:/rules/builder.xsl",
                                      "-o:/tmp/w/input.xml", "lang=de", "-doc:/home/u/inv\xFF.xml",
                                      "-read:/rules", "-read:/tmp/w",
                                      "+doc=/home/u/inv\xFF.xml"}),
            e.runs[0].options);
  EXPECT_EQ((std::vector<std::string>{"-s:/home/u/inv.xml", "-xsd:/rules/a.xsd",
                                      "-o:/tmp/w/schema.xml", "-doc:/home/u/inv\xFF.xml",
                                      "-read:/rules", "-read:/tmp/w"}),
            e.runs[1].options);
}

// The engine writes its messages to the file it is given; the session reads
// them back per run, apart, and collects them over runs.
TEST(SessionPosixTest, MessagesComeBackApartPerRunAndAreCollected) {
  TestFolder folder;
  RecordingEngine& e = resetRecordingEngine();
  // What each run writes, by its output.
  e.whileRunning = [](const RecordedRun& run) {
    const std::string file = optionAfter(run.options, "-err:");
    const std::string output = optionAfter(run.options, "-o:");
    if (output == "/nowhere/out.xml")  // compiled, then its output could not be written
      writeFile(file, "Warning: unused variable\n" + kMark + "Cannot write /nowhere/out.xml\n");
    else if (output == "second.xml")  // failed before its compile ended
      writeFile(file, "Syntax error in stylesheet\n");
  };
  e.runStatus = [](const RecordedRun&) { return 2; };
  EngineSession session;
  ASSERT_TRUE(session.open());
  session.setMessagesFile(folder.at("messages.txt"));
  TransformRequest request;
  request.document = u"d.xml";
  request.stylesheet = u"s.xsl";
  request.output = u"/nowhere/out.xml";

  const RunOutcome first = session.transform(request);
  EXPECT_EQ("-err:" + (folder.path / "messages.txt").string(), e.runs[0].options.back());
  EXPECT_EQ(2, first.status);
  EXPECT_TRUE(first.compiled);
  EXPECT_EQ("Warning: unused variable\n", first.compileMessages);
  EXPECT_EQ("Cannot write /nowhere/out.xml\n", first.runMessages);
  EXPECT_EQ("Warning: unused variable\nCannot write /nowhere/out.xml\n", first.messages);

  request.output = u"second.xml";
  const RunOutcome second = session.transform(request);
  EXPECT_FALSE(second.compiled);
  EXPECT_EQ("", second.compileMessages);
  EXPECT_EQ("Syntax error in stylesheet\n", second.runMessages);

  // A run that writes nothing leaves nothing of the one before.
  request.output = u"third.xml";
  const RunOutcome third = session.transform(request);
  EXPECT_EQ("", third.messages);

  const SessionMessages collected = session.takeMessages();
  EXPECT_EQ(first.messages + second.messages, collected.all);
  EXPECT_EQ(std::vector<std::string>{"Warning: unused variable\n"}, collected.compile);
  EXPECT_EQ("Cannot write /nowhere/out.xml\nSyntax error in stylesheet\n", collected.run);
  EXPECT_EQ("", session.messages().all);
}

// A request's own messages file keeps its run's messages out of the
// session's; an empty one sends them to standard error.
TEST(SessionPosixTest, RequestsOwnMessagesFileKeepsItsRunApart) {
  TestFolder folder;
  RecordingEngine& e = resetRecordingEngine();
  e.whileRunning = [](const RecordedRun& run) {
    const std::string file = optionAfter(run.options, "-err:");
    if (!file.empty())
      writeFile(file, "a probe's message\n");
  };
  EngineSession session;
  ASSERT_TRUE(session.open());
  session.setMessagesFile(folder.at("session.txt"));
  SchemaRequest request;
  request.document = u"d.xml";
  request.schemas = {u"s.xsd"};
  request.report = u"r.xml";
  request.messagesFile = folder.at("probe.txt");
  const RunOutcome probe = session.validateSchema(request);
  EXPECT_EQ("-err:" + (folder.path / "probe.txt").string(), e.runs[0].options.back());
  EXPECT_EQ("a probe's message\n", probe.runMessages);
  request.messagesFile = u"";
  const RunOutcome quiet = session.validateSchema(request);
  EXPECT_EQ("-o:r.xml", e.runs[1].options.back());
  EXPECT_EQ("", quiet.messages);
  EXPECT_EQ("", session.messages().all);
  EXPECT_TRUE(session.messages().compile.empty());
}

TEST(SessionPosixTest, ServerSessionAndCancelFromAnotherThread) {
  RecordingEngine& e = resetRecordingEngine();
  {
    EngineSession session;
    EXPECT_EQ(SessionResult::kDone, session.openOnServer());
    EXPECT_TRUE(session.isOpen());
    const CancelTicket ticket = session.cancelTicket();
    EXPECT_EQ(SessionResult::kDone, cancelRun(ticket));
    EXPECT_EQ(recordingEngineThread(), e.stoppedThread);
    e.stopStatus = 1;  // its runs are made in this process
    EXPECT_EQ(SessionResult::kFailed, cancelRun(ticket));
  }
  EXPECT_EQ((std::vector<std::string>{"attach to server", "stop", "stop", "detach"}), e.calls);
  // No session, no call.
  EXPECT_EQ(SessionResult::kFailed, cancelRun(CancelTicket{}));
  EXPECT_EQ(4u, e.calls.size());
}

// A session whose server cannot be had again is closed, its old
// connection detached; one never opened has nothing to detach.
TEST(SessionPosixTest, ServerThatCannotBeHadClosesTheSession) {
  RecordingEngine& e = resetRecordingEngine();
  EngineSession session;
  ASSERT_EQ(SessionResult::kDone, session.openOnServer());
  e.attachStatus = 1;
  EXPECT_EQ(SessionResult::kFailed, session.openOnServer());
  EXPECT_FALSE(session.isOpen());
  EXPECT_EQ(SessionResult::kFailed, session.openOnServer());
  EXPECT_EQ((std::vector<std::string>{"attach to server", "attach to server", "detach",
                                      "attach to server"}),
            e.calls);
}

}  // namespace
