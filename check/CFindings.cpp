// SPDX-License-Identifier: MIT
#include "check/CFindings.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Tarv {

// Keeps a view of the bytes and a reference to the list, so the file's text and `out` must both
// outlive this object.
CFindings::CFindings(const Source& source, std::vector<Diagnostic>& out)
    : name(source.Name()), bytes(source.Bytes()), found(out) {}

const std::vector<std::uint32_t>& CFindings::LineStarts() const {
  if (lineStarts.empty()) {
    lineStarts.reserve(static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    lineStarts.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') lineStarts.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  return lineStarts;
}

Position CFindings::At(std::size_t offset) const {
  const std::vector<std::uint32_t>& starts = LineStarts();
  offset = std::min(offset, bytes.size());
  const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
  const auto line = static_cast<std::size_t>(next - starts.begin());
  return {static_cast<std::uint32_t>(line),
          static_cast<std::uint32_t>(offset - starts[line - 1] + 1)};
}

Diagnostic& CFindings::Add(Severity severity, std::size_t first, std::size_t last,
                           std::string subject, std::string check, std::string message) {
  Diagnostic diagnostic;
  diagnostic.severity = severity;
  diagnostic.file = name;
  diagnostic.begin = At(first);
  // In a 5-byte file, 3 to 9 ends at byte 4; a `last` before `first` ends at `first`.
  diagnostic.end = At(std::max(first, std::min(last, bytes.empty() ? 0 : bytes.size() - 1)));
  diagnostic.subject = std::move(subject);
  diagnostic.check = std::move(check);
  diagnostic.message = std::move(message);
  found.push_back(std::move(diagnostic));
  // The reference holds only until the list grows again.
  return found.back();
}

void CFindings::AddFix(Diagnostic& to, std::string title, std::size_t begin, std::size_t end,
                       std::string text) const {
  // `end` is exclusive here, unlike a diagnostic's, so equal offsets insert.
  to.fixes.push_back(Fix{std::move(title), {Edit{name, At(begin), At(end), std::move(text)}}});
}

Diagnostic& CFindings::AddFile(Severity severity, std::string check, std::string message) {
  Diagnostic diagnostic;
  diagnostic.severity = severity;
  diagnostic.file = name;
  diagnostic.check = std::move(check);
  diagnostic.message = std::move(message);
  found.push_back(std::move(diagnostic));
  return found.back();
}

}  // namespace Tarv
