// SPDX-License-Identifier: MIT
#include "web/engine/CWeb_Engine.h"

#include <gtest/gtest.h>

#include <string>

#include "tarv/tarv.h"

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
                        "],\"failure\":null}\n" + texts);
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
    EXPECT_NE(header.find("\"texts\":[],\"failure\":{\"index\":null,"), std::string::npos)
        << c.what << ": " << header;
    EXPECT_EQ(answer.size(), header.size() + 1) << c.what;
  }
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
  EXPECT_NE(past.find("\"texts\":[],\"failure\":{\"index\":null,"), std::string::npos) << past;
}

}  // namespace
}  // namespace Tarv
