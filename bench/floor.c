// SPDX-License-Identifier: MIT
/* The floors that bench/run sets beside Tarv's rows: the least work a program can do for
 * the same job, in plain C, so that a row's ratio says how far Tarv is from the machine.
 *   floor read FILE...            read each file whole and touch every page of it
 *   floor scan FILE...            read each file, memchr every "<", hash every name (a run
 *                                 from "<" to the next bracket when that is ">") into a
 *                                 table, and print how many distinct names it holds
 *   floor write-chunked SRC DST   write SRC's bytes to DST through one reused 1 MiB buffer
 *   floor write-whole SRC DST     read SRC whole into one buffer and write it with write(2)
 * DST is created or truncated, as tarv's output is.
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kChunk = 1 << 20 };

static int fail(const char *what) {
  perror(what);
  return 1;
}

/* Reads the whole file into a new buffer; its size in *size. NULL on failure. */
static char *read_whole(const char *name, size_t *size) {
  int fd = open(name, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return NULL;
  char *bytes = malloc(st.st_size > 0 ? (size_t)st.st_size : 1);
  size_t done = 0;
  while (bytes != NULL && done < (size_t)st.st_size) {
    ssize_t got = read(fd, bytes + done, (size_t)st.st_size - done);
    if (got <= 0) break;
    done += (size_t)got;
  }
  close(fd);
  *size = done;
  return bytes;
}

static int write_all(int fd, const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, bytes, size);
    if (put <= 0) return -1;
    bytes += put;
    size -= (size_t)put;
  }
  return 0;
}

static int floor_read(int count, char **names) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) {
    size_t size = 0;
    char *bytes = read_whole(names[i], &size);
    if (bytes == NULL) return fail(names[i]);
    for (size_t at = 0; at < size; at += 4096) sum += (unsigned char)bytes[at];
    free(bytes);
  }
  printf("%u\n", sum & 1);
  return 0;
}

struct table {
  const char **text;
  uint32_t *length;
  size_t mask;
  size_t used;
};

static uint64_t hash_of(const char *text, size_t length) {
  uint64_t hash = 14695981039346656037ULL;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ (unsigned char)text[i]) * 1099511628211ULL;
  return hash;
}

static void place(struct table *names, const char *text, uint32_t length) {
  size_t slot = hash_of(text, length) & names->mask;
  while (names->text[slot] != NULL) slot = (slot + 1) & names->mask;
  names->text[slot] = text;
  names->length[slot] = length;
}

/* Doubles the table when it is half full, as a loader's hash table would grow. */
static void grow(struct table *names) {
  struct table old = *names;
  size_t slots = (old.mask + 1) * 2;
  names->text = calloc(slots, sizeof(char *));
  names->length = calloc(slots, sizeof(uint32_t));
  if (names->text == NULL || names->length == NULL) exit(fail("calloc"));
  names->mask = slots - 1;
  for (size_t i = 0; i <= old.mask; ++i)
    if (old.text[i] != NULL) place(names, old.text[i], old.length[i]);
  free(old.text);
  free(old.length);
}

static void note_name(struct table *names, const char *text, size_t length) {
  if (2 * (names->used + 1) > names->mask + 1) grow(names);
  for (size_t slot = hash_of(text, length) & names->mask;; slot = (slot + 1) & names->mask) {
    if (names->text[slot] == NULL) {
      names->text[slot] = text;
      names->length[slot] = (uint32_t)length;
      ++names->used;
      return;
    }
    if (names->length[slot] == length && memcmp(names->text[slot], text, length) == 0) return;
  }
}

static int floor_scan(int count, char **files) {
  size_t distinct = 0;
  for (int i = 0; i < count; ++i) {
    size_t size = 0;
    char *bytes = read_whole(files[i], &size);
    if (bytes == NULL) return fail(files[i]);
    size_t slots = 1024;
    struct table names = {calloc(slots, sizeof(char *)), calloc(slots, sizeof(uint32_t)), slots - 1,
                          0};
    if (names.text == NULL || names.length == NULL) return fail("calloc");
    const char *end = bytes + size;
    for (const char *at = bytes; (at = memchr(at, '<', (size_t)(end - at))) != NULL; ++at) {
      const char *bracket = at + 1;
      while (bracket < end && *bracket != '<' && *bracket != '>') ++bracket;
      if (bracket < end && *bracket == '>') note_name(&names, at, (size_t)(bracket - at + 1));
    }
    distinct += names.used;
    free(names.text);
    free(names.length);
    free(bytes);
  }
  printf("%zu\n", distinct);
  return 0;
}

static int floor_write_chunked(const char *source, const char *destination) {
  int in = open(source, O_RDONLY);
  if (in < 0) return fail(source);
  int out = open(destination, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return fail(destination);
  char *buffer = malloc(kChunk);
  if (buffer == NULL) return fail("malloc");
  for (;;) {
    ssize_t got = read(in, buffer, kChunk);
    if (got < 0) return fail(source);
    if (got == 0) break;
    if (write_all(out, buffer, (size_t)got) != 0) return fail(destination);
  }
  free(buffer);
  close(in);
  return close(out) == 0 ? 0 : fail(destination);
}

static int floor_write_whole(const char *source, const char *destination) {
  size_t size = 0;
  char *bytes = read_whole(source, &size);
  if (bytes == NULL) return fail(source);
  int out = open(destination, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || write_all(out, bytes, size) != 0 || close(out) != 0) return fail(destination);
  free(bytes);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "read") == 0) return floor_read(argc - 2, argv + 2);
  if (argc >= 3 && strcmp(argv[1], "scan") == 0) return floor_scan(argc - 2, argv + 2);
  if (argc == 4 && strcmp(argv[1], "write-chunked") == 0)
    return floor_write_chunked(argv[2], argv[3]);
  if (argc == 4 && strcmp(argv[1], "write-whole") == 0) return floor_write_whole(argv[2], argv[3]);
  fputs("usage: floor read|scan FILE... | floor write-chunked|write-whole SOURCE DESTINATION\n",
        stderr);
  return 2;
}
