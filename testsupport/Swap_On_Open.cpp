// SPDX-License-Identifier: MIT
// Preloaded into a tarv run by the tests of inputs that change while Tarv reads them. When
// the program opens the file named by TARV_SWAP_PATH for the TARV_SWAP_AT-th time (1 for
// the first), TARV_SWAP_WITH is first renamed over it, as an editor saving a file does.
// Only the name as the program passes it is compared, so tests pass names the same way.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

int opens = 0;

void SwapBefore(const char* path) {
  const char* target = getenv("TARV_SWAP_PATH");
  const char* replacement = getenv("TARV_SWAP_WITH");
  const char* at = getenv("TARV_SWAP_AT");
  if (path == nullptr || target == nullptr || replacement == nullptr || at == nullptr ||
      strcmp(path, target) != 0) {
    return;
  }
  if (++opens == atoi(at)) {
    rename(replacement, target);
  }
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t ModeOf(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  SwapBefore(path);
  return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  SwapBefore(path);
  return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  SwapBefore(path);
  return Next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  SwapBefore(path);
  return Next<int (*)(int, const char*, int, ...)>("openat64")(folder, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode) {
  SwapBefore(path);
  return Next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
  SwapBefore(path);
  return Next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

}  // extern "C"
