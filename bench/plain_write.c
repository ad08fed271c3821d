// SPDX-License-Identifier: MIT
/* The floor for writing a generated text: a plain C program that reads a finished text into
 * memory and writes the same bytes to a new file with stdio, as Tarv writes its output.
 *   plain_write SOURCE DESTINATION
 */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fputs("usage: plain_write SOURCE DESTINATION\n", stderr);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  if (in == NULL || fseek(in, 0, SEEK_END) != 0) {
    perror(argv[1]);
    return 1;
  }
  long size = ftell(in);
  rewind(in);
  char *bytes = malloc(size > 0 ? (size_t)size : 1);
  if (bytes == NULL || fread(bytes, 1, (size_t)size, in) != (size_t)size) {
    perror(argv[1]);
    return 1;
  }
  fclose(in);
  FILE *out = fopen(argv[2], "wb");
  if (out == NULL || fwrite(bytes, 1, (size_t)size, out) != (size_t)size || fclose(out) != 0) {
    perror(argv[2]);
    return 1;
  }
  free(bytes);
  return 0;
}
