// What the Windows session leaves out: its engine knows no read scope and
// writes messages to standard error only; it has no server and no stop.
#include "enginesession/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/recording_engine_test_support.h"

namespace {

TEST(SessionWin32Test, ReadScopeAndMessagesFileAreNotHandedOn) {
  RecordingEngine& e = resetRecordingEngine();
  EngineSession session;
  ASSERT_TRUE(session.open());
  session.setMessagesFile(u"C:\\scratch\\messages.txt");
  TransformRequest transform;
  transform.document = u"d.xml";
  transform.stylesheet = u"s.xsl";
  transform.output = u"o.xml";
  transform.documentParameter = {"doc", u"u.xml"};  // a parameter every engine knows
  transform.scope = {u"u.xml", {u"C:\\rules"}};
  const RunOutcome outcome = session.transform(transform);
  SchemaRequest schema;
  schema.document = u"d.xml";
  schema.schemas = {u"s.xsd"};
  schema.report = u"r.xml";
  schema.messagesFile = u"C:\\scratch\\probe.txt";
  schema.scope = {u"u.xml", {u"C:\\rules"}};
  session.validateSchema(schema);
  ASSERT_EQ(2u, e.runs.size());
  EXPECT_EQ((std::vector<std::string>{"-s:d.xml", "-xsl:s.xsl", "-o:o.xml", "+doc=u.xml"}),
            e.runs[0].options);
  EXPECT_EQ((std::vector<std::string>{"-s:d.xml", "-xsd:s.xsd", "-o:r.xml"}), e.runs[1].options);
  EXPECT_FALSE(outcome.compiled);
  EXPECT_EQ("", outcome.messages);
}

TEST(SessionWin32Test, ServerAndCancelAreNotAvailable) {
  RecordingEngine& e = resetRecordingEngine();
  EngineSession session;
  EXPECT_EQ(SessionResult::kNotAvailable, session.openOnServer());
  EXPECT_FALSE(session.isOpen());
  ASSERT_TRUE(session.open());
  EXPECT_EQ(SessionResult::kNotAvailable, session.openOnServer());
  EXPECT_TRUE(session.isOpen());  // left as it was
  EXPECT_EQ(SessionResult::kNotAvailable, cancelRun(session.cancelTicket()));
  EXPECT_EQ(std::vector<std::string>{"create"}, e.calls);
}

}  // namespace
