// SPDX-License-Identifier: MIT
#include "fuzz/CFuzz_Support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "grammar/CGrammar.h"
#include "template/CTemplate.h"

namespace Tarv::Fuzzing {

namespace {

// Gives fuzz harnesses an in-memory file to refill for each input, and flattens grammars and
// templates into single strings. The dumps walk trees, expansions and segments by index, so order
// shows in the result. Each segment is marked as literal or token, which keeps a literal that
// spells a tag apart from the tag itself.
void DumpSegment(std::string& out, const CSegment& segment) {
  out += segment.IsLiteral() ? "[lit:" : "[tok:";
  out += segment.Text();
  out += ']';
}

}  // namespace

CMemory_File::CMemory_File() : descriptor(memfd_create("tarv_fuzz", 0)) {
  Require(descriptor >= 0, "memfd_create works");
  name = "/proc/self/fd/" + std::to_string(descriptor);
}

void CMemory_File::Set(std::string_view bytes) {
  // Without this, an input shorter than the last one would leave the old tail in the file.
  Require(ftruncate(descriptor, 0) == 0, "the memory file can be emptied");
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = pwrite(descriptor, bytes.data() + written, bytes.size() - written,
                                 static_cast<off_t>(written));
    // pwrite may take fewer bytes than asked, so the loop goes on from the new offset. A count of
    // 0 must fail too, or the loop would never end.
    Require(count > 0, "the memory file can be written");
    written += static_cast<std::size_t>(count);
  }
}

void Require(bool condition, const char* property) {
  if (!condition) {
    std::fprintf(stderr, "\nBroken property: %s\n", property);
    std::abort();
  }
}

std::string DumpExpansions(const CGrammar& grammar, std::int32_t t) {
  std::string out;
  const CToken_Tree tree = grammar.GetTokenTree(t);
  const auto expansions = static_cast<std::int32_t>(tree.GetExpansionCount());
  for (std::int32_t e = 0; e < expansions; ++e) {
    const CExpansion_Node expansion = tree.GetExpansion(e);
    // The bar precedes every expansion, so a tree with none gives "" and one with a single empty
    // expansion gives "|".
    out += '|';
    const auto segments = static_cast<std::int32_t>(expansion.GetSegmentCount());
    for (std::int32_t s = 0; s < segments; ++s) DumpSegment(out, expansion.GetSegment(s));
  }
  return out;
}

std::string DumpGrammar(const CGrammar& grammar) {
  std::string out;
  const auto trees = static_cast<std::int32_t>(grammar.GetTokenTreeCount());
  for (std::int32_t t = 0; t < trees; ++t) {
    out += "[tree:";
    out += grammar.GetTokenTree(t).Name();
    out += DumpExpansions(grammar, t);
    out += ']';
  }
  return out;
}

std::string DumpTemplate(const CTemplate& source) {
  std::string out = "[grammar:" + source.grammarFileName + "]";
  const auto segments = static_cast<std::int32_t>(source.GetSegmentCount());
  for (std::int32_t s = 0; s < segments; ++s) DumpSegment(out, source.GetSegment(s));
  return out;
}

}  // namespace Tarv::Fuzzing
