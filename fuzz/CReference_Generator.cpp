// SPDX-License-Identifier: MIT
#include "fuzz/CReference_Generator.h"

#include <deque>
#include <vector>

#include "generator/CRandom.h"
#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"
#include "template/CTemplate.h"

namespace Tarv::Fuzzing {

namespace {

// Expands a template against a grammar by a plain walk. Generate starts a run, Body takes the
// segments in order, Token resolves aliases, and Expand replaces tags until only literals remain.
// The random state, bindings and expansion count last for the whole run, so earlier segments
// affect later ones. Failures leave as exceptions, which Generate turns into outcomes.
class CFailed {};

struct CPiece {
  bool literal;
  std::string text;
};
class CGaveUp {};

struct CBinding {
  std::int32_t kind;  // 0 named, 1 systematic
  std::string alias;
  std::string value;
  std::int32_t counter;
};

class CRun {
 public:
  CRun(const CGrammar& source) : grammar(source), random(1234567) {}

  void Body(const CTemplate& source) {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(source.GetSegmentCount()); ++i) {
      const CSegment segment = source.GetSegment(i);
      if (segment.IsLiteral()) {
        Append(std::string(segment.Text()));
      } else {
        Token(std::string(segment.Text()));
      }
    }
  }

  std::string out;

 private:
  void Append(const std::string& text) {
    out += text;
    if (out.size() > CReference_Generator::kMaxTextBytes) throw CGaveUp();
  }

  void Token(const std::string& token) {
    if (CTagFile_Manager::IsCompoundToken(token)) {
      const std::string keyword = CTagFile_Manager::GetCompoundKeyword(token);
      const std::string alias = CTagFile_Manager::GetCompoundAlias(token);
      const std::string target = CTagFile_Manager::GetCompoundTarget(token);
      if (keyword == "systematic") {
        // The definition itself uses number 0 and each later use adds one: with three expansions
        // the picks run 0, 1, 2, 0.
        bindings.push_back({1, alias, target, 0});
        Append(Expand(target, 0));
      } else if (keyword == "named") {
        // Expanded once, here; later uses repeat this text and draw no random numbers.
        const std::string text = Expand(target, -1);
        Append(text);
        bindings.push_back({0, alias, text, 0});
      } else {
        throw CFailed();
      }
      return;
    }
    if (!CTagFile_Manager::IsSimpleToken(token)) throw CFailed();
    // Newest first, so a redefined alias hides the older one, and an alias hides a grammar tree of
    // the same name. Expand never looks here: tags inside expansions come from the grammar alone.
    for (auto binding = bindings.rbegin(); binding != bindings.rend(); ++binding) {
      if (binding->alias != token) continue;
      if (binding->kind == 0) {
        Append(binding->value);
      } else {
        ++binding->counter;
        Append(Expand(binding->value, binding->counter));
      }
      return;
    }
    Append(Expand(token, -1));
  }

  std::string Expand(const std::string& token, std::int32_t number) {
    std::deque<CPiece> work{{false, token}};
    std::string result;
    while (!work.empty()) {
      const CPiece segment = work.front();
      work.pop_front();
      if (segment.literal) {
        result += segment.text;
        // The pending result is not yet in out, so both count towards the limit.
        if (out.size() + result.size() > CReference_Generator::kMaxTextBytes) throw CGaveUp();
        continue;
      }
      const CToken_Tree tree = Find(segment.text);
      const std::uint32_t count = tree.GetExpansionCount();
      if (count == 0) throw CFailed();
      if (++expansions > CReference_Generator::kMaxExpansions) throw CGaveUp();
      std::uint32_t index = 0;
      // The number holds for nested tags too, each modulo its own count: 4 picks index 1 of three
      // and 0 of two. An expansion that picks itself this way repeats until a limit stops it.
      if (number >= 0) {
        index = static_cast<std::uint32_t>(number) % count;
      } else if (count >= 2) {
        // A single expansion draws nothing; an extra draw would shift every later choice.
        index = random.Next() % count;
      }
      const CExpansion_Node expansion = tree.GetExpansion(static_cast<std::int32_t>(index));
      // Pushed last to first, so the leftmost segment is handled next and random draws follow text
      // order.
      for (std::int32_t s = static_cast<std::int32_t>(expansion.GetSegmentCount()) - 1; s >= 0;
           --s) {
        const CSegment piece = expansion.GetSegment(s);
        work.push_front({piece.IsLiteral(), std::string(piece.Text())});
      }
      if (work.size() > CReference_Generator::kMaxPending) throw CGaveUp();
    }
    return result;
  }

  // The last tree of that name, by a search through all of them.
  CToken_Tree Find(const std::string& name) const {
    for (std::int32_t tree = static_cast<std::int32_t>(grammar.GetTokenTreeCount()) - 1; tree >= 0;
         --tree) {
      if (grammar.GetTokenTree(tree).Name() == name) return grammar.GetTokenTree(tree);
    }
    throw CFailed();
  }

  const CGrammar& grammar;
  CRandom random;
  std::vector<CBinding> bindings;
  std::uint64_t expansions = 0;
};

}  // namespace

CReference_Generator::CResult CReference_Generator::Generate(const CTemplate& source,
                                                             const CGrammar& grammar) {
  CRun run(grammar);
  CResult result;
  try {
    run.Body(source);
    // Reached only when the whole body succeeded, so partial text is never handed back.
    result.text = std::move(run.out);
  } catch (const CFailed&) {
    result.outcome = COutcome::Error;
  } catch (const CGaveUp&) {
    result.outcome = COutcome::PastLimit;
  }
  return result;
}

}  // namespace Tarv::Fuzzing
