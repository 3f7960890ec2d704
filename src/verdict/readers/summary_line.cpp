/*
 * Interprets findings for the verdict and prepares text for printing. A flag is trimmed of Unicode
 * white space and its ASCII letters are lower-cased before it is matched against the four known
 * severities; anything unmatched counts as an error. visible escapes control characters one code
 * point at a time, so report text cannot act on a terminal. oneLine gives the form a person reads,
 * and trimmed the form a program reads.
 */
#include "verdict/readers/summary_line.h"

#include <cstdio>
#include <vector>

#include "text/utf8_decode.h"
#include "verdict/readers/xml_tree.h"

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Unicode's White_Space characters.
bool isUnicodeSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// True for what a terminal may act on rather than show: C0 controls, DEL,
// C1 controls and the line and paragraph separators.
bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string normalizedFlag(std::string_view flag) {
  // Drop white space at the front, then at the back, one code point at a
  // time; a byte that is not UTF-8 ends the trimming.
  size_t begin = 0;
  while (begin < flag.size()) {
    char32_t code;
    size_t length = decodeUtf8Sequence(flag.substr(begin), &code);
    if (length == 0 || !isUnicodeSpace(code))
      break;
    begin += length;
  }
  size_t end = begin;  // end of the last character that is not white space
  for (size_t i = begin; i < flag.size();) {
    char32_t code;
    size_t length = decodeUtf8Sequence(flag.substr(i), &code);
    if (length == 0)
      length = 1;
    else if (isUnicodeSpace(code)) {
      i += length;
      continue;
    }
    i += length;
    end = i;
  }
  std::string normalized(flag.substr(begin, end - begin));
  // Only ASCII letters change; the bytes of multi-byte UTF-8 sequences are all 0x80 or above and
  // pass untouched.
  for (char& c : normalized)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return normalized;
}

bool knownSeverity(std::string_view severity) {
  return severity == "fatal" || severity == "error" || severity == "warning" ||
         severity == "information";
}

std::string severityOf(const Finding& finding) {
  if (!finding.flag)
    return "error";
  std::string severity = normalizedFlag(*finding.flag);
  // An unknown flag maps to "error", so "caution" or "war ning" rejects the document instead of
  // letting it pass.
  return knownSeverity(severity) ? severity : "error";
}

bool rejects(std::string_view severity, bool warningsAsErrors) {
  return severity == "fatal" || severity == "error" ||
         (warningsAsErrors && severity == "warning");
}

std::string visible(std::string_view text) {
  std::string out;
  char escape[11];
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    size_t length = decodeUtf8Sequence(text.substr(i), &c);
    // A byte that is not UTF-8 is escaped on its own and the scan resumes at the next byte, so one
    // bad byte does not hide the valid text after it.
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\x%02X",
                    static_cast<unsigned char>(text[i]));
      out += escape;
      ++i;
      continue;
    }
    if (!isControl(c)) {
      out.append(text.substr(i, length));
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x80) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(c));
      out += escape;
    } else {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
      out += escape;
    }
    i += length;
  }
  return out;
}

std::string oneLine(std::string_view text) {
  return visible(normalizeSpace(text));
}

std::string trimmed(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && isSpace(text[begin]))
    ++begin;
  while (end > begin && isSpace(text[end - 1]))
    --end;
  return std::string(text.substr(begin, end - begin));
}
