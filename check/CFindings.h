// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/tarv.h"

namespace Tarv {

// Collects the findings about one file, turning byte offsets into lines and columns.
class CFindings {
 public:
  CFindings(const Source& source, std::vector<Diagnostic>& out);

  // A finding on the bytes [first, last] (offsets from the start of the file; `last` is
  // clamped to the file). Returns it, so that a caller may adjust it.
  Diagnostic& Add(Severity severity, std::size_t first, std::size_t last, std::string subject,
                  std::string check, std::string message);
  // Gives `to` a fix of one edit in this file: the bytes [begin, end) become `text`.
  void AddFix(Diagnostic& to, std::string title, std::size_t begin, std::size_t end,
              std::string text) const;
  // A finding about the whole file, with no position.
  Diagnostic& AddFile(Severity severity, std::string check, std::string message);

  Position At(std::size_t offset) const;
  // The offset of a place that At gave.
  std::size_t OffsetOf(Position place) const {
    return LineStarts()[place.line - 1] + place.column - 1;
  }
  // The line of the byte at `offset`, as a message writes it.
  std::string LineOf(std::size_t offset) const { return std::to_string(At(offset).line); }
  std::string_view Bytes() const { return bytes; }
  const std::string& Name() const { return name; }

 private:
  const std::vector<std::uint32_t>& LineStarts() const;

  std::string name;
  std::string_view bytes;
  // Made at the first finding, sized once: a check of a large grammar makes several of
  // these, most of them for no finding at all.
  mutable std::vector<std::uint32_t> lineStarts;
  std::vector<Diagnostic>& found;
};

}  // namespace Tarv
