// SPDX-License-Identifier: MIT
#include "lsp/CLsp_Server.h"

#include <filesystem>
#include <new>
#include <utility>

#include "lsp/CJson_Reader.h"

#ifndef TARV_VERSION
// Reported as the server's version in the answer to initialize when the build defines none.
#define TARV_VERSION "0"
#endif

namespace Tarv {

namespace {

// Turns the bytes of a JSON-RPC stream into calls on the workspace, the checks and the navigation,
// and frames what goes back. Receive cuts the bytes into messages, Dispatch validates each one and
// passes it on as a request, which is answered, or as a notification, which is not. `state` and
// `shutDown` decide what is accepted: initialize must come first, and after shutdown requests are
// refused. Edits only mark documents as changed here; the owner of the server runs the checks
// separately.
bool IsId(const nlohmann::json& id) { return id.is_number_integer() || id.is_string(); }

}  // namespace

// The checks send through the same Send as the answers. Their callback captures `this`, so the
// server must stay at its address.
CLsp_Server::CLsp_Server(Writer writer)
    : write(std::move(writer)),
      checks(workspace, protocol, [this](const json& message) { Send(message); }),
      navigation(workspace, protocol, checks) {}

void CLsp_Server::Send(const json& message) { write(CProtocol::Framed(message)); }

// The bytes may hold a piece of a message or several messages, so the loop runs until the reader
// has no whole one left.
void CLsp_Server::Receive(std::string_view bytes) {
  reader.Feed(bytes);
  for (;;) {
    switch (reader.Next()) {
      case CMessage_Reader::EResult::kNone: return;
      case CMessage_Reader::EResult::kMessage: Dispatch(reader.TakeBody()); break;
      case CMessage_Reader::EResult::kBadHeader:
        Send(CProtocol::ErrorResponse(nullptr, CProtocol::kParseError,
                                      "A message header without a Content-Length was dropped."));
        break;
      case CMessage_Reader::EResult::kTooLarge:
        Send(CProtocol::ErrorResponse(nullptr, CProtocol::kInvalidRequest,
                                      "A message of 2 GiB or more was skipped."));
        break;
    }
    // After an exit notification, messages that came in the same bytes are not handled.
    if (Exited()) return;
  }
}

void CLsp_Server::Dispatch(std::string body) {
  json message = CJson_Reader::Parse(body);
  std::string().swap(body);  // a whole file's message is not kept while it is handled
  if (message.is_discarded()) {
    Send(CProtocol::ErrorResponse(nullptr, CProtocol::kParseError, "The message is not JSON."));
    return;
  }
  const bool hasId = message.is_object() && message.contains("id");
  // An id that is null, fractional or structured is refused here, and the error carries a null id
  // instead of echoing it.
  if (!message.is_object() || (hasId && !IsId(message["id"]))) {
    Send(CProtocol::ErrorResponse(nullptr, CProtocol::kInvalidRequest, "Not a JSON-RPC message."));
    return;
  }
  const auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of ours: the server sends none, so there is nothing to match.
    if (!hasId || (!message.contains("result") && !message.contains("error"))) {
      Send(CProtocol::ErrorResponse(nullptr, CProtocol::kInvalidRequest, "No method."));
    }
    return;
  }
  if (!method->is_string()) {
    // Without an id the sender expects no answer, so the message is dropped silently.
    if (hasId)
      Send(CProtocol::ErrorResponse(message["id"], CProtocol::kInvalidRequest, "No method."));
    return;
  }
  // Moved out: a didOpen's params hold the whole text.
  const auto given = message.find("params");
  // Absent params become an empty object, so handlers can look up keys without first testing for
  // null.
  json params = given != message.end() ? std::move(*given) : json::object();
  if (hasId) {
    Request(message["id"], method->get<std::string>(), params);
  } else {
    Notification(method->get<std::string>(), params);
  }
}

// Turns the outcome of Answer into a response, with each kind of failure caught below mapped to
// its protocol error code. The state is tested before `shutDown`, so anything but initialize sent
// too early gets kServerNotInitialized.
void CLsp_Server::Request(const json& id, const std::string& method, const json& params) {
  if (state == EState::kWaiting && method != "initialize") {
    Send(CProtocol::ErrorResponse(id, CProtocol::kServerNotInitialized, "Not initialized yet."));
    return;
  }
  if (shutDown) {
    Send(CProtocol::ErrorResponse(id, CProtocol::kInvalidRequest, "The server is shut down."));
    return;
  }
  try {
    Send(CProtocol::Response(id, Answer(method, params)));
  } catch (const UnknownMethod&) {
    Send(CProtocol::ErrorResponse(id, CProtocol::kMethodNotFound, "Unknown method: " + method));
  } catch (const CNavigation::Refused& refused) {
    Send(CProtocol::ErrorResponse(id, CProtocol::kRequestFailed, refused.message));
  } catch (const CProtocol::BadParams&) {
    Send(CProtocol::ErrorResponse(id, CProtocol::kInvalidParams, "Bad parameters for " + method));
  } catch (const std::bad_alloc&) {
    Send(CProtocol::ErrorResponse(id, CProtocol::kInternalError, "Out of memory."));
  } catch (const json::exception&) {
    // Thrown by the JSON library when a handler reads a value of the wrong type or a key that is
    // absent.
    Send(CProtocol::ErrorResponse(id, CProtocol::kInvalidParams, "Bad parameters for " + method));
  } catch (const std::out_of_range&) {
    Send(CProtocol::ErrorResponse(id, CProtocol::kInvalidParams, "Bad parameters for " + method));
  }
}

CLsp_Server::json CLsp_Server::Answer(const std::string& method, const json& params) {
  if (method == "initialize") return Initialize(params);
  if (method == "shutdown") {
    // Set before the null result is sent; from then on Request refuses every request, a second
    // shutdown included.
    shutDown = true;
    return nullptr;
  }
  if (method == "textDocument/definition") return navigation.Definition(params);
  if (method == "textDocument/references") return navigation.References(params);
  if (method == "textDocument/prepareRename") return navigation.PrepareRename(params);
  if (method == "textDocument/rename") return navigation.Rename(params);
  if (method == "textDocument/completion") return navigation.Completion(params);
  if (method == "textDocument/hover") return navigation.Hover(params);
  if (method == "textDocument/documentSymbol") return navigation.DocumentSymbols(params);
  if (method == "textDocument/foldingRange") return navigation.FoldingRanges(params);
  if (method == "textDocument/codeAction") return checks.CodeActions(params);
  throw UnknownMethod();
}

void CLsp_Server::Notification(const std::string& method, json& params) {
  // Obeyed in any state, even before initialize; the other notifications count only while running.
  if (method == "exit") {
    state = EState::kExited;
    return;
  }
  if (state != EState::kRunning) return;
  try {
    if (method == "textDocument/didOpen") DidOpen(params);
    if (method == "textDocument/didChange") DidChange(params);
    if (method == "textDocument/didClose") DidClose(params);
    // The params are not read: whichever files the message names, ChangedAll is called.
    if (method == "textDocument/didSave" || method == "workspace/didChangeWatchedFiles") {
      checks.ChangedAll();
    }
  } catch (const CProtocol::BadParams&) {
    // A notification has no answer: one whose parameters are wrong is dropped.
  } catch (const json::exception&) {
  }
}

CLsp_Server::json CLsp_Server::Initialize(const json& params) {
  // `state` moves to kRunning only at the end, so an initialize that fails on its parameters can
  // be sent again.
  if (state != EState::kWaiting) throw CNavigation::Refused{"Already initialized."};
  if (!params.is_object()) throw CProtocol::BadParams();
  const json encodings =
      params.value("/capabilities/general/positionEncodings"_json_pointer, json::array());
  // UTF-8 is taken wherever it stands in the client's list. Otherwise positions are in UTF-16, the
  // protocol's default.
  const bool utf8 = encodings.is_array() &&
                    std::find(encodings.begin(), encodings.end(), json("utf-8")) != encodings.end();
  protocol.SetEncoding(utf8 ? CDocument::EEncoding::kUtf8 : CDocument::EEncoding::kUtf16);
  std::vector<std::string> folders;
  if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
    for (const json& folder : params["workspaceFolders"]) {
      if (folder.is_object() && folder.contains("uri") && folder["uri"].is_string()) {
        folders.push_back(CWorkspace::PathOf(folder["uri"].get<std::string>()));
      }
    }
  }
  // The older fields are fallbacks, used only while no folder was found. rootPath is a plain path,
  // so it skips the URI conversion.
  if (folders.empty() && params.contains("rootUri") && params["rootUri"].is_string()) {
    folders.push_back(CWorkspace::PathOf(params["rootUri"].get<std::string>()));
  }
  if (folders.empty() && params.contains("rootPath") && params["rootPath"].is_string()) {
    folders.push_back(params["rootPath"].get<std::string>());
  }
  for (std::string& folder : folders) {
    // Gives each folder one spelling: "/a/./b/" becomes "/a/b/" and then "/a/b". The size test
    // keeps the root "/" from becoming empty.
    folder = std::filesystem::path(folder).lexically_normal().string();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  }
  workspace.SetFolders(folders);
  const json options = params.value("initializationOptions", json::object());
  if (options.is_object() && options.contains("runFolder") && options["runFolder"].is_string()) {
    std::filesystem::path folder = options["runFolder"].get<std::string>();
    // With "/a" as the first folder, "x/../out" becomes "/a/out". With no folders it stays
    // relative.
    if (folder.is_relative() && !folders.empty()) folder = folders.front() / folder;
    workspace.SetRunFolder(folder.lexically_normal().string());
  }
  state = EState::kRunning;
  // These entries must agree with the methods that Answer and Notification handle. A `change` of 2
  // asks for incremental edits, which DidChange applies by range.
  return json{{"capabilities",
               {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
                {"textDocumentSync",
                 {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
                {"definitionProvider", true},
                {"referencesProvider", true},
                {"renameProvider", {{"prepareProvider", true}}},
                {"completionProvider", {{"triggerCharacters", {"<", "/"}}}},
                {"hoverProvider", true},
                {"documentSymbolProvider", true},
                {"foldingRangeProvider", true},
                {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}}}},
              {"serverInfo", {{"name", "tarv-lsp"}, {"version", TARV_VERSION}}}};
}

void CLsp_Server::DidOpen(json& params) {
  // Tested first because operator[] on a mutable object would insert a missing key as null.
  if (!params.contains("textDocument")) throw CProtocol::BadParams();
  const std::string path = CProtocol::DocumentPath(params);
  workspace.Open(path, CProtocol::TakeStringAt(params["textDocument"], "text"));
  // A grammar's outline comes from the check's own load (or before its first edit), not
  // from a load of its own held beside the check's.
  if (workspace.Find(path)->kind != CDocument::EKind::kGrammar) workspace.Remember(path);
  checks.Changed(path);
}

void CLsp_Server::DidChange(json& params) {
  const std::string path = CProtocol::DocumentPath(params);
  CWorkspace::COpen_File* file = workspace.Find(path);
  if (file == nullptr || !params.contains("contentChanges") ||
      !params["contentChanges"].is_array()) {
    return;
  }
  // Has to come before the loop, which overwrites the old text in place.
  workspace.RememberBeforeEdit(path);
  CDocument& document = *file->document;
  // Edited in place: a change with bad parameters after good ones still leaves a new text.
  const auto changed = [&] {
    // An edit near the start can turn a file into a template or a grammar, so the kind is worked
    // out again from the new text.
    file->kind = CDocument::KindOf(path, document.Text());
    workspace.Touch(*file);
    checks.Changed(path);
  };
  try {
    // Applied in order, each range counting in the text the previous change left: after "x" is
    // inserted at the start of "ab", characters 1 to 2 are "a".
    for (json& change : params["contentChanges"]) {
      if (change.contains("range")) {
        const Span span = protocol.SpanOf(document, change["range"]);
        // Replace refuses an edit that would pass kMaxBytes. Changes before it in the message stay
        // applied.
        if (!document.Replace(span.begin, span.end, CProtocol::StringAt(change, "text"))) {
          throw CProtocol::BadParams();
        }
      } else {
        document = CDocument(CProtocol::TakeStringAt(change, "text"));
      }
    }
  } catch (...) {
    // Earlier changes may already be in the text, so it is marked as changed before the exception
    // goes on to Notification.
    changed();
    throw;
  }
  changed();
}

void CLsp_Server::DidClose(const json& params) {
  const std::string path = CProtocol::DocumentPath(params);
  if (workspace.Find(path) == nullptr) return;
  // ChangedAll runs while the file is still open in the workspace, and Closed only after it has
  // been closed there; keep this order.
  checks.ChangedAll();
  workspace.Close(path);
  checks.Closed(path);
}

}  // namespace Tarv
