/*
 * Bridges the page stylesheet and this code in both directions. locationsXml turns parsed location
 * paths into the XML list that the stylesheet follows. readPageFacts checks the record the
 * stylesheet writes back and copies it into PageFacts. The record's at elements are kept in their
 * document order, which the header ties to the order of the locations given.
 */
#include "verdict/readers/page_summary.h"

#include "text/markup.h"

namespace {

// Takes only 1 to 12 ASCII digits, with no sign. Twelve digits stay far below the long long limit,
// so the running total cannot overflow. "0" gives 0, while "" and "-2" are refused. On a refusal,
// *number may already hold the digits read so far.
bool readNumber(const std::string& text, long long* number) {
  if (text.empty() || text.size() > 12)
    return false;
  *number = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    *number = *number * 10 + (c - '0');
  }
  return true;
}

// Gives the word written into a step's kind attribute. The return after the switch is reached only
// for a value outside the enum.
const char* kindName(LocationStep::Kind kind) {
  switch (kind) {
    case LocationStep::Kind::kElement: return "element";
    case LocationStep::Kind::kAttribute: return "attribute";
    case LocationStep::Kind::kText: return "text";
  }
  return "";
}

// Gives the word written into a step's space attribute, with the same fallback after the switch.
const char* spaceName(LocationStep::Space space) {
  switch (space) {
    case LocationStep::Space::kUri: return "uri";
    case LocationStep::Space::kPrefix: return "prefix";
    case LocationStep::Space::kAny: return "any";
    case LocationStep::Space::kNone: return "none";
  }
  return "";
}

}  // namespace

bool readPageFacts(const TreeNode& root, PageFacts* facts) {
  const char kPage[] = "urn:xslvalidate:page";
  *facts = PageFacts();
  const TreeAttribute* lines = findAttribute(root, "source-lines");
  const TreeNode* id = firstChild(root, kPage, "id");
  // source-lines must be exactly "0" or "1"; "2" or "true" refuse the whole record.
  if (!isElement(root, kPage, "page") || !lines || !id ||
      (lines->value != "0" && lines->value != "1"))
    return false;
  facts->sourceLines = lines->value == "1";
  // fields and names are parallel arrays: the attribute names[i] fills fields[i]. So "date" fills
  // issueDate and "amount" fills total. The loop bound of 7 must match both arrays.
  std::string* fields[] = {&facts->identity.syntax, &facts->identity.number,
                           &facts->identity.issueDate, &facts->identity.seller,
                           &facts->identity.buyer, &facts->identity.total,
                           &facts->identity.currency};
  const char* names[] = {"syntax", "number", "date", "seller", "buyer", "amount", "currency"};
  for (size_t i = 0; i < 7; ++i) {
    const TreeAttribute* field = findAttribute(*id, names[i]);
    if (!field)
      return false;
    *fields[i] = field->value;
  }
  // Each at needs a line and a column that are numbers. A missing value attribute leaves value as
  // nullopt, while value='' gives an empty string, so "not found" stays apart from an empty leaf.
  for (const TreeNode* one : childElements(root, kPage, "at")) {
    PageFacts::At at;
    const TreeAttribute* line = findAttribute(*one, "line");
    const TreeAttribute* column = findAttribute(*one, "column");
    if (!line || !column || !readNumber(line->value, &at.line) ||
        !readNumber(column->value, &at.column))
      return false;
    if (const TreeAttribute* value = findAttribute(*one, "value"))
      at.value = value->value;
    facts->at.push_back(std::move(at));
  }
  return true;
}

std::string locationsXml(const std::vector<std::optional<std::vector<LocationStep>>>& locations) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<locations xmlns=\"urn:xslvalidate:page-locations\">\n";
  // A location that was not read still writes an empty location element. The n-th element
  // therefore stands for the n-th entry.
  for (const auto& steps : locations) {
    if (!steps) {
      xml += "<location/>\n";
      continue;
    }
    xml += "<location>";
    for (const LocationStep& step : *steps) {
      // uri, prefix and local come from the rule set's text, so they pass through markupText. The
      // enum words and the number need no escaping.
      xml += std::string("<step kind=\"") + kindName(step.kind) + "\" space=\"" +
             spaceName(step.space) + "\" uri=\"" + markupText(step.uri) + "\" prefix=\"" +
             markupText(step.prefix) + "\" local=\"" + markupText(step.local) +
             "\" position=\"" + std::to_string(step.position) + "\"/>";
    }
    xml += "</location>\n";
  }
  return xml + "</locations>\n";
}
