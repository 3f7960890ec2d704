#include "verdict/readers/summary_line.h"

#include <gtest/gtest.h>

namespace {

// Flags compare without case and Unicode white space around them; a flag
// the verdict does not know, or none, counts as an error, so that it can
// never let a document pass.
TEST(Severity, FlagNormalizedAndUnknownOrMissingFlagIsAnError) {
  struct Case { std::optional<std::string> flag; const char* severity; };
  for (const Case& c : std::initializer_list<Case>{
           {"fatal", "fatal"}, {"WARNING", "warning"}, {"Information", "information"},
           {" fatal", "fatal"}, {"fatal\n", "fatal"}, {"ERROR\u00A0", "error"},
           {"\u3000\u2028 Warning\t\u200A", "warning"}, {"\u0085information", "information"},
           {"caution", "error"}, {"war ning", "error"}, {"warning\u200B", "error"},
           {"\x1b[0mwarning", "error"}, {std::nullopt, "error"}, {"", "error"},
           {" \n", "error"}}) {
    Finding f;
    f.flag = c.flag;
    EXPECT_EQ(c.severity, severityOf(f)) << c.flag.value_or("(none)");
  }
  EXPECT_EQ("war\xffning", normalizedFlag(" WAR\xffning\u00A0"));
}

TEST(Severity, WhatRejects) {
  struct Case { const char* severity; bool plain; bool warningsAsErrors; };
  for (const Case& c : std::initializer_list<Case>{
           {"fatal", true, true}, {"error", true, true}, {"warning", false, true},
           {"information", false, false}}) {
    EXPECT_EQ(c.plain, rejects(c.severity, false)) << c.severity;
    EXPECT_EQ(c.warningsAsErrors, rejects(c.severity, true)) << c.severity;
  }
}

// Nothing a report holds reaches the terminal as a control or starts a
// new line in the text output.
TEST(MessageText, ControlCharactersMadeVisible) {
  struct Case { const char* text; const char* shown; };
  for (const Case& c : std::initializer_list<Case>{
           {"R1\naccepted: d.xml", "R1\\naccepted: d.xml"},
           {"a\rb\tc", "a\\rb\\tc"},
           {"\x1b[2Jbell\x07", "\\x1B[2Jbell\\x07"},
           {"del\x7f", "del\\x7F"},
           {"csi\u009b1m nel\u0085", "csi\\u009B1m nel\\u0085"},
           {"ls\u2028ps\u2029", "ls\\u2028ps\\u2029"},
           {"raw \xff byte", "raw \\xFF byte"},
           {"Müller € 𝄞 C:\\temp", "Müller € 𝄞 C:\\temp"}}) {
    EXPECT_EQ(c.shown, visible(c.text)) << c.text;
  }
  EXPECT_EQ("a b \\x1B[31m c", oneLine(" a\n b\t\x1b[31m\r\n c "));
}

TEST(MessageText, OneLineForPeopleTrimmedForPrograms) {
  const std::string text = "\n   [BR-01] Zeile eins\r\n\t   zwei  ü \n  ";
  EXPECT_EQ("[BR-01] Zeile eins zwei ü", oneLine(text));
  EXPECT_EQ("[BR-01] Zeile eins\r\n\t   zwei  ü", trimmed(text));
  EXPECT_EQ("", oneLine(" \n\t"));
  EXPECT_EQ("", trimmed(" \n\t"));
}

}  // namespace
