// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/CDocument.h"
#include "tarv/analysis.h"

namespace Tarv {

// The protocol's shapes of places and errors, in one encoding of positions.
class CProtocol {
 public:
  using json = nlohmann::json;

  // JSON-RPC's and the protocol's error codes.
  static constexpr int kParseError = -32700;
  static constexpr int kInvalidRequest = -32600;
  static constexpr int kMethodNotFound = -32601;
  static constexpr int kInvalidParams = -32602;
  static constexpr int kInternalError = -32603;
  static constexpr int kServerNotInitialized = -32002;
  static constexpr int kRequestFailed = -32803;

  // A request's parameters lack what the method needs.
  class BadParams {};

  explicit CProtocol(CDocument::EEncoding used = CDocument::EEncoding::kUtf16) : encoding(used) {}
  void SetEncoding(CDocument::EEncoding used) { encoding = used; }
  CDocument::EEncoding Encoding() const { return encoding; }

  json PositionOf(const CDocument& document, std::uint32_t offset) const;
  json RangeOf(const CDocument& document, Span span) const;
  json LocationOf(const std::string& path, const CDocument& document, Span span) const;
  // The byte offset of params.position in `document`. Throws BadParams.
  std::uint32_t OffsetOf(const CDocument& document, const json& position) const;
  Span SpanOf(const CDocument& document, const json& range) const;

  // Text that may hold any byte, as a JSON string: bytes that are not UTF-8 become U+FFFD.
  static std::string Written(const json& message);
  static std::string Framed(const json& message);
  static json Response(const json& id, json result);
  static json ErrorResponse(const json& id, int code, const std::string& message);
  static json Notification(const std::string& method, json params);
  // params[key] as a string. Throws BadParams.
  static std::string StringAt(const json& params, const char* key);
  // The same, moved out of `params`: a text the editor sends whole. Throws BadParams.
  static std::string TakeStringAt(json& params, const char* key);
  // params.textDocument.uri as a path. Throws BadParams.
  static std::string DocumentPath(const json& params);

 private:
  CDocument::EEncoding encoding;
};

}  // namespace Tarv
