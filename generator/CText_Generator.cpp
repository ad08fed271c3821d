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
    CheckRoom(piece.size());
    MakeRoom(piece.size());
    piece.copy(out.data() + length, piece.size());
    length += piece.size();
  }

  // A short literal is copied as a whole block of fixed size, which needs no call.
  void Append(const CToken_Index::CStep& literal) {
    if (!literal.IsShort()) {
      Append(literal.Text());
      return;
    }
    CheckRoom(literal.Size());
    MakeRoom(CToken_Index::CStep::kShortBytes);
    literal.CopyShort(out.data() + length);
    length += literal.Size();
  }

  void CheckRoom(std::size_t bytes) const {
    if (length > limits.maxTextBytes || bytes > limits.maxTextBytes - length) {
      throw GenerateError();
    }
  }

  // The text is `length` bytes; `out` runs a little further, so that appending mostly
  // writes into room it already has. Growing by resize keeps the string's doubling, and
  // only the bytes up to the new size are touched.
  void MakeRoom(std::size_t bytes) {
    if (out.size() - length < bytes) {
      out.resize(length + bytes + kSpareBytes);
    }
  }

  std::string Text(std::size_t from) const { return out.substr(from, length - from); }

  std::string TakeText() {
    out.resize(length);
    return std::move(out);
  }

  static constexpr std::size_t kSpareBytes = 64 << 10;

  CToken_Index index;
  const CLimits& limits;
  std::unordered_map<std::string, CToken_Binding> bindings;
  std::vector<CToken_Index::CRange> workList;
  std::uint64_t tokenExpansions = 0;
  std::string out;
  std::size_t length = 0;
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
  text = run.TakeText();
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
      const std::size_t start = run.length;
      ExpandToken(run, target, -1);
      run.bindings.insert_or_assign(alias, CToken_Binding{0, run.Text(start), 0});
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
  std::vector<CToken_Index::CRange>& workList = run.workList;
  workList.clear();
  // The work list is a stack of expansions whose top is the front: the next segment is the
  // first one left of the top expansion, so draws follow reading order. `pending` counts
  // the segments left in all of them.
  std::size_t pending = 0;
  const auto expand = [&](CToken_Index::CStep& step) {
    if (step.tree == CToken_Index::kMissing) {
      throw TokenNotFound();
    }
    if (++run.tokenExpansions > limits.maxTokenExpansions) {
      throw GenerateError();
    }
    const CToken_Index::CStep::CTarget& target = run.index.Resolve(step);
    if (target.count == 0) {
      throw GenerateError();
    }
    const CToken_Index::CRange steps =
        run.index.Expansion(target, ChooseExpansion(target.count, number));
    const std::size_t size = steps.last - steps.first;
    if (pending > limits.maxPendingSegments || size > limits.maxPendingSegments - pending) {
      throw GenerateError();
    }
    if (size != 0) {
      pending += size;
      run.index.ResolveAhead(steps);
      workList.push_back(steps);
    }
  };
  CToken_Index::CStep root{token, run.index.Find(token)};
  expand(root);
  while (!workList.empty()) {
    CToken_Index::CRange& top = workList.back();
    CToken_Index::CStep& step = run.index.Step(top.first++);
    if (top.first == top.last) {
      workList.pop_back();
    }
    --pending;
    if (step.tree == CToken_Index::kLiteral) {
      run.Append(step);
    } else {
      expand(step);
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
