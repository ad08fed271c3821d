// SPDX-License-Identifier: MIT
#pragma once

#include <tarv/tarv.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tarv {

// How one text is written: on a line of its own, followed by a separator, or as one JSON
// object on a line.
class CRecord_Format {
 public:
  // A newline after each text that does not already end in one, so that texts whose
  // bodies end in a line end are not parted by empty lines.
  static CRecord_Format Lines();
  // `separator` after every text, whatever it ends in.
  static CRecord_Format Separated(std::string separator);
  // {"index":I,"seed":E,"text":T}\n, E being the effective seed. A text that is not valid
  // UTF-8 has each bad byte shown as U+FFFD in "text" and its exact bytes, in base64, in a
  // last member "text_base64".
  static CRecord_Format JsonLines();
  // The same with a last member "trace": the list of the text's trace records, each
  // {"begin":B,"end":E,"token":T,"item":I,"line":L,"column":C,"depth":D} with "named",
  // "repeats" or "systematic" where they apply (a repeat has no item, line or column), then
  // "trace_complete":false when records were left out.
  static CRecord_Format TracedJsonLines();
  // Whether records take the text's trace: Append needs one.
  bool WantsTraces() const { return traces; }

  // Appends the record of text `index`, whose effective seed is `effectiveSeed`.
  void Append(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
              std::string_view text) const;
  void Append(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
              const TracedText& traced) const;

  // The record Append makes of a traced text, handed to `put` in pieces of about
  // kPieceBytes as it is made, so that a large text's record, several times the text, is
  // never whole in memory. Stops, returning false, as soon as `put` does.
  static constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
  bool Write(std::uint32_t index, std::uint32_t effectiveSeed, const TracedText& traced,
             const std::function<bool(std::string_view)>& put) const;

  // What follows `text` when its record is the text itself and then these bytes (lines and
  // the separated format), so that a large text can be written from where it was made;
  // nullopt for JSON lines, whose records escape the text.
  std::optional<std::string_view> Trailer(std::string_view text) const;

  static bool IsValidUtf8(std::string_view bytes);
  static std::string Base64(std::string_view bytes);
  // `text` as a JSON string, each byte that is not part of valid UTF-8 shown as U+FFFD.
  static std::string JsonString(std::string_view text);

 private:
  enum class EKind : std::uint8_t { kLines, kSeparated, kJsonLines };
  CRecord_Format(EKind formatKind, std::string formatSeparator);
  void AppendJson(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
                  std::string_view text, const TracedText* traced) const;
  static void AppendTrace(std::string& out, const TracedText& traced);
  static void AppendRecord(std::string& out, const TraceRecord& record, bool first);
  // The members before "text" and after the trace's records.
  static void AppendHead(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed);
  static void AppendTail(std::string& out, const TracedText& traced);

  EKind kind;
  std::string separator;
  bool traces = false;
};

}  // namespace Tarv
