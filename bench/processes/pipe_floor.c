/* The floor: a plain reader of a program's standard output through a pipe,
 * 64 KiB reads until end of output, then a wait. Prints: bytes seconds
 * Usage: pipe_floor PROGRAM ARG */
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) { fprintf(stderr, "usage: pipe_floor PROGRAM ARG\n"); return 2; }
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int fds[2];
    if (pipe(fds)) return 1;
    pid_t pid = fork();
    if (pid == 0) { dup2(fds[1], 1); close(fds[0]); close(fds[1]); execl(argv[1], argv[1], argv[2], (char*)NULL); _exit(127); }
    close(fds[1]);
    static char chunk[65536];
    long long total = 0;
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) > 0) total += n;
    waitpid(pid, NULL, 0);
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%lld %.6f\n", total, (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
}
