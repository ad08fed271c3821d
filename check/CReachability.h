// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

namespace Tarv {

class CFixed_Points;
class CGrammar;
class CGrammar_Reports;

// The tokens that random expansion can reach from the roots it is given, reporting on the
// way each failure some choice of expansions meets: a section with no items, a token that
// never finishes, a token the grammar lacks. An expansion is followed up to its first
// token that cannot finish, since generation stops there. Each token is expanded once:
// linear in the grammar's segments.
class CReachability {
 public:
  CReachability(const CGrammar& grammar, const CFixed_Points& points, CGrammar_Reports& reports);

  void Reach(std::uint32_t root);
  // A token that a walk used without reaching it at random (a systematic use).
  void MarkUsed(std::uint32_t tree) { used[tree] = 1; }

  bool Reached(std::uint32_t tree) const { return reached[tree] != 0; }
  bool Used(std::uint32_t tree) const { return used[tree] != 0; }

 private:
  void Expand(std::uint32_t tree, std::vector<std::uint32_t>& pending);

  const CGrammar& grammar;
  const CFixed_Points& points;
  CGrammar_Reports& reports;
  std::vector<std::uint8_t> reached;
  std::vector<std::uint8_t> used;
};

}  // namespace Tarv
