/* Prints BYTES bytes of printable lines (79 characters and a line feed) on
 * standard output, from memory. Usage: emit_lines BYTES */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) { fprintf(stderr, "usage: emit_lines BYTES\n"); return 2; }
    long long left = atoll(argv[1]);
    static char block[80 * 820];
    for (size_t i = 0; i < sizeof block; ++i) block[i] = (i % 80 == 79) ? '\n' : (char)('a' + i % 26);
    while (left > 0) {
        size_t n = left < (long long)sizeof block ? (size_t)left : sizeof block;
        ssize_t w = write(1, block, n);
        if (w <= 0) return 1;
        left -= w;
    }
    return 0;
}
