// SPDX-License-Identifier: MIT
// tarv-lint against tarv, on template and grammar pairs built from the input. The first
// byte picks how: a pair written from a choice stream, good by construction or with
// newcomer mistakes mixed in, or the raw bytes split at 0x1E. Properties:
//  - a validation or loading failure of tarv comes exactly with an error of that stage;
//  - when tarv fails in generation, with the fixed seed or any of 20 others, lint reports
//    an error, or, when the run went past the generation limits, a warning on a token that
//    the run expanded;
//  - a pair that is good by construction gets no finding at all, and tarv never fails on it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/COutput_Channel.h"
#include "fuzz/CFuzz_Support.h"
#include "generator/CRandom.h"
#include "generator/CText_Generator.h"
#include "grammar/CGrammar.h"
#include "grammar/CGrammar_Manager.h"
#include "tagfile/CInput_File.h"
#include "tagfile/CTagFile_Manager.h"
#include "tarv/tarv.h"
#include "template/CTemplate.h"
#include "template/CTemplate_Manager.h"

namespace Tarv::Fuzzing {
namespace {

// Builds a template and grammar pair from the input, gives it to the lint check and to tarv's own
// stages, and requires the two verdicts to agree. When the stages pass, CheckGeneration runs the
// generator for 21 seeds. The generator reports every failure alike, so CRun_Classifier replays a
// failing seed to tell a real error from a run past the limits. The replay helps only while it
// makes the same random draws in the same order as the generator.
constexpr std::uint32_t kFixedSeed = 1234567;  // tarv /p
constexpr std::uint64_t kFuzzExpansions = 20'000;
// Ten times the small limit, and also the growth limit given to lint, so a run beyond it is one
// that lint should have noticed.
constexpr std::uint64_t kLongExpansions = 200'000;
constexpr std::size_t kTextBytes = std::size_t{1} << 20;

// Reads choices from the input; zeros once it is used up.
class CChoices {
 public:
  CChoices(const std::uint8_t* bytes, std::size_t count) : data(bytes), size(count) {}
  // Each call with a nonzero range uses up one byte, so results stay below 256 even for a larger
  // range. A range of 0 gives 0 without reading, which avoids a division by zero.
  unsigned Next(unsigned range) { return range == 0 ? 0 : (at < size ? data[at++] : 0) % range; }
  // Once the input is used up Next gives 0, so any chance above zero comes true.
  bool Chance(unsigned inEight) { return Next(8) < inEight; }

 private:
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

struct CPair {
  std::string templateText;
  std::string grammarText;
  // Turns on the strict checks: no finding at all and no failing seed.
  bool good = false;
};

std::string Name(unsigned index) { return "<t" + std::to_string(index) + ">"; }

// A pair that every check must pass: each token lists once, has a section whose
// expansions use only later tokens (so all finish) and at least one with text, and the body
// uses every token, some through named and systematic compound tokens.
CPair GoodPair(CChoices& choices) {
  const char* ends[] = {"\n", "\r\n", "", "\n\n  "};
  const std::string end = ends[choices.Next(4)];
  // At most five tokens, each expansion with at most two references to later ones, so expanding
  // <t0> costs at most 1 + 2 + 4 + 8 + 16 = 31 expansions. A body that uses each token three times
  // stays within 3 * (31 + 15 + 7 + 3 + 1) = 171, far below kFuzzExpansions.
  const unsigned count = 1 + choices.Next(5);
  std::string list;
  std::string sections;
  for (unsigned t = 0; t < count; ++t) {
    list += "<item>" + Name(t) + "</item>" + end;
    sections += Name(t) + end;
    const unsigned expansions = 1 + choices.Next(3);
    for (unsigned e = 0; e < expansions; ++e) {
      // Every expansion starts with literal text, so no generated text can be empty.
      std::string item = "w" + std::to_string(e);
      if (e > 0 || choices.Chance(2)) {
        // The last token gets no references; the test also keeps the range passed to Next at 1 or
        // more.
        for (unsigned r = choices.Next(3); r > 0 && t + 1 < count; --r) {
          // With three tokens and t = 0 this is 1 + Next(2), so <t1> or <t2>; pointing only
          // forward rules out cycles.
          item += " " + Name(t + 1 + choices.Next(count - t - 1));
        }
      }
      sections += "<item>" + item + "</item>" + end;
    }
    sections += "</t" + std::to_string(t) + ">" + end;
  }
  CPair pair;
  pair.good = true;
  pair.grammarText = "<grammar>" + end + "<head><tarv_version>1</tarv_version></head>" + end +
                     "<body>" + end + "<tokenlist>" + end + list + "</tokenlist>" + end +
                     "<expansionlist>" + end + sections + "</expansionlist>" + end + "</body>" +
                     end + "</grammar>" + end;
  std::string body = "Text:";
  for (unsigned t = 0; t < count; ++t) {
    switch (choices.Next(3)) {
      case 0: body += " " + Name(t); break;
      case 1:
        // For t = 1 this adds "<named<n1><t1>> <n1>": the compound token binds the alias before
        // its use. Aliases start with n or s and can't clash with a token's name.
        body += " <named<n" + std::to_string(t) + ">" + Name(t) + "> <n" + std::to_string(t) + ">";
        break;
      default:
        // Two uses after the compound token, so that the counter moves past its first value.
        body += " <systematic<s" + std::to_string(t) + ">" + Name(t) + "> <s" + std::to_string(t) +
                "> <s" + std::to_string(t) + ">";
        break;
    }
  }
  pair.templateText = "<template>" + end + "<head>" + end + "<tarv_version>1</tarv_version>" + end +
                      "<grammar_file>g</grammar_file>" + end + "</head>" + end + "<body>" + body +
                      end + "</body>" + end + "</template>" + end;
  return pair;
}

void ReplaceOne(std::string& text, const std::string& from, const std::string& to,
                CChoices& choices) {
  std::vector<std::size_t> places;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1)) {
    places.push_back(at);
  }
  // Without a match there is nothing to index, and no choice is used up.
  if (places.empty()) return;
  text.replace(places[choices.Next(static_cast<unsigned>(places.size()))], from.size(), to);
}

// The mistakes newcomers make, and a few random edits, applied to a good pair.
void AddMistakes(CPair& pair, CChoices& choices) {
  // An edit may find nothing to replace and leave the pair intact, so clearing this only drops the
  // strict checks and doesn't claim that a mistake is there.
  pair.good = false;
  for (unsigned count = 1 + choices.Next(3); count > 0; --count) {
    std::string& tpl = pair.templateText;
    std::string& grammar = pair.grammarText;
    // One of <t0> to <t2>, even when the grammar has fewer tokens; an edit that inserts it then
    // refers to an unknown token.
    const std::string token = Name(choices.Next(3));
    const std::string closing = "</" + token.substr(1);
    switch (choices.Next(20)) {
      case 0: ReplaceOne(grammar, "<item>" + token + "</item>", "", choices); break;
      // Turns "</t1>" into "</tt1>", so the section of <t1> loses its end.
      case 1: ReplaceOne(grammar, closing, "</tt" + token.substr(2), choices); break;
      case 2: ReplaceOne(grammar, "</item>", "", choices); break;
      // Lists a token that has no section.
      case 3: ReplaceOne(grammar, "</tokenlist>", "<item><t9></item></tokenlist>", choices); break;
      // Compound tokens belong in templates. In an expansion the first ">" ends the piece
      // "<named<x>", and the last one is left over.
      case 4: ReplaceOne(grammar, "</item>", " <named<x>" + token + "></item>", choices); break;
      // Needs all three edits: <e> is listed, has a section and is used, yet has no expansion to
      // choose.
      case 5:
        ReplaceOne(grammar, "</tokenlist>", "<item><e></item></tokenlist>", choices);
        ReplaceOne(grammar, "</expansionlist>", "<e></e></expansionlist>", choices);
        ReplaceOne(tpl, "Text:", "Text: <e>", choices);
        break;
      case 6: ReplaceOne(tpl, "<named<", "<Named<", choices); break;
      // Makes "<t1>" into "<t >", which no grammar built here lists.
      case 7: ReplaceOne(tpl, token, token.substr(0, 2) + " >", choices); break;
      // One ">" and one "<" keep the delimiters even in number; the next case makes them uneven.
      case 8: ReplaceOne(tpl, "Text:", "a > b and c < d", choices); break;
      case 9: ReplaceOne(tpl, "Text:", "a < b", choices); break;
      case 10: ReplaceOne(tpl, ">1<", ">1.0<", choices); break;
      case 11: ReplaceOne(tpl, "Text:", "<body>", choices); break;
      // Puts the aliases ahead of the compound tokens that bind them, so they are looked up as
      // grammar tokens.
      case 12: ReplaceOne(tpl, "Text:", "<n0> <s1>", choices); break;
      case 13:
        // Two references in one item can make a token contain itself twice, which grows until a
        // limit stops it.
        ReplaceOne(grammar, "</item>", " " + token + " " + token + "</item>", choices);
        break;
      // When the item belongs to the token itself, it recurs before writing any text.
      case 14: ReplaceOne(grammar, "<item>w0", "<item>" + token + " w0", choices); break;
      case 15:
        ReplaceOne(grammar, "</tokenlist>", "<item>" + token + "</item></tokenlist>", choices);
        break;
      case 16: ReplaceOne(grammar, "<item>", "x<item>", choices); break;
      case 17: ReplaceOne(grammar, "<item>w0</item>", "<item></item>", choices); break;
      // Leaves "<systematic<0" in place of "w0", opened and never closed.
      case 18: ReplaceOne(grammar, "<item>w", "<item><systematic<", choices); break;
      default: {
        std::string& text = choices.Chance(4) ? tpl : grammar;
        if (!text.empty()) {
          // Next gives at most 255, so the edit falls within the first 256 bytes.
          const std::size_t at = choices.Next(static_cast<unsigned>(text.size()));
          const char bytes[] = {'<', '>', '/', ' ', '\n', 'x'};
          if (choices.Chance(4)) {
            text.erase(at, 1);
          } else {
            text.insert(at, 1, bytes[choices.Next(6)]);
          }
        }
        break;
      }
    }
  }
}

enum class EOutcome { kText, kError, kPastLimit };

// Generation written straight from its rules, telling a failure from a run past the limit
// and noting every token it expanded.
class CRun_Classifier {
 public:
  // Holds references, so the template and grammar must outlive it. The random state, the count and
  // the text build up during a run, so each object serves one Run.
  CRun_Classifier(const CTemplate& body, const CGrammar& loaded, std::uint32_t seed,
                  std::uint64_t maxExpansions)
      : source(body), grammar(loaded), random(seed), limit(maxExpansions) {}

  EOutcome Run() {
    struct CBinding {
      bool systematic;
      std::string value;
      std::int32_t counter;
    };
    std::unordered_map<std::string, CBinding> bindings;
    for (std::uint32_t i = 0; i < source.GetSegmentCount(); ++i) {
      const CSegment segment = source.GetSegment(static_cast<std::int32_t>(i));
      const std::string token(segment.Text());
      if (segment.IsLiteral()) {
        if (!Append(token)) return EOutcome::kPastLimit;
        continue;
      }
      EOutcome outcome = EOutcome::kText;
      if (CTagFile_Manager::IsCompoundToken(token)) {
        const std::string keyword = CTagFile_Manager::GetCompoundKeyword(token);
        const std::string alias = CTagFile_Manager::GetCompoundAlias(token);
        const std::string target = CTagFile_Manager::GetCompoundTarget(token);
        if (keyword == "systematic") {
          // The compound token itself shows expansion 0, and each later use of the alias raises
          // the counter first. With three expansions the uses after it show 1, 2, then 0 again.
          bindings[alias] = {true, target, 0};
          outcome = Expand(target, 0);
        } else if (keyword == "named") {
          const std::size_t start = text.size();
          outcome = Expand(target, -1);
          // Keeps just the bytes this expansion added, so the alias repeats them exactly.
          bindings[alias] = {false, text.substr(start), 0};
        } else {
          return EOutcome::kError;
        }
      } else if (!CTagFile_Manager::IsSimpleToken(token)) {
        return EOutcome::kError;
      } else {
        // Bindings are searched before the grammar, so an alias hides a token of the same name.
        const auto bound = bindings.find(token);
        if (bound == bindings.end()) {
          outcome = Expand(token, -1);
        } else if (!bound->second.systematic) {
          // Repeating a named value makes no draw and counts no expansion.
          if (!Append(bound->second.value)) return EOutcome::kPastLimit;
        } else {
          ++bound->second.counter;
          outcome = Expand(bound->second.value, bound->second.counter);
        }
      }
      if (outcome != EOutcome::kText) return outcome;
    }
    // An empty text counts as an error here because TarvGenerates also treats it as a failure.
    return text.empty() ? EOutcome::kError : EOutcome::kText;
  }

  std::set<std::string> expanded;

 private:
  bool Append(const std::string& piece) {
    // A text of exactly kTextBytes still fits.
    if (text.size() + piece.size() > kTextBytes) return false;
    text += piece;
    return true;
  }

  // Expands `root` depth first, writing literals as it meets them. A `number` of 0 or more selects
  // that expansion, modulo the count, for the root and for every token nested in it; -1 draws at
  // random instead.
  EOutcome Expand(const std::string& root, std::int32_t number) {
    // An explicit stack of expansions, each with the index of its next segment, so that deep
    // recursion in a grammar doesn't use up the call stack.
    std::vector<std::pair<CExpansion_Node, std::uint32_t>> work;
    const auto push = [&](const std::string& token) {
      std::optional<CToken_Tree> tree;
      try {
        tree = grammar.FindTokenTree(token);
      } catch (const CGrammar::TokenNotFound&) {
        return EOutcome::kError;
      }
      // Noted before the limit is tested, so the token that crosses it is in the set as well.
      expanded.insert(token);
      if (++expansions > limit) return EOutcome::kPastLimit;
      const std::uint32_t count = tree->GetExpansionCount();
      if (count == 0) return EOutcome::kError;
      std::uint32_t index = 0;
      if (number >= 0) {
        index = static_cast<std::uint32_t>(number) % count;
      } else if (count >= 2) {
        // A token with a single expansion makes no draw; drawing there would shift all later
        // choices away from the generator's.
        index = random.Next() % count;
      }
      work.push_back({tree->GetExpansion(static_cast<std::int32_t>(index)), 0});
      return EOutcome::kText;
    };
    EOutcome outcome = push(root);
    while (outcome == EOutcome::kText && !work.empty()) {
      auto& [node, next] = work.back();
      if (next == node.GetSegmentCount()) {
        work.pop_back();
        continue;
      }
      // `next` must advance before push, which may reallocate the stack and leave `node` and
      // `next` dangling.
      const CSegment segment = node.GetSegment(static_cast<std::int32_t>(next++));
      if (segment.IsLiteral()) {
        if (!Append(std::string(segment.Text()))) return EOutcome::kPastLimit;
      } else {
        outcome = push(std::string(segment.Text()));
      }
    }
    return outcome;
  }

  const CTemplate& source;
  const CGrammar& grammar;
  CRandom random;
  std::uint64_t limit;
  std::uint64_t expansions = 0;
  std::string text;
};

bool HasError(const std::vector<Diagnostic>& found) {
  for (const Diagnostic& diagnostic : found) {
    if (diagnostic.severity == Severity::kError) return true;
  }
  return false;
}

bool WarnsOnAnyOf(const std::vector<Diagnostic>& found, const std::set<std::string>& tokens) {
  for (const Diagnostic& diagnostic : found) {
    // The subject is compared in the token's full spelling, brackets included.
    if (diagnostic.severity == Severity::kWarning && tokens.count(diagnostic.subject) != 0) {
      return true;
    }
  }
  return false;
}

// tarv's own stages on the bytes; true when all pass.
bool TarvStagesPass(CTemplate_Manager& templates, CGrammar_Manager& grammars, const CPair& pair) {
  // Template stages come before grammar stages, and each file is validated before it is loaded.
  // The caller may use the loaded template and grammar only after a true result.
  templates.UseTemplate(CInput_File::FromBytes("t.tpl", pair.templateText));
  grammars.UseGrammar(CInput_File::FromBytes("g.grammar", pair.grammarText));
  COutput_Channel log;
  log.SetSilent(true);
  try {
    templates.ValidateTemplate(log);
    templates.LoadTemplate(log);
    grammars.ValidateGrammar(log);
    grammars.LoadGrammar(log);
  } catch (const CTemplate_Manager::InvalidTemplate&) {
    return false;
  } catch (const CTemplate_Manager::NoTemplateLoaded&) {
    return false;
  } catch (const CGrammar_Manager::InvalidGrammar&) {
    return false;
  } catch (const CGrammar_Manager::NoGrammarLoaded&) {
    return false;
  }
  return true;
}

// True when tarv's generator, with the fuzzing limits, writes a non-empty text.
bool TarvGenerates(const CTemplate& body, const CGrammar& grammar, std::uint32_t seed) {
  CText_Generator generator;
  generator.SetLimits({kTextBytes, kFuzzExpansions, std::size_t{1} << 20});
  generator.SetSeed(seed);
  try {
    generator.Generate(body, grammar);
    // Called for its exception: GetText throws when the text is empty.
    generator.GetText();
  } catch (const CText_Generator::GenerateError&) {
    return false;
  }
  return true;
}

void CheckGeneration(const CTemplate& body, const CGrammar& grammar,
                     const std::vector<Diagnostic>& found, bool good) {
  int longRuns = 0;  // they are slow under the sanitizers: two tell enough
  for (std::uint32_t k = 0; k <= 20; ++k) {
    // The multiplier is odd, so the products stay distinct as they wrap at 32 bits; k = 2 gives
    // 1013904226.
    const std::uint32_t seed = k == 0 ? kFixedSeed : k * 2654435761U;
    if (TarvGenerates(body, grammar, seed)) continue;
    Require(!good, "tarv generates from a good pair");
    CRun_Classifier run(body, grammar, seed, kFuzzExpansions);
    EOutcome outcome = run.Run();
    if (outcome == EOutcome::kPastLimit) {
      // From the third long run on, a seed is passed over without any check.
      if (++longRuns > 2) continue;
      // Past the small limits; a longer run tells a real failure from a long text.
      CRun_Classifier longer(body, grammar, seed, kLongExpansions);
      outcome = longer.Run();
      // The text was merely long: it finished between the two limits, so lint owes no finding.
      if (outcome == EOutcome::kText) continue;
      if (outcome == EOutcome::kPastLimit) {
        Require(HasError(found) || WarnsOnAnyOf(found, longer.expanded),
                "a run past the limits comes with an error or a warning on one of its tokens");
        continue;
      }
    }
    // Reached by a real error in either replay, and also when the replay finishes although the
    // generator failed.
    Require(HasError(found), "a failing generation comes with an error");
  }
}

CPair RawPair(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = Bytes(data, size);
  const std::size_t split = bytes.find('\x1e');
  CPair pair;
  pair.templateText = std::string(bytes.substr(0, split));
  // Without a separator the whole input is the template. The test is needed because npos + 1 wraps
  // to 0 and would copy the input into the grammar too.
  if (split != std::string_view::npos) pair.grammarText = std::string(bytes.substr(split + 1));
  return pair;
}

}  // namespace
}  // namespace Tarv::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace Tarv;
  using namespace Tarv::Fuzzing;
  // The first byte is read below, so an empty input has to leave here.
  if (size == 0 || size > 16384) return 0;
  CPair pair;
  // A remainder of 3 takes the raw bytes, 0 a good pair, and 1 or 2 a pair with mistakes.
  if (data[0] % 4 == 3) {
    pair = RawPair(data + 1, size - 1);
  } else {
    CChoices choices(data + 1, size - 1);
    pair = GoodPair(choices);
    if (data[0] % 4 != 0) AddMistakes(pair, choices);
  }
  const Source tpl = Source::FromString("t.tpl", pair.templateText);
  const Source grammar = Source::FromString("g.grammar", pair.grammarText);
  // Lint judges growth against the limits that the longer runs below go to.
  Limits limits;
  limits.maxTextBytes = kTextBytes;
  // Must stay equal to the limit of the longer replay; with a higher one here, lint could stay
  // silent about a run that the replay calls past the limit.
  limits.maxTokenExpansions = kLongExpansions;
  const Checked checked = CheckAndCompile(tpl, grammar, limits);
  const std::vector<Diagnostic>& found = checked.diagnostics;

  CTemplate_Manager templates;
  CGrammar_Manager grammars;
  const bool passed = TarvStagesPass(templates, grammars, pair);
  // Holds in both directions: lint may not compile what tarv refuses, nor refuse what tarv loads.
  Require(passed == checked.program.has_value(),
          "a stage of tarv fails exactly when the check compiles no program");
  Require(passed || HasError(found), "a failing stage comes with an error");
  if (pair.good) Require(found.empty(), "a good pair gets no finding");
  // Generation needs both files loaded, so it is tried only after all stages passed.
  if (passed) CheckGeneration(templates.GetTemplate(), grammars.GetGrammar(), found, pair.good);
  return 0;
}
