// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

  // Appends the record of text `index`, whose effective seed is `effectiveSeed`.
  void Append(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
              std::string_view text) const;

  // What follows `text` when its record is the text itself and then these bytes (lines and
  // the separated format), so that a large text can be written from where it was made;
  // nullopt for JSON lines, whose records escape the text.
  std::optional<std::string_view> Trailer(std::string_view text) const;

  static bool IsValidUtf8(std::string_view bytes);
  static std::string Base64(std::string_view bytes);

 private:
  enum class EKind : std::uint8_t { kLines, kSeparated, kJsonLines };
  CRecord_Format(EKind formatKind, std::string formatSeparator);
  void AppendJson(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
                  std::string_view text) const;

  EKind kind;
  std::string separator;
};

}  // namespace Tarv
