// SPDX-License-Identifier: MIT
#include "web/engine/CWeb_Engine.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarv/tarv.h"
#include "web/engine/CJson_Text.h"

namespace Tarv {

namespace {

class CAnswer {
 public:
  explicit CAnswer(std::string templateFileName) : templateName(std::move(templateFileName)) {}

  void SetGrammarName(std::string name) { grammarName = std::move(name); }

  // Findings not held yet: a failed text repeats the warnings that the check gave before.
  // Each finding once, however often it is added: a text that fails brings the pair's
  // findings again.
  void Add(const std::vector<Diagnostic>& found) {
    for (const Diagnostic& diagnostic : found) {
      if (said.insert(ToString(diagnostic)).second) diagnostics.push_back(diagnostic);
    }
  }

  void SetUsage(const Usage& counted) {
    usage.assign(1, '[');  // not = "[": g++ 12 then warns of an overlapping memcpy
    for (std::size_t i = 0; i < counted.items.size(); ++i) {
      const ItemUsage& item = counted.items[i];
      usage += i == 0 ? "[" : ",[";
      CJson_Text::AppendString(usage, item.token);
      for (const std::uint64_t number :
           {std::uint64_t{item.item}, std::uint64_t{item.place.line},
            std::uint64_t{item.place.column}, std::uint64_t{item.count}}) {
        usage += ',';
        usage += std::to_string(number);
      }
      usage += ']';
    }
    usage += "]";
  }

  void AddTrace(const TracedText& traced) {
    tracesComplete.push_back(traced.complete);
    traces += traces.empty() ? "[" : ",[";
    for (std::size_t i = 0; i < traced.records.size(); ++i) {
      AppendRecord(traces, traced.records[i], i == 0);
    }
    traces += ']';
    withTraces = true;
  }

  // Keeps the first `keptBytes` bytes of the text and its whole length.
  void AddText(std::string_view text, std::uint32_t keptBytes) {
    lengths.push_back(text.size());
    const std::string_view kept = text.substr(0, keptBytes);
    keptLengths.push_back(kept.size());
    texts += kept;
  }

  // The first error's message, or the first finding's when none is an error. A text that
  // failed to generate also gets the warnings that came with it, which say why (a recursion
  // that grows past the limits, say).
  void Fail(std::int64_t index, const std::vector<Diagnostic>& found) {
    failed = true;
    failedIndex = index;
    failure = found.empty() ? "the files fail" : found.front().message;
    for (const Diagnostic& diagnostic : found) {
      if (diagnostic.severity == Severity::kError) {
        failure = diagnostic.message;
        break;
      }
    }
    for (const Diagnostic& diagnostic : found) {
      if (index >= 0 && diagnostic.severity == Severity::kWarning) {
        failure += "; " + diagnostic.message;
      }
    }
  }

  // A text that fails once the checks found no error can only have run past the limits.
  void RanPastTheLimits() { ranPastLimits = true; }

  void Fail(std::int64_t index, std::string message) {
    failed = true;
    failedIndex = index;
    failure = std::move(message);
  }

  std::string Bytes() const {
    std::string out = "{\"grammarName\":";
    CJson_Text::AppendString(out, grammarName);
    out += ",\"diagnostics\":[";
    const CJson_Text::CFinding_Form form = FindingForm();
    for (std::size_t i = 0; i < diagnostics.size(); ++i) {
      out += i == 0 ? "" : ",";
      CJson_Text::AppendDiagnostic(out, diagnostics[i], form);
    }
    out += "],\"texts\":";
    AppendNumbers(out, keptLengths);
    if (withTraces) {
      out += ",\"traces\":[" + traces + "],\"tracesComplete\":[";
      for (std::size_t i = 0; i < tracesComplete.size(); ++i) {
        out += i == 0 ? "" : ",";
        out += tracesComplete[i] ? "true" : "false";
      }
      out += ']';
    }
    if (!usage.empty()) out += ",\"usage\":" + usage;
    out += ",\"lengths\":";
    AppendNumbers(out, lengths);
    out += ",\"failure\":";
    if (failed) {
      out += "{\"index\":";
      out += failedIndex < 0 ? std::string("null") : std::to_string(failedIndex);
      out += ",\"message\":";
      CJson_Text::AppendString(out, failure);
      if (ranPastLimits) out += ",\"ranOut\":\"limits\"";
      out += "}";
    } else {
      out += "null";
    }
    out += "}\n";
    return out + texts;
  }

 private:
  static void AppendRecord(std::string& out, const TraceRecord& record, bool first) {
    const auto number = [&](std::uint64_t value, bool given) {
      out += ',';
      out += given ? std::to_string(value) : std::string("null");
    };
    out += first ? "[" : ",[";
    out += std::to_string(record.begin);
    number(record.end, true);
    out += ',';
    CJson_Text::AppendString(out, record.token);
    const bool chosen = record.item != TraceRecord::kNone;
    number(record.item, chosen);
    number(record.place.line, chosen);
    number(record.place.column, chosen);
    number(record.depth, true);
    out += ',';
    if (record.named.empty()) {
      out += "null";
    } else {
      CJson_Text::AppendString(out, record.named);
    }
    number(record.repeats, record.repeats != TraceRecord::kNone);
    number(record.systematic.value_or(0), record.systematic.has_value());
    if (record.depth == 0) {
      number(record.templatePlace.line, true);
      number(record.templatePlace.column, true);
      number(record.templateEnd - record.templateBegin, true);
    }
    out += ']';
  }

  static void AppendNumbers(std::string& out, const std::vector<std::size_t>& numbers) {
    out += '[';
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      out += i == 0 ? "" : ",";
      out += std::to_string(numbers[i]);
    }
    out += ']';
  }

  // A finding names its file; the page has one editor for the template and one for the
  // grammar, whatever the template calls it.
  CJson_Text::CFinding_Form FindingForm() const {
    CJson_Text::CFinding_Form form;
    form.fileMember = [this](std::string& out, const std::string& file) {
      out += file == templateName ? "\"editor\":\"template\"" : "\"editor\":\"grammar\"";
    };
    form.fileFirst = true;
    return form;
  }

  std::string templateName;
  std::string grammarName;
  std::vector<Diagnostic> diagnostics;
  std::unordered_set<std::string> said;  // ToString of each of `diagnostics`
  std::vector<std::size_t> lengths;
  std::vector<std::size_t> keptLengths;
  std::string texts;   // the kept bytes of each text
  std::string traces;  // each text's records, as JSON, comma-separated
  std::vector<bool> tracesComplete;
  std::string usage;  // as JSON, or empty when not asked for
  bool withTraces = false;
  bool failed = false;
  bool ranPastLimits = false;
  std::int64_t failedIndex = -1;
  std::string failure;
};

// Texts first .. first+count-1, stopping at the first that fails, as tarv-gen does. A seed
// has texts 0 .. 2^31-1.
void Generate(CAnswer& answer, const Program& program, const CWeb_Engine::CRequest& request) {
  constexpr std::uint64_t kTexts = std::uint64_t{1} << 31;
  if (std::uint64_t{request.first} + request.count > kTexts) {
    answer.Fail(-1, "a seed has texts 0 to 2147483647 only");
    return;
  }
  Generator generator(program, request.seed);
  for (std::uint32_t i = 0; i < request.count; ++i) {
    const std::uint32_t index = request.first + i;
    try {
      if (request.traces) {
        TraceOptions options;
        options.firstBytes = request.keptBytes;
        options.maxRecords = CWeb_Engine::kMaxTraceRecords;
        const TracedText traced = generator.TracedAt(index, options);
        answer.AddText(traced.text, request.keptBytes);
        answer.AddTrace(traced);
      } else {
        answer.AddText(generator.TextViewAt(index), request.keptBytes);
      }
    } catch (const Error& error) {
      answer.Add(error.Diagnostics());
      answer.Fail(index, error.Diagnostics());
      answer.RanPastTheLimits();
      return;
    }
  }
}

// The last pair read: a request for other texts of the same files (a new seed or count, a
// trace or usage asked for) answers from it without reading and checking them again, which
// for a large grammar is most of the work.
struct CLast_Reading {
  std::string templateName;
  std::string templateBytes;
  std::string grammarBytes;
  std::string grammarName;
  std::optional<Checked> checked;

  bool Holds(const CWeb_Engine::CRequest& request) const {
    return checked && templateName == request.templateName &&
           templateBytes == request.templateBytes && grammarBytes == request.grammarBytes;
  }
};

const CLast_Reading& ReadPair(const CWeb_Engine::CRequest& request) {
  static CLast_Reading last;
  if (last.Holds(request)) return last;
  last = CLast_Reading();  // its memory is given back before the new reading takes its own
  const Source tpl = Source::FromString(request.templateName, request.templateBytes);
  // The grammar is the editor's bytes, under the name that the template gives it.
  std::string grammarName;
  const auto readGrammar = [&](const std::string& name) {
    grammarName = name;
    return Source::FromString(name == request.templateName ? name + " (grammar)" : name,
                              request.grammarBytes);
  };
  Checked checked = CheckAndCompile(tpl, readGrammar);
  last.templateName = request.templateName;
  last.templateBytes = request.templateBytes;
  last.grammarBytes = request.grammarBytes;
  last.grammarName = std::move(grammarName);
  last.checked = std::move(checked);
  return last;
}

}  // namespace

void CWeb_Engine::Read(const CRequest& request) noexcept {
  try {
    ReadPair(request);
  } catch (const std::exception&) {
    // Run reads again, and says what failed.
  }
}

std::string CWeb_Engine::Run(const CRequest& request) {
  CAnswer answer(request.templateName);
  try {
    const CLast_Reading& reading = ReadPair(request);
    const Checked& checked = *reading.checked;
    answer.SetGrammarName(reading.grammarName);
    answer.Add(checked.diagnostics);
    if (checked.HasErrors() || !checked.program) {
      answer.Fail(-1, checked.diagnostics);
      return answer.Bytes();
    }
    Generate(answer, *checked.program, request);
    if (request.usageTexts > 0 &&
        std::uint64_t{request.first} + request.usageTexts <= std::uint64_t{1} << 31) {
      Generator counting(*checked.program, request.seed);
      counting.Seek(request.first);
      answer.SetUsage(counting.CountUsage(request.usageTexts));
    }
  } catch (const std::exception& error) {
    // Out of memory, most likely: the page says so instead of losing the worker.
    answer.Fail(-1, std::string("the engine stopped: ") + error.what());
  }
  return answer.Bytes();
}

}  // namespace Tarv
