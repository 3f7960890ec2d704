// What every host's session does with a request: the one engine call it
// stands for, over the recording engine.
#include "enginesession/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/recording_engine_test_support.h"

namespace {

// One table row: a label for SCOPED_TRACE, the request, and the exact option list the engine must
// receive.
struct RequestCase {
  const char* what;
  TransformRequest request;
  std::vector<std::string> options;
};

TEST(SessionTest, TransformRequestBecomesOneRunWithItsOptionsInOrder) {
  // Builds requests with the same three paths and varies only lines, string parameters and
  // document parameter.
  const auto request = [](bool lines, std::vector<std::pair<std::string, std::string>> parameters,
                          DocumentParameter document) {
    TransformRequest r;
    r.document = u"in/Rechnung Müller.xml";
    r.stylesheet = u"/rules/syntax.xsl";
    r.output = u"/tmp/w/out.xml";
    r.keepLines = lines;
    r.parameters = std::move(parameters);
    r.documentParameter = std::move(document);
    return r;
  };
  // The UTF-16 document path must reach the engine as its UTF-8 bytes, with the space kept inside
  // the one option.
  const std::vector<std::string> paths = {"-s:in/Rechnung M\xC3\xBCller.xml",
                                          "-xsl:/rules/syntax.xsl", "-o:/tmp/w/out.xml"};
  // The expected options for a case are always the three path options first, then the case's extra
  // options in order.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = paths;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  // The "everything" row fixes the order: "-l:on", then string parameters, then the "+"-prefixed
  // document parameter.
  const std::vector<RequestCase> cases = {
      {"paths only", request(false, {}, {}), paths},
      {"line numbers kept", request(true, {}, {}), with({"-l:on"})},
      // A value is text as given, '=' and spaces included.
      {"string parameters in order",
       request(false, {{"greeting", "Gr\xC3\xBC\xC3\x9F" "e"}, {"rule", "a = b"}}, {}),
       with({"greeting=Gr\xC3\xBC\xC3\x9F" "e", "rule=a = b"})},
      {"a document parameter", request(false, {}, {"report", u"/tmp/w/report input.xml"}),
       with({"+report=/tmp/w/report input.xml"})},
      {"everything", request(true, {{"lang", "de"}}, {"doc", u"d.xml"}),
       with({"-l:on", "lang=de", "+doc=d.xml"})},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingEngine& e = resetRecordingEngine();
    // An arbitrary status, so the test shows that the session hands the engine's status back
    // unchanged.
    e.runStatus = [](const RecordedRun&) { return 42; };
    EngineSession session;
    ASSERT_TRUE(session.open());
    EXPECT_EQ(42, session.transform(c.request).status);
    ASSERT_EQ(1u, e.runs.size());
    EXPECT_EQ(c.options, e.runs[0].options);
    // The recorded capacity must equal the option count: the argument list holds exactly the
    // options filled in.
    EXPECT_EQ(static_cast<int>(c.options.size()), e.runs[0].capacity);
    EXPECT_TRUE(e.runs[0].ran);
  }
}

// Each schema becomes its own "-xsd:" option in the given order, between the source and the
// report's "-o:".
TEST(SessionTest, SchemaRequestHandsEverySchemaInOrder) {
  RecordingEngine& e = resetRecordingEngine();
  e.runStatus = [](const RecordedRun&) { return 2; };
  EngineSession session;
  ASSERT_TRUE(session.open());
  SchemaRequest request;
  request.document = u"in/inv.xml";
  request.schemas = {u"s/UBL-Invoice-2.1.xsd", u"s/extra.xsd"};
  request.report = u"/tmp/x/schema-report.xml";
  EXPECT_EQ(2, session.validateSchema(request).status);
  ASSERT_EQ(1u, e.runs.size());
  EXPECT_EQ((std::vector<std::string>{"-s:in/inv.xml", "-xsd:s/UBL-Invoice-2.1.xsd",
                                      "-xsd:s/extra.xsd", "-o:/tmp/x/schema-report.xml"}),
            e.runs[0].options);
}

// A name that the engine would read as another option, or as part of the
// value, never reaches it.
TEST(SessionTest, ParameterNameThatIsNoNameRefusesTheRun) {
  // Each name is empty, holds '=' or begins with one of the refused characters '-', '+', '?', '!'.
  for (const char* name : {"", "-o:/etc/passwd", "+doc", "?expr", "!indent", "a=b"}) {
    SCOPED_TRACE(name);
    RecordingEngine& e = resetRecordingEngine();
    EngineSession session;
    ASSERT_TRUE(session.open());
    TransformRequest request;
    request.document = u"d.xml";
    request.stylesheet = u"s.xsl";
    request.output = u"o.xml";
    // A valid parameter comes first, so the test shows that one bad name refuses the whole run,
    // not just that entry.
    request.parameters = {{"fine", "1"}, {name, "x"}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, session.transform(request).status);
    const std::string said = testing::internal::GetCapturedStderr();
    // The standard-error text must quote the refused name, here including the empty name as "".
    EXPECT_NE(std::string::npos, said.find("parameter named \"" + std::string(name) + "\""))
        << said;
    // No run recorded at all: the refusal happens before the engine is called.
    EXPECT_TRUE(e.runs.empty());
  }
}

TEST(SessionTest, OpeningAttachesAndClosingOrDestroyingDetaches) {
  RecordingEngine& e = resetRecordingEngine();
  {
    EngineSession session;
    ASSERT_TRUE(session.open());
    // Opening an open session succeeds without a second "create", as the calls list below
    // confirms.
    EXPECT_TRUE(session.open());  // kept, not attached twice
    session.close();
    EXPECT_FALSE(session.isOpen());
    session.close();  // nothing more
    ASSERT_TRUE(session.open());
  }  // destroyed while open
  // Two opens and one explicit close and one destructor give exactly this sequence; the second
  // close adds nothing.
  EXPECT_EQ((std::vector<std::string>{"create", "detach", "create", "detach"}), e.calls);
  // The detached thread must be the very handle that creation handed out.
  EXPECT_EQ(recordingEngineThread(), e.detachedThread);
}

TEST(SessionTest, SessionWithoutEngineRunsNothing) {
  RecordingEngine& e = resetRecordingEngine();
  // A nonzero creation status makes open fail.
  e.createStatus = 3;
  {
    EngineSession session;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(session.open());
    // Exactly one line on standard error, and nothing else.
    EXPECT_EQ("graal_create_isolate error\n", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(session.isOpen());
    TransformRequest transform;
    transform.document = u"d.xml";
    SchemaRequest schema;
    schema.schemas = {u"s.xsd"};
    // Both kinds of request on a never-opened session give status 2 without reaching the engine.
    EXPECT_EQ(2, session.transform(transform).status);
    EXPECT_EQ(2, session.validateSchema(schema).status);
  }
  // No run, and nothing to detach when it ends.
  EXPECT_EQ(std::vector<std::string>{"create"}, e.calls);
}

}  // namespace
