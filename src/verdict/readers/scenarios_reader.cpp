/*
 * Reads a scenarios configuration tree into plain text records without checking what they say. The
 * root must be scenarios in the scenarios namespace; each scenario element is then read, in order,
 * into a WrittenScenario. Small helpers fetch the normalized text of a first child, or gather
 * every resource under every step element of one kind. readConfigurationFile parses first and maps
 * parser problems to a DOCTYPE message or a generic one before the tree is read.
 */
#include "verdict/readers/scenarios_reader.h"

const char kScenariosNamespace[] = "http://www.xoev.de/de/validator/framework/1/scenarios";

namespace {

// The normalized text of `node`'s first child {scenarios}local; empty
// when there is none.
std::string childText(const TreeNode& node, std::string_view local) {
  const TreeNode* child = firstChild(node, kScenariosNamespace, local);
  return child ? normalizeSpace(stringValue(*child)) : std::string();
}

std::vector<WrittenResource> resources(const TreeNode& scenario, std::string_view step) {
  std::vector<WrittenResource> found;
  // Every step element of the kind counts, not just the first, so two validateWithSchematron
  // elements contribute all their resources in order; a missing location or name reads as empty
  // text.
  for (const TreeNode* validate : childElements(scenario, kScenariosNamespace, step))
    for (const TreeNode* resource : childElements(*validate, kScenariosNamespace, "resource"))
      found.push_back(WrittenResource{childText(*resource, "location"), childText(*resource, "name")});
  return found;
}

// The location of the first resource of `node`'s first {scenarios}local.
std::optional<std::string> firstResource(const TreeNode& node, std::string_view local) {
  // Holders without a resource are passed over, so the first holder that has one decides.
  for (const TreeNode* holder : childElements(node, kScenariosNamespace, local))
    if (const TreeNode* resource = firstChild(*holder, kScenariosNamespace, "resource"))
      return childText(*resource, "location");
  return std::nullopt;
}

WrittenScenario readScenario(const TreeNode& node) {
  WrittenScenario scenario;
  scenario.name = childText(node, "name");
  for (const TreeNode* binding : childElements(node, kScenariosNamespace, "namespace")) {
    const TreeAttribute* prefix = findAttribute(*binding, "prefix");
    // A binding without a prefix attribute is kept with an empty prefix rather than dropped.
    scenario.namespaces.emplace_back(prefix ? prefix->value : std::string(),
                                     normalizeSpace(stringValue(*binding)));
  }
  // Match texts keep their white space, unlike names and locations.
  for (const TreeNode* match : childElements(node, kScenariosNamespace, "match"))
    scenario.matches.push_back(stringValue(*match));
  scenario.schemas = resources(node, "validateWithXmlSchema");
  scenario.schematrons = resources(node, "validateWithSchematron");
  for (const TreeNode* report : childElements(node, kScenariosNamespace, "createReport"))
    for (const TreeNode* custom : childElements(*report, kScenariosNamespace, "customLevel")) {
      const TreeAttribute* level = findAttribute(*custom, "level");
      const std::string given = level ? normalizeSpace(level->value) : std::string();
      const std::string ids = normalizeSpace(stringValue(*custom));
      // Splits the normalized ids at each space into one pair per id: level "warning" with ids "R1
      // R2" gives (warning, R1) and (warning, R2); empty ids add nothing.
      for (size_t start = 0; start < ids.size();) {
        size_t end = ids.find(' ', start);
        if (end == std::string::npos)
          end = ids.size();
        scenario.levels.emplace_back(given, ids.substr(start, end - start));
        start = end + 1;
      }
    }
  // A second pass over createReport lets the first one that actually holds a resource give the
  // report location, even when an earlier one has none.
  for (const TreeNode* report : childElements(node, kScenariosNamespace, "createReport"))
    if (const TreeNode* resource = firstChild(*report, kScenariosNamespace, "resource"))
      if (!scenario.report)
        scenario.report = childText(*resource, "location");
  if (const TreeNode* accept = firstChild(node, kScenariosNamespace, "acceptMatch"))
    scenario.accept = stringValue(*accept);
  return scenario;
}

}  // namespace

std::string readConfigurationTree(const TreeNode& root, WrittenConfiguration* configuration) {
  *configuration = WrittenConfiguration();
  if (!isElement(root, kScenariosNamespace, "scenarios"))
    return "its root element is " + expandedName(root) + ", not scenarios in the namespace " +
           kScenariosNamespace;
  configuration->name = childText(root, "name");
  for (const TreeNode* scenario : childElements(root, kScenariosNamespace, "scenario"))
    configuration->scenarios.push_back(readScenario(*scenario));
  configuration->noScenarioReport = firstResource(root, "noScenarioReport");
  return std::string();
}

std::string readConfigurationFile(std::u16string_view path, TreeNode* root,
                                  WrittenConfiguration* configuration) {
  const std::string problem = readXmlFile(path, root);
  // A DOCTYPE refusal keeps its own text; every other parser problem gets the same generic reason.
  if (problem == kDoctypeRefused)
    return "it " + problem;
  if (!problem.empty())
    return "it could not be read as XML";
  return readConfigurationTree(*root, configuration);
}
