// SPDX-License-Identifier: MIT
// The server as an editor meets it: JSON-RPC through pipes to the built tarv-lsp.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lsp/CDocument.h"
#include "lsp/CLsp_Client.h"
#include "tarv/tarv.h"
#include "testsupport/CTest_Files.h"

namespace Tarv {
namespace {

using json = nlohmann::json;

// Writes a small grammar and template into a test folder, then compares what the server says about
// them with positions counted by hand in the two texts. A test shakes hands through Initialize,
// opens the buffers it needs, and then asks; answers come back whole, so a test can read either
// result or error from them. Diagnostics arrive unasked and are awaited by uri. Expected lines and
// columns count from zero and hang on the two constants, so a change to either text moves them.
// Rename and code-action edits are applied to copies and judged by running the library on the
// outcome.
constexpr char kGrammar[] =
    "Weather for the protocol tests.\n"
    "<grammar>\n<head>\n<tarv_version>1</tarv_version>\n</head>\n<body>\n"
    "<tokenlist>\n"
    "<item><sky></item>\n"     // line 7
    "<item><wind></item>\n"    // 8
    "<item><place></item>\n"   // 9
    "<item><report></item>\n"  // 10
    "</tokenlist>\n"
    "<expansionlist>\n"
    "<sky>\n"  // 13
    "<item>grey</item>\n"
    "<item>clear</item>\n"
    "</sky>\n"                              // 16
    "<wind>\n"                              // 17
    "<item>a breeze from <place></item>\n"  // 18
    "<item>calm</item>\n"
    "</wind>\n"
    "<place>\n"  // 21
    "<item>the hills</item>\n"
    "<item>the sea</item>\n"
    "</place>\n"                           // 24
    "<report>\n"                           // 25
    "<item><sky> with <wind></item>\n"     // 26
    "<item><sky>, then <report></item>\n"  // 27
    "</report>\n"
    "</expansionlist>\n</body>\n</grammar>\n";

// Line 5: "<body>Today: <report>. <named<place><place>> is <sky>; again <place>."
//          0         1         2         3         4         5         6
//          0123456789012345678901234567890123456789012345678901234567890123456789
constexpr char kTemplate[] =
    "<template>\n<head>\n<tarv_version>1</tarv_version>\n"
    "<grammar_file>weather.grammar</grammar_file>\n"
    "</head>\n"
    "<body>Today: <report>. <named<place><place>> is <sky>; again <place>.\n"
    "</body>\n</template>\n";

json At(int line, int character) { return {{"line", line}, {"character", character}}; }

// "uri:line:character-line:character", for comparing locations as text.
std::string Where(const json& location, const std::string& folder) {
  const json& range = location["range"];
  std::string uri = location["uri"];
  uri.erase(0, std::string("file://").size() + folder.size() + 1);
  return uri + ":" + std::to_string(range["start"]["line"].get<int>()) + ":" +
         std::to_string(range["start"]["character"].get<int>()) + "-" +
         std::to_string(range["end"]["line"].get<int>()) + ":" +
         std::to_string(range["end"]["character"].get<int>());
}

// GoogleTest builds a new fixture for each test, so no test sees the files, buffers or client of
// another.
class LspProtocolTest : public ::testing::Test {
 protected:
  // Runs after the members are built but before the test body, so both files are on disk by the
  // time a test sends initialize.
  void SetUp() override {
    grammarPath = files.Write("weather.grammar", kGrammar);
    templatePath = files.Write("weather.tpl", kTemplate);
  }

  std::string Folder() const { return files.Dir().string(); }
  // The name may hold folders, as "nested/deeper/weather.tpl" does. Where cuts the result back to
  // that name, so this and Folder must spell the folder alike.
  std::string Uri(const std::string& name) const { return "file://" + files.Path(name); }

  // Returns the answer to initialize, so that a test can read the capabilities the server settled
  // on. Options left null are not sent at all.
  json Initialize(json capabilities = json::object(), json options = nullptr) {
    json params = {{"processId", nullptr},
                   {"rootUri", "file://" + Folder()},
                   {"capabilities", std::move(capabilities)}};
    if (!options.is_null()) params["initializationOptions"] = std::move(options);
    json answer = client.Call("initialize", params);
    // The protocol wants this notification after the answer to initialize, and Call has already
    // brought that answer.
    client.Notify("initialized", json::object());
    return answer;
  }
  // The text sent becomes the server's buffer and need not match the file on disk; several tests
  // rely on the two differing. The version is 1, so the first change after it is sent as 2.
  void Open(const std::string& name, const std::string& text) {
    client.Notify("textDocument/didOpen",
                  {{"textDocument",
                    {{"uri", Uri(name)}, {"languageId", "tarv"}, {"version", 1}, {"text", text}}}});
  }
  // Gives back the whole answer rather than its result, since some tests expect an error. What is
  // in extra joins the top level of the params, beside textDocument and position.
  json Ask(const std::string& method, const std::string& name, int line, int character,
           json extra = json::object()) {
    json params = {{"textDocument", {{"uri", Uri(name)}}}, {"position", At(line, character)}};
    params.update(extra);
    return client.Call(method, params);
  }
  std::vector<std::string> Places(const json& locations) {
    std::vector<std::string> places;
    for (const json& location : locations) places.push_back(Where(location, Folder()));
    // Sorted as text, not by number, so "weather.grammar:18:20" comes before
    // "weather.grammar:9:6". The expected lists are written in this order.
    std::sort(places.begin(), places.end());
    return places;
  }

  // Declared ahead of the client, so it is built before it and destroyed after it: the test files
  // outlive the client that works on them.
  Testing::CTest_Files files;
  std::string grammarPath;
  std::string templatePath;
  CLsp_Client client{TARV_LSP};
};

TEST_F(LspProtocolTest, PublishesTheBuffersFindingsAndRefreshesThemAsEitherFileChanges) {
  const json answer = Initialize();
  // No encodings were offered, and UTF-16 is the protocol's default, so the columns below count
  // UTF-16 units.
  EXPECT_EQ(answer["result"]["capabilities"]["positionEncoding"], "utf-16");
  std::string misspelt = kTemplate;
  // The semicolon picks out the place, but only the five characters of <sky> are replaced. The new
  // <skyy> covers columns 48 to 53, which makes the exclusive end 54.
  misspelt.replace(misspelt.find("<sky>;"), 5, "<skyy>");
  Open("weather.tpl", misspelt);
  const json found = client.DiagnosticsFor(Uri("weather.tpl"));
  ASSERT_EQ(found.size(), 1u) << found;
  EXPECT_EQ(found[0]["code"], "unknown-token");
  EXPECT_EQ(found[0]["range"], json({{"start", At(5, 48)}, {"end", At(5, 54)}}));

  // One keystroke, sent as an incremental change, mends it.
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", Uri("weather.tpl")}, {"version", 2}}},
                 {"contentChanges",
                  {{{"range", {{"start", At(5, 52)}, {"end", At(5, 53)}}}, {"text", ""}}}}});
  // An empty list has to be published too, since that is what clears the old finding in an editor.
  EXPECT_EQ(client.DiagnosticsFor(Uri("weather.tpl")), json::array());

  // The grammar's buffer, not the file on disk, is what the template is checked with; the
  // finding both checks make is shown once.
  std::string broken = kGrammar;
  broken.replace(broken.find("<item>grey"), 10, "<item>grey <rain>");
  Open("weather.grammar", broken);
  const auto unknownRain = [](const json& diagnostics) {
    return std::count_if(diagnostics.begin(), diagnostics.end(), [](const json& d) {
      return d["code"] == "unknown-token" && d["message"].get<std::string>().find("<rain>") == 0;
    });
  };
  // The predicate waits for a set that has the <rain> finding, so a set published for some other
  // reason does not end the wait.
  const json grammarFound = client.DiagnosticsFor(
      Uri("weather.grammar"), [&](const json& d) { return unknownRain(d) > 0; });
  EXPECT_EQ(unknownRain(grammarFound), 1) << grammarFound;
  EXPECT_EQ(grammarFound[0]["range"]["start"], At(14, 11));
}

TEST_F(LspProtocolTest, DefinitionLeadsToTheHeadingTheBindingOrTheGrammarFile) {
  Initialize();
  Open("weather.tpl", kTemplate);
  Open("weather.grammar", kGrammar);
  const struct {
    const char* file;
    int line, character;
    const char* expected;
  } cases[] = {
      {"weather.tpl", 5, 15, "weather.grammar:25:0-25:8"},       // <report> in the body
      {"weather.tpl", 5, 37, "weather.grammar:21:0-21:7"},       // the target of a compound
      {"weather.tpl", 5, 63, "weather.tpl:5:29-5:36"},           // an alias use: its binding
      {"weather.tpl", 3, 16, "weather.grammar:0:0-0:0"},         // the <grammar_file> name
      {"weather.grammar", 18, 22, "weather.grammar:21:0-21:7"},  // a use in an item
      {"weather.grammar", 7, 8, "weather.grammar:13:0-13:5"},    // a token-list item
      {"weather.grammar", 16, 3, "weather.grammar:13:0-13:5"},   // a closing name
  };
  for (const auto& c : cases) {
    const json answer = Ask("textDocument/definition", c.file, c.line, c.character);
    ASSERT_TRUE(answer.contains("result")) << answer;
    // The result is read as a single location, not as a list of them.
    EXPECT_EQ(Where(answer["result"], Folder()), c.expected)
        << c.file << ":" << c.line << ":" << c.character;
  }
}

TEST_F(LspProtocolTest, ReferencesOfATokenLeaveOutTheUsesOfAnAliasOfTheSameName) {
  // Only the template is opened here, so the places in the grammar come from the file that SetUp
  // wrote.
  Initialize();
  Open("weather.tpl", kTemplate);
  const std::vector<std::string> token = {
      "weather.grammar:18:20-18:27",  // the use in <wind>'s item
      "weather.grammar:21:0-21:7",    // the heading
      "weather.grammar:24:0-24:8",    // the closing name
      "weather.grammar:9:6-9:13",     // the token-list item
      "weather.tpl:5:36-5:43",        // the compound token's target
  };
  // The body holds <place> three times: the alias being bound at column 29, its target at 36 and a
  // later use at 61. Column 38 is in the target and so asks about the grammar's token.
  EXPECT_EQ(Places(Ask("textDocument/references", "weather.tpl", 5, 38,
                       {{"context", {{"includeDeclaration", true}}}})["result"]),
            token);
  const std::vector<std::string> alias = {"weather.tpl:5:29-5:36", "weather.tpl:5:61-5:68"};
  // Column 64 is in the later use, which stands for the alias once the binding has been made. Its
  // places are therefore the binding and this use, and none in the grammar.
  EXPECT_EQ(Places(Ask("textDocument/references", "weather.tpl", 5, 64,
                       {{"context", {{"includeDeclaration", true}}}})["result"]),
            alias);
}

// The bytes of `text` once the edits of `uri` in a workspace edit are made.
std::string Edited(const std::string& text, const json& edit, const std::string& uri) {
  // Offsets are worked out against the text as it was before the first edit, which is how the
  // positions in a workspace edit are meant.
  CDocument document(text);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  std::vector<std::string> texts;
  // A rename of an alias touches the template alone, so the grammar may have no entry and then
  // comes back as it went in.
  if (!edit["changes"].contains(uri)) return text;
  json edits = edit["changes"][uri];
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> made;
  for (const json& one : edits) {
    const auto offset = [&](const json& at) {
      // Matches the encoding agreed on when Initialize is called without capabilities. Another
      // encoding would put the edits in the wrong place after a character outside ASCII.
      return document.OffsetAt({at["line"], at["character"]}, CDocument::EEncoding::kUtf16);
    };
    made.emplace_back(offset(one["range"]["start"]), offset(one["range"]["end"]), one["newText"]);
  }
  // Sorting through reverse iterators puts the last edit first. Each replacement then leaves the
  // offsets still to come untouched; going forwards, renaming place to spot would shift everything
  // behind it by one character per edit.
  std::sort(made.rbegin(), made.rend());
  std::string out = text;
  for (const auto& [begin, end, with] : made) out.replace(begin, end - begin, with);
  return out;
}

// Compiles the pair and collects 300 texts, 100 for each of three seeds. Two pairs that give equal
// lists generate alike, whatever names their tokens have. The grammar is handed over directly, so
// the files on disk play no part.
std::vector<std::string> Texts(const std::string& tpl, const std::string& grammar) {
  const Program program =
      Compile(Source::FromString("t.tpl", tpl), Source::FromString("g", grammar));
  std::vector<std::string> texts;
  for (std::uint32_t seed : {0u, 42u, 1234567u}) {
    Generator generator(program, seed);
    for (std::uint32_t index = 0; index < 100; ++index) texts.push_back(generator.TextAt(index));
  }
  return texts;
}

TEST_F(LspProtocolTest, RenameChangesEveryPlaceInBothFilesAndNoText) {
  Initialize();
  Open("weather.tpl", kTemplate);
  Open("weather.grammar", kGrammar);
  // The counts follow from the constants. The token place has its listing, heading, closing name,
  // one use in <wind> and the template's target: 5. The alias has its binding and one use: 2. The
  // token sky has its listing, heading, closing name, two uses in <report> and one in the
  // template: 6.
  const struct {
    const char* file;
    int line, character;
    const char* newName;
    const char* placeholder;
    std::size_t edits;
  } cases[] = {
      {"weather.tpl", 5, 38, "spot", "place", 5},        // a target: the token, not the alias
      {"weather.grammar", 24, 3, "locale", "place", 5},  // from its closing name
      {"weather.tpl", 5, 64, "there", "place", 2},       // the alias and its binding only
      {"weather.grammar", 26, 8, "heavens", "sky", 6},   // a use in an item
  };
  // The edits are applied to copies and not sent back, so the server's buffers stay as they were
  // and each case starts from the same two texts.
  for (const auto& c : cases) {
    const json prepared = Ask("textDocument/prepareRename", c.file, c.line, c.character);
    // The placeholder is the name without its angle brackets, the same form in which newName is
    // given.
    EXPECT_EQ(prepared["result"]["placeholder"], c.placeholder) << c.newName << prepared;
    const json renamed =
        Ask("textDocument/rename", c.file, c.line, c.character, {{"newName", c.newName}});
    ASSERT_TRUE(renamed.contains("result")) << renamed;
    std::size_t count = 0;
    // Adds up the edits of both files, since the changes are grouped by uri.
    for (const auto& [uri, edits] : renamed["result"]["changes"].items()) count += edits.size();
    EXPECT_EQ(count, c.edits) << c.newName;
    const std::string tpl = Edited(kTemplate, renamed["result"], Uri("weather.tpl"));
    const std::string grammar = Edited(kGrammar, renamed["result"], Uri("weather.grammar"));
    // Without this, edits that changed nothing would pass the comparison of generated texts that
    // follows.
    EXPECT_NE(tpl + grammar, std::string(kTemplate) + kGrammar) << c.newName;
    EXPECT_EQ(Texts(tpl, grammar), Texts(kTemplate, kGrammar)) << c.newName;
  }
}

TEST_F(LspProtocolTest, RenameRefusesANameThatWouldChangeWhatTheFilesSay) {
  Initialize();
  std::string tpl = kTemplate;
  // Gives the template an alias, gale, so that the list of names below can include one that
  // clashes with an alias and not only with a token.
  tpl.replace(tpl.find("is <sky>"), 8, "is <named<gale><wind>>");
  files.Write("weather.tpl", tpl);
  Open("weather.tpl", tpl);
  Open("weather.grammar", kGrammar);
  for (const char* name : {"", "a<b", "c>", "item", "/item", "tokenlist", "tarv_version",
                           "grammar_file", "wind", "gale", "/wind"}) {
    const json answer = Ask("textDocument/rename", "weather.grammar", 7, 8, {{"newName", name}});
    ASSERT_TRUE(answer.contains("error")) << name << answer;
    // This is the protocol's RequestFailed code: the request was well formed but could not be
    // carried out.
    EXPECT_EQ(answer["error"]["code"], -32803) << name;
  }
}

TEST_F(LspProtocolTest, CompletionOffersTheTokensAndWhatMayStandThere) {
  Initialize();
  Open("weather.tpl", kTemplate);
  Open("weather.grammar", kGrammar);
  // "<" typed: the files no longer load, and the names come from their last load.
  const auto type = [&](const char* file, int line, int character) {
    // A range whose start and end are equal replaces nothing, so the text is inserted there.
    client.Notify("textDocument/didChange",
                  {{"textDocument", {{"uri", Uri(file)}, {"version", 2}}},
                   {"contentChanges",
                    {{{"range", {{"start", At(line, character)}, {"end", At(line, character)}}},
                      {"text", "<"}}}}});
  };
  // The three places are on different lines or in different files, so no "<" shifts the column of
  // another. Each completion below is asked for one column further on, just behind its "<".
  type("weather.tpl", 5, 48);
  type("weather.grammar", 19, 10);
  type("weather.tpl", 4, 0);
  const auto labels = [&](const char* file, int line, int character) {
    std::set<std::string> found;
    const json answer = Ask("textDocument/completion", file, line, character);
    for (const json& item : answer["result"]["items"]) {
      found.insert(item["label"].get<std::string>());
    }
    return found;
  };
  // Within the body the keywords named and systematic are offered along with the grammar's tokens.
  const std::set<std::string> body = labels("weather.tpl", 5, 49);
  for (const char* wanted : {"sky", "wind", "place", "report", "named", "systematic"}) {
    EXPECT_EQ(body.count(wanted), 1u) << wanted;
  }
  const std::set<std::string> item = labels("weather.grammar", 19, 11);
  // Compared as a whole set, so a keyword of the template body offered inside a grammar item would
  // fail here.
  EXPECT_EQ(item, (std::set<std::string>{"sky", "wind", "place", "report"}));
  const std::set<std::string> outline = labels("weather.tpl", 4, 1);
  EXPECT_EQ(outline.count("body"), 1u);
  EXPECT_EQ(outline.count("named"), 0u);
}

// Checked once the grammar breaks, the last text that loaded still gives the names and
// their details, though the server keeps only what completion shows of it.
TEST_F(LspProtocolTest, ABrokenGrammarIsCompletedAsTheLastTextThatLoaded) {
  Initialize();
  Open("weather.grammar", kGrammar);
  // Waits until the whole grammar has been checked, so that there is a loaded text to fall back on
  // before the next change breaks it.
  client.DiagnosticsFor(Uri("weather.grammar"));
  const auto offered = [&] {
    std::set<std::string> found;
    const json answer = Ask("textDocument/completion", "weather.grammar", 19, 11);
    for (const json& item : answer["result"]["items"]) {
      // Label and detail are joined, so one set compares both. An item without a detail would show
      // as "sky=" and fail the comparison instead of throwing.
      found.insert(item["label"].get<std::string>() + "=" + item.value("detail", ""));
    }
    return found;
  };
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", Uri("weather.grammar")}, {"version", 2}}},
                 {"contentChanges",
                  {{{"range", {{"start", At(19, 10)}, {"end", At(19, 10)}}}, {"text", "<"}}}}});
  // Waits for the findings on the broken text, so the completion is asked for after that check and
  // not before it.
  client.DiagnosticsFor(Uri("weather.grammar"));
  EXPECT_EQ(offered(),
            (std::set<std::string>{"sky=grey | clear", "wind=a breeze from <place> | calm",
                                   "place=the hills | the sea",
                                   "report=<sky> with <wind> | <sky>, then <report>"}));
}

TEST_F(LspProtocolTest, HoverSymbolsAndFolds) {
  Initialize();
  Open("weather.grammar", kGrammar);
  const std::string hover =
      Ask("textDocument/hover", "weather.grammar", 10, 8)["result"]["contents"]["value"];
  // <report> has two items and the second uses <report> again, which gives both halves of this
  // phrase.
  EXPECT_NE(hover.find("2 items, can recurse"), std::string::npos) << hover;
  EXPECT_NE(hover.find("- `<sky> with <wind>`"), std::string::npos) << hover;
  for (const char* sample : {"\n0. `", "\n1. `", "\n2. `"}) {
    EXPECT_NE(hover.find(sample), std::string::npos) << hover;
  }
  const json symbols = client.Call("textDocument/documentSymbol",
                                   {{"textDocument", {{"uri", Uri("weather.grammar")}}}})["result"];
  std::vector<std::string> names;
  for (const json& symbol : symbols) names.push_back(symbol["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"tokenlist", "<sky>", "<wind>", "<place>", "<report>"}));
  const json folds = client.Call("textDocument/foldingRange",
                                 {{"textDocument", {{"uri", Uri("weather.grammar")}}}})["result"];
  ASSERT_EQ(folds.size(), 5u) << folds;
  EXPECT_EQ(folds[1]["startLine"], 13);
  EXPECT_EQ(folds[1]["endLine"], 16);
}

TEST_F(LspProtocolTest, HoverGivesAWarningOnTheTokenAndWhyASampleFails) {
  Initialize();
  std::string grammar = kGrammar;
  grammar.replace(grammar.find("<item><report></item>"), 0,
                  "<item><sky></item>\n<item><loop></item>\n");
  // The only item of <loop> uses <loop> again, so its expansion has no way to end. The section is
  // added below the token list and leaves the line numbers used here alone.
  grammar.replace(grammar.find("</expansionlist>"), 0, "<loop>\n<item>on <loop></item>\n</loop>\n");
  Open("weather.grammar", grammar);
  client.DiagnosticsFor(Uri("weather.grammar"));
  const auto hover = [&](int line) -> std::string {
    // Column 8 is the first letter of a listed name: "<item>" takes columns 0 to 5 and the opening
    // bracket is at 7 at most, as in every token-list line here.
    return Ask("textDocument/hover", "weather.grammar", line, 8)["result"]["contents"]["value"];
  };
  const std::string sky = hover(7);
  EXPECT_NE(sky.find("[duplicate-token]"), std::string::npos) << sky;
  const std::string loop = hover(11);
  EXPECT_NE(loop.find("can recurse"), std::string::npos) << loop;
  EXPECT_NE(loop.find("\nError: "), std::string::npos) << loop;
  // A sample that cannot be generated keeps its number and shows the reason where its text would
  // be.
  EXPECT_NE(loop.find("\n0. fails: "), std::string::npos) << loop;
}

TEST_F(LspProtocolTest, CodeActionsApplyTheFixesOfTheFindings) {
  Initialize();
  // Each case damages one file by putting to in place of from, waits for the finding named by
  // check, and applies the action with that title.
  const struct {
    bool inTemplate;
    const char* from;
    const char* to;
    const char* check;
    const char* title;
  } cases[] = {
      {false, "</wind>", "</wnid>", "mistyped-tag", "Write </wind>"},
      {false, "<item>grey", "<item>grey <rain>", "unknown-token",
       "Add <item><rain></item> to the token list"},
      {false, "<item><report></item>", "<item><report></item>\n<item><calm></item>",
       "missing-section", "Add a section for <calm>"},
      {false, "<item><report></item>", "<item><report></item>\n<item><sky></item>",
       "duplicate-token", "Remove this listing of <sky>"},
      {false, "<item>calm", "<item><plcae>", "unknown-token", "Write <place>"},
      {true, "<named<place>", "<Named<place>", "unknown-keyword", "Write named"},
      {true, "is <sky>", "is <skyy>", "unknown-token", "Write <sky>"},
  };
  int version = 1;
  for (const auto& c : cases) {
    std::string grammar = kGrammar;
    std::string tpl = kTemplate;
    // A reference, so what is done to the grammar further down also reaches the text that is sent
    // when the grammar is the file under test.
    std::string& changed = c.inTemplate ? tpl : grammar;
    changed.replace(changed.find(c.from), std::string(c.from).size(), c.to);
    if (c.check == std::string("unknown-token") && !c.inTemplate) {
      // Listing <rain> is a complete remedy only if the token has a section, so one is added. The
      // <plcae> case meets the same condition and gets it too.
      grammar.replace(grammar.find("</expansionlist>"), 0, "<rain>\n<item>wet</item>\n</rain>\n");
    }
    // The template cases do not open the grammar, so it is read from disk. Writing it anew also
    // replaces the damaged one an earlier case left there.
    files.Write("weather.grammar", grammar);
    const std::string name = c.inTemplate ? "weather.tpl" : "weather.grammar";
    // Sent by hand rather than through Open, because the version goes up from case to case.
    client.Notify("textDocument/didOpen", {{"textDocument",
                                            {{"uri", Uri(name)},
                                             {"languageId", "tarv"},
                                             {"version", ++version},
                                             {"text", changed}}}});
    const json found = client.DiagnosticsFor(Uri(name), [&](const json& diagnostics) {
      return std::any_of(diagnostics.begin(), diagnostics.end(),
                         [&](const json& d) { return d.value("code", "") == c.check; });
    });
    const json diagnostic = *std::find_if(found.begin(), found.end(),
                                          [&](const json& d) { return d["code"] == c.check; });
    // The finding goes back to the server as it came, with its own range, the way an editor asks
    // for fixes at a squiggle.
    const json actions = client.Call("textDocument/codeAction",
                                     {{"textDocument", {{"uri", Uri(name)}}},
                                      {"range", diagnostic["range"]},
                                      {"context", {{"diagnostics", {diagnostic}}}}})["result"];
    const auto action = std::find_if(actions.begin(), actions.end(),
                                     [&](const json& a) { return a["title"] == c.title; });
    ASSERT_NE(action, actions.end()) << c.title << actions;
    const std::string mended = Edited(changed, (*action)["edit"], Uri(name));
    const std::vector<Diagnostic> after =
        c.inTemplate ? Check(Source::FromString("t", mended), Source::FromString("g", grammar))
                     : CheckGrammar(Source::FromString("g", mended));
    // Only the check of the case has to be gone; other findings may remain.
    for (const Diagnostic& left : after) EXPECT_NE(left.check, c.check) << c.title << left.message;
    // The next case opens the same uri again, and the protocol allows a second open only after a
    // close.
    client.Notify("textDocument/didClose", {{"textDocument", {{"uri", Uri(name)}}}});
  }
}

TEST_F(LspProtocolTest, PositionsCountUtf16UnitsOrUtf8BytesAsTheClientAsks) {
  // Puts a two-byte letter and a four-byte symbol ahead of <report>. In UTF-16 they take one and
  // two units, so <report> starts at 6 + 3 + 1 + 1 + 2 + 2 = 15; in UTF-8 it starts at 6 + 3 + 2 +
  // 1 + 4 + 2 = 18. The columns asked for, 16 and 20, are inside it.
  const std::string tpl = std::string(kTemplate).replace(std::string(kTemplate).find("Today"), 5,
                                                         "Tod\xC3\xA9 \xF0\x9D\x84\x9E");
  const struct {
    json capabilities;
    const char* encoding;
    int character;
  } cases[] = {
      {json::object(), "utf-16", 16},
      {{{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}}, "utf-8", 20},
  };
  for (const auto& c : cases) {
    // The encoding is settled once, in initialize, so each case needs a client of its own.
    CLsp_Client own(TARV_LSP);
    const json answer = own.Call(
        "initialize", {{"rootUri", "file://" + Folder()}, {"capabilities", c.capabilities}});
    EXPECT_EQ(answer["result"]["capabilities"]["positionEncoding"], c.encoding);
    own.Notify("initialized", json::object());
    own.Notify(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", Uri("weather.tpl")}, {"languageId", "tarv"}, {"version", 1}, {"text", tpl}}}});
    const json definition = own.Call(
        "textDocument/definition",
        {{"textDocument", {{"uri", Uri("weather.tpl")}}}, {"position", At(5, c.character)}});
    EXPECT_EQ(Where(definition["result"], Folder()), "weather.grammar:25:0-25:8") << c.encoding;
    // No shutdown request was sent, and the protocol then has the server exit with 1.
    EXPECT_EQ(own.Finish(), 1);
  }
}

TEST_F(LspProtocolTest, AFileReadFromDiskThatIsNotUtf8CountsEachBadByteAsOneCharacter) {
  std::string grammar = kGrammar;
  // Adds three characters in front of <place>: two bad bytes and a space. Counted one each, they
  // move its start from column 20 to 23. The grammar has to come from disk, as JSON text cannot
  // carry such bytes.
  grammar.replace(grammar.find("a breeze"), 8, "a \xFF\xFE breeze");
  files.Write("weather.grammar", grammar);
  Initialize();
  Open("weather.tpl", kTemplate);
  const json found = client.DiagnosticsFor(Uri("weather.tpl"));
  ASSERT_EQ(found.size(), 1u) << found;
  EXPECT_NE(found[0]["message"].get<std::string>().find("not valid UTF-8"), std::string::npos);
  const std::vector<std::string> places =
      Places(Ask("textDocument/references", "weather.tpl", 5, 38)["result"]);
  EXPECT_EQ(places[0], "weather.grammar:18:23-18:30");
}

TEST_F(LspProtocolTest, TheGrammarIsFoundFromTheNearestFolderUpToTheWorkspace) {
  files.Write("nested/deeper/weather.tpl", kTemplate);
  Initialize();
  Open("nested/deeper/weather.tpl", kTemplate);
  // Neither nested/deeper nor nested has a grammar yet, so an empty list means the search went up
  // to the one in the workspace folder.
  EXPECT_EQ(client.DiagnosticsFor(Uri("nested/deeper/weather.tpl")), json::array());
  EXPECT_EQ(
      Where(Ask("textDocument/definition", "nested/deeper/weather.tpl", 5, 15)["result"], Folder()),
      "weather.grammar:25:0-25:8");
  files.Write("nested/weather.grammar", kGrammar);
  // The write above is not announced to the server; opening the file is what tells it that a
  // nearer grammar exists.
  Open("nested/weather.grammar", kGrammar);
  // Passes over empty sets, since the one awaited here carries a note.
  const json noted = client.DiagnosticsFor(Uri("nested/deeper/weather.tpl"),
                                           [](const json& d) { return !d.empty(); });
  ASSERT_EQ(noted.size(), 1u) << noted;
  EXPECT_NE(
      noted[0]["message"].get<std::string>().find("/nested, the folder tarv would be run from"),
      std::string::npos)
      << noted;
}

TEST_F(LspProtocolTest, BadInputGetsItsErrorAndTheServerGoesOn) {
  Initialize();
  const auto framed = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  // The codes are JSON-RPC's: -32700 for text that does not parse, -32600 for an invalid request,
  // -32601 for an unknown method and -32602 for bad params; -32803 is LSP's RequestFailed. In the
  // case of the lying length, 5 of the 17 bytes are taken as the body, and the rest must not
  // swallow the next message.
  const struct {
    const char* what;
    std::string bytes;
    int code;
  } cases[] = {
      {"not JSON", framed("{\"jsonrpc\":\"2.0\",\"id\":"), -32700},
      {"no Content-Length", "Content-Type: x\r\n\r\n{}", -32700},
      {"a length that lies", "Content-Length: 5\r\n\r\n{\"jsonrpc\":\"2.0\"}", -32700},
      {"not an object", framed("[1,2]"), -32600},
      {"an unknown method", framed(R"({"jsonrpc":"2.0","id":"u","method":"tarv/nothing"})"),
       -32601},
      {"a document never opened",
       framed(
           R"({"jsonrpc":"2.0","id":"n","method":"textDocument/definition","params":)"
           R"({"textDocument":{"uri":"file:///nowhere.tpl"},"position":{"line":0,"character":0}}})"),
       -32803},
      {"no position",
       framed(R"({"jsonrpc":"2.0","id":"p","method":"textDocument/hover","params":{}})"), -32602},
  };
  for (const auto& c : cases) {
    // Goes out without the client's own framing, so that the headers can be wrong as well.
    client.SendRaw(c.bytes);
    // Every answer up to that of a request sent after it, which the server answers whatever
    // the bad input before it.
    const int id = client.Request("tarv/sync", json::object());
    // A set, because one bad input may draw several errors; the expected code only has to be among
    // them.
    std::set<int> codes;
    while (std::optional<json> answer = client.Next()) {
      // Comes before the code is collected, so an error given to the sync request itself is not
      // counted for the case.
      if ((*answer)["id"] == id) break;
      if (answer->contains("error")) codes.insert((*answer)["error"]["code"].get<int>());
    }
    EXPECT_EQ(codes.count(c.code), 1u) << c.what;
  }
}

TEST_F(LspProtocolTest, ShutdownEndsTheRequestsAndExitEndsTheServer) {
  Initialize();
  Open("weather.tpl", kTemplate);
  // Positions past the end of the text are clamped, not refused.
  EXPECT_TRUE(Ask("textDocument/hover", "weather.tpl", 900, 900).contains("result"));
  EXPECT_TRUE(client.Call("shutdown", nullptr)["result"].is_null());
  // Between shutdown and exit the server still answers, but refuses requests as invalid.
  EXPECT_EQ(Ask("textDocument/hover", "weather.tpl", 5, 15)["error"]["code"], -32600);
  client.Notify("exit", nullptr);
  // An exit that follows a shutdown ends with 0, where the encoding test, which sends no shutdown,
  // gets 1.
  EXPECT_EQ(client.Finish(), 0);
}

}  // namespace
}  // namespace Tarv
