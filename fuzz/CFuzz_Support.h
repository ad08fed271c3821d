// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Tarv {

class CGrammar;
class CTemplate;

namespace Fuzzing {

// A file that lives in memory only, so that a harness hands the managers a real file name
// for every input without touching the disk. Its name is /proc/self/fd/N.
class CMemory_File {
 public:
  CMemory_File();
  CMemory_File(const CMemory_File&) = delete;
  CMemory_File& operator=(const CMemory_File&) = delete;

  // Replaces the whole content.
  void Set(std::string_view bytes);
  const std::string& Name() const { return name; }

 private:
  int descriptor;
  std::string name;
};

// Reports a broken property with the input that broke it, then aborts, which libFuzzer
// records as a crash with the input saved.
void Require(bool condition, const char* property);

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One-line dumps, e.g. "[tree:<noun>|[lit:dog]|[lit:big ][tok:<noun>]]".
std::string DumpGrammar(const CGrammar& grammar);
// The expansions of one tree, as in DumpGrammar: "|[lit:dog]|[lit:big ][tok:<noun>]".
std::string DumpExpansions(const CGrammar& grammar, std::int32_t tree);
std::string DumpTemplate(const CTemplate& source);

}  // namespace Fuzzing
}  // namespace Tarv
