// SPDX-License-Identifier: MIT
#include "check/CGeneration_Checker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "grammar/CGrammar.h"
#include "tagfile/CTagFile_Manager.h"
#include "check/CGrammar_Checker.h"
#include "check/COutline_Checker.h"
#include "template/CTemplate.h"

namespace Tarv {

namespace {

constexpr std::size_t kNone = CGrammar_Map::kNone;
constexpr int kMissing = -1;
// Deeper systematic expansions than this are not followed; no hand-written grammar nests so.
constexpr int kMaxDepth = 4000;

struct CRef {
  std::string name;
  std::size_t offset = kNone;  // in the grammar file
  int tree = kMissing;         // the tree tarv expands it from
};

struct CExpansion {
  std::vector<CRef> refs;
  bool hasLiteral = false;
  std::size_t literalBytes = 0;
};

struct CTree {
  std::string name;
  std::vector<CExpansion> expansions;
};

enum EState : char { kUnseen, kActive, kOk, kFail, kLoop };

std::string OneDecimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

}  // namespace

class CGeneration_Checker::CAnalysis {
 public:
  CAnalysis(const CGrammar& loaded, const CGrammar_Map& grammarMap, CFindings& findings,
            const Limits& textLimits)
      : map(grammarMap), grammarFindings(findings), limits(textLimits) {
    const std::uint32_t count = loaded.GetTokenTreeCount();
    trees.resize(count);
    for (std::uint32_t t = 0; t < count; ++t) {
      trees[t].name = std::string(loaded.GetTokenTree(static_cast<std::int32_t>(t)).Name());
      byName[trees[t].name] = static_cast<int>(t);  // the last of a name is the one used
    }
    const bool mapped = map.tokens.size() == count;
    for (std::uint32_t t = 0; t < count; ++t) {
      const CToken_Tree& tree = loaded.GetTokenTree(static_cast<std::int32_t>(t));
      const bool itemsMapped =
          mapped && map.tokens[t].expansions.size() == tree.GetExpansionCount();
      for (std::uint32_t e = 0; e < tree.GetExpansionCount(); ++e) {
        const CExpansion_Node& node = tree.GetExpansion(static_cast<std::int32_t>(e));
        CExpansion expansion;
        std::size_t offset = itemsMapped ? map.tokens[t].expansions[e].begin : kNone;
        for (std::uint32_t k = 0; k < node.GetSegmentCount(); ++k) {
          const CSegment segment = node.GetSegment(static_cast<std::int32_t>(k));
          const std::string text(segment.Text());
          if (segment.IsLiteral()) {
            expansion.hasLiteral = expansion.hasLiteral || !text.empty();
            expansion.literalBytes += text.size();
          } else {
            expansion.refs.push_back({text, offset, Resolve(text)});
          }
          if (offset != kNone) offset += text.size();
        }
        trees[t].expansions.push_back(std::move(expansion));
      }
    }
    mappedTrees = mapped;
    reached.assign(count, 0);
    used.assign(count, 0);
    reportedTree.assign(count, 0);
    grown.assign(count, 0);
    Solve();
    MeanSizes();
  }

  int Resolve(const std::string& name) const {
    const auto found = byName.find(name);
    return found == byName.end() ? kMissing : found->second;
  }

  bool CanFinish(int t) const { return canFinish[static_cast<std::size_t>(t)] != 0; }
  bool CanEmpty(int t) const { return canEmpty[static_cast<std::size_t>(t)] != 0; }

  // Every tree that random expansion reaches from `root`, reporting what fails on the way.
  void Reach(int root) {
    std::vector<int> pending = {root};
    while (!pending.empty()) {
      const auto t = static_cast<std::size_t>(pending.back());
      pending.pop_back();
      if (reached[t] != 0) continue;
      reached[t] = 1;
      used[t] = 1;
      const CTree& tree = trees[t];
      if (tree.expansions.empty()) {
        ReportEmpty(t);
        continue;
      }
      if (canFinish[t] == 0 && canFail[t] == 0) ReportNeverFinishes(t);
      for (const CExpansion& expansion : tree.expansions) {
        for (const CRef& ref : expansion.refs) {
          if (ref.tree == kMissing) {
            ReportUnknown(ref);
            break;
          }
          pending.push_back(ref.tree);
          if (!CanFinish(ref.tree)) break;
        }
      }
    }
  }

  // tarv's expansion with a fixed expansion number: kOk, kFail or kLoop.
  EState Simulate(int root, std::uint32_t number, bool& empty) {
    std::vector<char>& state = simStates[number];
    std::vector<char>& emptyState = simEmpty[number];
    if (state.empty()) {
      state.assign(trees.size(), kUnseen);
      emptyState.assign(trees.size(), 0);
    }
    const EState result = Step(root, number, state, emptyState, 0);
    empty = result == kOk && emptyState[static_cast<std::size_t>(root)] != 0;
    return result;
  }

  void WarnAboutGrowth();
  void MeanSizes();
  std::vector<double> meanTokens, meanBytes;
  std::vector<char> grown;
  void WarnAboutUnused(const CGrammar_Map& listed);
  void ReportUnknown(const CRef& ref);
  std::string UnknownHint(const std::string& name, CFindings& findings) const;
  bool ReportSwallowed(const std::string& name);
  // The check and message for an unknown token `name`, used at `where` ("is used", ...).
  void DescribeUnknown(const std::string& name, std::string& check, std::string& message,
                       CFindings& findings) const;
  std::size_t SectionOf(const std::string& name) const;

  const CGrammar_Map& map;
  CFindings& grammarFindings;
  Limits limits;
  std::vector<CTree> trees;
  std::unordered_map<std::string, int> byName;
  std::vector<char> canFinish, canFail, canEmpty, reached, used, reportedTree;
  std::set<std::string> reportedNames;
  std::map<std::uint32_t, std::vector<char>> simStates, simEmpty;
  bool mappedTrees = false;
  bool reportedUnclosed = false;

 private:
  void Solve();
  EState Step(int t, std::uint32_t number, std::vector<char>& state, std::vector<char>& emptyState,
              int depth);
  void ReportEmpty(std::size_t t);
  void ReportNeverFinishes(std::size_t t);
  std::size_t Heading(std::size_t t) const { return mappedTrees ? map.tokens[t].heading : kNone; }
};

void CGeneration_Checker::CAnalysis::Solve() {
  const std::size_t count = trees.size();
  canFinish.assign(count, 0);
  canFail.assign(count, 0);
  canEmpty.assign(count, 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t t = 0; t < count; ++t) {
      for (const CExpansion& expansion : trees[t].expansions) {
        bool finishes = true;
        bool empties = !expansion.hasLiteral;
        bool fails = false;
        for (const CRef& ref : expansion.refs) {
          if (ref.tree == kMissing) {
            fails = true;
            finishes = false;
            break;
          }
          const auto r = static_cast<std::size_t>(ref.tree);
          if (canFail[r] != 0) fails = true;
          empties = empties && canEmpty[r] != 0;
          if (canFinish[r] == 0) {
            finishes = false;
            break;
          }
        }
        if (finishes && canFinish[t] == 0) canFinish[t] = 1, changed = true;
        if (finishes && empties && canEmpty[t] == 0) canEmpty[t] = 1, changed = true;
        if (fails && canFail[t] == 0) canFail[t] = 1, changed = true;
      }
      if (trees[t].expansions.empty() && canFail[t] == 0) canFail[t] = 1, changed = true;
    }
  }
}

EState CGeneration_Checker::CAnalysis::Step(int t, std::uint32_t number, std::vector<char>& state,
                                            std::vector<char>& emptyState, int depth) {
  const auto index = static_cast<std::size_t>(t);
  if (state[index] == kActive) return kLoop;
  if (state[index] != kUnseen) return static_cast<EState>(state[index]);
  if (depth > kMaxDepth) return kOk;
  used[index] = 1;
  const CTree& tree = trees[index];
  if (tree.expansions.empty()) {
    ReportEmpty(index);
    state[index] = kFail;
    return kFail;
  }
  state[index] = kActive;
  const CExpansion& expansion = tree.expansions[number % tree.expansions.size()];
  bool empty = !expansion.hasLiteral;
  for (const CRef& ref : expansion.refs) {
    if (ref.tree == kMissing) {
      ReportUnknown(ref);
      state[index] = kFail;
      return kFail;
    }
    const EState inner = Step(ref.tree, number, state, emptyState, depth + 1);
    if (inner != kOk) {
      state[index] = inner;
      return inner;
    }
    empty = empty && emptyState[static_cast<std::size_t>(ref.tree)] != 0;
  }
  state[index] = kOk;
  emptyState[index] = empty ? 1 : 0;
  return kOk;
}

std::size_t CGeneration_Checker::CAnalysis::SectionOf(const std::string& name) const {
  const std::string_view file = grammarFindings.Bytes();
  if (map.expansionListBegin == kNone || name.empty()) return kNone;
  for (std::size_t at = CTagFile_Manager::Find(file, name, map.expansionListBegin);
       at != kNone && at < map.expansionListEnd; at = CTagFile_Manager::Find(file, name, at + 1)) {
    const bool inItem = std::any_of(
        map.sectionItems.begin(), map.sectionItems.end(),
        [&](const CGrammar_Map::CItem& item) { return at >= item.open && at < item.end + 7; });
    if (!inItem) return at;
  }
  return kNone;
}

std::string CGeneration_Checker::CAnalysis::UnknownHint(const std::string& name,
                                                        CFindings& findings) const {
  if (CTagFile_Manager::IsCompoundToken(name)) {
    return "; a compound token cannot stand here, only a simple one such as " +
           CTagFile_Manager::GetCompoundTarget(name);
  }
  std::string trimmed;
  for (const char c : name) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') trimmed += c;
  }
  if (trimmed != name && Resolve(trimmed) != kMissing) {
    return "; token names hold no blanks: did you mean " + trimmed + "?";
  }
  const std::size_t section = SectionOf(name);
  if (section != kNone) {
    return "; it has a section at line " + grammarFindings.LineOf(section) +
           " but is missing from the token list: add <item>" + name + "</item> to it";
  }
  const std::string_view file = grammarFindings.Bytes();
  if (map.tokenListBegin != kNone) {
    const std::size_t mention =
        CTagFile_Manager::Find(file.substr(0, map.tokenListEnd), name, map.tokenListBegin);
    if (mention != kNone) {
      return "; the token list holds it at line " + grammarFindings.LineOf(mention) +
             " inside another item: close that item with </item>";
    }
  }
  std::string nearest;
  std::size_t best = std::max<std::size_t>(1, std::min<std::size_t>(2, name.size() / 3)) + 1;
  for (const auto& [listed, tree] : byName) {
    const std::size_t distance = COutline_Checker::Distance(listed, name);
    if (distance < best) {
      best = distance;
      nearest = listed;
    }
  }
  if (!nearest.empty()) return "; did you mean " + nearest + "?";
  (void)findings;
  return "; add <item>" + name + "</item> to the token list and a section " + name +
         "<item>...</item>" + COutline_Checker::ClosingName(name) + " to the expansion list";
}

bool CGeneration_Checker::CAnalysis::ReportSwallowed(const std::string& name) {
  // A token-list item left open takes the next token into its own name.
  const std::string_view file = grammarFindings.Bytes();
  if (map.tokenListBegin == kNone || name.empty()) return false;
  const std::size_t mention =
      CTagFile_Manager::Find(file.substr(0, map.tokenListEnd), name, map.tokenListBegin);
  if (mention == kNone) return false;
  const std::size_t open = file.rfind("<item>", mention);
  if (open == kNone || open < map.tokenListBegin) return false;
  const std::size_t close = CTagFile_Manager::Find(file, "</item>", open);
  if (close != kNone && close < mention) return false;
  if (!reportedNames.insert("<item>@" + std::to_string(open)).second) return true;
  grammarFindings.Add(Severity::kError, open, open + 5, "<item>", "unclosed-item",
                      "this <item> holding " + name +
                          " is not closed before the next <item> or </tokenlist>, so " + name +
                          " is not listed: add </item> after it");
  return true;
}

void CGeneration_Checker::CAnalysis::DescribeUnknown(const std::string& name, std::string& check,
                                                     std::string& message,
                                                     CFindings& findings) const {
  if (name.size() > 2 && name[1] == '/') {
    std::string nearest;
    std::size_t best = 3;
    std::vector<std::string> closings = {"</item>"};
    for (const CTree& tree : trees) closings.push_back(COutline_Checker::ClosingName(tree.name));
    for (const std::string& closing : closings) {
      const std::size_t distance = COutline_Checker::Distance(closing, name);
      if (distance < best) {
        best = distance;
        nearest = closing;
      }
    }
    check = "mistyped-tag";
    message = name + " closes nothing, so it is read as a token" +
              (nearest.empty() ? std::string(": remove it") : "; did you mean " + nearest + "?");
    return;
  }
  check = "unknown-token";
  message = name + " is not a token of the grammar" + UnknownHint(name, findings);
}

void CGeneration_Checker::CAnalysis::ReportUnknown(const CRef& ref) {
  if (!reportedNames.insert(ref.name).second) return;
  if (ref.name == "<item>" || ref.name == "</item>") {
    if (!reportedUnclosed) {
      reportedUnclosed =
          CGrammar_Checker::ReportUnclosedItem(grammarFindings, map, map.tokens.size());
    }
    if (reportedUnclosed) return;
  }
  if (ReportSwallowed(ref.name)) return;
  std::string check;
  std::string message;
  DescribeUnknown(ref.name, check, message, grammarFindings);
  if (ref.offset == kNone) {
    grammarFindings.AddFile(Severity::kError, check, message).subject = ref.name;
  } else {
    grammarFindings.Add(Severity::kError, ref.offset, ref.offset + ref.name.size() - 1, ref.name,
                        check, message);
  }
}

void CGeneration_Checker::CAnalysis::ReportEmpty(std::size_t t) {
  if (reportedTree[t] != 0) return;
  reportedTree[t] = 1;
  const std::string& name = trees[t].name;
  const std::string message = "the section " + name + " has no items, so " + name +
                              " has nothing to expand to: add <item>...</item> to it";
  const std::size_t at = Heading(t);
  if (at == kNone) {
    grammarFindings.AddFile(Severity::kError, "empty-section", message).subject = name;
  } else {
    grammarFindings.Add(Severity::kError, at, at + name.size() - 1, name, "empty-section", message);
  }
}

void CGeneration_Checker::CAnalysis::ReportNeverFinishes(std::size_t t) {
  if (reportedTree[t] != 0) return;
  reportedTree[t] = 1;
  const std::string& name = trees[t].name;
  const std::string message = name + " never finishes: every expansion of it leads back to " +
                              "itself; give it an expansion that ends in plain text";
  const std::size_t at = Heading(t);
  if (at == kNone) {
    grammarFindings.AddFile(Severity::kError, "never-finishes", message).subject = name;
  } else {
    grammarFindings.Add(Severity::kError, at, at + name.size() - 1, name, "never-finishes",
                        message);
  }
}

void CGeneration_Checker::CAnalysis::WarnAboutGrowth() {
  // Mean number of uses of each tree in one expansion of another: a branching process
  // that on average makes at least one more copy of its own recursion never dies out.
  const std::size_t count = trees.size();
  std::vector<std::vector<std::pair<std::size_t, double>>> edges(count);
  for (std::size_t t = 0; t < count; ++t) {
    if (reached[t] == 0 || trees[t].expansions.empty() || canFinish[t] == 0) continue;
    std::map<std::size_t, double> mean;
    const double share = 1.0 / static_cast<double>(trees[t].expansions.size());
    for (const CExpansion& expansion : trees[t].expansions) {
      for (const CRef& ref : expansion.refs) {
        if (ref.tree != kMissing) mean[static_cast<std::size_t>(ref.tree)] += share;
      }
    }
    edges[t].assign(mean.begin(), mean.end());
  }
  // Strongly connected parts (Kosaraju, with explicit stacks).
  std::vector<std::size_t> order;
  std::vector<char> seen(count, 0);
  for (std::size_t s = 0; s < count; ++s) {
    if (seen[s] != 0) continue;
    std::vector<std::pair<std::size_t, std::size_t>> stack = {{s, 0}};
    seen[s] = 1;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < edges[node].size()) {
        const std::size_t to = edges[node][next++].first;
        if (seen[to] == 0) {
          seen[to] = 1;
          stack.push_back({to, 0});
        }
      } else {
        order.push_back(node);
        stack.pop_back();
      }
    }
  }
  std::vector<std::vector<std::size_t>> reverse(count);
  for (std::size_t t = 0; t < count; ++t) {
    for (const auto& [to, weight] : edges[t]) reverse[to].push_back(t);
  }
  std::vector<int> part(count, -1);
  int parts = 0;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (part[*it] >= 0) continue;
    std::vector<std::size_t> stack = {*it};
    part[*it] = parts;
    while (!stack.empty()) {
      const std::size_t node = stack.back();
      stack.pop_back();
      for (const std::size_t from : reverse[node]) {
        if (part[from] < 0) {
          part[from] = parts;
          stack.push_back(from);
        }
      }
    }
    ++parts;
  }
  std::vector<std::vector<std::size_t>> members(static_cast<std::size_t>(parts));
  for (std::size_t t = 0; t < count; ++t) members[static_cast<std::size_t>(part[t])].push_back(t);
  for (const std::vector<std::size_t>& group : members) {
    const std::size_t first = group.front();
    if (reached[first] == 0 || canFinish[first] == 0) continue;
    // Power iteration on (M + I) / 2, which has the same leading vector and no period.
    std::map<std::size_t, double> x;
    for (const std::size_t t : group) x[t] = 1.0;
    double low = 0.0;
    double high = 0.0;
    for (int iteration = 0; iteration < 400; ++iteration) {
      std::map<std::size_t, double> y;
      for (const std::size_t t : group) {
        double sum = 0.0;
        for (const auto& [to, weight] : edges[t]) {
          if (part[to] == part[t]) sum += weight * x[to];
        }
        y[t] = sum;
      }
      low = INFINITY;
      high = 0.0;
      double largest = 0.0;
      for (const std::size_t t : group) {
        const double ratio = y[t] / x[t];
        low = std::min(low, ratio);
        high = std::max(high, ratio);
        y[t] = (y[t] + x[t]) / 2;
        largest = std::max(largest, y[t]);
      }
      for (const std::size_t t : group) x[t] = y[t] / largest;
      if (high - low < 1e-9) break;
    }
    const double rate = (low + high) / 2;
    if (rate < 1.0 - 1e-6) continue;
    // Each member is named: a run may cycle through some of them and never meet the others.
    for (const std::size_t member : group) {
      if (reached[member] == 0) continue;
      grown[member] = 1;
      const std::string& name = trees[member].name;
      const std::string message =
          name + " expands to its own recursion " + OneDecimal(rate) +
          " times on average, so some seeds may run past the generation limits: give it more "
          "expansions that end in plain text";
      const std::size_t at = Heading(member);
      if (at == kNone) {
        grammarFindings.AddFile(Severity::kWarning, "growing-recursion", message).subject = name;
      } else {
        grammarFindings.Add(Severity::kWarning, at, at + name.size() - 1, name, "growing-recursion",
                            message);
      }
    }
  }
}

void CGeneration_Checker::CAnalysis::MeanSizes() {
  // Expected tokens expanded and bytes written by one random expansion of each tree, by
  // value iteration; a recursion that grows never settles and ends at the cap.
  constexpr double kCap = 1e30;
  meanTokens.assign(trees.size(), 0.0);
  meanBytes.assign(trees.size(), 0.0);
  for (int round = 0; round < 200; ++round) {
    bool changed = false;
    for (std::size_t t = 0; t < trees.size(); ++t) {
      if (trees[t].expansions.empty()) continue;
      double tokens = 0.0;
      double bytes = 0.0;
      for (const CExpansion& expansion : trees[t].expansions) {
        bytes += static_cast<double>(expansion.literalBytes);
        for (const CRef& ref : expansion.refs) {
          if (ref.tree == kMissing) continue;
          tokens += meanTokens[static_cast<std::size_t>(ref.tree)];
          bytes += meanBytes[static_cast<std::size_t>(ref.tree)];
        }
      }
      const double share = 1.0 / static_cast<double>(trees[t].expansions.size());
      tokens = std::min(kCap, 1.0 + tokens * share);
      bytes = std::min(kCap, bytes * share);
      if (tokens > meanTokens[t] * (1 + 1e-9) || bytes > meanBytes[t] * (1 + 1e-9)) changed = true;
      meanTokens[t] = tokens;
      meanBytes[t] = bytes;
    }
    if (!changed) break;
  }
}

void CGeneration_Checker::CAnalysis::WarnAboutUnused(const CGrammar_Map& listed) {
  if (!mappedTrees) return;
  for (std::size_t t = 0; t < trees.size(); ++t) {
    if (used[t] != 0 || Resolve(trees[t].name) != static_cast<int>(t)) continue;
    const CGrammar_Map::CItem& item = listed.tokens[t].listItem;
    grammarFindings.Add(Severity::kWarning, item.begin, item.end - 1, trees[t].name, "unused-token",
                        trees[t].name + " is listed but nothing in the template reaches it");
  }
}

CGeneration_Checker::CGeneration_Checker(const CGrammar& grammar, const CGrammar_Map& grammarMap,
                                         CFindings& grammarFindings, const Limits& limits)
    : analysis(std::make_unique<CAnalysis>(grammar, grammarMap, grammarFindings, limits)) {}

CGeneration_Checker::~CGeneration_Checker() = default;

void CGeneration_Checker::CheckAllTokens() {
  for (std::size_t t = 0; t < analysis->trees.size(); ++t) {
    if (analysis->Resolve(analysis->trees[t].name) == static_cast<int>(t)) {
      analysis->Reach(static_cast<int>(t));
    }
  }
  analysis->WarnAboutGrowth();
}

namespace {

struct CBinding {
  bool systematic = false;
  int tree = kMissing;  // the systematic target
  std::uint32_t counter = 0;
  bool mayBeEmpty = false;  // the named value
};

bool IsLowerKeyword(const std::string& keyword, std::string& lower) {
  lower.clear();
  for (const char c : keyword) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "named" || lower == "systematic";
}

}  // namespace

void CGeneration_Checker::CheckTemplate(const CTemplate& body, const CTemplate_Map& bodyMap,
                                        CFindings& templateFindings) {
  CAnalysis& a = *analysis;
  const std::uint32_t count = body.GetSegmentCount();
  const bool mapped = bodyMap.segments.size() == count;
  const std::string_view file = templateFindings.Bytes();
  std::map<std::string, CBinding> bindings;
  bool mayBeEmpty = true;
  bool reachedEnd = true;
  const auto report = [&](std::uint32_t i, const std::string& token, std::string check,
                          std::string message) {
    if (mapped) {
      // A compound token's target is pointed at within it.
      const CTemplate_Map::CPlace& place = bodyMap.segments[i];
      const std::string_view written = file.substr(place.begin, place.end - place.begin);
      const std::size_t within = written == token ? 0 : written.rfind(token);
      const std::size_t first = place.begin + (within == kNone ? 0 : within);
      const std::size_t last = within == kNone ? place.end - 1 : first + token.size() - 1;
      templateFindings.Add(Severity::kError, first, last, token, std::move(check),
                           std::move(message));
    } else {
      templateFindings.AddFile(Severity::kError, std::move(check), std::move(message)).subject =
          token;
    }
  };
  // What the body costs on average, and the token that costs most.
  double totalTokens = 0.0;
  double totalBytes = 0.0;
  int biggest = kMissing;
  std::uint32_t biggestAt = 0;
  const auto account = [&](int tree, std::uint32_t i) {
    const auto t = static_cast<std::size_t>(tree);
    totalTokens += a.meanTokens[t];
    totalBytes += a.meanBytes[t];
    if (biggest == kMissing || a.meanTokens[t] > a.meanTokens[static_cast<std::size_t>(biggest)]) {
      biggest = tree;
      biggestAt = i;
    }
  };
  // A random expansion of a tree: false when no choice lets the text go on.
  const auto expandRandom = [&](int tree) {
    a.Reach(tree);
    return a.CanFinish(tree);
  };
  const auto expandNumbered = [&](std::uint32_t i, const std::string& token, int tree,
                                  std::uint32_t number, bool& empty) {
    const EState result = a.Simulate(tree, number, empty);
    if (result == kLoop) {
      report(i, token, "never-finishes",
             token + " never finishes here: with expansion number " + std::to_string(number) +
                 " it leads back to itself; give the tokens it reaches more expansions, or "
                 "expansions in another order");
    }
    return result == kOk;
  };
  const auto unknown = [&](std::uint32_t i, const std::string& token) {
    // An alias used before its binding is expanded from the grammar, which lacks it.
    for (std::uint32_t later = i + 1; later < count; ++later) {
      const CSegment segment = body.GetSegment(static_cast<std::int32_t>(later));
      const std::string text(segment.Text());
      if (segment.IsLiteral() || !CTagFile_Manager::IsCompoundToken(text)) continue;
      if (CTagFile_Manager::GetCompoundAlias(text) != token) continue;
      const std::string where =
          mapped ? " at line " + templateFindings.LineOf(bodyMap.segments[later].begin) : "";
      report(i, token, "alias-before-binding",
             token + " is used before " + text + where +
                 " binds it, and the grammar has no token " + token +
                 ": move the compound token before its first use");
      return;
    }
    if (a.ReportSwallowed(token)) return;
    std::string check;
    std::string message;
    a.DescribeUnknown(token, check, message, templateFindings);
    report(i, token, check, message);
  };

  for (std::uint32_t i = 0; i < count && reachedEnd; ++i) {
    const CSegment segment = body.GetSegment(static_cast<std::int32_t>(i));
    if (segment.IsLiteral()) {
      mayBeEmpty = mayBeEmpty && segment.Text().empty();
      totalBytes += static_cast<double>(segment.Text().size());
      continue;
    }
    const std::string token(segment.Text());
    if (CTagFile_Manager::IsCompoundToken(token)) {
      const std::string keyword = CTagFile_Manager::GetCompoundKeyword(token);
      const std::string alias = CTagFile_Manager::GetCompoundAlias(token);
      const std::string target = CTagFile_Manager::GetCompoundTarget(token);
      std::string lower;
      if (keyword != "named" && keyword != "systematic") {
        report(i, token, "unknown-keyword",
               IsLowerKeyword(keyword, lower)
                   ? "keywords are lower case: write " + lower + " instead of " + keyword
                   : "\"" + keyword +
                         "\" is no keyword: a compound token begins with named or "
                         "systematic, as in <named<hero><name>>");
        reachedEnd = false;
        break;
      }
      const int tree = a.Resolve(target);
      if (tree == kMissing) {
        unknown(i, target);
        reachedEnd = false;
        break;
      }
      CBinding binding;
      bool empty = false;
      account(tree, i);
      if (keyword == "systematic") {
        binding.systematic = true;
        binding.tree = tree;
        if (!expandNumbered(i, token, tree, 0, empty)) reachedEnd = false;
      } else {
        if (!expandRandom(tree)) reachedEnd = false;
        empty = a.CanEmpty(tree);
        binding.mayBeEmpty = empty;
      }
      mayBeEmpty = mayBeEmpty && empty;
      bindings[alias] = binding;
      continue;
    }
    if (!CTagFile_Manager::IsSimpleToken(token)) {
      if (token == "<") {
        std::size_t stray = kNone;
        if (mapped) {
          const std::size_t at = bodyMap.segments[i].begin;
          for (std::size_t k = bodyMap.bodyBegin; k < at; ++k) {
            if (file[k] == '>') stray = k;
          }
        }
        if (stray != kNone) {
          templateFindings.Add(
              Severity::kError, stray, stray, ">", "stray-bracket",
              "this \">\" has no \"<\" before it, so the \"<\" at line " +
                  templateFindings.LineOf(bodyMap.segments[i].begin) + ", column " +
                  std::to_string(templateFindings.At(bodyMap.segments[i].begin).column) +
                  " is read as a token by itself: prose cannot hold \">\" "
                  "before \"<\"");
        } else {
          report(i, token, "stray-bracket",
                 "this \"<\" is read as a token by itself: prose cannot hold \">\" before \"<\"");
        }
      } else {
        report(i, token, "bad-token",
               token +
                   " is neither a simple token such as <noun> nor a compound token such "
                   "as <named<hero><noun>>");
      }
      reachedEnd = false;
      break;
    }
    const auto bound = bindings.find(token);
    if (bound != bindings.end()) {
      CBinding& binding = bound->second;
      if (!binding.systematic) {
        mayBeEmpty = mayBeEmpty && binding.mayBeEmpty;
        continue;
      }
      ++binding.counter;
      account(binding.tree, i);
      bool empty = false;
      if (!expandNumbered(i, token, binding.tree, binding.counter, empty)) reachedEnd = false;
      mayBeEmpty = mayBeEmpty && empty;
      continue;
    }
    const int tree = a.Resolve(token);
    if (tree == kMissing) {
      unknown(i, token);
      reachedEnd = false;
      break;
    }
    account(tree, i);
    if (!expandRandom(tree)) reachedEnd = false;
    mayBeEmpty = mayBeEmpty && a.CanEmpty(tree);
  }
  if (reachedEnd && mayBeEmpty) {
    const std::size_t at = bodyMap.bodyBegin == kNone ? 0 : bodyMap.bodyBegin;
    templateFindings.Add(Severity::kError, at, at, "", "empty-text",
                         "the body can generate an empty text, which tarv reports as a "
                         "generation error: give it some plain text");
  }
  a.WarnAboutGrowth();
  const double tokenBound = static_cast<double>(a.limits.maxTokenExpansions) / 16;
  const double byteBound = static_cast<double>(a.limits.maxTextBytes) / 16;
  if (reachedEnd && biggest != kMissing && a.grown[static_cast<std::size_t>(biggest)] == 0 &&
      (totalTokens > tokenBound || totalBytes > byteBound)) {
    const std::string& name = a.trees[static_cast<std::size_t>(biggest)].name;
    const std::string message = "the text takes about " + OneDecimal(totalTokens) +
                                " token expansions and " + OneDecimal(totalBytes) +
                                " bytes on average, most of them through " + name +
                                ", so some seeds may run past the generation limits (" +
                                std::to_string(a.limits.maxTokenExpansions) + " expansions, " +
                                std::to_string(a.limits.maxTextBytes) + " bytes)";
    if (mapped) {
      const CTemplate_Map::CPlace& place = bodyMap.segments[biggestAt];
      templateFindings.Add(Severity::kWarning, place.begin, place.end - 1, name, "large-expansion",
                           message);
    } else {
      templateFindings.AddFile(Severity::kWarning, "large-expansion", message).subject = name;
    }
  }
  // A body that stops early leaves later tokens unreached for a reason already reported.
  if (reachedEnd) a.WarnAboutUnused(a.map);
}

}  // namespace Tarv
