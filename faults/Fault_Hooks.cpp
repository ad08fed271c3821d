// SPDX-License-Identifier: MIT
// The fault-injection build: replaces the global allocation functions and the file-write
// call of the channels' writers and of tarv-gen's output (app/CFile_Calls), so that a driver
// can make any one allocation or write of a run fail. The program's own CFile_Calls.o is then
// not taken from the library, since every symbol it defines is defined here.
#include "faults/Fault_Hooks.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>

#include "app/CFile_Calls.h"

namespace {

// Counted from every thread of tarv-gen at once.
bool armed = false;
std::atomic<long> allocations = 0;
long failAllocation = 0;
bool persist = false;
std::atomic<long> writes = 0;
long failWrite = 0;
const char* report = nullptr;

long NumberFrom(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::strtol(value, nullptr, 10);
}

// The report names what failed ("allocation", or "write 1" with the descriptor), so that a
// driver can tell a failed write of the findings from one of the texts.
void Report(std::string_view what) {
  if (report == nullptr) return;
  const int file = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(file, what.data(), what.size());
  ::close(file);
}

bool AllocationFails() {
  if (!armed || failAllocation == 0) return false;
  const long count = ++allocations;
  if (count == failAllocation) {
    Report("allocation");
    return true;
  }
  return persist && count > failAllocation;
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* memory = AllocationFails() ? nullptr : Allocate(size, alignment);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  return AllocationFails() ? nullptr : Allocate(size, alignment);
}

}  // namespace

namespace Tarv::Faults {

void Arm() {
  failAllocation = NumberFrom("TARV_FAIL_ALLOCATION");
  persist = NumberFrom("TARV_FAIL_PERSIST") != 0;
  failWrite = NumberFrom("TARV_FAIL_WRITE");
  report = std::getenv("TARV_FAULT_REPORT");
  armed = true;
}

}  // namespace Tarv::Faults

namespace Tarv {

// Tiny, so that failures also fall in the middle of a text rather than at its last flush.
std::size_t CFile_Calls::BufferSize() { return 16; }

long CFile_Calls::Write(int descriptor, const char* bytes, std::size_t count) {
  if (armed && failWrite != 0 && ++writes == failWrite) {
    char line[] = "write ?";
    if (descriptor >= 0 && descriptor <= 9) line[6] = static_cast<char>('0' + descriptor);
    Report(line);
    errno = ENOSPC;
    return -1;
  }
  return ::write(descriptor, bytes, count);
}

}  // namespace Tarv

constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
