// SPDX-License-Identifier: MIT
#include "lsp/CLsp_Server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarv {
namespace {

using json = nlohmann::json;

// The length counts the bytes of the dumped body, as the protocol wants, not its characters.
std::string Framed(const json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

json Notification(const std::string& method, json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// The server in the process: every message it writes, parsed.
class LspServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Receive(Framed({{"jsonrpc", "2.0"},
                           {"id", 1},
                           {"method", "initialize"},
                           {"params", {{"capabilities", json::object()}}}}));
    // The grammar is opened before the template that names it, and the template starts with a
    // token the grammar has.
    for (const char* name : {"w.grammar", "w.tpl"}) {
      const std::string text = name == std::string("w.tpl") ? Template("<noun>") : kGrammar;
      server.Receive(
          Framed(Notification("textDocument/didOpen", {{"textDocument",
                                                        {{"uri", std::string(kFolder) + name},
                                                         {"languageId", "tarv"},
                                                         {"version", 1},
                                                         {"text", text}}}})));
    }
    // What the server wrote during the handshake and the two opens is dropped, so a test sees only
    // what its own steps cause.
    written.clear();
  }
  static std::string Template(const std::string& token) {
    return "<template><head><tarv_version>1</tarv_version><grammar_file>w.grammar</grammar_file>"
           "</head><body>The " +
           token + " sleeps.</body></template>";
  }
  // The diagnostics published for the template since the last call.
  std::vector<json> TemplateDiagnostics() {
    // One entry per publication, not per finding: an empty vector means nothing was published,
    // while a vector holding one empty array means the template was checked and nothing was found.
    std::vector<json> found;
    for (const json& message : written) {
      if (message.value("method", "") == "textDocument/publishDiagnostics" &&
          message["params"]["uri"] == std::string(kFolder) + "w.tpl") {
        found.push_back(message["params"]["diagnostics"]);
      }
    }
    written.clear();
    return found;
  }
  // The change carries no range, so it replaces the whole text. The version stays 2 however often
  // this is called.
  void Retype(const std::string& token) {
    server.Receive(Framed(
        Notification("textDocument/didChange",
                     {{"textDocument", {{"uri", std::string(kFolder) + "w.tpl"}, {"version", 2}}},
                      {"contentChanges", {{{"text", Template(token)}}}}})));
  }

  static constexpr const char* kFolder = "file:///nonexistent-tarv-test/";
  static constexpr const char* kGrammar =
      "<grammar><head><tarv_version>1</tarv_version></head><body>"
      "<tokenlist><item><noun></item></tokenlist><expansionlist>"
      "<noun><item>cat</item></noun></expansionlist></body></grammar>";
  // Declared before the server, whose writer appends to it: it is built first and destroyed last.
  std::vector<json> written;
  CLsp_Server server{[this](std::string_view bytes) {
    // One call may bring several framed messages, but each must be whole. "Content-Length: " is 16
    // bytes long, so for "Content-Length: 2\r\n\r\n{}" the digits are bytes 16 to 17, the body
    // starts at 21 and 23 bytes are removed.
    while (!bytes.empty()) {
      const std::size_t end = bytes.find("\r\n\r\n");
      const std::size_t length = std::stoul(std::string(bytes.substr(16, end - 16)));
      written.push_back(json::parse(bytes.substr(end + 4, length)));
      bytes.remove_prefix(end + 4 + length);
    }
  }};
};

TEST_F(LspServerTest, ACheckMadeStaleByANewerChangeIsDroppedAndTheNewerTextChecked) {
  Retype("<nonu>");
  // While the misspelt text is checked, the fix comes in: nothing of that check is shown.
  server.RunChecks([&] { Retype("<noun>"); });
  // Not even an empty list may be published, since that would clear the editor's findings on the
  // strength of a stale check.
  EXPECT_TRUE(TemplateDiagnostics().empty());
  ASSERT_TRUE(server.HasPendingChecks());
  server.RunChecks();
  EXPECT_EQ(TemplateDiagnostics(), std::vector<json>{json::array()});
}

TEST_F(LspServerTest, ABurstOfChangesIsCheckedOnce) {
  // All four changes arrive before a check runs, so the single finding must come from the last
  // text, "<nonu>".
  for (const char* token : {"<n>", "<no>", "<non>", "<nonu>"}) Retype(token);
  server.RunChecks();
  const std::vector<json> published = TemplateDiagnostics();
  ASSERT_EQ(published.size(), 1u);
  ASSERT_EQ(published[0].size(), 1u);
  EXPECT_EQ(published[0][0]["code"], "unknown-token");
  EXPECT_FALSE(server.HasPendingChecks());
}

}  // namespace
}  // namespace Tarv
