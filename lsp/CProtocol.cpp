// SPDX-License-Identifier: MIT
#include "lsp/CProtocol.h"

#include "lsp/CWorkspace.h"

namespace Tarv {

// Converts between the editor's line and character positions and a document's byte offsets, and
// builds and reads the JSON messages that carry them. Both directions count characters in the one
// `encoding` held here, so an offset turned into a position comes back right only while that stays
// the same. Ranges and locations are built up from PositionOf, and parameters are checked, with
// BadParams thrown, before a value is used.
CProtocol::json CProtocol::PositionOf(const CDocument& document, std::uint32_t offset) const {
  const CDocument::CPosition at = document.PositionAt(offset, encoding);
  return json{{"line", at.line}, {"character", at.character}};
}

CProtocol::json CProtocol::RangeOf(const CDocument& document, Span span) const {
  return json{{"start", PositionOf(document, span.begin)}, {"end", PositionOf(document, span.end)}};
}

CProtocol::json CProtocol::LocationOf(const std::string& path, const CDocument& document,
                                      Span span) const {
  return json{{"uri", CWorkspace::UriOf(path)}, {"range", RangeOf(document, span)}};
}

// Negative numbers and fractions are refused along with missing fields, since only an unsigned
// JSON number passes.
std::uint32_t CProtocol::OffsetOf(const CDocument& document, const json& position) const {
  if (!position.is_object()) throw BadParams();
  const auto line = position.find("line");
  const auto character = position.find("character");
  if (line == position.end() || character == position.end() || !line->is_number_unsigned() ||
      !character->is_number_unsigned()) {
    throw BadParams();
  }
  // A plain cast would wrap 4294967296 to 0, the first line; clamped, it becomes 4294967295.
  const auto clamp = [](std::uint64_t value) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
  };
  return document.OffsetAt(
      {clamp(line->get<std::uint64_t>()), clamp(character->get<std::uint64_t>())}, encoding);
}

Span CProtocol::SpanOf(const CDocument& document, const json& range) const {
  if (!range.is_object() || !range.contains("start") || !range.contains("end")) throw BadParams();
  const std::uint32_t begin = OffsetOf(document, range["start"]);
  const std::uint32_t end = OffsetOf(document, range["end"]);
  // A range given backwards is turned round: offsets 9 and 4 give {4, 9}.
  return begin <= end ? Span{begin, end} : Span{end, begin};
}

std::string CProtocol::Written(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The length counts the bytes of the finished body, after Written has replaced bad ones: {"a":1}
// is announced as 7.
std::string CProtocol::Framed(const json& message) {
  const std::string body = Written(message);
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

CProtocol::json CProtocol::Response(const json& id, json result) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

CProtocol::json CProtocol::ErrorResponse(const json& id, int code, const std::string& message) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

CProtocol::json CProtocol::Notification(const std::string& method, json params) {
  return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

std::string CProtocol::StringAt(const json& params, const char* key) {
  if (!params.is_object()) throw BadParams();
  const auto found = params.find(key);
  if (found == params.end() || !found->is_string()) throw BadParams();
  return found->get<std::string>();
}

// The key stays in `params` with a moved-from string, so its text must not be read there again.
std::string CProtocol::TakeStringAt(json& params, const char* key) {
  if (!params.is_object()) throw BadParams();
  const auto found = params.find(key);
  if (found == params.end() || !found->is_string()) throw BadParams();
  return std::move(found->get_ref<std::string&>());
}

// A URI without the file scheme comes back from PathOf unchanged, so the result need not be a path
// on disk.
std::string CProtocol::DocumentPath(const json& params) {
  if (!params.is_object() || !params.contains("textDocument")) throw BadParams();
  return CWorkspace::PathOf(StringAt(params["textDocument"], "uri"));
}

}  // namespace Tarv
