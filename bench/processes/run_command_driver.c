/* Sends one run_command call to tvr-commands and times it until the whole
 * answer line (the program's output as a JSON string) has arrived.
 * Prints: answer-bytes seconds.  Usage: run_command_driver TVR_COMMANDS PROGRAM ARG */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) { fprintf(stderr, "usage: run_command_driver TVR_COMMANDS PROGRAM ARG\n"); return 2; }
    int in[2], out[2];
    if (pipe(in) || pipe(out)) return 1;
    pid_t host = fork();
    if (host == 0) {
        dup2(in[0], 0); dup2(out[1], 1);
        close(in[0]); close(in[1]); close(out[0]); close(out[1]);
        execl(argv[1], argv[1], (char*)NULL);
        _exit(127);
    }
    close(in[0]); close(out[1]);
    char call[4096];
    int len = snprintf(call, sizeof call,
                       "{\"id\":1,\"cmd\":\"run_command\",\"args\":{\"program\":\"%s\",\"args\":[\"%s\"]}}\n", argv[2], argv[3]);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (write(in[1], call, len) != len) return 1;
    static char chunk[65536];
    long long total = 0;
    ssize_t n;
    int done = 0;
    while (!done && (n = read(out[0], chunk, sizeof chunk)) > 0) {
        total += n;
        done = chunk[n - 1] == '\n';
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    close(in[1]);
    waitpid(host, NULL, 0);
    printf("%lld %.6f\n", total, (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
}
