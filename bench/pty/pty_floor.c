/* The floor: a plain reader of a PTY master, draining `cat FILE` run on the
 * terminal side, in chunks of 4096 bytes like the host's reader thread.
 * Prints: bytes seconds */
#define _GNU_SOURCE
#include <errno.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) { fprintf(stderr, "usage: pty_floor FILE\n"); return 2; }
    struct winsize size = {.ws_row = 24, .ws_col = 80};
    int master;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = forkpty(&master, NULL, NULL, &size);
    if (pid < 0) { perror("forkpty"); return 1; }
    if (pid == 0) { execlp("cat", "cat", argv[1], (char*)NULL); _exit(127); }
    char chunk[4096];
    long long total = 0;
    for (;;) {
        ssize_t n = read(master, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; /* EIO: the terminal side has closed */
        total += n;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    waitpid(pid, NULL, 0);
    printf("%lld %.6f\n", total, (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
}
