// SPDX-License-Identifier: MIT
#include "web/engine/CJson_Text.h"

namespace Tarv {

// Writes findings as JSON by appending pieces to the caller's string. AppendDiagnostic writes one
// object and hands each fix to AppendFix; both pass free text through AppendString, which quotes
// and escapes it. AppendRange and AppendMember start every member with a comma, so another member
// must already stand in the object. The form's fileMember writes the first member of each edit and
// must be set, since calling an empty std::function throws.
void CJson_Text::AppendString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test below
    // 0x20; the cast keeps them out.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  out += '"';
}

void CJson_Text::AppendMember(std::string& out, const char* name, std::uint64_t value) {
  out += ",\"";
  out += name;
  out += "\":";
  out += std::to_string(value);
}

void CJson_Text::AppendRange(std::string& out, Position begin, Position end) {
  AppendMember(out, "line", begin.line);
  AppendMember(out, "column", begin.column);
  AppendMember(out, "endLine", end.line);
  AppendMember(out, "endColumn", end.column);
}

void CJson_Text::AppendDiagnostic(std::string& out, const Diagnostic& diagnostic,
                                  const CFinding_Form& form) {
  out += '{';
  // In either order a member stands before AppendRange, whose output opens with a comma.
  if (form.fileFirst) {
    form.fileMember(out, diagnostic.file);
    out += ',';
  }
  out += "\"severity\":\"";
  out += SeverityName(diagnostic.severity);
  out += '"';
  if (!form.fileFirst) {
    out += ',';
    form.fileMember(out, diagnostic.file);
  }
  AppendRange(out, diagnostic.begin, diagnostic.end);
  out += ",\"subject\":";
  AppendString(out, diagnostic.subject);
  out += ",\"check\":";
  AppendString(out, diagnostic.check);
  out += ",\"message\":";
  AppendString(out, diagnostic.message);
  out += ",\"fixes\":[";
  for (std::size_t i = 0; i < diagnostic.fixes.size(); ++i) {
    if (i > 0) out += ',';
    AppendFix(out, diagnostic.fixes[i], form);
  }
  out += "]}";
}

void CJson_Text::AppendFix(std::string& out, const Fix& fix, const CFinding_Form& form) {
  out += "{\"title\":";
  AppendString(out, fix.title);
  out += ",\"edits\":[";
  for (std::size_t i = 0; i < fix.edits.size(); ++i) {
    const Edit& edit = fix.edits[i];
    out += i == 0 ? "{" : ",{";
    form.fileMember(out, edit.file);
    AppendRange(out, edit.begin, edit.end);
    out += ",\"";
    out += form.editText;
    out += "\":";
    AppendString(out, edit.text);
    out += '}';
  }
  out += "]}";
}

const char* CJson_Text::SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: return "note";
  }
  return "error";
}

}  // namespace Tarv
