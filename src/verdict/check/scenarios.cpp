#include "verdict/check/scenarios.h"

#include <algorithm>
#include <cstdio>

#include "host/file_exists.h"
#include "path/path_text.h"
#include "verdict/host/host_files.h"
#include "verdict/readers/scenarios_reader.h"
#include "verdict/readers/resource_location.h"
#include "verdict/host/shown.h"
#include "verdict/readers/summary_line.h"
#include "verdict/check/report_runner.h"
#include "text/xml_writer.h"

namespace {

// The longest match a configuration may give, in bytes: real matches are
// a line or two; a longer one is refused before the engine compiles it.
constexpr size_t kMaxMatchBytes = 64 * 1024;

// `text` cut to its first `most` bytes (whole UTF-8 sequences), with
// "..." when cut, and made visible, for a message.
std::string shortened(const std::string& text, size_t most = 80) {
  size_t end = std::min(most, text.size());
  while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return visible(text.substr(0, end)) + (end < text.size() ? "..." : "");
}

// shortened(text) in double quotes.
std::string shortQuote(const std::string& text, size_t most = 80) {
  return "\"" + shortened(text, most) + "\"";
}

// Why a scenario's namespace binding cannot be used, or empty text.
// `earlier` are the scenario's bindings before it.
std::string badNamespace(const std::string& prefix, const std::string& uri,
                         const std::vector<std::pair<std::string, std::string>>& earlier) {
  if (!isNcName(prefix) || prefix == "xml" || prefix == "xmlns")
    return "namespace prefix " + shortQuote(prefix) + " is not a valid prefix (an NCName other "
           "than xml and xmlns)";
  for (const auto& [bound, ignored] : earlier)
    if (bound == prefix)
      return "namespace prefix " + shortQuote(prefix) + " is bound twice";
  if (uri.empty())
    return "namespace prefix " + shortQuote(prefix) + " is bound to no URI";
  if (uri == "http://www.w3.org/XML/1998/namespace" || uri == "http://www.w3.org/2000/xmlns/")
    return "namespace prefix " + shortQuote(prefix) + " is bound to the reserved namespace " +
           uri + ", which no prefix but xml or xmlns may have";
  for (unsigned char c : uri)
    if (c < 0x20 || c == 0x7F)
      return "the URI of namespace prefix " + shortQuote(prefix) + " holds a control character";
  if (!isXmlText(uri))
    return "the URI of namespace prefix " + shortQuote(prefix) + " is not XML text";
  return std::string();
}

// Runs `stylesheet` over `input` into `output`, with the engine's
// messages of the run written to a file in `folder` and dropped, never to
// standard error or the session's messages. Where the engine writes
// messages only to standard error, they stay there.
int runQuietly(EngineSession* session, std::u16string_view folder,
               std::u16string_view input, std::u16string_view stylesheet,
               std::u16string_view output, const ReadScope& rules) {
  TransformRequest request = transformRequest(input, stylesheet, output, rules);
  request.messagesFile = engineMessagesFile(folder);
  const int status = session->transform(request).status;
  removeFile(*request.messagesFile);
  return status;
}

// Checks one resource location of scenario `scenario` and resolves it
// against `repository`. Returns the reason it is refused, or empty text.
std::string resolveResource(const std::string& scenario, std::u16string_view repository,
                            const std::string& location, std::u16string* path) {
  if (location.empty())
    return "scenario \"" + scenario + "\" has a resource without a location";
  const ResolvedLocation resolved = resolveLocation(repository, location);
  if (!resolved.refused.empty())
    return "scenario \"" + scenario + "\": location " + shortQuote(location, 200) +
           " is refused: " + resolved.refused;
  if (!fileExists(resolved.path))
    return "scenario \"" + scenario + "\": " + shown(resolved.path) + " (location " + location +
           ") does not exist";
  *path = resolved.path;
  return std::string();
}

// The scenarios and their matches from the configuration as written,
// checked in the order the configuration writes them. Returns the reason
// the configuration is refused, or empty text.
std::string parseConfiguration(const WrittenConfiguration& written,
                               std::u16string_view repository, ScenarioSet* set,
                               std::vector<ScenarioMatch>* matches) {
  set->name = written.name;
  for (const WrittenScenario& given : written.scenarios) {
    if (given.name.empty())
      return "scenario " + std::to_string(set->scenarios.size() + 1) + " has no name";
    set->scenarios.emplace_back();
    Scenario& scenario = set->scenarios.back();
    scenario.name = given.name;
    matches->emplace_back();
    for (const auto& [prefix, uri] : given.namespaces) {
      const std::string bad = badNamespace(prefix, uri, matches->back().namespaces);
      if (!bad.empty())
        return "scenario \"" + scenario.name + "\": " + bad;
      matches->back().namespaces.emplace_back(prefix, uri);
    }
    for (const std::string& match : given.matches) {
      if (match.size() > kMaxMatchBytes)
        return "the match of scenario \"" + scenario.name + "\" is " +
               std::to_string(match.size()) + " bytes long, more than the " +
               std::to_string(kMaxMatchBytes) + " a match may have: " + shortQuote(match);
      if (!isXmlText(match))
        return "the match of scenario \"" + scenario.name +
               "\" holds a character XML cannot carry: " + shortQuote(match);
      matches->back().xpath = match;
    }
    for (const bool schema : {true, false})
      for (const WrittenResource& resource : schema ? given.schemas : given.schematrons) {
        std::u16string path;
        const std::string reason =
            resolveResource(scenario.name, repository, resource.location, &path);
        if (!reason.empty())
          return reason;
        (schema ? scenario.schemas : scenario.ruleSets).push_back(path);
        (schema ? scenario.schemaResources : scenario.ruleSetResources)
            .push_back(Resource{resource.name, resource.location});
        if (!schema)
          scenario.ruleSetNames.push_back(resource.name);
      }
    for (const auto& [level, id] : given.levels) {
      if (level != "error" && level != "warning" && level != "information")
        return "scenario \"" + scenario.name + "\": customLevel level \"" + level +
               "\" is not error, warning or information";
      scenario.customLevels.emplace_back(id, level);
    }
    if (given.report) {
      const std::string reason =
          resolveResource(scenario.name, repository, *given.report, &scenario.reportStylesheet);
      if (!reason.empty())
        return reason;
    }
    if (given.accept) {
      if (given.accept->size() > kMaxMatchBytes || !isXmlText(*given.accept))
        return "the acceptMatch of scenario \"" + scenario.name +
               "\" is too long or holds a character XML cannot carry: " +
               shortQuote(*given.accept);
      scenario.acceptMatch = *given.accept;
    }
  }
  if (written.noScenarioReport) {
    const std::string& location = *written.noScenarioReport;
    const ResolvedLocation resolved = resolveLocation(repository, location);
    if (!resolved.refused.empty())
      return "noScenarioReport: location " + shortQuote(location, 200) +
             " is refused: " + resolved.refused;
    if (!fileExists(resolved.path))
      return "noScenarioReport: " + shown(resolved.path) + " (location " + location +
             ") does not exist";
    set->noScenarioReport = resolved.path;
  }
  if (set->scenarios.empty())
    return "it has no scenario";
  for (size_t i = 0; i < set->scenarios.size(); ++i) {
    if (written.scenarios[i].matches.size() != 1)
      return "scenario \"" + set->scenarios[i].name + "\" needs exactly one match";
    if (set->scenarios[i].schemas.empty() && set->scenarios[i].ruleSets.empty())
      return "scenario \"" + set->scenarios[i].name +
             "\" checks nothing (no validateWithXmlSchema, no validateWithSchematron)";
  }
  return std::string();
}

// Places `text` as a kept stylesheet (or in `folder`) and compiles it by
// running it once over `probe` (what the run writes is not read). Returns
// the reason it failed, or empty.
// Stylesheets of the same bytes (scenarios sharing a report stylesheet)
// are placed at the same path and compiled once: `compiled` remembers them.
std::string placeAndCompile(EngineSession* session, std::u16string_view folder,
                            std::u16string_view probe, std::u16string_view name,
                            std::string_view stem, const std::string& text,
                            const ReadScope& rules, std::u16string* path,
                            std::vector<std::u16string>* compiled) {
  std::string reason = placeStylesheet(folder, name, stem, text, path);
  if (!reason.empty())
    return "the temporary folder could not be written (" + reason + ")";
  for (const std::u16string& done : *compiled)
    if (done == *path)
      return std::string();
  compiled->push_back(*path);
  if (session->transform(transformRequest(probe, *path, inFolder(folder, u"report-probe.out"),
                                         rules)).status != 0)
    return "compile";
  return std::string();
}

// Why a report runner for `reportStylesheet` did not compile: its
// acceptance alone compiled over `probe` tells an acceptMatch that is not
// XPath ("accept") from a report stylesheet that does not compile
// ("report"). Run only once the runner has failed.
std::string whichPartFailed(EngineSession* session, std::u16string_view folder,
                            std::u16string_view probe,
                            const std::vector<std::pair<std::string, std::string>>& namespaces,
                            const std::string& acceptMatch, const ReadScope& rules) {
  const std::u16string single = inFolder(folder, u"accept-one.xsl");
  const std::u16string output = inFolder(folder, u"report-probe.txt");
  removeFile(output);
  if (writeWholeFile(single, acceptStylesheetText(namespaces, acceptMatch)).empty() &&
      session->transform(transformRequest(probe, single, output, rules)).status != 0)
    return "accept";
  return "report";
}

// Asks the engine its product name and version (the engine's own system
// properties), for the reports' inputs to name. Returns the reason it
// could not, or empty text.
std::string askProcessor(EngineSession* session, std::u16string_view folder,
                         std::u16string_view probe, std::string* processor) {
  const std::string text = textStylesheet(XmlElement{
      "value-of",
      {{"xsl", "http://www.w3.org/1999/XSL/Transform"}},
      {{"select", "system-property('xsl:product-name'), system-property('xsl:product-version')"}},
      "",
      {}});
  std::u16string path;
  std::string reason = placeStylesheet(folder, u"processor.xsl", "processor", text, &path);
  if (!reason.empty())
    return "the temporary folder could not be written (" + reason + ")";
  const std::u16string output = inFolder(folder, u"processor.txt");
  removeFile(output);
  if (session->transform(transformRequest(probe, path, output)).status != 0 ||
      !readWholeFile(output, processor))
    return "the engine did not say its name and version";
  return std::string();
}

// Makes each scenario's report runner (its report stylesheet and its
// acceptance in one), and the configuration's noScenarioReport runner,
// and compiles each once, so that a report stylesheet that does not
// compile or an acceptMatch that is not XPath refuses the configuration
// before any document is read.
std::string prepareReports(EngineSession* session, std::u16string_view folder,
                           std::u16string_view probe, const std::vector<ScenarioMatch>& matches,
                           ScenarioSet* set) {
  const ReadScope rules = configurationReads(*set);
  bool reports = !set->noScenarioReport.empty();
  for (const Scenario& scenario : set->scenarios)
    reports = reports || !scenario.reportStylesheet.empty();
  if (reports) {
    const std::string reason = askProcessor(session, folder, probe, &set->processor);
    if (!reason.empty())
      return reason;
  }
  std::vector<std::u16string> compiled;
  for (size_t i = 0; i < set->scenarios.size(); ++i) {
    Scenario& scenario = set->scenarios[i];
    if (scenario.reportStylesheet.empty()) {
      if (!scenario.acceptMatch.empty())
        return "scenario \"" + scenario.name + "\" has an acceptMatch but no createReport";
      continue;
    }
    // The match's bindings serve the acceptMatch alone: without one, none
    // is made, so that scenarios sharing a report stylesheet share a runner.
    const std::vector<std::pair<std::string, std::string>> namespaces =
        scenario.acceptMatch.empty() ? std::vector<std::pair<std::string, std::string>>()
                                     : matches[i].namespaces;
    const std::string runner =
        reportRunnerText(scenario.reportStylesheet, namespaces, scenario.acceptMatch);
    if (runner.empty())
      return "scenario \"" + scenario.name + "\" binds a namespace prefix that is not a name, "
             "or a namespace with a control character";
    std::string reason = placeAndCompile(session, folder, probe,
                                         fromUtf8("report-" + std::to_string(i + 1) + ".xsl"),
                                         "report", runner, rules, &scenario.reportRunner,
                                         &compiled);
    if (reason == "compile" &&
        whichPartFailed(session, folder, probe, namespaces, scenario.acceptMatch, rules) ==
            "accept")
      return "the acceptMatch of scenario \"" + scenario.name +
             "\" is not a valid XPath expression: " + scenario.acceptMatch;
    if (reason == "compile")
      return "the report stylesheet of scenario \"" + scenario.name + "\" (" +
             shown(scenario.reportStylesheet) + ") could not be compiled";
    if (!reason.empty())
      return reason;
  }
  if (set->noScenarioReport.empty())
    return std::string();
  std::string reason = placeAndCompile(session, folder, probe, u"report-none.xsl", "report",
                                       reportRunnerText(set->noScenarioReport, {}, ""), rules,
                                       &set->noScenarioRunner, &compiled);
  if (reason == "compile")
    return "the noScenarioReport stylesheet (" + shown(set->noScenarioReport) +
           ") could not be compiled";
  return reason;
}

}  // namespace

MatchTrial tryMatch(EngineSession* session, std::u16string_view folder,
                    std::u16string_view document, const ScenarioMatch& match,
                    const ReadScope& rules, std::string* error) {
  XmlElement choose{"choose", {}, {}, "", {}};
  choose.children.push_back(XmlElement{"when", match.namespaces, {{"test", match.xpath}}, "1", {}});
  choose.children.push_back(XmlElement{"otherwise", {}, {}, "0", {}});
  XmlElement attempt{"try", {}, {}, "", {std::move(choose)}};
  // "error", then the error's description on one line.
  XmlElement described{"value-of",
                       {},
                       {{"select", "'error', translate($Q{http://www.w3.org/2005/xqt-errors}"
                                   "description, codepoints-to-string((10, 13)), '  ')"},
                        {"separator", "\n"}},
                       "",
                       {}};
  attempt.children.push_back(XmlElement{"catch", {}, {}, "", {std::move(described)}});
  const std::u16string single = inFolder(folder, u"match-one.xsl");
  const std::u16string output = inFolder(folder, u"match-one.txt");
  removeFile(output);
  if (!writeWholeFile(single, textStylesheet(std::move(attempt))).empty() ||
      runQuietly(session, folder, document, single, output, rules) != 0)
    return MatchTrial::kNotCompiled;
  std::string line, description;
  if (std::FILE* file = openFile(output, "rb")) {
    readLine(file, &line);
    readLine(file, &description);
    std::fclose(file);
  }
  if (error)
    *error = description;
  return line == "1" ? MatchTrial::kTrue : line == "0" ? MatchTrial::kFalse
                                                       : MatchTrial::kDynamicError;
}

ReadScope configurationReads(const ScenarioSet& set) {
  ReadScope rules;
  rules.folders.push_back(set.repository);
  return rules;
}

std::string matchStylesheetText(const std::vector<ScenarioMatch>& matches) {
  // The XSLT elements are in the default namespace, so that no prefix of
  // the configuration can clash with them; each match and its bindings are
  // values the writer escapes, never text pasted into the stylesheet.
  XmlElement choose{"choose", {}, {}, "", {}};
  choose.children.push_back(XmlElement{
      "when",
      {},
      {{"test", "namespace-uri(*[1]) = 'http://purl.oclc.org/dsdl/svrl' and "
                "local-name(*[1]) = 'schematron-output'"}},
      "svrl",
      {}});
  for (size_t i = 0; i < matches.size(); ++i)
    choose.children.push_back(XmlElement{
        "when", matches[i].namespaces, {{"test", matches[i].xpath}}, std::to_string(i + 1), {}});
  choose.children.push_back(XmlElement{"otherwise", {}, {}, "0", {}});
  return textStylesheet(std::move(choose));
}

std::string loadScenarios(EngineSession* session,
                          std::u16string_view file,
                          std::u16string_view repository,
                          std::u16string_view folder, ScenarioSet* set) {
  set->file = std::u16string(file);
  if (!fileExists(file))
    return "the file does not exist";
  std::u16string base(repository);
  if (base.empty()) {
    PathText text{hostGrammar()};
    Stretch parent = text.parentPath(file);
    base = std::u16string(file.substr(parent.start, parent.end - parent.start));
  } else if (!fileExists(base)) {
    return "the repository folder " + shown(base) + " does not exist";
  }
  set->repository = base.empty() ? u"." : base;
  const ReadScope rules = configurationReads(*set);

  WrittenConfiguration written;
  auto document = std::make_shared<TreeNode>();
  std::string reason = readConfigurationFile(file, document.get(), &written);
  if (!reason.empty())
    return reason;
  set->document = std::move(document);
  std::vector<ScenarioMatch> matches;
  reason = parseConfiguration(written, base, set, &matches);
  if (!reason.empty())
    return reason;
  set->matches = matches;

  // Compiled and run once over a document no match can be true for: a
  // match that is not XPath, or a prefix that is not bound, fails here,
  // before any document is checked.
  std::u16string probe = inFolder(folder, u"no-document.xml");
  reason = writeWholeFile(probe, "<xslvalidate-no-document/>\n");
  if (reason.empty())
    reason = placeStylesheet(folder, u"match.xsl", "match", matchStylesheetText(matches),
                             &set->matchStylesheet);
  if (!reason.empty())
    return "the temporary folder could not be written (" + reason + ")";
  std::u16string output = inFolder(folder, u"match-probe.txt");
  if (runQuietly(session, folder, probe, set->matchStylesheet, output, rules) == 0)
    return prepareReports(session, folder, probe, matches, set);
  // Name the scenario whose match does not compile, or raises a dynamic
  // error even on a document it is not meant for.
  for (size_t i = 0; i < matches.size(); ++i) {
    std::string error;
    const MatchTrial trial = tryMatch(session, folder, probe, matches[i], rules, &error);
    if (trial == MatchTrial::kNotCompiled)
      return "the match of scenario \"" + set->scenarios[i].name +
             "\" is not a valid XPath expression: " + shortened(matches[i].xpath);
    if (trial == MatchTrial::kDynamicError)
      return "the match of scenario \"" + set->scenarios[i].name +
             "\" raises a dynamic error on a document it is not meant for (" +
             "<xslvalidate-no-document/>): " + shortened(matches[i].xpath) + ": " +
             shortened(error, 300);
  }
  return "its matches could not be compiled";
}
