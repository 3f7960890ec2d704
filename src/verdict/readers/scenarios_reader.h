// A scenario configuration (scenarios.xml, a user's file) read with the
// XML library into what it writes, before anything of it is checked:
// names, bindings, matches and locations as text.
#ifndef XSLVALIDATE_VERDICT_READERS_SCENARIOS_READER_H_
#define XSLVALIDATE_VERDICT_READERS_SCENARIOS_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verdict/readers/xml_tree.h"

// A resource as written: its location and name, white space normalized.
struct WrittenResource {
  std::string location;
  std::string name;
};

struct WrittenScenario {
  std::string name;  // white space normalized
  std::vector<std::pair<std::string, std::string>> namespaces;  // prefix, URI (normalized)
  std::vector<std::string> matches;  // each s:match as written
  std::vector<WrittenResource> schemas;     // validateWithXmlSchema/resource
  std::vector<WrittenResource> schematrons;  // validateWithSchematron/resource
  // createReport/customLevel: (level, rule id), one per id, in order.
  std::vector<std::pair<std::string, std::string>> levels;
  std::optional<std::string> report;  // createReport's first resource's location
  std::optional<std::string> accept;  // the first acceptMatch as written
};

struct WrittenConfiguration {
  std::string name;  // white space normalized
  std::vector<WrittenScenario> scenarios;
  std::optional<std::string> noScenarioReport;  // its first resource's location
};

// The namespace of a scenario configuration.
extern const char kScenariosNamespace[];

// Reads `root` as a configuration. Returns empty text, or why it is none:
// "its root element is {uri}local, not scenarios in the namespace ...".
// Elements the configuration does not know are passed over; where one is
// given more than once, the first counts.
std::string readConfigurationTree(const TreeNode& root, WrittenConfiguration* configuration);

// Parses the file at `path` into `root` and reads it. Returns empty text,
// or why it is refused: "it declares a DOCTYPE, ..." or "it could not be
// read as XML" before the tree's reasons.
std::string readConfigurationFile(std::u16string_view path, TreeNode* root,
                                  WrittenConfiguration* configuration);

#endif  // XSLVALIDATE_VERDICT_READERS_SCENARIOS_READER_H_
