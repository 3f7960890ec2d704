// The bundled page stylesheet's (page.xsl) input and output as data: the
// list of locations it follows, written as XML, and the record it writes,
// read back with the XML library.
#ifndef XSLVALIDATE_VERDICT_READERS_PAGE_SUMMARY_H_
#define XSLVALIDATE_VERDICT_READERS_PAGE_SUMMARY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verdict/readers/location_steps.h"
#include "verdict/readers/xml_tree.h"
#include "verdict/result/result.h"

// What page.xsl writes: whether the engine gave source lines, the
// identification, and per location in the order given its line, column
// (0 when not found) and value.
struct PageFacts {
  bool sourceLines = false;
  InvoiceIdentity identity;
  struct At {
    long long line = 0;
    long long column = 0;
    std::optional<std::string> value;
  };
  std::vector<At> at;
};

// Reads page.xsl's record, parsed. False when it does not have that form:
// another root element, no identification, a missing attribute, a line or
// column that is not a number.
bool readPageFacts(const TreeNode& root, PageFacts* facts);

// The list of locations page.xsl follows, as its XML: one location
// element per entry (with no step for nullopt, a location not read).
std::string locationsXml(const std::vector<std::optional<std::vector<LocationStep>>>& locations);

#endif  // XSLVALIDATE_VERDICT_READERS_PAGE_SUMMARY_H_
