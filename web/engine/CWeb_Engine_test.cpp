// SPDX-License-Identifier: MIT
#include "web/engine/CWeb_Engine.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tarv/tarv.h"
#include "testsupport/Test_Texts.h"

namespace Tarv {
namespace {

std::string TemplateNaming(const std::string& grammarName, const std::string& body) {
  return "<template><head><tarv_version>1</tarv_version><grammar_file>" + grammarName +
         "</grammar_file></head><body>" + body + "</body></template>\n";
}

const std::string kGrammar =
    "<grammar><head><tarv_version>1</tarv_version></head><body>"
    "<tokenlist><item><noun></item></tokenlist><expansionlist>"
    "<noun><item>cat</item><item>dog</item><item>owl</item></noun></expansionlist>"
    "</body></grammar>\n";

CWeb_Engine::CRequest Request(std::string templateBytes, std::string grammarBytes,
                              std::uint32_t seed, std::uint32_t first, std::uint32_t count) {
  CWeb_Engine::CRequest request;
  request.templateName = "page.tpl";
  request.templateBytes = std::move(templateBytes);
  request.grammarBytes = std::move(grammarBytes);
  request.seed = seed;
  request.first = first;
  request.count = count;
  return request;
}

std::string Header(const std::string& answer) { return answer.substr(0, answer.find('\n')); }

TEST(WebEngineTest, TextsFollowTheHeaderAsTheGeneratorGivesThem) {
  const std::string tpl = TemplateNaming("w.grammar", "The <noun> sleeps.");
  const std::string answer = CWeb_Engine::Run(Request(tpl, kGrammar, 1234567, 5, 3));
  const Generator generator(
      Compile(Source::FromString("page.tpl", tpl), Source::FromString("w.grammar", kGrammar)),
      1234567);
  std::string texts;
  std::string lengths;
  for (std::uint32_t index = 5; index < 8; ++index) {
    const std::string text = generator.TextAt(index);
    texts += text;
    lengths += (lengths.empty() ? "" : ",") + std::to_string(text.size());
  }
  EXPECT_EQ(answer, "{\"grammarName\":\"w.grammar\",\"diagnostics\":[],\"texts\":[" + lengths +
                        "],\"lengths\":[" + lengths + "],\"failure\":null}\n" + texts);
}

// The engine keeps its last reading of the files for the next request; a request with other
// bytes in either file, or another template name, is read anew.
TEST(WebEngineTest, EachRequestAnswersForItsOwnFilesWhateverCameBefore) {
  const std::string emu =
      "<grammar><head><tarv_version>1</tarv_version></head><body>"
      "<tokenlist><item><noun></item></tokenlist><expansionlist>"
      "<noun><item>emu</item></noun></expansionlist></body></grammar>\n";
  const std::string tpl = TemplateNaming("w.grammar", "A <noun>.");
  const auto text = [&tpl](const std::string& grammar, std::uint32_t seed) {
    return Generator(Compile(Source::FromString("page.tpl", tpl),
                             Source::FromString("w.grammar", grammar)),
                     seed)
        .TextAt(0);
  };
  struct CCase {
    std::string grammar;
    std::uint32_t seed;
    std::string text;
  };
  for (const CCase& c :
       {CCase{kGrammar, 5, text(kGrammar, 5)}, CCase{kGrammar, 5, text(kGrammar, 5)},
        CCase{emu, 5, "A emu."}, CCase{kGrammar, 6, text(kGrammar, 6)}}) {
    const std::string answer = CWeb_Engine::Run(Request(tpl, c.grammar, c.seed, 0, 1));
    EXPECT_EQ(answer.substr(Header(answer).size() + 1), c.text) << c.seed;
  }
  // The same bytes under another name: the findings are the new template's.
  for (const std::string name : {"a.tpl", "b.tpl"}) {
    CWeb_Engine::CRequest request =
        Request(TemplateNaming("w.grammar", "A <nowhere>."), kGrammar, 5, 0, 1);
    request.templateName = name;
    const std::string header = Header(CWeb_Engine::Run(request));
    EXPECT_NE(header.find("{\"editor\":\"template\""), std::string::npos) << name << header;
    EXPECT_EQ(header.find("{\"editor\":\"grammar\""), std::string::npos) << name << header;
  }
}

// <l6> is ten <l5>, each ten <l4>, and so on down to a million words of 5 or 6 bytes: texts
// of about 5.75 MB, as the page's own cut would show them.
TEST(WebEngineTest, TextsOfMegabytesKeepTheirShownBytesAndTellTheirLength) {
  const std::string grammar = Testing::LayeredWordsGrammar(6);
  const std::string tpl = TemplateNaming("w.grammar", "<l6>");
  constexpr std::uint32_t kShown = 100000;
  CWeb_Engine::CRequest request = Request(tpl, grammar, 4, 0, 100);
  request.keptBytes = kShown;
  const std::string answer = CWeb_Engine::Run(request);
  const std::string header = Header(answer);
  // The whole texts would be 575 MB: what is kept is the shown bytes and the header.
  EXPECT_EQ(answer.size(), header.size() + 1 + 100 * kShown) << header.substr(0, 200);
  const std::string texts = "\"texts\":[" + std::to_string(kShown);
  EXPECT_EQ(header.find(texts), header.find("\"texts\":")) << header.substr(0, 200);
  const Generator generator(
      Compile(Source::FromString("page.tpl", tpl), Source::FromString("w.grammar", grammar)), 4);
  for (const std::uint32_t index : {0U, 99U}) {
    const std::string text = generator.TextAt(index);
    const std::string length = std::to_string(text.size());
    EXPECT_NE(header.find(index == 0 ? "\"lengths\":[" + length + "," : "," + length + "],"),
              std::string::npos)
        << "text " << index << ": " << header.substr(0, 200);
    const std::size_t at = header.size() + 1 + index * kShown;
    EXPECT_TRUE(answer.compare(at, kShown, text, 0, kShown) == 0) << "text " << index;
  }
  request.first = 99;
  request.count = 1;
  request.keptBytes = CWeb_Engine::kWholeText;
  const std::string whole = CWeb_Engine::Run(request);
  EXPECT_TRUE(whole.substr(Header(whole).size() + 1) == generator.TextAt(99));
}

// Asked for, each text's trace comes in the header: the records of its shown bytes, with
// the same texts after it as without.
TEST(WebEngineTest, TracesOfTheShownBytesComeWithTheTexts) {
  const std::string tpl =
      TemplateNaming("w.grammar", "<named<pet><noun>> and <pet>; <systematic<s><noun>>");
  CWeb_Engine::CRequest request = Request(tpl, kGrammar, 1234567, 0, 2);
  const std::string plain = CWeb_Engine::Run(request);
  request.traces = true;
  const std::string traced = CWeb_Engine::Run(request);
  EXPECT_TRUE(traced.substr(Header(traced).size()) == plain.substr(Header(plain).size()));
  // Text 0 of seed 1234567 draws 1150: dog (1150 mod 3 = 1). <noun>'s items begin at columns
  // 122, 138 and 154 of the grammar's one line.
  // A record of depth 0 ends with its body token's line, column and length in the template.
  EXPECT_NE(Header(traced).find("\"traces\":[[[0,3,\"<noun>\",1,1,138,0,\"<pet>\",null,null,1,98,"
                                "18],[8,11,\"<pet>\",null,null,null,0,null,0,null,1,121,5],"
                                "[13,16,\"<noun>\",0,1,122,0,null,null,0,1,128,21]],["),
            std::string::npos)
      << Header(traced);
  EXPECT_NE(Header(traced).find("\"tracesComplete\":[true,true]"), std::string::npos);
  request.keptBytes = 5;
  const std::string cut = Header(CWeb_Engine::Run(request));
  EXPECT_NE(cut.find("\"traces\":[[[0,3,\"<noun>\",1,1,138,0,\"<pet>\",null,null,1,98,18]],"),
            std::string::npos)
      << cut;
  EXPECT_NE(cut.find("\"tracesComplete\":[false,false]"), std::string::npos) << cut;
}

// Each text chooses <noun> three times: a named target, a repeat that chooses nothing, and a
// systematic number 0, which is always cat.
TEST(WebEngineTest, UsageCountsTheItemsOfTheTextsAskedFor) {
  const std::string tpl =
      TemplateNaming("w.grammar", "<named<pet><noun>> and <pet>; <systematic<s><noun>>");
  CWeb_Engine::CRequest request = Request(tpl, kGrammar, 1234567, 0, 1);
  request.usageTexts = 10;
  const std::string header = Header(CWeb_Engine::Run(request));
  const std::regex item(R"(\["<noun>",(\d+),1,(\d+),(\d+)\])");
  std::vector<std::string> items;
  std::uint64_t total = 0;
  std::uint64_t cats = 0;
  for (auto found = std::sregex_iterator(header.begin(), header.end(), item);
       found != std::sregex_iterator(); ++found) {
    items.push_back((*found)[1].str() + "@" + (*found)[2].str());
    total += std::stoull((*found)[3].str());
    if ((*found)[1].str() == "0") cats = std::stoull((*found)[3].str());
  }
  EXPECT_EQ(items, (std::vector<std::string>{"0@122", "1@138", "2@154"})) << header;
  EXPECT_EQ(total, 20U) << header;
  EXPECT_GE(cats, 10U) << header;
}

// A failing pair: which editor each finding goes to, and that no text is written.
TEST(WebEngineTest, FindingsNameTheirEditorAndNoTextIsWritten) {
  struct SCase {
    const char* what;
    std::string templateBytes;
    std::string grammarBytes;
    const char* editor;
  };
  const SCase cases[] = {
      {"template without an outline", "<template>no outline</template>", kGrammar, "template"},
      {"grammar without an outline", TemplateNaming("w.grammar", "<noun>"), "<grammar>x</grammar>",
       "grammar"},
      // The page holds one grammar, whatever the template calls it: even the template's name.
      {"grammar named as the template", TemplateNaming("page.tpl", "<noun>"),
       "<grammar>x</grammar>", "grammar"},
  };
  for (const SCase& c : cases) {
    const std::string answer = CWeb_Engine::Run(Request(c.templateBytes, c.grammarBytes, 0, 0, 3));
    const std::string header = Header(answer);
    EXPECT_NE(header.find(std::string("\"editor\":\"") + c.editor + "\""), std::string::npos)
        << c.what << ": " << header;
    EXPECT_NE(header.find("\"texts\":[],\"lengths\":[],\"failure\":{\"index\":null,"),
              std::string::npos)
        << c.what << ": " << header;
    EXPECT_EQ(answer.size(), header.size() + 1) << c.what;
  }
}

// Nine items in ten quadruple the text, so nearly every text grows until a limit stops it.
TEST(WebEngineTest, ATextPastTheLimitsSaysWhyOnceAndStopsTheTexts) {
  std::string items;
  for (int i = 0; i < 9; ++i) {
    items += "<item><noun><noun><noun><noun></item>";
  }
  const std::string grammar =
      "<grammar><head><tarv_version>1</tarv_version></head><body>"
      "<tokenlist><item><noun></item></tokenlist><expansionlist><noun>" +
      items + "<item>cat</item></noun></expansionlist></body></grammar>\n";
  const std::string tpl = TemplateNaming("w.grammar", "<noun>");
  const std::string header = Header(CWeb_Engine::Run(Request(tpl, grammar, 612000159, 0, 3)));
  const std::size_t failure = header.find("\"failure\":{\"index\":0,\"message\":");
  ASSERT_NE(failure, std::string::npos) << header;
  EXPECT_NE(header.find("limits", failure), std::string::npos) << header;
  EXPECT_NE(header.find("\"ranOut\":\"limits\"}", failure), std::string::npos) << header;
  const std::size_t warning = header.find("\"severity\":\"warning\"");
  ASSERT_NE(warning, std::string::npos) << header;
  EXPECT_EQ(header.find("\"severity\":\"warning\"", warning + 1), std::string::npos) << header;
}

// A fix's edit names its editor and its range, the end exclusive, as the library gives it.
TEST(WebEngineTest, AFindingCarriesItsFixes) {
  const std::string tpl = TemplateNaming("w.grammar", "A <nonu>.");
  const std::string header = Header(CWeb_Engine::Run(Request(tpl, kGrammar, 0, 0, 1)));
  const std::size_t column = tpl.find("<nonu>") + 1;
  EXPECT_NE(header.find("\"fixes\":[{\"title\":\"Write <noun>\",\"edits\":[{\"editor\":"
                        "\"template\",\"line\":1,\"column\":" +
                        std::to_string(column) + ",\"endLine\":1,\"endColumn\":" +
                        std::to_string(column + 6) + ",\"text\":\"<noun>\"}]}]"),
            std::string::npos)
      << header;
}

TEST(WebEngineTest, TheGrammarNameIsAJsonString) {
  const std::string tpl = TemplateNaming("say \"hi\"\\\t.grammar", "<noun>");
  const std::string header = Header(CWeb_Engine::Run(Request(tpl, kGrammar, 0, 0, 1)));
  EXPECT_EQ(header.rfind("{\"grammarName\":\"say \\\"hi\\\"\\\\\\u0009.grammar\",", 0), 0u)
      << header;
}

TEST(WebEngineTest, TextsPastTheLastIndexOfASeedAreRefused) {
  const std::string tpl = TemplateNaming("w.grammar", "<noun>");
  const std::string last = CWeb_Engine::Run(Request(tpl, kGrammar, 7, 2147483647u, 1));
  EXPECT_NE(Header(last).find("\"failure\":null"), std::string::npos) << Header(last);
  const std::string past = Header(CWeb_Engine::Run(Request(tpl, kGrammar, 7, 2147483647u, 2)));
  EXPECT_NE(past.find("\"texts\":[],\"lengths\":[],\"failure\":{\"index\":null,"),
            std::string::npos)
      << past;
}

}  // namespace
}  // namespace Tarv
