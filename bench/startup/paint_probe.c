// Starts a program, reports the time from exec to its first contentful paint
// on the X display (a screen pixel that is neither unpainted black, blank
// white nor the page background), then, five seconds later, the RSS and PSS
// summed over the program's whole process tree, and ends the tree.
//   paint_probe <program> [args...]
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int is_background(unsigned long p) {
    p &= 0xFFFFFF;
    return p == 0x000000 || p == 0xFFFFFF || p == 0x0F0F14 || p == 0xF8F8FC;
}

static int painted(Display* d, Window root, int w, int h) {
    XImage* img = XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap);
    if (!img) return 0;
    int found = 0;
    for (int y = 0; y < h && !found; y++)
        for (int x = 0; x < w; x++)
            if (!is_background(XGetPixel(img, x, y))) { found = 1; break; }
    XDestroyImage(img);
    return found;
}

static pid_t parent_of(pid_t pid) {
    char path[64], buf[512];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = fopen(path, "r");
    if (!f) return -1;
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    char* close = strrchr(buf, ')');
    int ppid = -1;
    if (close) sscanf(close + 2, "%*c %d", &ppid);
    return ppid;
}

static int in_tree(pid_t pid, pid_t root) {
    for (int depth = 0; pid > 1 && depth < 32; depth++) {
        if (pid == root) return 1;
        pid = parent_of(pid);
    }
    return 0;
}

static long field_kb(pid_t pid, const char* file, const char* key) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
    FILE* f = fopen(path, "r");
    if (!f) return 0;
    long value = 0;
    size_t keylen = strlen(key);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, keylen) == 0) { value = atol(line + keylen); break; }
    fclose(f);
    return value;
}

static void tree_memory(pid_t root, long* rss, long* pss, int* count) {
    *rss = *pss = *count = 0;
    DIR* proc = opendir("/proc");
    struct dirent* e;
    while ((e = readdir(proc))) {
        pid_t pid = atoi(e->d_name);
        if (pid <= 0 || !in_tree(pid, root)) continue;
        *rss += field_kb(pid, "status", "VmRSS:");
        *pss += field_kb(pid, "smaps_rollup", "Pss:");
        (*count)++;
    }
    closedir(proc);
}

int main(int argc, char** argv) {
    if (argc < 2) { fprintf(stderr, "usage: paint_probe <program> [args...]\n"); return 2; }
    Display* d = XOpenDisplay(NULL);
    if (!d) { fprintf(stderr, "paint_probe: cannot open display\n"); return 1; }
    Window root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    XGetWindowAttributes(d, root, &attrs);

    double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    double paint = -1;
    while (now_ms() - start < 30000) {
        if (painted(d, root, attrs.width, attrs.height)) { paint = now_ms() - start; break; }
        usleep(2000);
    }
    usleep(5000 * 1000);
    long rss, pss;
    int count;
    tree_memory(child, &rss, &pss, &count);
    printf("paint_ms=%.0f rss_mb=%.0f pss_mb=%.0f processes=%d\n", paint, rss / 1024.0, pss / 1024.0, count);
    fflush(stdout);
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    return paint < 0;
}
