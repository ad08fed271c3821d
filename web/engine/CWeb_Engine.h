// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace Tarv {

// The playground's one request to the library: check a template and the grammar held in the
// grammar editor, and generate texts first .. first+count-1 of a seed. The page runs it in
// WebAssembly, in a worker.
//
// The answer is one line of JSON, then the texts' bytes one after another:
//   {"grammarName":"letter.grammar","diagnostics":[{"editor":"template","severity":"error",
//    "line":3,"column":5,"endLine":3,"endColumn":9,"subject":"<x>","check":"unknown-token",
//    "message":"..."}],"texts":[612,598],"lengths":[612,598],"failure":null}\n<612 bytes>
//    <598 bytes>
// "texts" holds the byte length of each text written, its first `keptBytes` bytes at most;
// "lengths" the whole length of each; "failure" is null, or says why the files fail
// ({"index":null,...}) or which text failed to generate ({"index":7,...}), and no text after
// it is written; when a text failed, "ranOut":"limits" says that it ran past the generation
// limits (the files passed every check, and the checks report every other way a text can
// fail). The engine holds one whole text at a time: the page keeps what it shows
// of each, and asks for whole texts one by one to download them.
//
// With `traces`, the header also holds "traces": for each text written, the records of its
// trace that begin within its kept bytes (Generator::TracedAt), each as an array
//   [begin, end, token, item, line, column, depth, named, repeats, systematic]
// with null for what does not apply (a repeat has no item, line or column), a record of
// depth 0 followed by where its token of the template's body stands: its line, its column
// and its length, in bytes, [..., systematic, templateLine, templateColumn, templateLength];
// and
// "tracesComplete": for each text, whether its trace holds every record. With `usageTexts`,
// "usage" counts the items chosen in texts first .. first+usageTexts-1 (Generator::
// CountUsage): [token, item, line, column, count] for each item the template can reach.
class CWeb_Engine {
 public:
  static constexpr std::uint32_t kWholeText = 0xFFFFFFFF;  // as keptBytes: every byte

  struct CRequest {
    std::string templateName;
    std::string templateBytes;
    std::string grammarBytes;
    std::uint32_t seed = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 1;
    std::uint32_t keptBytes = kWholeText;  // of each text, in the answer
    bool traces = false;
    std::uint32_t usageTexts = 0;
  };
  // A trace of the page's shown bytes holds at most this many records, so that its answer
  // stays within what the page can take in its time budget.
  static constexpr std::size_t kMaxTraceRecords = 200'000;

  // Keeps its reading of the last pair, so that other texts of the same files are made
  // without reading and checking them again; one thread at a time.
  static std::string Run(const CRequest& request);
  // Reads and checks the request's files as Run would, and keeps the reading for it: the
  // worker calls it first, so that the page knows when what is left is generation. Whatever
  // fails here, Run meets again and answers.
  static void Read(const CRequest& request) noexcept;
};

}  // namespace Tarv
