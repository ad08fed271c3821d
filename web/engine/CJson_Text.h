// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tarv/tarv.h"

namespace Tarv {

// The JSON the engine's answers are written in, by hand: the answers are read by
// JSON.parse after a UTF-8 decode, so only quotes, backslashes and control bytes need
// escapes, and other bytes pass through unchanged.
class CJson_Text {
 public:
  // How the reader of an answer wants a finding's file named: the member that says which
  // file a finding or an edit concerns ("editor":"template" for the page, "file":"x.tpl"
  // for the package), whether it leads the finding's object or follows its severity, and
  // the name of the member holding an edit's new text.
  struct CFinding_Form {
    std::function<void(std::string& out, const std::string& file)> fileMember;
    bool fileFirst = false;
    const char* editText = "text";
  };

  static void AppendString(std::string& out, std::string_view text);
  // Appends ,"name":value.
  static void AppendMember(std::string& out, const char* name, std::uint64_t value);
  // Appends a finding as one object: its file and severity, line, column, endLine and
  // endColumn (the end its last byte), subject, check, message, and fixes, each with a
  // title and edits (file, line, column, endLine, endColumn, with the end one past the last
  // byte, as in the library, and the new text).
  static void AppendDiagnostic(std::string& out, const Diagnostic& diagnostic,
                               const CFinding_Form& form);
  static const char* SeverityName(Severity severity);

 private:
  // Appends ,"line":…,"column":…,"endLine":…,"endColumn":….
  static void AppendRange(std::string& out, Position begin, Position end);
  static void AppendFix(std::string& out, const Fix& fix, const CFinding_Form& form);
};

}  // namespace Tarv
