// SPDX-License-Identifier: MIT
#include "lint/CSarif_Writer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "lint/CCheck_Catalogue.h"

namespace Tarv {

namespace {

constexpr std::string_view kSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";

// One JSON string; bytes that are not UTF-8 (files are bytes) are replaced rather than
// refused. The log is written by hand, since destroying a json object or array allocates:
// memory that ran out there would end the program instead of giving the out-of-memory line.
std::string JsonString(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A file name as a URI reference: relative names stay relative (to the folder tarv-lint
// ran in), absolute ones become file URIs; every byte but the unreserved ones and "/" is
// percent-encoded, so that blanks, "<stdin>" and non-ASCII names make valid references.
std::string FileUri(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = name.starts_with('/') ? "file://" : "";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0xF];
    }
  }
  return uri;
}

// The lines of each file the findings name, counted once per file.
class CLine_Index {
 public:
  explicit CLine_Index(const SourceTexts& texts) : textOf(texts) {}

  // The code-point column of byte column `column` (both from 1) of line `line`: one more
  // than the code points before it. Bytes that continue a UTF-8 sequence start none.
  std::uint32_t CodePointColumn(const std::string& file, std::uint32_t line, std::uint32_t column) {
    std::string_view text;
    if (!LinesOf(file).Line(line, text)) return column;
    // Findings come in the order of their places, so the count goes on from the column
    // asked for last when it is on the same line and before this one: a long line with
    // many findings is counted once, not once for each.
    const std::size_t before = column - 1;
    if (text.data() != counted.line || before < counted.bytes) counted = {text.data(), 0, 1};
    for (std::size_t i = counted.bytes; i < before; ++i) {
      // Past the line's end (at its line end, say), each byte counts as one.
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
        ++counted.points;
      }
    }
    counted.bytes = before;
    return counted.points;
  }

 private:
  const SourceLines& LinesOf(const std::string& file) {
    auto found = lines.find(file);
    if (found == lines.end()) {
      found = lines.emplace(file, std::make_unique<SourceLines>(textOf ? textOf(file) : "")).first;
    }
    return *found->second;
  }

  // The code points before the first `bytes` bytes of the line that starts at `line`.
  struct CCounted {
    const char* line = nullptr;
    std::size_t bytes = 0;
    std::uint32_t points = 1;
  };

  const SourceTexts& textOf;
  std::map<std::string, std::unique_ptr<SourceLines>> lines;
  CCounted counted;
};

// {"physicalLocation": ...} of a finding: the file, and the region when it has a line.
// SARIF's end column is the one after the range, whose last byte the finding names.
std::string Location(const Diagnostic& d, CLine_Index& index) {
  std::string location =
      R"({"physicalLocation": {"artifactLocation": {"uri": )" + JsonString(FileUri(d.file)) + "}";
  if (d.begin.line > 0) {
    location += R"(, "region": {"startLine": )" + std::to_string(d.begin.line);
    if (d.begin.column > 0) {
      location += R"(, "startColumn": )" +
                  std::to_string(index.CodePointColumn(d.file, d.begin.line, d.begin.column));
    }
    const std::uint32_t endLine = std::max(d.end.line, d.begin.line);
    location += R"(, "endLine": )" + std::to_string(endLine);
    if (d.begin.column > 0 && d.end.column > 0) {
      location += R"(, "endColumn": )" +
                  std::to_string(index.CodePointColumn(d.file, endLine, d.end.column) + 1);
    }
    location += "}";
  }
  return location + "}}";
}

std::string_view Level(Severity severity) {
  switch (severity) {
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
    case Severity::kError: break;
  }
  return "error";
}

// The rules: every check of the catalogue, then any other check that a finding names, so
// that each result's ruleIndex points at its rule.
std::string Rules(const std::vector<Diagnostic>& found, std::vector<std::string>& extra) {
  std::string rules;
  const auto add = [&](std::string_view name, std::string_view description) {
    rules += rules.empty() ? "\n" : ",\n";
    rules += R"(            {"id": )" + JsonString(name);
    if (!description.empty()) {
      rules += R"(, "fullDescription": {"text": )" + JsonString(description) + "}";
    }
    rules += "}";
  };
  for (const CCheck_Catalogue::CCheck& check : CCheck_Catalogue::All()) {
    add(check.name, check.description);
  }
  for (const Diagnostic& d : found) {
    if (CCheck_Catalogue::IndexOf(d.check) == CCheck_Catalogue::All().size() &&
        std::find(extra.begin(), extra.end(), d.check) == extra.end()) {
      extra.push_back(d.check);
      add(d.check, "");
    }
  }
  return rules;
}

std::size_t RuleIndex(const std::string& check, const std::vector<std::string>& extra) {
  const std::size_t index = CCheck_Catalogue::IndexOf(check);
  if (index < CCheck_Catalogue::All().size()) return index;
  return CCheck_Catalogue::All().size() +
         static_cast<std::size_t>(std::find(extra.begin(), extra.end(), check) - extra.begin());
}

std::string Result(const Diagnostic& d, const std::vector<std::string>& extra, CLine_Index& index) {
  return R"(        {"ruleId": )" + JsonString(d.check) + R"(, "ruleIndex": )" +
         std::to_string(RuleIndex(d.check, extra)) + R"(, "level": ")" +
         std::string(Level(d.severity)) + R"(", "message": {"text": )" + JsonString(d.message) +
         R"(}, "locations": [)" + Location(d, index) + "]";
}

// The results, one a line: each error and warning with the notes after it as its related
// locations; a note after no finding is a result of its own.
std::string Results(const std::vector<Diagnostic>& found, const std::vector<std::string>& extra,
                    CLine_Index& index) {
  std::string results;
  bool open = false;        // a result is written but for its related locations and "}"
  std::size_t related = 0;  // the related locations of the open result
  const auto close = [&] {
    if (open) results += related > 0 ? "]}" : "}";
    open = false;
  };
  for (const Diagnostic& d : found) {
    if (d.severity == Severity::kNote && open) {
      results += related == 0 ? R"(, "relatedLocations": [)" : ", ";
      std::string location = Location(d, index);
      location.pop_back();  // its "}", to add the id and message inside
      results += location + R"(, "id": )" + std::to_string(related++) +
                 R"(, "message": {"text": )" + JsonString(d.message) + "}}";
      continue;
    }
    close();
    results += results.empty() ? "\n" : ",\n";
    results += Result(d, extra, index);
    open = true;
    related = 0;
  }
  close();
  return results.empty() ? results : results + "\n      ";
}

}  // namespace

std::string CSarif_Writer::Log(const std::vector<Diagnostic>& found, const SourceTexts& textOf,
                               std::string_view version) {
  std::vector<std::string> extra;
  const std::string rules = Rules(found, extra);
  CLine_Index index(textOf);
  return R"({
  "$schema": )" +
         JsonString(kSchema) + R"(,
  "version": "2.1.0",
  "runs": [
    {
      "tool": {
        "driver": {
          "name": "tarv-lint",
          "version": )" +
         JsonString(version) + R"(,
          "rules": [)" +
         rules + R"(
          ]
        }
      },
      "columnKind": "unicodeCodePoints",
      "results": [)" +
         Results(found, extra, index) + R"(]
    }
  ]
}
)";
}

}  // namespace Tarv
