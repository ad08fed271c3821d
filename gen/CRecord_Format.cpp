// SPDX-License-Identifier: MIT
#include "gen/CRecord_Format.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "tarv/Utf8.h"

namespace Tarv {

// Turns a text, its index and its seed into the bytes of one record. Append makes the record
// whole: the plain kinds copy the text and add what Trailer gives, and JSON goes through
// AppendJson. Write makes the traced JSON record with the same head, record and tail helpers but
// hands it on through CPieces, so a change to the members in one must be made in the other.
// JsonString replaces ill-formed UTF-8 instead of throwing, which loses bytes; the base64 member
// keeps them.
std::string CRecord_Format::JsonString(std::string_view text) {
  // Indent -1 gives compact output, and `false` leaves valid non-ASCII characters as they are.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CRecord_Format::CRecord_Format(EKind formatKind, std::string formatSeparator)
    : kind(formatKind), separator(std::move(formatSeparator)) {}

CRecord_Format CRecord_Format::Lines() { return CRecord_Format(EKind::kLines, "\n"); }

CRecord_Format CRecord_Format::Separated(std::string separator) {
  return CRecord_Format(EKind::kSeparated, std::move(separator));
}

CRecord_Format CRecord_Format::JsonLines() { return CRecord_Format(EKind::kJsonLines, "\n"); }

CRecord_Format CRecord_Format::TracedJsonLines() {
  CRecord_Format format(EKind::kJsonLines, "\n");
  // Read only through WantsTraces; the choice of Append overload is what puts a trace in the
  // record.
  format.traces = true;
  return format;
}

void CRecord_Format::Append(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
                            std::string_view text) const {
  if (kind == EKind::kJsonLines) {
    AppendJson(out, index, effectiveSeed, text, nullptr);
    return;
  }
  out.append(text);
  // Trailer is nullopt only for JSON lines, which have returned above, so it can be dereferenced.
  out.append(*Trailer(text));
}

void CRecord_Format::Append(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
                            const TracedText& traced) const {
  AppendJson(out, index, effectiveSeed, traced.text, &traced);
}

void CRecord_Format::AppendHead(std::string& out, std::uint32_t index,
                                std::uint32_t effectiveSeed) {
  out += "{\"index\":";
  out += std::to_string(index);
  out += ",\"seed\":";
  out += std::to_string(effectiveSeed);
  out += ",\"text\":";
}

void CRecord_Format::AppendTail(std::string& out, const TracedText& traced) {
  // Closes the array that AppendTrace or Write opened, so the records must all be out by now.
  out += ']';
  if (!traced.complete) out += ",\"trace_complete\":false";
  out += "}\n";
}

void CRecord_Format::AppendJson(std::string& out, std::uint32_t index, std::uint32_t effectiveSeed,
                                std::string_view text, const TracedText* traced) const {
  AppendHead(out, index, effectiveSeed);
  out += JsonString(text);
  if (!IsValidUtf8(text)) {
    out += ",\"text_base64\":\"";
    out += Base64(text);
    out += '"';
  }
  if (traced == nullptr) {
    out += "}\n";
    return;
  }
  AppendTrace(out, *traced);
  AppendTail(out, *traced);
}

void CRecord_Format::AppendTrace(std::string& out, const TracedText& traced) {
  out += ",\"trace\":[";
  for (std::size_t i = 0; i < traced.records.size(); ++i) {
    AppendRecord(out, traced.records[i], i == 0);
  }
}

void CRecord_Format::AppendRecord(std::string& out, const TraceRecord& record, bool first) {
  // Puts a comma before each member, so "begin", the first one, is written without it.
  const auto member = [&](const char* name, std::uint64_t value) {
    out += ",\"";
    out += name;
    out += "\":";
    out += std::to_string(value);
  };
  out += first ? "{" : ",{";
  out += "\"begin\":" + std::to_string(record.begin);
  member("end", record.end);
  out += ",\"token\":" + JsonString(record.token);
  if (record.item != TraceRecord::kNone) {
    member("item", record.item);
    member("line", record.place.line);
    member("column", record.place.column);
  }
  member("depth", record.depth);
  if (!record.named.empty()) out += ",\"named\":" + JsonString(record.named);
  if (record.repeats != TraceRecord::kNone) member("repeats", record.repeats);
  if (record.systematic) member("systematic", *record.systematic);
  // Only records at depth 0 carry a place in the template.
  if (record.depth == 0) {
    member("template_line", record.templatePlace.line);
    member("template_column", record.templatePlace.column);
  }
  out += '}';
}

namespace {

// Gathers a record's bytes and hands them on a piece at a time.
class CPieces {
 public:
  // Keeps a reference, so the taker must outlive this object.
  explicit CPieces(const std::function<bool(std::string_view)>& taker) : put(taker) {}
  std::string out;
  // Hands the bytes so far on once they are a piece long; false once the taker refused.
  bool Pass() {
    if (out.size() < CRecord_Format::kPieceBytes) return good;
    return Hand();
  }
  bool Hand() {
    // Once `good` is false the taker is not called again, though `out` is still emptied.
    good = good && put(out);
    out.clear();
    return good;
  }

 private:
  const std::function<bool(std::string_view)>& put;
  bool good = true;
};

// Where the piece of `text` from `at` ends: between two ASCII bytes, where escaping the
// text in pieces gives the bytes it gives whole (a UTF-8 sequence, valid or not, is never
// cut), or at the end.
std::size_t PieceEnd(std::string_view text, std::size_t at) {
  // May lie past the end of the text; the loop tests that before it reads a byte, and the last
  // line caps it. Text with no two ASCII bytes side by side, such as a run of accented letters,
  // gives one piece up to its end.
  std::size_t end = at + CRecord_Format::kPieceBytes;
  // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without the
  // cast.
  const auto ascii = [&](std::size_t i) { return static_cast<unsigned char>(text[i]) < 0x80; };
  while (end < text.size() && !(ascii(end - 1) && ascii(end))) ++end;
  return std::min(end, text.size());
}

}  // namespace

bool CRecord_Format::Write(std::uint32_t index, std::uint32_t effectiveSeed,
                           const TracedText& traced,
                           const std::function<bool(std::string_view)>& put) const {
  CPieces pieces(put);
  std::string& out = pieces.out;
  const std::string_view text = traced.text;
  AppendHead(out, index, effectiveSeed);
  out += '"';
  for (std::size_t at = 0, end = 0; at < text.size(); at = end) {
    end = PieceEnd(text, at);
    const std::string quoted = JsonString(text.substr(at, end - at));
    // JsonString quotes each piece, but the record needs one pair of quotes around them all. For
    // ab it returns 4 bytes, of which the middle 2 are taken.
    out.append(quoted, 1, quoted.size() - 2);
    if (!pieces.Pass()) return false;
  }
  out += '"';
  if (!IsValidUtf8(text)) {
    out += ",\"text_base64\":\"";
    // Whole groups of three bytes a piece, so that no piece is padded.
    constexpr std::size_t kGroupBytes = CRecord_Format::kPieceBytes / 4 * 3;
    // A step of 49,152 bytes gives 65,536 digits, a full piece. Only the last step can be shorter
    // and end in padding.
    for (std::size_t at = 0; at < text.size(); at += kGroupBytes) {
      out += Base64(text.substr(at, kGroupBytes));
      if (!pieces.Pass()) return false;
    }
    out += '"';
  }
  out += ",\"trace\":[";
  for (std::size_t i = 0; i < traced.records.size(); ++i) {
    AppendRecord(out, traced.records[i], i == 0);
    if (!pieces.Pass()) return false;
  }
  AppendTail(out, traced);
  // Hands on what is left, however short; CPieces does not do so when destroyed.
  return pieces.Hand();
}

std::optional<std::string_view> CRecord_Format::Trailer(std::string_view text) const {
  if (kind == EKind::kJsonLines) return std::nullopt;
  // An empty view means nothing is to be added, unlike nullopt. An empty text has no line end, so
  // it still gets one.
  if (kind == EKind::kLines && !text.empty() && text.back() == '\n') return std::string_view();
  // A view of this object's own member, valid only while the format lives and is unchanged.
  return separator;
}

bool CRecord_Format::IsValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = Utf8SequenceAt(bytes, at);
    // Leaving here on 0 also ensures that `at` moves forward on every round.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string CRecord_Format::Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four digits for each group of three bytes, a partial group counting as whole: 4 bytes need 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    // The cast stops a byte such as 0xFF from being sign-extended over the rest of the group.
    std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[at + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    // Missing bytes stay zero in `group`, and "=" stands for digits that hold none of the input.
    // "fo" is 0x666F00, whose digits 25, 38 and 60 give "Zm8", then "=".
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace Tarv
