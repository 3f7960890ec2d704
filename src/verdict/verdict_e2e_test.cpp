// xslvalidate-verdict on the real engine: the findings it prints and the
// JSON it writes for shared invoices match the reference table, and its
// own fixtures show what it does with odd, foreign and missing reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "server_setting.h"
#include "reference_table.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Root of the shared material: invoices, rule sets, configurations and the reference table, all
// fixed at build time.
const std::string kShared = XSLVALIDATE_SHARED_DIR;
const std::string kFixtures = std::string(VERDICT_SOURCE_DIR) + "/testdata/";

// A fresh folder holding a copy of `document`, removed afterwards.
struct Folder {
  std::string path;
  explicit Folder(const std::string& document) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array and
    // not a string literal.
    char name[] = "/tmp/xslvalidate-verdict-test-XXXXXX";
    path = mkdtemp(name);
    // The copy keeps the document's file name, so tests can pass it relative to `path` and find
    // the reports written beside it.
    fs::copy_file(document, path + "/" + fs::path(document).filename().string());
  }
  // Removes the copy along with every report that runs wrote into the folder.
  ~Folder() { fs::remove_all(path); }
};

ProcessResult verdict(std::vector<std::string> arguments,
                      const std::string& workingDirectory = "") {
  // The executable goes in front so that `arguments` holds only the verdict's own options and
  // operands.
  arguments.insert(arguments.begin(), VERDICT_EXE);
  // On the suite's engine server, every engine run checked to be served
  // by it.
  return runWithServerSetting(arguments, {"PATH=/usr/bin:/bin"}, workingDirectory);
}

// As verdict(), on the suite's server, but without the trace that checks
// its route: under XSLVALIDATE_DEBUG the verdict keeps every engine
// message, which a test of the messages a user sees must not have.
ProcessResult verdictUntraced(std::vector<std::string> arguments,
                              const std::string& workingDirectory = "") {
  arguments.insert(arguments.begin(), VERDICT_EXE);
  // withServerSetting supplies the same server environment that runWithServerSetting uses, without
  // the route check.
  return runProcess(arguments, withServerSetting({"PATH=/usr/bin:/bin"}), workingDirectory);
}

// Reference table: invoice -> rule set -> sorted "id:flag" list.
std::map<std::string, std::map<std::string, std::string>> loadReference() {
  // Rows are keyed by invoice and then rule set; a repeated pair keeps the last row read.
  std::map<std::string, std::map<std::string, std::string>> table;
  for (const ReferenceRow& row : readReferenceTable(kShared + "/reference.tsv"))
    table[row.invoice][row.ruleSet] = row.findings;
  return table;
}

// Sorting makes the comparison independent of the order in which findings were reported:
// {"B:warning", "A:fatal"} becomes "A:fatal,B:warning", and no items give "".
std::string joinSorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  std::string joined;
  for (const std::string& item : items)
    joined += (joined.empty() ? "" : ",") + item;
  return joined;
}

// Severity counts implied by a sorted "id:flag" list.
std::map<std::string, int> flagCounts(const std::string& findings) {
  // All four severities start at zero, so a rule set without findings still has every key to
  // compare against the JSON counts and the text counts line.
  std::map<std::string, int> counts = {
      {"fatal", 0}, {"error", 0}, {"warning", 0}, {"information", 0}};
  std::stringstream items(findings);
  std::string item;
  // An empty string gives no items and leaves all counts at zero.
  while (std::getline(items, item, ','))
    ++counts[item.substr(item.rfind(':') + 1)];
  return counts;
}

struct SharedCase {
  const char* name;
  const char* invoice;
  std::vector<std::string> ruleSets;
  bool json;
  bool warningsAsErrors;
  int status;  // 0 accepted, 1 rejected, as the reference's flags imply
};

// gtest prints a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

class SharedInvoiceTest : public testing::TestWithParam<SharedCase> {};

// One run of the command per case; its findings, counts and verdict are
// checked against the reference table, read either from the JSON or from
// the text lines.
TEST_P(SharedInvoiceTest, FindingsCountsAndVerdictFollowTheReference) {
  const SharedCase& c = GetParam();
  // operator[] yields an empty map for an invoice with no rows, so each of its rule sets is then
  // expected to find nothing.
  auto reference = loadReference()[c.invoice];
  // Runs on a copy, so reports are written into the temporary folder and not beside the shared
  // invoice.
  Folder folder(kShared + "/" + c.invoice);
  // The absolute path is what the JSON's "document" must echo and what the final text line names.
  std::string document = folder.path + "/" + fs::path(c.invoice).filename().string();
  std::vector<std::string> arguments;
  if (c.json) arguments.push_back("--json");
  if (c.warningsAsErrors) arguments.push_back("--warnings-as-errors");
  arguments.push_back(document);
  for (const std::string& r : c.ruleSets)
    arguments.push_back(kShared + "/rules/" + r);
  ProcessResult r = verdict(arguments);
  EXPECT_EQ(c.status, r.exitCode) << r.err;

  // Recomputes the expected rejections from the reference: fatal and error always reject, and
  // warning rejects only under --warnings-as-errors. The rounding invoice has warnings only, so it
  // gives 0 on its own and a positive count with the option.
  int rejecting = 0;
  for (const std::string& ruleSet : c.ruleSets)
    for (const auto& [flag, n] : flagCounts(reference[ruleSet]))
      if (flag == "fatal" || flag == "error" ||
          (c.warningsAsErrors && flag == "warning"))
        rejecting += n;
  // Checks the hand-written status in the case table against the reference, so a stale table fails
  // here and not only against the program.
  EXPECT_EQ(c.status == 1, rejecting > 0) << "case table disagrees with the reference";

  if (c.json) {
    json doc = json::parse(r.out);
    EXPECT_EQ(document, doc["document"]);
    // ASSERT, because the loop below indexes doc["ruleSets"] by the case's rule sets.
    ASSERT_EQ(c.ruleSets.size(), doc["ruleSets"].size());
    for (size_t i = 0; i < c.ruleSets.size(); ++i) {
      const json& set = doc["ruleSets"][i];
      SCOPED_TRACE(c.ruleSets[i]);
      EXPECT_EQ(kShared + "/rules/" + c.ruleSets[i], set["stylesheet"]);
      EXPECT_EQ("completed", set["run"]);
      // Every shared rule set produces SVRL, so "svrl" is true and "problem" is null in each case.
      EXPECT_EQ(true, set["svrl"]);
      EXPECT_TRUE(set["problem"].is_null());
      std::vector<std::string> found;
      for (const json& f : set["findings"])
        found.push_back(f["id"].get<std::string>() + ":" + f["flag"].get<std::string>());
      EXPECT_EQ(reference[c.ruleSets[i]], joinSorted(found));
      // Compares each severity count, including the zero ones that flagCounts seeds.
      for (const auto& [flag, n] : flagCounts(reference[c.ruleSets[i]]))
        EXPECT_EQ(n, set["counts"][flag]) << flag;
    }
    EXPECT_EQ(c.status == 0 ? "accepted" : "rejected", doc["verdict"]);
    EXPECT_EQ(rejecting, doc["rejectingFindings"]);
    if (c.status == 0)
      EXPECT_TRUE(doc["reasonCode"].is_null());
    else
      EXPECT_EQ("rule-findings", doc["reasonCode"]);
    // The text parser below applies only to runs without --json.
    return;
  }

  // Text: "<stylesheet> -> <report>", the findings, a counts line.
  std::map<std::string, std::vector<std::string>> found;
  std::map<std::string, std::string> countLines;
  std::string current, lastLine;
  std::stringstream lines(r.out);
  std::string line;
  // Group 1 is the severity and group 2 the finding id. The optional place is either "line N,
  // column M" or a single path token, and it is followed by the message.
  static const std::regex findingLine("  (\\S+) (\\S+)( at (line \\d+, column \\d+|\\S+))?: .*");
  std::smatch m;
  while (std::getline(lines, line)) {
    lastLine = line;
    // Any line without the two-space indent starts a section: its stylesheet's file name becomes
    // `current`. The final verdict line passes through here too, and lastLine keeps it.
    if (line.rfind("  ", 0) != 0) {
      current = fs::path(line.substr(0, line.find(" -> "))).filename().string();
    } else if (line.rfind("  counts: ", 0) == 0) {
      countLines[current] = line;
    } else if (std::regex_match(line, m, findingLine)) {
      // Stored as "id:flag", swapping the printed order so it matches the reference format: "
      // fatal BR-CO-16 at /x: ..." gives "BR-CO-16:fatal".
      found[current].push_back(m[2].str() + ":" + m[1].str());
    } else {
      // Every indented line must be a counts line or a finding, so stray output fails the test.
      ADD_FAILURE() << "unexpected line: " << line;
    }
  }
  for (const std::string& ruleSet : c.ruleSets) {
    SCOPED_TRACE(ruleSet);
    EXPECT_EQ(reference[ruleSet], joinSorted(found[ruleSet]));
    auto n = flagCounts(reference[ruleSet]);
    // The counts line must list all four severities in this fixed order, zeros included.
    EXPECT_EQ("  counts: fatal " + std::to_string(n["fatal"]) + ", error " +
                  std::to_string(n["error"]) + ", warning " +
                  std::to_string(n["warning"]) + ", information " +
                  std::to_string(n["information"]),
              countLines[ruleSet]);
  }
  // The verdict line uses the singular only for exactly one finding: 1 gives "(1 finding rejects
  // it)", and 3 gives "(3 findings reject it)".
  EXPECT_EQ(c.status == 0 ? "accepted: " + document
                          : "rejected: " + document + " (" + std::to_string(rejecting) +
                                (rejecting == 1 ? " finding rejects it)" : " findings reject it)") +
                                " [rule-findings]",
            lastLine);
}

// The same invoice backs both warnings cases, so only --warnings-as-errors separates an accepted
// run from a rejected one.
const char kRounding[] = "invoices/cii/CII-BR-CO-10-RoundingIssue.xml";
// The three CII rule sets, passed by file name and resolved under the shared rules folder.
const std::vector<std::string> kCii = {"EN16931-CII-validation.xslt",
                                       "PEPPOL-EN16931-CII.xslt",
                                       "XRechnung-CII-validation.xslt"};
const std::vector<std::string> kUbl = {"EN16931-UBL-validation.xslt",
                                       "PEPPOL-EN16931-UBL.xslt",
                                       "XRechnung-UBL-validation.xslt"};

// The generator names each instance after its case, so the names must stay valid gtest identifiers
// (letters, digits, underscores).
INSTANTIATE_TEST_SUITE_P(
    Shared, SharedInvoiceTest,
    testing::Values(
        SharedCase{"cii_all_json", "invoices/cii/CII_example8.xml", kCii, true, false, 1},
        SharedCase{"ubl_all_text", "invoices/ubl/guide-example2.xml", kUbl, false, false, 1},
        SharedCase{"only_warnings_json", kRounding,
                   {"EN16931-CII-validation.xslt", "XRechnung-CII-validation.xslt"},
                   true, false, 0},
        SharedCase{"warnings_as_errors_text", kRounding,
                   {"EN16931-CII-validation.xslt", "XRechnung-CII-validation.xslt"},
                   false, true, 1}),
    [](const testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

// Missing operands and unknown options print the usage text, while a missing document does not;
// all of them exit 2 with nothing on standard output.
TEST(VerdictUsage, UsageErrorsExitTwoBeforeAnyRun) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  std::string rules = std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/rules/totals.xslt";
  struct Case { std::vector<std::string> arguments; const char* error; bool usage; };
  // After "--", "--json" is taken as a document name and not as an option, so it fails as a
  // missing file.
  for (const Case& c : std::initializer_list<Case>{
           {{}, "expected a document and at least one stylesheet", true},
           {{"invoice.xml"}, "expected a document and at least one stylesheet", true},
           {{"--json", "invoice.xml"}, "expected a document and at least one stylesheet", true},
           {{"--jsn", "invoice.xml", rules}, "unknown option --jsn", true},
           {{"missing.xml", rules}, "document does not exist: missing.xml", false},
           {{"--", "--json", rules}, "document does not exist: --json", false},
       }) {
    ProcessResult r = verdict(c.arguments, folder.path);
    SCOPED_TRACE(c.error);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find(c.error)) << r.err;
    EXPECT_EQ(c.usage, r.err.find("usage: xslvalidate-verdict") != std::string::npos) << r.err;
  }
  // Only the copied invoice remains, so no report was written before any of these failures.
  EXPECT_EQ(std::vector<std::string>{"invoice.xml"},
            [&] { std::vector<std::string> names;
                  for (auto& e : fs::directory_iterator(folder.path))
                    names.push_back(e.path().filename().string());
                  return names; }());
}

// Odd findings, an empty SVRL report, a report that is not SVRL and one
// that is not XML, in one run: the odd findings are read exactly, and the
// foreign reports leave the document without a verdict.
TEST(VerdictFixtures, OddEmptyForeignAndNonXmlReportsInJson) {
  // Four fixture stylesheets in one run; exit 3 means no verdict, because two reports are
  // unusable.
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  ProcessResult r = verdict({"--json", "invoice.xml", kFixtures + "odd_findings.xsl",
                             kFixtures + "empty_svrl.xsl", kFixtures + "not_svrl.xsl",
                             kFixtures + "text_output.xsl"},
                            folder.path);
  EXPECT_EQ(3, r.exitCode) << r.err;
  json doc = json::parse(r.out);
  // ASSERT, because the four entries are indexed directly below.
  ASSERT_EQ(4u, doc["ruleSets"].size());

  const json& odd = doc["ruleSets"][0];
  // A report is named after the document stem and the stylesheet stem: invoice plus odd_findings
  // gives invoice_odd_findings.xml.
  EXPECT_EQ("invoice_odd_findings.xml", odd["report"]);
  // A flag the verdict does not know counts as an error, its flag kept.
  EXPECT_EQ(json::parse(R"j([
    {"kind": "failed-assert", "id": "ODD-NOFLAG", "flag": null, "severity": "error",
     "overridden": false, "rejects": true, "line": null, "column": null,
     "location": "/*[local-name()='Invoice']",
     "test": "false()",
     "message": "Zeile eins: Müller & Söhne \"GmbH\" C:\\temp\t€ 𝄞\n          Zeile zwei"},
    {"kind": "successful-report", "id": null, "flag": "warning", "severity": "warning",
     "overridden": false, "rejects": false, "line": null, "column": null, "location": "/",
     "test": "true()",
     "message": "reported without an id"},
    {"kind": "failed-assert", "id": "ODD-CAUTION", "flag": "caution", "severity": "error",
     "overridden": false, "rejects": true, "line": null, "column": null, "location": null,
     "test": "false()",
     "message": "no location"}])j"), odd["findings"]);
  // Two errors (the null flag and the unknown "caution" flag, both counted as error) and one
  // warning.
  EXPECT_EQ(json::parse(R"({"fatal": 0, "error": 2, "warning": 1, "information": 0})"),
            odd["counts"]);
  EXPECT_TRUE(odd["problem"].is_null());

  const json& empty = doc["ruleSets"][1];
  EXPECT_EQ(true, empty["svrl"]);
  EXPECT_EQ(json::array(), empty["findings"]);
  EXPECT_EQ(json::parse(R"({"fatal": 0, "error": 0, "warning": 0, "information": 0})"),
            empty["counts"]);
  EXPECT_TRUE(empty["problem"].is_null());

  // A well-formed report whose root is not SVRL completes its run, but has "svrl" false and a
  // problem.
  const json& foreign = doc["ruleSets"][2];
  EXPECT_EQ("completed", foreign["run"]);
  EXPECT_EQ(false, foreign["svrl"]);
  EXPECT_EQ(json::array(), foreign["findings"]);
  EXPECT_EQ("the report is not SVRL (its root element is {http://www.w3.org/1999/xhtml}html)",
            foreign["problem"]);

  // Output that is not XML leaves "svrl" null, as neither yes nor no.
  const json& text = doc["ruleSets"][3];
  EXPECT_EQ("completed", text["run"]);
  EXPECT_TRUE(text["svrl"].is_null());
  EXPECT_EQ("the report could not be read as XML", text["problem"]);

  // The reason quotes the first unusable rule set in run order, which is not_svrl.xsl, ahead of
  // text_output.xsl.
  EXPECT_EQ("no verdict", doc["verdict"]);
  EXPECT_EQ(kFixtures + "not_svrl.xsl: " + foreign["problem"].get<std::string>(),
            doc["reason"]);
}

// The same odd findings in text form reject with exit 1, and the empty SVRL report adds only its
// counts line.
TEST(VerdictFixtures, FindingWithoutFlagRejectsInText) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  ProcessResult r = verdict(
      {"invoice.xml", kFixtures + "odd_findings.xsl", kFixtures + "empty_svrl.xsl"},
      folder.path);
  EXPECT_EQ(1, r.exitCode) << r.err;
  // The message's tab and newline, with the indentation that follows, appear collapsed to single
  // spaces. Findings without an id or with an unknown flag are marked "(no id)" and "(flag
  // caution)".
  EXPECT_EQ(
      kFixtures + "odd_findings.xsl -> invoice_odd_findings.xml\n"
      "  error ODD-NOFLAG at /*[local-name()='Invoice']: Zeile eins: Müller & Söhne "
      "\"GmbH\" C:\\temp € 𝄞 Zeile zwei\n"
      "  warning (no id) at /: reported without an id\n"
      "  error (flag caution) ODD-CAUTION: no location\n"
      "  counts: fatal 0, error 2, warning 1, information 0\n" +
      kFixtures + "empty_svrl.xsl -> invoice_empty_svrl.xml\n"
          "  counts: fatal 0, error 0, warning 0, information 0\n"
          "rejected: invoice.xml (2 findings reject it) [rule-findings]\n",
      r.out);
  EXPECT_EQ("", r.err);
}

// A rule finding's place is its line and column in every output form:
// a shared invoice whose amount due is made wrong fails BR-CO-16 on its
// LegalMonetaryTotal element, whose line the invoice's own text tells.
TEST(VerdictFindingLines, TextJsonAndJUnitTellTheLine) {
  std::ifstream in(kShared + "/invoices/ubl/ubl-tc434-example1.xml", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Group 1 keeps the opening tag with its currency, so only the amount is replaced.
  const std::regex payable("(<cbc:PayableAmount currencyID=\"EUR\">)[0-9.]+<");
  ASSERT_TRUE(std::regex_search(text, payable));
  // "$01" is the two-digit form of group 1, followed by the new amount "1.00<". Written as "$1",
  // it would run into the "1" and read as group 11.
  text = std::regex_replace(text, payable, "$011.00<");
  const size_t total = text.find("<cac:LegalMonetaryTotal>");
  ASSERT_NE(std::string::npos, total);
  // Lines are counted from 1, so the element's line is one more than the newlines before its
  // offset.
  const long long line = 1 + std::count(text.begin(), text.begin() + total, '\n');
  char name[] = "/tmp/xslvalidate-verdict-test-XXXXXX";
  // A folder of its own, because the altered invoice is written fresh and not copied; it is
  // removed at the end.
  const std::string folder = mkdtemp(name);
  std::ofstream(folder + "/wrong-total.xml", std::ios::binary) << text;
  const std::string rules = kShared + "/rules/EN16931-UBL-validation.xslt";

  ProcessResult plain = verdict({"wrong-total.xml", rules}, folder);
  EXPECT_EQ(1, plain.exitCode) << plain.err;
  EXPECT_NE(std::string::npos,
            plain.out.find("fatal BR-CO-16 at line " + std::to_string(line) + ", column "))
      << plain.out;

  ProcessResult asJson = verdict({"--json", "wrong-total.xml", rules}, folder);
  const json doc = json::parse(asJson.out);
  bool found = false;
  for (const json& finding : doc["ruleSets"][0]["findings"]) {
    if (finding["id"] != "BR-CO-16")
      continue;
    found = true;
    EXPECT_EQ(line, finding["line"]);
    // Only the line is known in advance; the column just has to be present and positive.
    EXPECT_GT(finding["column"].get<long long>(), 0);
  }
  EXPECT_TRUE(found) << asJson.out;

  ProcessResult junit =
      verdict({"--junit", folder + "/junit.xml", "wrong-total.xml", rules}, folder);
  EXPECT_EQ(1, junit.exitCode) << junit.err;
  std::ifstream written(folder + "/junit.xml", std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(written)),
                        std::istreambuf_iterator<char>());
  // In JUnit, the failure message begins with the finding id, followed by the rule's own bracketed
  // text.
  EXPECT_NE(std::string::npos, xml.find("message=\"BR-CO-16: [BR-CO-16]-Amount due"))
      << xml;
  EXPECT_NE(std::string::npos, xml.find("(line " + std::to_string(line) + ", column ")) << xml;
  // The report must not carry absolute paths from the shared folder.
  EXPECT_EQ(std::string::npos, xml.find(kShared)) << "no folder of the checking machine";
  fs::remove_all(folder);
}

// A run that fails midway leaves the older report at its path; it is not
// read, later stylesheets are not run, and there is no verdict.
TEST(VerdictFixtures, FailedRunGivesNoVerdictAndTheOlderReportIsNotRead) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  // Puts an older report exactly where fails_midway.xsl would write, to show that a failed run
  // does not read it.
  fs::copy_file(kFixtures + "old_report.xml", folder.path + "/invoice_fails_midway.xml");
  ProcessResult r = verdict({"invoice.xml", kFixtures + "empty_svrl.xsl",
                             kFixtures + "fails_midway.xsl", kFixtures + "odd_findings.xsl"},
                            folder.path);
  EXPECT_EQ(3, r.exitCode) << r.err;
  // The first stylesheet completes, the failing one stops the batch, and the third is listed as
  // not run; the final reason carries [rule-engine-error].
  EXPECT_EQ(kFixtures + "empty_svrl.xsl -> invoice_empty_svrl.xml\n"
                "  counts: fatal 0, error 0, warning 0, information 0\n" +
                kFixtures + "fails_midway.xsl -> invoice_fails_midway.xml\n"
                "  no verdict: the run failed with status 2\n" +
                kFixtures + "odd_findings.xsl -> invoice_odd_findings.xml\n"
                "  no verdict: not run, an earlier run failed\n"
                "no verdict: invoice.xml: " + kFixtures +
                "fails_midway.xsl: the run failed with status 2 [rule-engine-error]\n",
            r.out);
  // The engine's own stop message reaches standard error.
  EXPECT_NE(std::string::npos, r.err.find("Run stopped")) << r.err;
  EXPECT_EQ(readFile(kFixtures + "old_report.xml"),
            readFile(folder.path + "/invoice_fails_midway.xml"));
  // Because odd_findings.xsl never ran, its report does not exist.
  EXPECT_FALSE(fs::exists(folder.path + "/invoice_odd_findings.xml"));
}

// Flags with white space around them still count, and nothing a report
// holds can start a line of its own or reach the terminal.
TEST(VerdictFixtures, ForgedLinesAndPaddedFlagsInText) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  ProcessResult r = verdict({"invoice.xml", kFixtures + "forged_lines.xsl"}, folder.path);
  EXPECT_EQ(1, r.exitCode) << r.err;
  // Newlines, carriage returns and control bytes in a finding come out as \n, \r and \x.. escapes,
  // so a report cannot forge a verdict line. R3 still counts as an error, which shows that padded
  // flags are read.
  EXPECT_EQ(kFixtures + "forged_lines.xsl -> invoice_forged_lines.xml\n"
                "  fatal R1\\naccepted: d.xml at /a\\r/b: bell\\x07 escape \\x1B[2J done\n"
                "  fatal R2 at /: two\n"
                "  error R3 at /: three\n"
                "  counts: fatal 2, error 1, warning 0, information 0\n"
                "rejected: invoice.xml (3 findings reject it) [rule-findings]\n",
            r.out);
}

// The wrong rule set by hand gives no verdict, whichever generator made it
// and whether or not its report names fired rules: a rule set for the other
// syntax (one that would reject on a generic //* rule among them), and a
// report given as the document. Never accepted, never rejected.
TEST(VerdictFixtures, WrongRuleSetsAndReportsAsDocumentsGiveNoVerdict) {
  Folder folder(kShared + "/invoices/ubl/guide-example1.xml");
  fs::copy_file(kShared + "/invoices/cii/CII_example1.xml", folder.path + "/cii.xml");
  // An SVRL report with a fired rule, given as the document to check.
  const std::string svrl = folder.path + "/report.xml";
  std::ofstream(svrl) << "<svrl:schematron-output xmlns:svrl=\"http://purl.oclc.org/dsdl/svrl\">"
                         "<svrl:fired-rule context=\"/\"/></svrl:schematron-output>\n";
  struct Case { std::vector<std::string> arguments; std::string reason; };
  for (const Case& c : std::initializer_list<Case>{
           {{"guide-example1.xml", kShared + "/rules/EN16931-CII-validation.xslt"},
            kShared + "/rules/EN16931-CII-validation.xslt: it is the wrong rule set for this "
            "document: its rules apply to elements in "},
           // The PEPPOL UBL rules hold a //* rule that fires on any document.
           {{"cii.xml", kShared + "/rules/PEPPOL-EN16931-UBL.xslt"},
            kShared + "/rules/PEPPOL-EN16931-UBL.xslt: it is the wrong rule set for this "
            "document: its rules apply to elements in "},
           // A rule set that never writes svrl:fired-rule, for UBL.
           {{"cii.xml", kFixtures + "no_fired_rules.xsl"},
            kFixtures + "no_fired_rules.xsl: it is the wrong rule set for this document"},
           {{"report.xml", std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/rules/totals.xslt"},
            "the document is an SVRL report, not a document to check"},
           {{"report.xml", kFixtures + "empty_svrl.xsl"},
            "the document is an SVRL report, not a document to check"},
       }) {
    ProcessResult r = verdict(c.arguments, folder.path);
    SCOPED_TRACE(c.arguments[1]);
    EXPECT_EQ(3, r.exitCode) << r.err;
    // Searching back from size() - 2 skips the trailing newline, so `last` is the whole final
    // line.
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    // A find result of 0 means the final line starts with the expected reason.
    EXPECT_EQ(0u, last.find("no verdict: " + c.arguments[0] + ": " + c.reason)) << last;
    EXPECT_NE(std::string::npos, last.find("[wrong-rule-set]")) << last;
  }
}

// A rule set whose generator never writes svrl:fired-rule (only active
// patterns and findings, as SchXslt 1.10 does) decides as any other: it
// accepts a document its findings do not reject and rejects one they do.
TEST(VerdictFixtures, RuleSetWithoutFiredRulesDecidesByItsFindings) {
  Folder folder(kShared + "/invoices/ubl/xrechnung-01.01a-INVOICE_ubl.xml");
  const std::string good = readFile(folder.path + "/xrechnung-01.01a-INVOICE_ubl.xml");
  ASSERT_NE(std::string::npos, good.find("BuyerReference"));
  // Removing BuyerReference makes exactly one finding of this rule set reject the otherwise
  // accepted invoice.
  std::ofstream(folder.path + "/no-buyer-reference.xml")
      << std::regex_replace(good, std::regex("<cbc:BuyerReference>[^<]*</cbc:BuyerReference>"), "");
  struct Case { const char* document; int status; const char* last; };
  for (const Case& c : std::initializer_list<Case>{
           {"xrechnung-01.01a-INVOICE_ubl.xml", 0, "accepted: xrechnung-01.01a-INVOICE_ubl.xml\n"},
           {"no-buyer-reference.xml", 1,
            "rejected: no-buyer-reference.xml (1 finding rejects it) [rule-findings]\n"}}) {
    ProcessResult r = verdict({"--json", c.document, kFixtures + "no_fired_rules.xsl"},
                              folder.path);
    EXPECT_EQ(c.status, r.exitCode) << r.err;
    json doc = json::parse(r.out);
    // "firedRules" reports that the generator wrote no svrl:fired-rule, yet the verdict is still
    // reached.
    EXPECT_FALSE(doc["ruleSets"][0]["firedRules"].get<bool>());
    ProcessResult text = verdict({c.document, kFixtures + "no_fired_rules.xsl"}, folder.path);
    EXPECT_EQ(c.last, text.out.substr(text.out.rfind('\n', text.out.size() - 2) + 1));
  }
}

// The document's own faults reject it with a reason code, before any rule
// set runs; an engine that cannot start leaves it without a verdict.
TEST(VerdictFixtures, DocumentFaultsRejectWithTheirReasonCode) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  const std::string rules = std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/rules/totals.xslt";
  // An empty file and a whitespace-only file have no parser position, so their expected line is 0.
  std::ofstream(folder.path + "/empty.xml");
  std::ofstream(folder.path + "/blank.xml") << " \n\t\n";
  std::ofstream(folder.path + "/text.xml") << "not XML\n";
  std::ofstream(folder.path + "/cut.xml") << "<Invoice><cbc:ID>1</cbc:ID>";
  // A DOCTYPE with nested entities is refused outright with its own reason code, not parsed.
  std::ofstream(folder.path + "/doctype.xml")
      << "<?xml version=\"1.0\"?>\n<!-- a comment first -->\n"
         "<!DOCTYPE lol [<!ENTITY lol \"lol\"><!ENTITY lol1 \"&lol;&lol;&lol;\">]>\n"
         "<Invoice>&lol1;</Invoice>\n";
  std::ofstream(folder.path + "/unclosed.xml")
      << "<Invoice>\n  <Note>one\n  <Note>two</Note>\n</Invoice>\n";
  // Each is said once, in its reason; where the parser stopped is told as
  // data (line 0: no parser position, the document's first bytes told).
  struct Case { const char* document; const char* code; int line; int column; };
  for (const Case& c : std::initializer_list<Case>{{"empty.xml", "not-well-formed", 0, 0},
                                                    {"blank.xml", "not-well-formed", 0, 0},
                                                    {"text.xml", "not-well-formed", 1, 1},
                                                    {"cut.xml", "not-well-formed", 1, 18},
                                                    {"unclosed.xml", "not-well-formed", 4, 3},
                                                    {"doctype.xml", "doctype-refused", 0, 0}}) {
    SCOPED_TRACE(c.document);
    // Untraced, so that the engine messages which only the trace keeps are not present to check
    // against null.
    ProcessResult r = verdictUntraced({"--json", c.document, rules}, folder.path);
    EXPECT_EQ(1, r.exitCode) << r.err;
    json doc = json::parse(r.out);
    EXPECT_EQ("rejected", doc["verdict"]);
    EXPECT_EQ(c.code, doc["reasonCode"]);
    // The document's fault is found before any rule set runs, so the list is empty.
    EXPECT_EQ(json::array(), doc["ruleSets"]);  // no rule set ran
    if (c.line > 0) {
      EXPECT_EQ(c.line, doc["parserError"]["line"]);
      EXPECT_EQ(c.column, doc["parserError"]["column"]);
      EXPECT_NE(std::string::npos,
                doc["reason"].get<std::string>().find("(line " + std::to_string(c.line) +
                                                      ", column " +
                                                      std::to_string(c.column) + ")"));
    } else {
      EXPECT_TRUE(doc["parserError"].is_null());
    }
    EXPECT_TRUE(doc["engineMessages"].is_null()) << doc["engineMessages"];
    ProcessResult text = verdictUntraced({c.document, rules}, folder.path);
    // The text form says the reason once on standard output and leaves standard error empty.
    EXPECT_EQ("", text.err) << "the reason says it; the runs' Java texts are not repeated";
  }
  // No rule set ran on text.xml, so no totals report exists for it.
  EXPECT_FALSE(fs::exists(folder.path + "/text_totals.xml"));

  // An engine that cannot start: the document is not at fault.
  ProcessResult broken = runProcess(
      {VERDICT_EXE, "--json", "invoice.xml", rules},
      {"PATH=/usr/bin:/bin", "XSLVALIDATE_SERVER=off", "XSLVALIDATE_MAX_HEAP=1"}, folder.path);
  EXPECT_EQ(3, broken.exitCode) << broken.out << broken.err;
  ASSERT_FALSE(broken.out.empty()) << broken.err;
  EXPECT_EQ("engine-failed", json::parse(broken.out)["reasonCode"]) << broken.out;
}

// Output that cannot be written is said on standard error, with a status
// of its own.
TEST(VerdictUsage, UnwritableOutputHasItsOwnStatus) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  // The trailing space in "--json " separates the option from invoice.xml in the shell command.
  for (const char* json : {"", "--json "}) {
    // The shell receives the executable as $0 and the rule set as $1. Standard output goes to
    // /dev/full, so every write fails with no space left, and exit 4 must follow.
    ProcessResult r = runProcess(
        {"/bin/sh", "-c",
         std::string("exec \"$0\" ") + json + "invoice.xml \"$1\" >/dev/full", VERDICT_EXE,
         std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/rules/totals.xslt"},
        {"PATH=/usr/bin:/bin", "XSLVALIDATE_SERVER=off"}, folder.path);
    EXPECT_EQ(4, r.exitCode) << json;
    EXPECT_NE(std::string::npos,
              r.err.find("xslvalidate-verdict: standard output could not be written: "
                         "No space left on device"))
        << r.err;
  }
}

// A temporary folder with no room left is named as the cause, not the
// report. Needs a private mount namespace and a small tmpfs.
TEST(VerdictUsage, FullTemporaryFolderIsNamed) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  const std::string tmp = folder.path + "/tmp";
  fs::create_directory(tmp);
  // The tmpfs leaves room for the document look stylesheet and nothing more.
  const auto pages = (fs::file_size(std::string(VERDICT_SOURCE_DIR) + "/readers/document_look.xsl") + 4095) / 4096;
  // The tmpfs gets two extra pages, and the 8192-byte fill uses both of them. Exit 77 marks a host
  // where the mount or fill fails, and the test is skipped there.
  ProcessResult r = runProcess(
      {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
       "mount -t tmpfs -o size=" + std::to_string((pages + 2) * 4) + "k tmpfs \"$1\" || exit 77\n"
       "head -c 8192 /dev/zero > \"$1/fill\" || exit 77\n"
       "TMPDIR=\"$1\" exec \"$0\" invoice.xml \"$2\"",
       VERDICT_EXE, tmp, std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/rules/totals.xslt"},
      {"PATH=/usr/bin:/bin", "XSLVALIDATE_SERVER=off"}, folder.path);
  if (r.exitCode == 77)
    GTEST_SKIP() << "no private tmpfs here: " << r.err;
  EXPECT_EQ(3, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos,
            r.out.find("no verdict: invoice.xml: the temporary folder " + tmp +
                       "/xslvalidate-verdict-"))
      << r.out;
  EXPECT_NE(std::string::npos, r.out.find("[engine-failed]")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("(No space left on device)")) << r.out;
  // The cause must be named as the temporary folder, not as an unreadable report.
  EXPECT_EQ(std::string::npos, r.out.find("could not be read as XML")) << r.out;
}

// A report folder with no room left: the verdict names the report and the
// system's words once; the engine's own texts of the failed write (naming
// the call's private file, twice) are not repeated on standard error.
TEST(VerdictUsage, FullReportFolderIsSaidOnce) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  const std::string out = folder.path + "/out";
  fs::create_directory(out);
  // A 16 KiB tmpfs filled with 16384 bytes; head's error when it runs out of room is discarded,
  // and the report folder is left full.
  ProcessResult r = runProcess(
      {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
       "mount -t tmpfs -o size=16k tmpfs \"$1\" || exit 77\n"
       "head -c 16384 /dev/zero > \"$1/fill\" 2>/dev/null\n"
       "exec \"$0\" --rules \"$2\" -o \"$1\" invoice.xml",
       VERDICT_EXE, out, std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/rules/totals.xslt"},
      {"PATH=/usr/bin:/bin", "XSLVALIDATE_SERVER=off"}, folder.path);
  if (r.exitCode == 77)
    GTEST_SKIP() << "no private tmpfs here: " << r.err;
  EXPECT_EQ(3, r.exitCode) << r.err;
  EXPECT_NE(std::string::npos, r.out.find("[output-unwritable]")) << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("the report " + out + "/invoice_totals.xml could not be written (No "
                       "space left on device)"))
      << r.out;
  // The engine's own texts about the failed write do not reach standard error.
  EXPECT_EQ("", r.err);
}

// ---- Scenario configurations ----

const std::string kScenarios = kFixtures + "scenarios/scenarios.xml";

// The verdict with the test configuration, its locations taken from the
// shared material.
ProcessResult withScenarios(const std::string& document, const std::string& folder,
                            bool json = true) {
  std::vector<std::string> arguments = {"--scenarios", kScenarios, "--repository", kShared,
                                        document};
  // --json goes in front of the options, as the verdict's usual order.
  if (json)
    arguments.insert(arguments.begin(), "--json");
  return verdict(arguments, folder);
}

std::vector<std::string> ruleSetNames(const json& doc) {
  std::vector<std::string> names;
  for (const json& set : doc["ruleSets"])
    names.push_back(fs::path(set["stylesheet"].get<std::string>()).filename().string());
  return names;
}

struct ScenarioCase {
  const char* invoice;
  const char* scenario;
  std::vector<std::string> ruleSets;
  int status;
};

// Each kind of document gets its scenario, the schema step and the
// scenario's rule sets, whose findings follow the reference.
TEST(VerdictScenarios, EachKindOfDocumentGetsItsScenario) {
  auto reference = loadReference();
  // The CII case expects exit 1, because its reference findings include rejecting ones.
  for (const ScenarioCase& c : std::initializer_list<ScenarioCase>{
           {"invoices/ubl/xrechnung-01.01a-INVOICE_ubl.xml", "XRechnung UBL Invoice",
            {"EN16931-UBL-validation.xslt", "XRechnung-UBL-validation.xslt"}, 0},
           {"invoices/ubl/BIS3_Invoice_positive.XML", "PEPPOL UBL Invoice",
            {"EN16931-UBL-validation.xslt", "PEPPOL-EN16931-UBL.xslt"}, 0},
           {"invoices/ubl/guide-example1.xml", "EN16931 UBL Invoice",
            {"EN16931-UBL-validation.xslt"}, 0},
           {"invoices/ubl/ubl-tc434-creditnote1.xml", "UBL Credit Note",
            {"EN16931-UBL-validation.xslt"}, 0},
           {"invoices/cii/CII_example1.xml", "CII Invoice",
            {"EN16931-CII-validation.xslt", "XRechnung-CII-validation.xslt"}, 1},
       }) {
    SCOPED_TRACE(c.invoice);
    Folder folder(kShared + "/" + c.invoice);
    ProcessResult r = withScenarios(fs::path(c.invoice).filename().string(), folder.path);
    EXPECT_EQ(c.status, r.exitCode) << r.err;
    json doc = json::parse(r.out);
    EXPECT_EQ(c.scenario, doc["scenario"]);
    EXPECT_EQ(kScenarios, doc["configuration"]);
    EXPECT_EQ("valid", doc["schema"]["state"]);
    EXPECT_EQ(json::array(), doc["schema"]["findings"]);
    EXPECT_EQ(c.ruleSets, ruleSetNames(doc));
    for (const json& set : doc["ruleSets"]) {
      std::string name = fs::path(set["stylesheet"].get<std::string>()).filename().string();
      std::vector<std::string> found;
      for (const json& f : set["findings"])
        found.push_back(f["id"].get<std::string>() + ":" + f["flag"].get<std::string>());
      EXPECT_EQ(reference[c.invoice][name], joinSorted(found)) << name;
      // Every shared rule set writes svrl:fired-rule, unlike the no_fired_rules fixture.
      EXPECT_EQ(true, set["firedRules"]);
    }
    EXPECT_EQ(c.status == 0 ? "accepted" : "rejected", doc["verdict"]);
  }
}

// A customLevel turns the rule's fatal findings into warnings: the same
// rule sets named by hand reject the invoice, its scenario accepts it, and
// each overridden finding keeps its flag.
TEST(VerdictScenarios, SeverityOverrideTurnsARejectionIntoAnAcceptance) {
  Folder folder(kShared + "/invoices/ubl/issue116.xml");
  ProcessResult byHand = verdict({"issue116.xml", kShared + "/rules/EN16931-UBL-validation.xslt",
                                  kShared + "/rules/PEPPOL-EN16931-UBL.xslt"},
                                 folder.path);
  // Without the configuration's customLevel, the same two rule sets reject.
  EXPECT_EQ(1, byHand.exitCode) << byHand.err;

  ProcessResult r = withScenarios("issue116.xml", folder.path);
  EXPECT_EQ(0, r.exitCode) << r.err;
  json doc = json::parse(r.out);
  EXPECT_EQ("PEPPOL UBL Invoice", doc["scenario"]);
  // Index 1 is the PEPPOL rule set, the scenario's second after EN16931.
  const json& peppol = doc["ruleSets"][1];
  // The override turns all three fatal findings into warnings, keeping their original flag and
  // marking them as overridden.
  ASSERT_EQ(3u, peppol["findings"].size());
  for (const json& f : peppol["findings"]) {
    EXPECT_EQ("PEPPOL-COMMON-R049", f["id"]);
    EXPECT_EQ("fatal", f["flag"]);
    EXPECT_EQ("warning", f["severity"]);
    EXPECT_EQ(true, f["overridden"]);
    EXPECT_EQ(false, f["rejects"]);
    EXPECT_FALSE(f["test"].get<std::string>().empty());
  }
  EXPECT_EQ(3, peppol["counts"]["warning"]);
  EXPECT_EQ(0, peppol["counts"]["fatal"]);
  EXPECT_EQ("accepted", doc["verdict"]);

  ProcessResult text = withScenarios("issue116.xml", folder.path, false);
  EXPECT_NE(std::string::npos,
            text.out.find("  warning (overrides flag fatal) PEPPOL-COMMON-R049 at line 42, column "))
      << text.out;
}

// An element the schema does not allow rejects the document with its line
// and column; the rule sets are not run and write no report.
TEST(VerdictScenarios, SchemaErrorRejectsAndTheRuleSetsAreNotRun) {
  Folder folder(kShared + "/invoices/ubl/guide-example1.xml");
  std::string invoice = readFile(folder.path + "/guide-example1.xml");
  size_t at = invoice.find("<cbc:IssueDate>");
  ASSERT_NE(std::string::npos, at);
  // The unknown element is inserted directly before IssueDate, so its line is where IssueDate was.
  invoice.insert(at, "<cbc:Unknown>x</cbc:Unknown>");
  std::ofstream(folder.path + "/guide-example1.xml", std::ios::trunc) << invoice;
  // The line of the insertion point, counted from 1.
  const long long line = std::count(invoice.begin(), invoice.begin() + at, '\n') + 1;

  ProcessResult r = withScenarios("guide-example1.xml", folder.path);
  EXPECT_EQ(1, r.exitCode) << r.err;
  json doc = json::parse(r.out);
  EXPECT_EQ("invalid", doc["schema"]["state"]);
  ASSERT_EQ(1u, doc["schema"]["findings"].size());
  const json& finding = doc["schema"]["findings"][0];
  EXPECT_EQ("schema", finding["kind"]);
  EXPECT_EQ("error", finding["severity"]);
  EXPECT_EQ(true, finding["rejects"]);
  EXPECT_EQ(line, finding["line"]);
  EXPECT_GT(finding["column"].get<long long>(), 0);
  EXPECT_NE(std::string::npos, finding["message"].get<std::string>().find("Unknown"));
  // The rule set is still listed, marked "not run".
  ASSERT_EQ(1u, doc["ruleSets"].size());
  EXPECT_EQ("not run", doc["ruleSets"][0]["run"]);
  EXPECT_EQ("rejected", doc["verdict"]);
  EXPECT_EQ(1, doc["rejectingFindings"]);
  // A rule set that is not run writes no report.
  EXPECT_FALSE(fs::exists(folder.path + "/guide-example1_EN16931-UBL-validation.xml"));

  ProcessResult text = withScenarios("guide-example1.xml", folder.path, false);
  EXPECT_NE(std::string::npos,
            text.out.find("UBL-Invoice-2.1.xsd: invalid, the rule sets were not run\n"
                          "  error at line " + std::to_string(line) + ", column "))
      << text.out;
  EXPECT_NE(std::string::npos, text.out.find("  not run, the XML Schema step did not pass\n"))
      << text.out;
}

// A document no scenario is for, a report given as a document, and a
// document that is not XML are rejected for their own fault, and nothing
// runs on them.
TEST(VerdictScenarios, NoScenarioMatchesReportsAsDocumentsAndNonXmlAreRejected) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  std::ofstream(folder.path + "/note.xml") << "<note>not an invoice</note>\n";
  std::ofstream(folder.path + "/report.xml")
      << "<svrl:schematron-output xmlns:svrl=\"http://purl.oclc.org/dsdl/svrl\"/>\n";
  std::ofstream(folder.path + "/text.xml") << "not XML\n";
  struct Case { const char* document; std::string reason; const char* code; };
  for (const Case& c : std::initializer_list<Case>{
           {"note.xml", "no scenario matches (configuration \"Test invoices\", " + kScenarios + ")",
            "no-scenario-matched"},
           {"report.xml", "the document is an SVRL report, not a document to check",
            "no-scenario-matched"},
           {"text.xml", "the document could not be read as XML (line 1, column 1): Content is "
            "not allowed in prolog.", "not-well-formed"}}) {
    ProcessResult r = withScenarios(c.document, folder.path);
    EXPECT_EQ(1, r.exitCode) << r.err;
    json doc = json::parse(r.out);
    EXPECT_TRUE(doc["scenario"].is_null());
    EXPECT_EQ("rejected", doc["verdict"]);
    EXPECT_EQ(c.reason, doc["reason"]);
    EXPECT_EQ(c.code, doc["reasonCode"]);
    EXPECT_EQ(json::array(), doc["ruleSets"]);
  }
  // No rule set ran: beside the four documents, only the configuration's
  // noScenarioReport of each rejected one.
  EXPECT_EQ(7u, static_cast<size_t>(std::distance(fs::directory_iterator(folder.path),
                                                   fs::directory_iterator())));
  for (const char* report : {"note-report.xml", "report-report.xml", "text-report.xml"})
    EXPECT_NE(std::string::npos, readFile(folder.path + "/" + report).find("rep:noScenarioMatched"))
        << report;
}

// A configuration that is not valid is refused before any document is
// read: status 2, its file and the reason on standard error, nothing on
// standard output.
TEST(VerdictScenarios, InvalidConfigurationsAreRefused) {
  Folder folder(std::string(XSLVALIDATE_SOURCE_DIR) + "/examples/invoice.xml");
  const std::string report = "configurations/peppol-bis-3.0.18/resources/xrechnung-report.xsl";
  // Each parameter replaces one part of an otherwise valid configuration; the defaults keep the
  // acceptMatch, the prefix and the report stylesheet valid.
  auto configuration = [&](const std::string& namespaceUri, const std::string& match,
                           const std::string& rules, const std::string& level,
                           const std::string& accept = "/rep:report", const std::string& prefix = "ubl",
                           const std::string& reportLocation = "") {
    return "<scenarios xmlns=\"" + namespaceUri + "\" frameworkVersion=\"1.0.0\">"
           "<name>Bad</name><date>2026-01-01</date><description><p>x</p></description>"
           "<scenario><name>One</name>"
           "<namespace prefix=\"" + prefix + "\">urn:oasis:names:specification:ubl:schema:xsd:Invoice-2</namespace>"
           "<namespace prefix=\"rep\">http://www.xoev.de/de/validator/varl/1</namespace>"
           "<match>" + match + "</match>"
           "<validateWithXmlSchema><resource><name>s</name>"
           "<location>schemas/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd</location></resource>"
           "</validateWithXmlSchema>"
           "<validateWithSchematron><resource><name>r</name><location>" + rules +
           "</location></resource></validateWithSchematron>"
           "<createReport><resource><name>c</name><location>" +
           (reportLocation.empty() ? report : reportLocation) + "</location></resource>"
           "<customLevel level=\"" + level + "\">BR-01</customLevel></createReport>"
           "<acceptMatch>" + accept + "</acceptMatch>"
           "</scenario>"
           "<noScenarioReport><resource><name>n</name><location>" + report + "</location></resource>"
           "</noScenarioReport></scenarios>\n";
  };
  const std::string ns = "http://www.xoev.de/de/validator/framework/1/scenarios";
  const std::string rules = "rules/EN16931-UBL-validation.xslt";
  struct Case { const char* name; std::string text; std::string reason; };
  for (const Case& c : std::initializer_list<Case>{
           {"not XML", "<scenarios>\n", "it could not be read as XML"},
           {"DOCTYPE", "<!DOCTYPE scenarios [<!ENTITY n 'Bad'>]>\n<scenarios xmlns=\"" + ns +
                           "\"><name>&n;</name></scenarios>\n",
            "it declares a DOCTYPE, which is refused (no entity or DTD is ever read)"},
           {"wrong namespace", configuration("urn:other", "true()", rules, "warning"),
            "its root element is {urn:other}scenarios, not scenarios in the namespace " + ns},
           {"missing file", configuration(ns, "true()", "rules/Missing.xslt", "warning"),
            "scenario \"One\": " + kShared + "/rules/Missing.xslt (location rules/Missing.xslt) "
            "does not exist"},
           {"not XPath", configuration(ns, "exists(/ubl:Invoice", rules, "warning"),
            "the match of scenario \"One\" is not a valid XPath expression: exists(/ubl:Invoice"},
           {"unbound prefix", configuration(ns, "exists(/cii:Invoice)", rules, "warning"),
            "the match of scenario \"One\" is not a valid XPath expression: exists(/cii:Invoice)"},
           {"unknown level", configuration(ns, "true()", rules, "fatal"),
            "scenario \"One\": customLevel level \"fatal\" is not error, warning or information"},
           {"missing report stylesheet",
            configuration(ns, "true()", rules, "warning", "/rep:report", "ubl", "nothing.xsl"),
            "scenario \"One\": " + kShared + "/nothing.xsl (location nothing.xsl) does not exist"},
           {"report stylesheet that is none",
            configuration(ns, "true()", rules, "warning", "/rep:report", "ubl",
                          "schemas/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd"),
            "the report stylesheet of scenario \"One\" (" + kShared +
            "/schemas/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd) could not be compiled"},
           {"acceptMatch not XPath", configuration(ns, "true()", rules, "warning", "/rep:report["),
            "the acceptMatch of scenario \"One\" is not a valid XPath expression: /rep:report["},
           {"checks nothing",
            "<scenarios xmlns=\"" + ns + "\"><name>Bad</name><scenario><name>Empty</name>"
            "<match>true()</match></scenario></scenarios>",
            "scenario \"Empty\" checks nothing (no validateWithXmlSchema, no "
            "validateWithSchematron)"},
           // Last, as it runs: the same configuration when it is valid.
           {"valid", configuration(ns, "exists(/ubl:Invoice)", rules, "warning"), ""},
       }) {
    SCOPED_TRACE(c.name);
    const std::string file = folder.path + "/scenarios.xml";
    std::ofstream(file, std::ios::trunc) << c.text;
    ProcessResult r = verdict({"--scenarios", file, "--repository", kShared, "invoice.xml"},
                              folder.path);
    if (c.reason.empty()) {
      // The control case only has to get past configuration checking; its verdict does not matter
      // here.
      EXPECT_NE(2, r.exitCode) << r.err;  // the control case is read
      continue;
    }
    // Every refusal exits 2 with an empty standard output and a single "configuration-invalid"
    // line on standard error that ends with the reason.
    EXPECT_EQ(2, r.exitCode);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos,
              r.err.find("xslvalidate-verdict: configuration-invalid: scenarios configuration " +
                         file + " refused: " + c.reason + "\n"))
        << r.err;
    // A refused configuration runs nothing, so no rule-set report appears.
    EXPECT_FALSE(fs::exists(folder.path + "/invoice_EN16931-UBL-validation.xml"));
  }
  // A configuration file that does not exist is refused in the same way, with its name as given.
  ProcessResult missing = verdict({"--scenarios", "none.xml", "invoice.xml"}, folder.path);
  EXPECT_EQ(2, missing.exitCode);
  EXPECT_NE(std::string::npos,
            missing.err.find("scenarios configuration none.xml refused: the file does not exist"))
      << missing.err;
}

}  // namespace
