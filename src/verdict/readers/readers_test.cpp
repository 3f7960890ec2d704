/*
 * Tests the XML readers on parsed trees: the tree builder's texts, names, namespaces and refusals;
 * the copy writer's output; and the readers of SVRL reports, schema reports, engine records and
 * scenario configurations. Each input goes through parseXmlBytes first, so a parse failure shows
 * up as a failed expectation that carries the input.
 */
#include <gtest/gtest.h>

#include "verdict/readers/report_reader.h"
#include "verdict/readers/scenarios_reader.h"
#include "verdict/readers/xml_copy.h"
#include "verdict/readers/xml_tree.h"

namespace {

TreeNode parsed(const std::string& xml) {
  TreeNode root;
  const std::string problem = parseXmlBytes(xml, &root);
  EXPECT_EQ("", problem) << xml;
  return root;
}

// Texts arrive as the parser reads them: character references, tabs,
// line ends, markup-like characters and non-ASCII text are data, CDATA is
// text, comments are not.
TEST(XmlTree, TextsAttributesAndNamesAsParsed) {
  // The declaration names ISO-8859-1, so the single byte before "ber" is read in that encoding and
  // comes back as two UTF-8 bytes in the string value. The \r\n arrives as \n, because XML
  // normalizes line ends.
  TreeNode root = parsed(
      "<?xml version='1.0' encoding='ISO-8859-1'?>\n"
      "<r xmlns='urn:a' xmlns:b='urn:b' b:x='1' y='a&#9;b&lt;&amp;'>"
      "\xDC""ber\r\n<!-- not text --><b:c><![CDATA[<i>\\t</i>]]>&#10;</b:c>tail</r>");
  EXPECT_EQ("urn:a", root.uri);
  EXPECT_EQ("r", root.local);
  // xmlns and xmlns:b go into declarations. That leaves b:x and y as the two attributes, with b:x
  // first in document order.
  ASSERT_EQ(2u, root.attributes.size());  // the declarations are not attributes
  EXPECT_EQ("urn:b", root.attributes[0].uri);
  EXPECT_EQ("a\tb<&", findAttribute(root, "y")->value);
  // findAttribute with a local name alone matches only an attribute in no namespace, so the
  // prefixed b:x is not found.
  EXPECT_EQ(nullptr, findAttribute(root, "x"));  // it is in a namespace
  // The string value joins the text of every descendant. The comment is left out, the CDATA
  // content stays as written with its backslash, and &#10; becomes a line end.
  EXPECT_EQ("\xC3\x9C" "ber\n<i>\\t</i>\ntail", stringValue(root));
  // The four children are the text before the comment, the comment, b:c, and "tail".
  ASSERT_EQ(4u, root.children.size());
  EXPECT_TRUE(root.children[0].isText());
  EXPECT_EQ(TreeNode::Kind::kComment, root.children[1].kind);
  EXPECT_TRUE(isElement(root.children[2], "urn:b", "c"));
  EXPECT_EQ("b", root.children[2].prefix);
  EXPECT_EQ("{urn:b}c", expandedName(root.children[2]));
  EXPECT_EQ((Bindings{{"", "urn:a"}, {"b", "urn:b"}}), root.declarations);
  EXPECT_EQ("a b", normalizeSpace(" \ta \r\n b\n"));
}

TEST(XmlTree, MalformedAndDoctypeRefusedWithTheirReasons) {
  TreeNode root;
  // An unclosed element, an empty input and two root elements each give a message that starts with
  // "is not well-formed XML"; rfind at position 0 tests that prefix.
  EXPECT_EQ(0u, parseXmlBytes("<r><unclosed></r>", &root).rfind("is not well-formed XML", 0));
  EXPECT_EQ(0u, parseXmlBytes("", &root).rfind("is not well-formed XML", 0));
  EXPECT_EQ(0u, parseXmlBytes("<r/><s/>", &root).rfind("is not well-formed XML", 0));
  // An entity the document does not declare is never looked for.
  EXPECT_EQ(0u, parseXmlBytes("<r>&ext;</r>", &root).rfind("is not well-formed XML", 0));
  // Both shapes give the same kDoctypeRefused code instead of a parse message. One has an internal
  // subset with an entity; the other has an external identifier behind a declaration and a
  // comment.
  for (const char* doctype :
       {"<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>",
        "<?xml version='1.0'?>\n<!-- c --><!DOCTYPE r SYSTEM 'http://example.invalid/r.dtd'><r/>"})
    EXPECT_EQ(kDoctypeRefused, parseXmlBytes(doctype, &root)) << doctype;
  // Below the prolog scan, the library refuses one all the same, before
  // any entity of it is read.
  EXPECT_NE("", parseWithHostLibrary("<!DOCTYPE r [<!ENTITY e 'x'>]><r>&e;</r>", &root));
  // root.local stays empty, so no element of the refused document reached the tree.
  EXPECT_EQ("", root.local);
}

// The engine writes XML 1.1 when a rule set asks for it; the control
// characters only XML 1.1 may refer to arrive as themselves, and a
// reference in a comment or CDATA section stays text.
TEST(XmlTree, Xml11ControlCharactersArriveAsThemselves) {
  // Version 1.1 lets references name control characters such as &#x7; and &#x1B;. &#27; is the
  // decimal form of the value that &#x1B; gives.
  TreeNode root = parsed(
      "<?xml version='1.1' encoding='UTF-8'?>\n"
      "<r id='R1&#10;x&#x1B;'>bell&#x7;&#27;[2J<!-- &#x7; --><![CDATA[&#x7;]]>&#xA0;"
      "</r>");
  EXPECT_EQ("R1\nx\x1B", findAttribute(root, "id")->value);
  // The comment's text is left out of the string value. The CDATA section keeps &#x7; as five
  // literal characters, and &#xA0; arrives as two UTF-8 bytes.
  EXPECT_EQ("bell\x07\x1B[2J&#x7;\xC2\xA0", stringValue(root).substr(0, 19));
  // children[1] is the comment, whose text keeps the reference and its surrounding spaces
  // unexpanded.
  EXPECT_EQ(" &#x7; ", root.children[1].text);
  TreeNode refused;
  // One body is raw UTF-8 bytes and the other a character reference. Each must be refused with a
  // non-empty message, even in a 1.1 document.
  for (const char* standIn : {"<?xml version=\"1.1\"?><r>\xF3\xB0\x80\x87</r>",
                              "<?xml version=\"1.1\"?><r>&#xF0007;</r>"})
    EXPECT_NE("", parseXmlBytes(standIn, &refused)) << standIn;
}

// A copy is written as the engine's serializer writes one: what each
// expected text shows is what the engine wrote for the same copy.
TEST(XmlCopy, WrittenAsTheEngineWritesACopy) {
  TreeNode root = parsed(
      "<a xmlns:p='urn:p' xmlns:q='urn:q' xmlns:z='urn:z'>"
      "<b xmlns:r='urn:r' xmlns='urn:d' xmlns:a='urn:a'><c xmlns:q='urn:q2'/>"
      "<p:d xmlns='' x='1'/><!--c--><?pi  data?><?empty?></b></a>");
  const TreeNode& b = root.children[0];
  // The output already binds q to urn:q, so b does not declare q again. p and z, which a declares
  // and the output lacks, are added after b's own declarations.
  const Bindings output = {{"q", "urn:q"}};
  std::string deep, shallow;
  writeCopy(b, inScope(root, {}), output, CopyKind::kDeep, &deep);
  writeCopy(b, inScope(root, {}), output, CopyKind::kShallow, &shallow);
  // Its own declarations, then its ancestors' that the output lacks.
  EXPECT_EQ("<b xmlns:r=\"urn:r\" xmlns=\"urn:d\" xmlns:a=\"urn:a\" xmlns:p=\"urn:p\" "
            "xmlns:z=\"urn:z\"><c xmlns:q=\"urn:q2\"/><p:d xmlns=\"\" x=\"1\"/><!--c-->"
            "<?pi data?><?empty?></b>",
            deep);
  // With kShallow, the expected copy has no comment and p:d carries no xmlns="", while everything
  // else matches the deep copy.
  EXPECT_EQ("<b xmlns:r=\"urn:r\" xmlns=\"urn:d\" xmlns:a=\"urn:a\" xmlns:p=\"urn:p\" "
            "xmlns:z=\"urn:z\"><c xmlns:q=\"urn:q2\"/><p:d x=\"1\"/><?pi data?><?empty?></b>",
            shallow);

  TreeNode text = parsed(
      "<r a='t&#9;n&#10;r&#13;q&quot;lt&lt;gt&gt;amp&amp;apos&apos;c1&#x85;del&#x7F;ls&#x2028;'>"
      "<x>text&#13;gt&gt;lt&lt;amp&amp;q\"c1&#x85;del&#x7F;ls&#x2028;e\xC3\xA9</x></r>");
  std::string escaped;
  // No bindings are in scope and none are in the output, since r declares no namespace.
  writeCopy(text, {}, {}, CopyKind::kDeep, &escaped);
  // In the attribute, tab, line feed and carriage return become hex references, " becomes &#34;
  // and &apos; is written as a plain apostrophe. In the text, only the carriage return is
  // referenced and " stays. Both write <, > and & as entities, write 0x85, 0x7F and 0x2028 as hex
  // references (7f in lower case), and pass the two-byte character through as its bytes.
  EXPECT_EQ("<r a=\"t&#x9;n&#xA;r&#xD;q&#34;lt&lt;gt&gt;amp&amp;apos'c1&#x85;del&#x7f;ls&#x2028;\">"
            "<x>text&#xD;gt&gt;lt&lt;amp&amp;q\"c1&#x85;del&#x7f;ls&#x2028;e\xC3\xA9</x></r>",
            escaped);
}

// One failed-assert and one successful-report, the second inside a group element outside SVRL.
// There are two fired-rule elements, and a diagnostic-reference whose text must not join the
// finding's text.
const char kSvrl[] =
    "<svrl:schematron-output xmlns:svrl='http://purl.oclc.org/dsdl/svrl'>"
    "<svrl:active-pattern/><svrl:fired-rule context='/'/>"
    "<svrl:failed-assert id='BR-01' flag='fatal' location='/Invoice[1]' test='exists(x)'>"
    "<svrl:text>line\none\ttab \\n &lt;b&gt; &amp;</svrl:text><svrl:text>second</svrl:text>"
    "<svrl:diagnostic-reference>not text</svrl:diagnostic-reference>"
    "</svrl:failed-assert>"
    "<svrl:fired-rule context='//x'/>"
    "<group><svrl:successful-report flag='' test='t'><svrl:text>\xC3\x9C" "ber \xE2\x82\xAC"
    "<svrl:emph>!</svrl:emph></svrl:text></svrl:successful-report></group>"
    "</svrl:schematron-output>";

TEST(ReportReader, SvrlFindingsInDocumentOrderWithAbsentAttributesKeptApart) {
  ReportRead report;
  ASSERT_EQ("", readReportTree(parsed(kSvrl), &report));
  EXPECT_TRUE(report.head.svrl);
  // The two fired-rule elements give 2; active-pattern is not counted.
  EXPECT_EQ(2, report.head.firedRules);
  ASSERT_EQ(2u, report.findings.size());
  const Finding& failed = report.findings[0];
  EXPECT_EQ("failed-assert", failed.kind);
  EXPECT_EQ("BR-01", failed.id.value());
  EXPECT_EQ("fatal", failed.flag.value());
  EXPECT_EQ("/Invoice[1]", failed.location.value());
  EXPECT_EQ("exists(x)", failed.test.value());
  // The svrl:text contents are joined with one space. "\\n" stays a backslash and an n, entity
  // references are resolved, and the diagnostic-reference is left out.
  EXPECT_EQ("line\none\ttab \\n <b> & second", failed.text);
  const Finding& reported = report.findings[1];
  EXPECT_EQ("successful-report", reported.kind);
  // An absent attribute is nullopt while flag='' is an empty string, so "not given" and "given
  // empty" stay apart.
  EXPECT_FALSE(reported.id.has_value());
  EXPECT_EQ("", reported.flag.value());  // present but empty
  EXPECT_FALSE(reported.location.has_value());
  // The svrl:emph content joins the text directly, with no space inserted.
  EXPECT_EQ("\xC3\x9C" "ber \xE2\x82\xAC!", reported.text);
}

TEST(ReportReader, SchemaReportsAndOtherRootElements) {
  const std::string schema =
      "<schema-report xmlns='urn:xslvalidate:schema-report' valid='false'>"
      "<finding severity='error' line='12' column='7'>cvc-complex-type.2.4.a: \n</finding>"
      "<finding severity='fatal'>no position</finding></schema-report>";
  ReportRead report;
  ASSERT_EQ("", readReportTree(parsed(schema), &report));
  EXPECT_TRUE(report.head.schemaReport);
  EXPECT_FALSE(report.head.valid);
  ASSERT_EQ(2u, report.schemaFindings.size());
  // line and column are read from the finding's attributes as numbers.
  EXPECT_EQ(12, report.schemaFindings[0].line);
  EXPECT_EQ(7, report.schemaFindings[0].column);
  // The finding text keeps its trailing space and line end; it is not normalized.
  EXPECT_EQ("cvc-complex-type.2.4.a: \n", report.schemaFindings[0].text);
  EXPECT_EQ(0, report.schemaFindings[1].line);
  EXPECT_EQ("fatal", report.schemaFindings[1].severity);

  // valid='yes' and a negative line each make readReportTree return a non-empty message.
  for (const char* bad :
       {"<schema-report xmlns='urn:xslvalidate:schema-report' valid='yes'/>",
        "<schema-report xmlns='urn:xslvalidate:schema-report' valid='true'>"
        "<finding line='-2'/></schema-report>"})
    EXPECT_NE("", readReportTree(parsed(bad), &report)) << bad;

  // For any other root element, the reader records the root's expanded name and each namespace
  // used once, in order of first appearance: urn:a, the empty namespace of x, then urn:b.
  ASSERT_EQ("", readReportTree(parsed("<a:r xmlns:a='urn:a'><x/><a:y/><b xmlns='urn:b'/>"
                                      "<x/></a:r>"),
                               &report));
  EXPECT_FALSE(report.head.svrl);
  EXPECT_FALSE(report.head.schemaReport);
  EXPECT_EQ("{urn:a}r", report.head.rootName);
  EXPECT_EQ((std::vector<std::string>{"urn:a", "", "urn:b"}), report.head.namespaces);
}

TEST(ReportReader, EngineRecordsOfTheDocumentAndOfRuleContexts) {
  SummaryHead head;
  ASSERT_TRUE(readDocumentLook(
      parsed("<look xmlns='urn:xslvalidate:look' svrl='false' root='{urn:a}Invoice'>"
             "<namespace uri='urn:a'/><namespace uri=''/></look>"),
      &head));
  EXPECT_FALSE(head.svrl);
  EXPECT_EQ("{urn:a}Invoice", head.rootName);
  EXPECT_EQ((std::vector<std::string>{"urn:a", ""}), head.namespaces);
  // A look record without its svrl attribute is refused.
  EXPECT_FALSE(readDocumentLook(parsed("<look xmlns='urn:xslvalidate:look' root='r'/>"), &head));

  std::vector<std::string> uris;
  ASSERT_TRUE(readRuleContexts(parsed("<contexts xmlns='urn:xslvalidate:contexts'>"
                                      "<namespace uri='urn:a&#9;b'/></contexts>"),
                               &uris));
  // The tab from &#9; stays inside the URI as data.
  EXPECT_EQ((std::vector<std::string>{"urn:a\tb"}), uris);
  // A contexts element outside its namespace is refused.
  EXPECT_FALSE(readRuleContexts(parsed("<contexts/>"), &uris));
}

TEST(ScenariosReader, SeveralScenariosAsWritten) {
  const std::string xml =
      "<scenarios xmlns='http://www.xoev.de/de/validator/framework/1/scenarios'>"
      "<name> Our\n configuration </name>"
      "<scenario><name>UBL</name>"
      "<namespace prefix='ubl'> urn:ubl </namespace>"
      "<match>exists(/ubl:Invoice)\n and true()</match>"
      "<validateWithXmlSchema><resource><name>s</name><location> a.xsd </location></resource>"
      "</validateWithXmlSchema>"
      "<validateWithSchematron><resource><name>r1</name><location>r1.xsl</location></resource>"
      "<resource><name>r2</name><location>r2.xsl</location></resource></validateWithSchematron>"
      "<createReport><resource><name>c</name><location>report.xsl</location></resource>"
      "<customLevel level=' warning '>BR-01\n BR-02</customLevel></createReport>"
      "<acceptMatch>/rep:report</acceptMatch></scenario>"
      "<!-- a comment between scenarios -->"
      "<scenario><name>CII</name><match>true()</match><match>false()</match></scenario>"
      "<noScenarioReport><resource><name>n</name><location>none.xsl</location></resource>"
      "</noScenarioReport></scenarios>";
  WrittenConfiguration c;
  ASSERT_EQ("", readConfigurationTree(parsed(xml), &c));
  // The configuration name has its white space normalized: ends trimmed, inner runs made one
  // space.
  EXPECT_EQ("Our configuration", c.name);
  ASSERT_EQ(2u, c.scenarios.size());
  const WrittenScenario& ubl = c.scenarios[0];
  EXPECT_EQ("UBL", ubl.name);
  // The namespace text is trimmed to "urn:ubl", while the match text below keeps its line end and
  // inner spaces.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"ubl", "urn:ubl"}}),
            ubl.namespaces);
  EXPECT_EQ((std::vector<std::string>{"exists(/ubl:Invoice)\n and true()"}), ubl.matches);
  ASSERT_EQ(1u, ubl.schemas.size());
  // Resource locations are trimmed as well.
  EXPECT_EQ("a.xsd", ubl.schemas[0].location);
  ASSERT_EQ(2u, ubl.schematrons.size());
  EXPECT_EQ("r2", ubl.schematrons[1].name);
  // The level is trimmed, and the element's text is split on white space into one level and rule
  // pair per rule id.
  EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"warning", "BR-01"},
                                                              {"warning", "BR-02"}}),
            ubl.levels);
  EXPECT_EQ("report.xsl", ubl.report.value());
  EXPECT_EQ("/rep:report", ubl.accept.value());
  EXPECT_EQ(2u, c.scenarios[1].matches.size());  // judged by the caller
  EXPECT_FALSE(c.scenarios[1].report.has_value());
  // noScenarioReport keeps the location of its resource.
  EXPECT_EQ("none.xsl", c.noScenarioReport.value());

  // The message names the expanded name that was found and the namespace that was expected.
  EXPECT_EQ("its root element is {urn:other}scenarios, not scenarios in the namespace "
            "http://www.xoev.de/de/validator/framework/1/scenarios",
            readConfigurationTree(parsed("<scenarios xmlns='urn:other'/>"), &c));
}

}  // namespace
