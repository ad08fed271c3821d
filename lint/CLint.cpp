// SPDX-License-Identifier: MIT
#include "lint/CLint.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "app/CFile_Calls.h"
#include "companion/CColor_Choice.h"
#include "companion/CCommand_Line_Text.h"
#include "lint/CSarif_Writer.h"
#include "tarv/diagnostic_format.h"

namespace Tarv {

namespace {

// The name findings about standard input carry.
constexpr const char* kStdinName = "<stdin>";

// Whole, through the channels' write call, so that the fault-injection build fails it here
// too; what stdio holds is flushed first, to keep the order. False with errno set.
bool Write(std::FILE* to, std::string_view text) {
  if (std::fflush(to) != 0) return false;
  while (!text.empty()) {
    const long written = CFile_Calls::Write(fileno(to), text.data(), text.size());
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || errno != EINTR) {
      if (written == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

// Allocates nothing, so that it can follow any failure.
void ReportWriteFailure(std::FILE* err, int errorNumber) {
  Write(err, "tarv-lint: error: cannot write the findings: ");
  Write(err, std::strerror(errorNumber));
  Write(err, "\n");
}

// A grammar is a file whose outline is a grammar's; everything else is read as a template,
// which then names what is missing.
bool LooksLikeGrammar(const std::string& bytes) {
  return bytes.find("<template>") == std::string::npos &&
         bytes.find("<grammar>") != std::string::npos;
}

std::string_view SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
    case Severity::kError: break;
  }
  return "error";
}

// One JSON string as nlohmann writes it; bytes that are not UTF-8 (files are bytes) are
// replaced rather than refused.
std::string JsonString(std::string_view text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One finding as an element of nlohmann's dump(2) of the list, keys in its order. Written by
// hand, since destroying a json object or array allocates: memory that ran out there would
// end the program instead of giving the out-of-memory line.
std::string JsonEntry(const Diagnostic& diagnostic) {
  std::string entry = "  {\n";
  const auto field = [&](std::string_view key, const std::string& value) {
    entry += "    \"";
    entry += key;
    entry += "\": ";
    entry += value;
    entry += key == "subject" ? "\n" : ",\n";
  };
  field("check", JsonString(diagnostic.check));
  field("column", std::to_string(diagnostic.begin.column));
  field("end_column", std::to_string(diagnostic.end.column));
  field("end_line", std::to_string(diagnostic.end.line));
  field("file", JsonString(diagnostic.file));
  field("line", std::to_string(diagnostic.begin.line));
  field("message", JsonString(diagnostic.message));
  field("severity", JsonString(SeverityName(diagnostic.severity)));
  field("subject", JsonString(diagnostic.subject));
  return entry + "  }";
}

// Digits only: CLI11 would take "-1" for the largest count.
CLI::Validator WholeNumber() {
  return CLI::Validator(
      [](const std::string& written) {
        const bool digits =
            !written.empty() && written.find_first_not_of("0123456789") == std::string::npos;
        return digits ? std::string() : "expected a whole number, 0 for all";
      },
      "");
}

// The bytes of each file read, for the lines that the findings show.
SourceTexts TextsOf(const std::map<std::string, Source>& texts) {
  return [&texts](const std::string& file) {
    const auto text = texts.find(file);
    return text == texts.end() ? std::string_view() : std::string_view(text->second.Bytes());
  };
}

}  // namespace

std::vector<Diagnostic> CLint::CheckFile(const std::string& name, std::FILE* in,
                                         std::map<std::string, Source>& texts) {
  std::optional<Source> source;
  try {
    source = name == "-" ? Source::FromDescriptor(kStdinName, fileno(in)) : Source::FromFile(name);
  } catch (const Error& error) {
    return error.Diagnostics();
  }
  // Kept to show the lines of the findings: each file is read once, and shared, not copied.
  texts.insert_or_assign(source->Name(), *source);
  if (name != "-" && LooksLikeGrammar(source->Bytes())) return CheckGrammar(*source);
  Checked checked = CheckAndCompile(*source, ReadGrammarFile);
  if (checked.grammar) texts.insert_or_assign(checked.grammar->Name(), *checked.grammar);
  return std::move(checked.diagnostics);
}

bool CLint::WriteText(const std::vector<Diagnostic>& found,
                      const std::map<std::string, Source>& texts, const COptions& options,
                      std::FILE* err) {
  const WarningLimit limit{options.maxFindings, "tarv-lint", "--max-findings=0 shows them all"};
  return Write(err, FormatDiagnostics(found, TextsOf(texts), options.color, limit)) &&
         std::fflush(err) == 0;
}

bool CLint::WriteJson(const std::vector<Diagnostic>& found, std::FILE* out) {
  std::string text = "[";
  for (std::size_t i = 0; i < found.size(); ++i) {
    text += i == 0 ? "\n" : ",\n";
    text += JsonEntry(found[i]);
  }
  text += found.empty() ? "]\n" : "\n]\n";
  return Write(out, text) && std::fflush(out) == 0;
}

bool CLint::WriteSarif(const std::vector<Diagnostic>& found,
                       const std::map<std::string, Source>& texts, std::FILE* out) {
  return Write(out, CSarif_Writer::Log(found, TextsOf(texts), TARV_VERSION)) &&
         std::fflush(out) == 0;
}

int CLint::Run(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
  COptions options;
  std::string format = "text";
  std::string color = "auto";
  CLI::App app{"Checks Tarv templates and grammars and says where each mistake is.", "tarv-lint"};
  app.add_option("FILE", options.files,
                 "templates to check with the grammar each names (relative to the current "
                 "folder), or grammars to check alone; - reads a template from standard input")
      ->required();
  app.add_option("--format", format,
                 "text (to standard error), json or sarif (SARIF 2.1.0; both to standard output)")
      ->check(CLI::IsMember({"text", "json", "sarif"}));
  app.add_flag("--werror", options.werror, "make warnings fail, as errors do");
  app.add_option("--max-findings", options.maxFindings,
                 "warnings (with their notes) shown for each file in text output, the rest "
                 "counted; 0 shows all (default 200)")
      ->type_name("N")
      ->check(WholeNumber());
  app.add_option("--color", color,
                 "colour the findings: auto (when standard error is a terminal and NO_COLOR "
                 "is unset), always or never")
      ->check(CLI::IsMember(CColor_Choice::Values()));
  app.set_version_flag("--version", CCommand_Line_Text::Version("tarv-lint"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return Write(out, app.help()) && std::fflush(out) == 0 ? kClean : kWriteFailed;
  } catch (const CLI::CallForVersion&) {
    return Write(out, CCommand_Line_Text::Version("tarv-lint")) && std::fflush(out) == 0
               ? kClean
               : kWriteFailed;
  } catch (const CLI::ParseError& error) {
    Write(err, CCommand_Line_Text::Refusal("tarv-lint", TerminalSafe(error.what())));
    return kUsage;
  }
  if (std::count(options.files.begin(), options.files.end(), "-") > 1) {
    Write(err,
          CCommand_Line_Text::Refusal("tarv-lint", "standard input (-) can be checked only once"));
    return kUsage;
  }
  options.json = format == "json";
  options.sarif = format == "sarif";
  options.color = CColor_Choice::ForDescriptor(CColor_Choice::Parse(color), fileno(err));

  std::map<std::string, Source> texts;
  std::vector<Diagnostic> found;
  // Two templates that name one grammar would report its findings twice. The set holds
  // places in `found`, not copies of the findings.
  const auto key = [&](std::size_t i) {
    const Diagnostic& d = found[i];
    return std::tie(d.file, d.begin.line, d.begin.column, d.check, d.message);
  };
  const auto before = [&](std::size_t a, std::size_t b) { return key(a) < key(b); };
  std::set<std::size_t, decltype(before)> seen(before);
  for (const std::string& name : options.files) {
    for (Diagnostic& diagnostic : CheckFile(name, in, texts)) {
      found.push_back(std::move(diagnostic));
      // One file's check reports each finding once.
      if (options.files.size() > 1 && !seen.insert(found.size() - 1).second) found.pop_back();
    }
  }
  bool failed = false;
  for (const Diagnostic& diagnostic : found) {
    failed = failed || diagnostic.severity == Severity::kError ||
             (options.werror && diagnostic.severity == Severity::kWarning);
  }
  const bool written = options.sarif  ? WriteSarif(found, texts, out)
                       : options.json ? WriteJson(found, out)
                                      : WriteText(found, texts, options, err);
  if (!written) {
    ReportWriteFailure(err, errno);
    return kWriteFailed;
  }
  return failed ? kFindings : kClean;
}

}  // namespace Tarv
