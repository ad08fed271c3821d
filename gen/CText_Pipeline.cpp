// SPDX-License-Identifier: MIT
#include "gen/CText_Pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace Tarv {

namespace {

// About one pipe buffer: large enough that writing costs few system calls, small enough
// that all chunks in flight stay within a few MiB.
constexpr std::uint64_t kChunkBytes = 64 * 1024;
// A chunk sized from the texts measured so far ends early only past twice its aim, so that
// the usual one does not leave a tail of a few texts to be claimed on its own.
constexpr std::uint64_t kChunkEndBytes = 2 * kChunkBytes;
constexpr std::uint64_t kMaxChunkTexts = 4096;
// A chunk's buffer that one large record grew past this is given back once written, so
// that every slot does not keep the capacity of the largest text.
constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;
// Once a text of this size is seen, texts are made one at a time while the one before is
// written: two texts in memory, whatever --jobs is, so that memory stays within twice that
// of one job. Smaller texts are made by every job.
constexpr std::uint64_t kLargeTextBytes = std::uint64_t{1} << 20;
constexpr unsigned kLargeTextsInFlight = 2;

// Texts not claimed yet: the range past every claim, and the tails of chunks that ended
// early, which go first so that the writer never waits behind a text nobody makes.
struct CPending {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

}  // namespace

struct CText_Pipeline::CChunk {
  enum class EState : std::uint8_t { kFree, kClaimed, kReady };
  EState state = EState::kFree;
  std::uint64_t claim = 0;  // which claim of the slot this is, so a worker knows its own
  std::uint32_t first = 0;
  std::uint32_t count = 0;  // texts whose records are in `bytes`, and `held` when it is set
  std::string bytes;
  // The last text, when it is large and its record is the text and the trailer: left in its
  // worker's generator, which waits until it is written, rather than copied.
  std::optional<std::string_view> held;
  // The same for a large traced text, whose record is written from it in pieces.
  std::optional<TracedText> heldTrace;
  // A large text ends the chunk: its worker makes no other until the chunk is written.
  bool large = false;
  std::exception_ptr failure;  // why text first + count failed, when one did
};

// What the generating threads and the handing thread share; every field but `stop` and a
// claimed chunk's contents is guarded by `mutex`.
struct CText_Pipeline::CShared {
  CShared(const CRange& texts, std::size_t chunkCount)
      : range(texts), chunks(chunkCount), nextIndex(texts.first), end(texts.first + texts.count) {}

  bool AllClaimed() const { return returned.empty() && nextIndex == end; }
  // The first text is made alone: a grammar whose texts never end then fails once, at the
  // limits, rather than once in every thread at the same time.
  bool Probing() const { return claims > 0 && measuredTexts == 0; }
  bool MayClaim() const { return !Probing() && (!largeTexts || inFlight < kLargeTextsInFlight); }

  CChunk* FreeSlot() {
    for (CChunk& chunk : chunks) {
      if (chunk.state == CChunk::EState::kFree) return &chunk;
    }
    return nullptr;
  }

  CChunk* ReadySlot(std::uint64_t first) {
    for (CChunk& chunk : chunks) {
      if (chunk.state == CChunk::EState::kReady && chunk.first == first) return &chunk;
    }
    return nullptr;
  }

  // Sizes the next chunk from the texts measured so far; the first holds one text.
  std::uint64_t NextChunkTexts() const {
    std::uint64_t texts = 1;
    if (measuredTexts > 0) {
      texts = measuredBytes == 0 ? kMaxChunkTexts : kChunkBytes * measuredTexts / measuredBytes;
    }
    return std::clamp<std::uint64_t>(texts, 1, kMaxChunkTexts);
  }

  // The lowest texts not claimed yet, in `chunk`.
  void Claim(CChunk& chunk) {
    CPending* from = nullptr;
    for (CPending& tail : returned) {
      if (from == nullptr || tail.first < from->first) from = &tail;
    }
    CPending rest{nextIndex, end - nextIndex};
    if (from == nullptr) from = &rest;
    const std::uint64_t count = std::min(NextChunkTexts(), from->count);
    chunk.state = CChunk::EState::kClaimed;
    chunk.claim = ++claims;
    chunk.first = static_cast<std::uint32_t>(from->first);
    chunk.count = static_cast<std::uint32_t>(count);
    chunk.held.reset();
    chunk.heldTrace.reset();
    chunk.large = false;
    chunk.failure = nullptr;
    from->first += count;
    from->count -= count;
    if (from == &rest) {
      nextIndex = rest.first;
    } else if (from->count == 0) {
      returned.erase(returned.begin() + (from - returned.data()));
    }
  }

  const CRange range;
  std::mutex mutex;
  std::condition_variable chunkReady;
  std::condition_variable chunkFree;
  std::condition_variable largeWritten;
  std::vector<CChunk> chunks;
  std::vector<CPending> returned;
  std::uint64_t nextIndex;
  const std::uint64_t end;
  std::uint64_t claims = 0;
  std::uint64_t measuredTexts = 0;
  std::uint64_t measuredBytes = 0;
  unsigned inFlight = 0;    // chunks claimed and not yet written
  bool largeTexts = false;  // a text of kLargeTextBytes or more was made
  std::atomic<bool> stop = false;
};

namespace {

// Ends the generating threads however Run leaves; declared after them, so it runs first.
class CStop_On_Exit {
 public:
  CStop_On_Exit(std::atomic<bool>& stopFlag, std::mutex& mutex, std::condition_variable& wake,
                std::condition_variable& wakeToo)
      : stop(stopFlag), lock(mutex), cv(wake), cvToo(wakeToo) {}
  ~CStop_On_Exit() {
    {
      const std::lock_guard guard(lock);
      stop = true;
    }
    cv.notify_all();
    cvToo.notify_all();
  }
  CStop_On_Exit(const CStop_On_Exit&) = delete;
  CStop_On_Exit& operator=(const CStop_On_Exit&) = delete;

 private:
  std::atomic<bool>& stop;
  std::mutex& lock;
  std::condition_variable& cv;
  std::condition_variable& cvToo;
};

}  // namespace

CText_Pipeline::CFailure CText_Pipeline::FailureOf(const CChunk& chunk) {
  try {
    std::rethrow_exception(chunk.failure);
  } catch (const Error& error) {
    return {chunk.first + chunk.count, error.Diagnostics(), error.what()};
  }
}

std::uint64_t CText_Pipeline::HeldBytes(const CChunk& chunk) const {
  if (chunk.heldTrace) return chunk.heldTrace->text.size();
  return chunk.held ? chunk.held->size() + format.Trailer(*chunk.held)->size() : 0;
}

CText_Pipeline::CText_Pipeline(Program compiled, Limits textLimits, CRecord_Format recordFormat,
                               unsigned jobCount)
    : program(std::move(compiled)),
      limits(textLimits),
      format(std::move(recordFormat)),
      jobs(std::max(1U, jobCount)) {}

void CText_Pipeline::Fill(CShared& shared, CChunk& chunk,
                          std::optional<Generator>& generator) const {
  const std::uint32_t planned = chunk.count;
  chunk.bytes.clear();
  for (chunk.count = 0; chunk.count < planned && !shared.stop;) {
    const std::uint32_t index = chunk.first + chunk.count;
    try {
      // Built with the first text, inside its try: a failure to build it (no memory) is that
      // text's failure, handed on in order, not an exception that ends the thread.
      if (!generator) generator.emplace(program, shared.range.seed, limits);
      if (format.WantsTraces()) {
        TracedText traced = generator->TracedAt(index);
        ++chunk.count;
        chunk.large = traced.text.size() >= kChunkBytes;
        if (chunk.large) {
          chunk.heldTrace = std::move(traced);
          return;
        }
        format.Append(chunk.bytes, index, EffectiveSeed(shared.range.seed, index), traced);
        if (chunk.bytes.size() >= kChunkEndBytes) return;
        continue;
      }
      const std::string_view text = generator->TextViewAt(index);
      ++chunk.count;
      chunk.large = text.size() >= kChunkBytes;
      if (chunk.large && format.Trailer(text)) {
        chunk.held = text;
      } else {
        format.Append(chunk.bytes, index, EffectiveSeed(shared.range.seed, index), text);
      }
    } catch (...) {
      chunk.failure = std::current_exception();
      return;
    }
    if (chunk.large || chunk.bytes.size() >= kChunkEndBytes) return;
  }
}

void CText_Pipeline::Generate(CShared& shared) const {
  std::optional<Generator> generator;
  std::unique_lock lock(shared.mutex);
  for (;;) {
    CChunk* chunk = nullptr;
    shared.chunkFree.wait(lock, [&] {
      return shared.stop || shared.AllClaimed() ||
             (shared.MayClaim() && (chunk = shared.FreeSlot()) != nullptr);
    });
    if (shared.stop || shared.AllClaimed()) return;
    shared.Claim(*chunk);
    ++shared.inFlight;
    const std::uint64_t planned = chunk->count;
    lock.unlock();
    Fill(shared, *chunk, generator);
    lock.lock();
    if (!chunk->failure && chunk->count < planned) {
      try {
        shared.returned.push_back(
            {std::uint64_t{chunk->first} + chunk->count, planned - chunk->count});
      } catch (...) {
        // No memory to keep the tail: the run ends after this chunk's texts, with the
        // failure handed on in order rather than ending the thread and the program.
        chunk->failure = std::current_exception();
      }
    }
    chunk->state = CChunk::EState::kReady;
    shared.measuredTexts += chunk->count;
    shared.measuredBytes += chunk->bytes.size() + HeldBytes(*chunk);
    shared.largeTexts = shared.largeTexts || HeldBytes(*chunk) >= kLargeTextBytes ||
                        chunk->bytes.size() >= kLargeTextBytes;
    shared.chunkReady.notify_one();
    if (shared.measuredTexts == chunk->count) shared.chunkFree.notify_all();  // probed
    if (chunk->large) {
      const std::uint64_t mine = chunk->claim;
      shared.largeWritten.wait(lock, [&] {
        return shared.stop || chunk->claim != mine || chunk->state == CChunk::EState::kFree;
      });
      // An idle generator would keep the capacity of its large text.
      if (shared.largeTexts) generator.reset();
    }
  }
}

void CText_Pipeline::StartWorkers(CShared& shared, std::vector<std::jthread>& workers,
                                  unsigned threads) const {
  for (unsigned i = 0; i < threads; ++i) {
    try {
      workers.emplace_back([this, &shared] { Generate(shared); });
    } catch (const std::system_error&) {
      // The system gives no more threads (or memory for their stacks): the run goes on with
      // those that started, and fails only when none did.
      if (workers.empty()) throw;
      if (onUnstarted) onUnstarted(threads - i, threads);
      return;
    }
  }
}

bool CText_Pipeline::Hand(const CChunk& chunk, std::uint32_t seed, const CSink& sink) const {
  if (chunk.heldTrace) {
    // The record is several times the text: written as it is made, not made whole first.
    const std::uint32_t index = chunk.first + chunk.count - 1;
    return sink(chunk.bytes, chunk.count - 1) &&
           format.Write(index, EffectiveSeed(seed, index), *chunk.heldTrace,
                        [&](std::string_view piece) { return sink(piece, 0); }) &&
           sink({}, 1);
  }
  if (!chunk.held) return sink(chunk.bytes, chunk.count);
  return sink(chunk.bytes, chunk.count - 1) && sink(*chunk.held, 0) &&
         sink(*format.Trailer(*chunk.held), 1);
}

std::optional<CText_Pipeline::CFailure> CText_Pipeline::Run(const CRange& range,
                                                            const CSink& sink) const {
  if (range.count == 0) return std::nullopt;
  const unsigned threads = std::min<unsigned>(jobs, range.count);
  CShared shared(range, 2 * threads + 2);
  std::vector<std::jthread> workers;
  const CStop_On_Exit stopOnExit(shared.stop, shared.mutex, shared.chunkFree, shared.largeWritten);
  StartWorkers(shared, workers, threads);
  for (std::uint64_t next = range.first;;) {
    CChunk* chunk = nullptr;
    {
      std::unique_lock lock(shared.mutex);
      shared.chunkReady.wait(
          lock, [&] { return next == shared.end || (chunk = shared.ReadySlot(next)) != nullptr; });
      if (chunk == nullptr) return std::nullopt;
    }
    const bool more = Hand(*chunk, range.seed, sink);
    if (chunk->failure) return FailureOf(*chunk);
    if (!more) return std::nullopt;
    const bool large = chunk->large;
    {
      const std::lock_guard lock(shared.mutex);
      next += chunk->count;
      chunk->state = CChunk::EState::kFree;
      --shared.inFlight;
      chunk->held.reset();
      chunk->heldTrace.reset();
      chunk->bytes.clear();
      if (chunk->bytes.capacity() > kKeptCapacity) std::string().swap(chunk->bytes);
    }
    shared.chunkFree.notify_one();  // one freed slot lets one thread claim a chunk
    if (large) shared.largeWritten.notify_all();
  }
}

}  // namespace Tarv
