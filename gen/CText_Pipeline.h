// SPDX-License-Identifier: MIT
#pragma once

#include <tarv/tarv.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gen/CRecord_Format.h"

namespace Tarv {

// Generates texts of one seed on several threads and hands their records on in index
// order, so that the bytes are the same whatever the number of threads. Texts go in chunks
// of about 64 KiB, and only a few chunks per thread exist at once; a text larger than a
// chunk ends its chunk and is written from its thread's generator, which makes no other
// until then. So memory stays within about one text per thread, plus a few MiB, whatever
// the count.
class CText_Pipeline {
 public:
  struct CRange {
    std::uint32_t seed = 0;
    std::uint32_t first = 0;  // first + count must not pass 2^31
    std::uint32_t count = 0;
  };
  struct CFailure {
    std::uint32_t index = 0;  // the text that failed
    std::vector<Diagnostic> diagnostics;
    std::string message;
  };
  // Takes the records of consecutive texts and how many texts they hold, on the thread that
  // called Run. Returning false ends the run.
  using CSink = std::function<bool(std::string_view records, std::uint32_t texts)>;

  CText_Pipeline(Program program, Limits limits, CRecord_Format format, unsigned jobs);

  // Generates the texts of `range` and gives their records to `sink`, in index order. When
  // a text fails to generate, the texts before it have all been given and none after it,
  // and its failure is returned. Rethrows any other failure of a generating thread.
  std::optional<CFailure> Run(const CRange& range, const CSink& sink) const;
  // Called, before any text, when some of the threads wanted could not start; the run then
  // goes on with the others. Run throws the system's error when none could.
  void OnUnstartedThreads(std::function<void(unsigned unstarted, unsigned wanted)> notice) {
    onUnstarted = std::move(notice);
  }

 private:
  struct CShared;
  struct CChunk;
  void Generate(CShared& shared) const;
  void StartWorkers(CShared& shared, std::vector<std::jthread>& workers, unsigned threads) const;
  // Generates the chunk's texts into it, ending early after a large text or once the
  // records fill a chunk.
  void Fill(CShared& shared, CChunk& chunk, std::optional<Generator>& generator) const;
  bool Hand(const CChunk& chunk, std::uint32_t seed, const CSink& sink) const;
  std::uint64_t HeldBytes(const CChunk& chunk) const;
  static CFailure FailureOf(const CChunk& chunk);

  Program program;
  Limits limits;
  CRecord_Format format;
  unsigned jobs;
  std::function<void(unsigned, unsigned)> onUnstarted;
};

}  // namespace Tarv
