// SPDX-License-Identifier: MIT
#include "lint/CSarif_Writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lint/CCheck_Catalogue.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using nlohmann::json;

// Builds findings by hand, has the writer turn them into a log, and compares the parsed JSON, so
// that the log's spacing and line breaks do not matter. Most tests go through LogOf, which stands
// in for the files by looking their texts up in a map. One test reads the manual page to keep it
// and the catalogue in step. The last runs the built tarv-lint through a shell pipe and checks its
// exit status as well as its output.
Diagnostic Finding(Severity severity, std::string file, Position begin, Position end,
                   std::string check, std::string message) {
  Diagnostic d;
  d.severity = severity;
  d.file = std::move(file);
  d.begin = begin;
  d.end = end;
  d.check = std::move(check);
  d.message = std::move(message);
  return d;
}

// The log of `found`, parsed, with the files' texts from `texts`.
json LogOf(const std::vector<Diagnostic>& found, const std::map<std::string, std::string>& texts) {
  // The views point into the strings of `texts`, which outlives the call to Log. A file that is
  // not in the map gives an empty text, so its columns are counted in bytes.
  const auto textOf = [&](const std::string& file) {
    const auto text = texts.find(file);
    return text == texts.end() ? std::string_view() : std::string_view(text->second);
  };
  // parse throws on malformed JSON, so each test that comes through here also checks that the log
  // is well formed.
  return json::parse(CSarif_Writer::Log(found, textOf, "9.8.7"));
}

// The manual page's CHECKS section as (name, first paragraph) pairs, in plain text.
std::vector<std::pair<std::string, std::string>> ChecksOfTheManualPage() {
  std::ifstream page(std::string(TARV_SOURCE_DIR) + "/docs/tarv-lint.1");
  std::vector<std::pair<std::string, std::string>> checks;
  // Matches a whole line such as `.BR unused\-token " (warning)"` and captures the name, still
  // with its escaped hyphen.
  const std::regex heading(R"re(^\.BR (\S+) " \(.*\)"$)re");
  bool inChecks = false, inText = false;
  std::smatch match;
  for (std::string line; std::getline(page, line);) {
    // Every section heading switches this on or off, so reading stops at the section after CHECKS.
    if (line.starts_with(".SH")) inChecks = line == ".SH CHECKS";
    if (!inChecks) continue;
    // Tested before the branch for other lines starting with a dot, which would otherwise take the
    // headings too.
    if (std::regex_match(line, match, heading)) {
      checks.emplace_back(match[1], "");
      inText = true;
    } else if (line.starts_with(".")) {
      // Any other macro line ends the paragraph; text after it is skipped until the next heading,
      // which keeps just the first paragraph of each check.
      inText = false;
    } else if (inText) {
      // inText is set only once a heading has added a pair, so back() has an element to refer to.
      std::string& text = checks.back().second;
      text += text.empty() ? line : " " + line;
    }
  }
  // The page writes a hyphen as `\-`, in names and in texts; both are changed in place through the
  // pointers.
  for (auto& [name, text] : checks) {
    for (std::string* plain : {&name, &text}) {
      *plain = std::regex_replace(*plain, std::regex(R"(\\-)"), "-");
    }
  }
  return checks;
}

TEST(SarifTest, TheRulesAreTheChecksOfTheManualPageWithTheirDescriptions) {
  const auto page = ChecksOfTheManualPage();
  // A page that cannot be opened yields no lines and so an empty list; the test then stops here.
  ASSERT_FALSE(page.empty());
  std::vector<std::pair<std::string, std::string>> table;
  for (const auto& check : CCheck_Catalogue::All()) {
    table.emplace_back(std::string(check.name), std::string(check.description));
  }
  // Vectors compare in order, so a check added to the catalogue must stand at the same place in
  // the manual page.
  EXPECT_EQ(table, page);

  // With no findings, no rule is added after the catalogue's, so the rules and the table match
  // index by index.
  const json rules = LogOf({}, {})["runs"][0]["tool"]["driver"]["rules"];
  ASSERT_EQ(rules.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(rules[i],
              json({{"id", table[i].first}, {"fullDescription", {{"text", table[i].second}}}}));
  }
}

TEST(SarifTest, ALogOfNoFindingHasItsFrameAndNoResult) {
  const json log = LogOf({}, {});
  EXPECT_EQ(log["version"], "2.1.0");
  EXPECT_EQ(log["$schema"],
            "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
            "sarif-schema-2.1.0.json");
  ASSERT_EQ(log["runs"].size(), 1U);
  const json& run = log["runs"][0];
  EXPECT_EQ(run["tool"]["driver"]["name"], "tarv-lint");
  EXPECT_EQ(run["tool"]["driver"]["version"], "9.8.7");
  EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
  // The key must hold an empty array; null would not compare equal.
  EXPECT_EQ(run["results"], json::array());
}

TEST(SarifTest, EachFindingIsAResultWithItsRuleLevelMessageAndRegion) {
  struct CCase {
    const char* what;
    Diagnostic finding;
    std::string text;  // of the finding's file
    json region;       // null: none
    std::string uri;
  };
  // In the second case the bytes before column 6 are T, h, the two of the accented letter and a
  // blank: four code points, so startColumn is 5. The last byte, column 8, is code point 7, and
  // the end column after it is 8.
  const CCase cases[] = {
      {"a range on one line; SARIF's end column follows the range",
       Finding(Severity::kError, "w.tpl", {2, 5}, {2, 9}, "unknown-token", "m"),
       "first\n<a> <nonu> b\n",
       {{"startLine", 2}, {"startColumn", 5}, {"endLine", 2}, {"endColumn", 10}},
       "w.tpl"},
      {"columns in code points: two bytes of \xC3\xA9 are one",
       Finding(Severity::kWarning, "w.tpl", {1, 6}, {1, 8}, "unused-token", "m"),
       "Th\xC3\xA9 <x>\n",
       {{"startLine", 1}, {"startColumn", 5}, {"endLine", 1}, {"endColumn", 8}},
       "w.tpl"},
      {"a range over lines",
       Finding(Severity::kError, "w.grammar", {2, 3}, {4, 1}, "unclosed-item", "m"),
       "a\nb <item>\nc\nd\n",
       {{"startLine", 2}, {"startColumn", 3}, {"endLine", 4}, {"endColumn", 2}},
       "w.grammar"},
      {"a finding about a whole file has no region",
       Finding(Severity::kError, "no such.tpl", {0, 0}, {0, 0}, "cannot-open", "m"), "", nullptr,
       "no%20such.tpl"},
      {"without the file's text, a byte counts as a code point",
       Finding(Severity::kError, "/tmp/l\xC3\xA9tter.tpl", {3, 7}, {3, 7}, "version", "m"),
       "",
       {{"startLine", 3}, {"startColumn", 7}, {"endLine", 3}, {"endColumn", 8}},
       "file:///tmp/l%C3%A9tter.tpl"},
      {"standard input", Finding(Severity::kError, "<stdin>", {0, 0}, {0, 0}, "cannot-open", "m"),
       "", nullptr, "%3Cstdin%3E"},
  };
  for (const CCase& c : cases) {
    const json log = LogOf({c.finding}, {{c.finding.file, c.text}});
    const json& run = log["runs"][0];
    ASSERT_EQ(run["results"].size(), 1U) << c.what;
    const json& result = run["results"][0];
    EXPECT_EQ(result["ruleId"], c.finding.check) << c.what;
    // Follows ruleIndex into the rules, as a reader of the log does, and expects the rule found
    // there to bear the finding's check name.
    EXPECT_EQ(run["tool"]["driver"]["rules"][result["ruleIndex"].get<std::size_t>()]["id"],
              c.finding.check)
        << c.what;
    // The table holds errors and warnings only, so two levels cover it.
    EXPECT_EQ(result["level"], c.finding.severity == Severity::kError ? "error" : "warning");
    EXPECT_EQ(result["message"], json({{"text", "m"}})) << c.what;
    ASSERT_EQ(result["locations"].size(), 1U) << c.what;
    json expected = {{"artifactLocation", {{"uri", c.uri}}}};
    if (!c.region.is_null()) expected["region"] = c.region;
    // The whole object is compared, so a region written for a finding without a line fails here.
    EXPECT_EQ(result["locations"][0]["physicalLocation"], expected) << c.what;
  }
}

TEST(SarifTest, NotesAreTheRelatedLocationsOfTheFindingTheyFollow) {
  const std::vector<Diagnostic> found = {
      Finding(Severity::kNote, "a.grammar", {1, 1}, {1, 2}, "missing-section", "alone"),
      Finding(Severity::kError, "a.grammar", {2, 1}, {2, 6}, "missing-section", "no section"),
      Finding(Severity::kNote, "a.grammar", {5, 1}, {5, 7}, "missing-section", "nearly it"),
      Finding(Severity::kNote, "b.tpl", {0, 0}, {0, 0}, "missing-section", "used here"),
      Finding(Severity::kWarning, "a.grammar", {6, 2}, {6, 2}, "ignored-text", "ignored"),
  };
  const json results = LogOf(found, {})["runs"][0]["results"];
  // Five findings make three results: the two notes after the error are folded into it, while the
  // first note and the warning each open their own.
  ASSERT_EQ(results.size(), 3U);
  // A note that follows no finding stands alone.
  EXPECT_EQ(results[0]["level"], "note");
  EXPECT_EQ(results[0]["message"]["text"], "alone");
  EXPECT_FALSE(results[0].contains("relatedLocations"));
  EXPECT_EQ(results[1]["relatedLocations"], json::parse(R"([
              {"id": 0, "message": {"text": "nearly it"}, "physicalLocation": {
                "artifactLocation": {"uri": "a.grammar"},
                "region": {"startLine": 5, "startColumn": 1, "endLine": 5, "endColumn": 8}}},
              {"id": 1, "message": {"text": "used here"}, "physicalLocation": {
                "artifactLocation": {"uri": "b.tpl"}}}])"));
  EXPECT_EQ(results[2]["level"], "warning");
  EXPECT_FALSE(results[2].contains("relatedLocations"));
}

TEST(SarifTest, AnyCheckAFindingNamesHasARule) {
  const std::size_t known = CCheck_Catalogue::All().size();
  const json run = LogOf({Finding(Severity::kError, "w.tpl", {0, 0}, {0, 0}, "new-check", "m"),
                          Finding(Severity::kError, "w.tpl", {0, 0}, {0, 0}, "new-check", "m")},
                         {})["runs"][0];
  // Both findings name the same check, which must be absent from the catalogue, and share the one
  // rule added after it, at index `known`.
  ASSERT_EQ(run["tool"]["driver"]["rules"].size(), known + 1);
  // A rule added for a finding has no description, so the object holds its id alone.
  EXPECT_EQ(run["tool"]["driver"]["rules"][known], json({{"id", "new-check"}}));
  EXPECT_EQ(run["results"][1]["ruleIndex"], known);
}

TEST(SarifTest, BytesThatAreNotUtf8StillMakeValidJson) {
  const json result = LogOf({Finding(Severity::kError, "w\xFF.tpl", {1, 1}, {1, 1}, "bad-token",
                                     "<\xFE> is not a token")},
                            {})["runs"][0]["results"][0];
  // The stray byte in the message becomes U+FFFD, which is EF BF BD in UTF-8. In the file name the
  // byte survives as %FF, since names are percent-encoded before they become JSON strings.
  EXPECT_EQ(result["message"]["text"], "<\xEF\xBF\xBD> is not a token");
  EXPECT_EQ(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"], "w%FF.tpl");
}

// tarv-lint --format=sarif in `files`' folder: exit status and standard output.
std::pair<int, std::string> LintSarif(const Testing::CTest_Files& files, const std::string& args) {
  // `args` stays unquoted so that the redirections the callers put in it reach the shell.
  const std::string line =
      "cd '" + files.Dir().string() + "' && '" + TARV_LINT + "' --format=sarif " + args;
  std::FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  char buffer[4096];
  // Reads until the program closes its output, before pclose waits for it; a pipe that failed to
  // open skips the loop.
  for (std::size_t got;
       pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  const int status = pipe == nullptr ? -1 : pclose(pipe);
  // pclose gives a wait status, from which the exit status must be extracted; a shell ended by a
  // signal, or a failed popen, comes out as -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SarifTest, TarvLintWritesTheLogToStandardOutputWithItsUsualStatus) {
  const Testing::CTest_Files files;
  files.Write("w.grammar",
              "<grammar><head><tarv_version>1</tarv_version></head><body>\n"
              "<tokenlist><item><noun></item></tokenlist>\n"
              "<expansionlist><noun><item>owl</item></noun></expansionlist></body></grammar>\n");
  const std::string head =
      "<template><head><tarv_version>1</tarv_version><grammar_file>w.grammar</grammar_file>"
      "</head>\n";
  files.Write("good.tpl", head + "<body>An <noun>.</body></template>\n");
  files.Write("bad.tpl", head + "<body>An <nonu>.</body></template>\n");

  // Standard error is merged into the output, so a message there on a clean run would break the
  // parse below.
  const auto [cleanStatus, clean] = LintSarif(files, "good.tpl 2>&1");
  EXPECT_EQ(cleanStatus, 0);
  EXPECT_EQ(json::parse(clean)["runs"][0]["results"], json::array());

  const auto [status, out] = LintSarif(files, "bad.tpl 2>/dev/null");
  EXPECT_EQ(status, 1);
  const json results = json::parse(out)["runs"][0]["results"];
  ASSERT_EQ(results.size(), 1U);
  EXPECT_EQ(results[0]["ruleId"], "unknown-token");
  EXPECT_EQ(results[0]["locations"][0]["physicalLocation"]["region"]["startLine"], 2);
  // Each write to /dev/full fails for lack of space; the lost log must show as status 3, not as
  // the 1 that findings give.
  EXPECT_EQ(LintSarif(files, "bad.tpl 2>/dev/null >/dev/full").first, 3);
}

}  // namespace
}  // namespace Tarv
