// SPDX-License-Identifier: MIT
#include "gen/CText_Pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace Tarv {

namespace {

// About one pipe buffer: large enough that writing costs few system calls, small enough
// that all chunks in flight stay within a few MiB.
constexpr std::uint64_t kChunkBytes = 64 * 1024;
// Before any text has been measured, chunks are kept short so that every thread starts.
constexpr std::uint64_t kFirstChunkTexts = 4;
constexpr std::uint64_t kMaxChunkTexts = 4096;

struct CChunk {
  enum class EState : std::uint8_t { kFree, kClaimed, kReady };
  EState state = EState::kFree;
  std::uint64_t sequence = 0;
  std::uint32_t first = 0;
  std::uint32_t count = 0;  // texts whose records are in `bytes`
  std::string bytes;
  std::exception_ptr failure;  // why text first + count failed, when one did
};

}  // namespace

// What the generating threads and the handing thread share; every field but `stop` and a
// claimed chunk's contents is guarded by `mutex`.
struct CText_Pipeline::CShared {
  CShared(const CRange& texts, std::size_t chunkCount)
      : range(texts), chunks(chunkCount), nextIndex(texts.first), end(texts.first + texts.count) {}

  CChunk& Slot(std::uint64_t sequence) { return chunks[sequence % chunks.size()]; }
  bool AllClaimed() const { return nextIndex == end; }

  // Sizes the next chunk from the texts measured so far.
  std::uint32_t NextChunkTexts() const {
    std::uint64_t texts = kFirstChunkTexts;
    if (measuredTexts > 0) {
      texts = measuredBytes == 0 ? kMaxChunkTexts : kChunkBytes * measuredTexts / measuredBytes;
    }
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(texts, 1, kMaxChunkTexts));
  }

  CChunk& Claim() {
    CChunk& chunk = Slot(nextSequence);
    chunk.state = CChunk::EState::kClaimed;
    chunk.sequence = nextSequence++;
    chunk.failure = nullptr;
    chunk.first = static_cast<std::uint32_t>(nextIndex);
    chunk.count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(NextChunkTexts(), end - nextIndex));
    nextIndex += chunk.count;
    return chunk;
  }

  const CRange range;
  std::mutex mutex;
  std::condition_variable chunkReady;
  std::condition_variable chunkFree;
  std::vector<CChunk> chunks;
  std::uint64_t nextIndex;
  const std::uint64_t end;
  std::uint64_t nextSequence = 0;
  std::uint64_t measuredTexts = 0;
  std::uint64_t measuredBytes = 0;
  std::atomic<bool> stop = false;
};

namespace {

// Ends the generating threads however Run leaves; declared after them, so it runs first.
class CStop_On_Exit {
 public:
  CStop_On_Exit(std::atomic<bool>& stopFlag, std::mutex& mutex, std::condition_variable& wake)
      : stop(stopFlag), lock(mutex), cv(wake) {}
  ~CStop_On_Exit() {
    {
      const std::lock_guard guard(lock);
      stop = true;
    }
    cv.notify_all();
  }
  CStop_On_Exit(const CStop_On_Exit&) = delete;
  CStop_On_Exit& operator=(const CStop_On_Exit&) = delete;

 private:
  std::atomic<bool>& stop;
  std::mutex& lock;
  std::condition_variable& cv;
};

CText_Pipeline::CFailure FailureOf(const CChunk& chunk) {
  try {
    std::rethrow_exception(chunk.failure);
  } catch (const Error& error) {
    return {chunk.first + chunk.count, error.Diagnostics(), error.what()};
  }
}

}  // namespace

CText_Pipeline::CText_Pipeline(Program compiled, Limits textLimits, CRecord_Format recordFormat,
                               unsigned jobCount)
    : program(std::move(compiled)),
      limits(textLimits),
      format(std::move(recordFormat)),
      jobs(std::max(1U, jobCount)) {}

void CText_Pipeline::Generate(CShared& shared) const {
  // Built with the first text, inside its try: a failure to build it (no memory) is that
  // text's failure, handed on in order, not an exception that ends the thread and the program.
  std::optional<Generator> generator;
  std::unique_lock lock(shared.mutex);
  for (;;) {
    shared.chunkFree.wait(lock, [&] {
      return shared.stop || shared.AllClaimed() ||
             shared.Slot(shared.nextSequence).state == CChunk::EState::kFree;
    });
    if (shared.stop || shared.AllClaimed()) return;
    CChunk& chunk = shared.Claim();
    lock.unlock();
    const std::uint32_t planned = chunk.count;
    chunk.bytes.clear();
    for (chunk.count = 0; chunk.count < planned && !shared.stop; ++chunk.count) {
      const std::uint32_t index = chunk.first + chunk.count;
      try {
        if (!generator) generator.emplace(program, shared.range.seed, limits);
        const std::string text = generator->TextAt(index);
        format.Append(chunk.bytes, index, EffectiveSeed(shared.range.seed, index), text);
      } catch (...) {
        chunk.failure = std::current_exception();
        break;
      }
    }
    lock.lock();
    chunk.state = CChunk::EState::kReady;
    shared.measuredTexts += chunk.count;
    shared.measuredBytes += chunk.bytes.size();
    shared.chunkReady.notify_one();
  }
}

std::optional<CText_Pipeline::CFailure> CText_Pipeline::Run(const CRange& range,
                                                            const CSink& sink) const {
  if (range.count == 0) return std::nullopt;
  const unsigned threads = std::min<unsigned>(jobs, range.count);
  CShared shared(range, 2 * threads + 2);
  std::vector<std::jthread> workers;
  const CStop_On_Exit stopOnExit(shared.stop, shared.mutex, shared.chunkFree);
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back([&] { Generate(shared); });
  for (std::uint64_t sequence = 0;; ++sequence) {
    CChunk* chunk = nullptr;
    {
      std::unique_lock lock(shared.mutex);
      shared.chunkReady.wait(lock, [&] {
        const CChunk& slot = shared.Slot(sequence);
        return (slot.state == CChunk::EState::kReady && slot.sequence == sequence) ||
               (sequence == shared.nextSequence && shared.AllClaimed());
      });
      if (sequence == shared.nextSequence) return std::nullopt;
      chunk = &shared.Slot(sequence);
    }
    const bool more = sink(chunk->bytes, chunk->count);
    if (chunk->failure) return FailureOf(*chunk);
    if (!more) return std::nullopt;
    {
      const std::lock_guard lock(shared.mutex);
      chunk->state = CChunk::EState::kFree;
      chunk->bytes.clear();
    }
    shared.chunkFree.notify_one();  // one freed slot lets one thread claim a chunk
  }
}

}  // namespace Tarv
