#include "generator/CText_Generator.h"

#include <chrono>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "generator/CToken_Index.h"
#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"
#include "template/CTemplate.h"

namespace Tarv {

namespace {

constexpr std::uint32_t kInitialSeed = 1234567;

// What a compound token of the body made of its alias. The latest binding of an alias is
// the one its uses follow.
struct CToken_Binding {
  std::int32_t kind;     // 0: named, 1: systematic
  std::string value;     // named: the text; systematic: the target token
  std::int32_t counter;  // systematic: the expansion number used last
};

}  // namespace

// The state of one Generate call; released with it, whether it succeeds or fails.
struct CText_Generator::CRun {
  CRun(const CGrammar& grammar, const CLimits& runLimits) : index(grammar), limits(runLimits) {}

  void Append(std::string_view piece) {
    if (out.size() > limits.maxTextBytes || piece.size() > limits.maxTextBytes - out.size()) {
      throw GenerateError();
    }
    out += piece;
  }

  CToken_Index index;
  const CLimits& limits;
  std::unordered_map<std::string, CToken_Binding> bindings;
  std::vector<const CToken_Index::CStep*> workList;
  std::uint64_t tokenExpansions = 0;
  std::string out;
};

CText_Generator::CText_Generator() : random(kInitialSeed) {}

void CText_Generator::Seed() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  random.SetSeed(static_cast<std::uint32_t>(seconds.count()));
}

void CText_Generator::Generate(const CTemplate& source, const CGrammar& grammar) {
  CRun run(grammar, limits);
  const auto count = static_cast<std::int32_t>(source.GetSegmentCount());
  try {
    for (std::int32_t i = 0; i < count; ++i) {
      const CSegment& segment = source.GetSegment(i);
      if (segment.IsLiteral()) {
        run.Append(segment.text);
      } else {
        GenerateToken(run, segment.text);
      }
    }
  } catch (const TokenNotFound&) {
    throw GenerateError();
  }
  text = std::move(run.out);
}

const std::string& CText_Generator::GetText() const {
  if (text.empty()) {
    throw GenerateError();
  }
  return text;
}

void CText_Generator::GenerateToken(CRun& run, const std::string& token) {
  if (CTagFile_Manager::IsCompoundToken(token)) {
    const std::string keyword = CTagFile_Manager::GetCompoundKeyword(token);
    const std::string alias = CTagFile_Manager::GetCompoundAlias(token);
    const std::string target = CTagFile_Manager::GetCompoundTarget(token);
    if (keyword == "systematic") {
      run.bindings.insert_or_assign(alias, CToken_Binding{1, target, 0});
      ExpandToken(run, target, 0);
    } else if (keyword == "named") {
      const std::size_t start = run.out.size();
      ExpandToken(run, target, -1);
      run.bindings.insert_or_assign(alias, CToken_Binding{0, run.out.substr(start), 0});
    } else {
      throw GenerateError();
    }
    return;
  }
  if (!CTagFile_Manager::IsSimpleToken(token)) {
    throw GenerateError();
  }
  const auto found = run.bindings.find(token);
  if (found == run.bindings.end()) {
    ExpandToken(run, token, -1);
  } else if (found->second.kind == 0) {
    run.Append(found->second.value);
  } else {
    CToken_Binding& binding = found->second;
    ++binding.counter;
    ExpandToken(run, binding.value, binding.counter);
  }
}

void CText_Generator::ExpandToken(CRun& run, const std::string& token, std::int32_t number) {
  const CToken_Index::CStep root{token, run.index.Find(token)};
  std::vector<const CToken_Index::CStep*>& workList = run.workList;
  workList.assign(1, &root);
  // The work list is a stack whose top is the front: a token's expansion is pushed in
  // reverse, so its first segment is processed next and draws follow reading order.
  while (!workList.empty()) {
    const CToken_Index::CStep& step = *workList.back();
    workList.pop_back();
    if (step.tree == CToken_Index::kLiteral) {
      run.Append(step.Text());
      continue;
    }
    if (step.tree == CToken_Index::kMissing) {
      throw TokenNotFound();
    }
    if (++run.tokenExpansions > limits.maxTokenExpansions) {
      throw GenerateError();
    }
    const std::uint32_t count = run.index.ExpansionCount(step.tree);
    if (count == 0) {
      throw GenerateError();
    }
    const auto steps = run.index.Expansion(step.tree, ChooseExpansion(count, number));
    if (workList.size() > limits.maxPendingSegments ||
        steps.size() > limits.maxPendingSegments - workList.size()) {
      throw GenerateError();
    }
    for (auto next = steps.rbegin(); next != steps.rend(); ++next) {
      workList.push_back(&*next);
    }
  }
}

std::uint32_t CText_Generator::ChooseExpansion(std::uint32_t count, std::int32_t number) {
  if (number >= 0) {
    return static_cast<std::uint32_t>(number) % count;
  }
  // A single expansion needs no draw, so the sequence does not advance.
  return count >= 2 ? random.Next() % count : 0;
}

}  // namespace Tarv
