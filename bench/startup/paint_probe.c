// Starts a program, reports the time from exec to its first contentful paint
// on the X display (a screen pixel that is neither unpainted black, blank
// white nor the page background), then, five seconds later, the RSS and PSS
// summed over the program's whole process tree, and ends the tree.
//   paint_probe <program> [args...]
//
// With PROBE_COLOR=rrggbb it waits for one view instead of any paint: it
// counts the screen's pixels of exactly that colour every 10 ms until the
// count has held still for 3 s (PROBE_LIMIT_MS at most, default 30000),
// reads memory PROBE_END_MS (default 10000) after exec, or once the view is
// shown if that is later, and reports as the paint the first sample holding
// at least 90 % of the colour's final count (a view's flat fills, such as a
// button or card backgrounds, are the same colour in every engine); it also
// reports the first paint of anything (first_paint_ms).
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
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

// Screen grabs through shared memory: a plain XGetImage of a full Xvfb
// screen takes hundreds of milliseconds and a core, which would both blur the
// paint time and slow the program being measured.
static XImage* shm_image;
static XShmSegmentInfo shm_info;

static void grab_init(Display* d, int w, int h) {
    if (!XShmQueryExtension(d)) return;
    Screen* screen = DefaultScreenOfDisplay(d);
    shm_image = XShmCreateImage(d, DefaultVisualOfScreen(screen), DefaultDepthOfScreen(screen), ZPixmap, NULL,
                                &shm_info, w, h);
    if (!shm_image) return;
    shm_info.shmid = shmget(IPC_PRIVATE, (size_t)shm_image->bytes_per_line * h, IPC_CREAT | 0600);
    shm_info.shmaddr = shm_image->data = shmat(shm_info.shmid, NULL, 0);
    shm_info.readOnly = False;
    XShmAttach(d, &shm_info);
    XSync(d, False);
    shmctl(shm_info.shmid, IPC_RMID, NULL);  // freed once both sides detach
}

// The whole screen now; release with grab_done.
static XImage* grab(Display* d, Window root, int w, int h) {
    if (shm_image) return XShmGetImage(d, root, shm_image, 0, 0, AllPlanes) ? shm_image : NULL;
    return XGetImage(d, root, 0, 0, w, h, AllPlanes, ZPixmap);
}

static void grab_done(XImage* img) {
    if (img && img != shm_image) XDestroyImage(img);
}

static int painted(Display* d, Window root, int w, int h) {
    XImage* img = grab(d, root, w, h);
    if (!img) return 0;
    int found = 0;
    for (int y = 0; y < h && !found; y++)
        for (int x = 0; x < w; x++)
            if (!is_background(XGetPixel(img, x, y))) { found = 1; break; }
    grab_done(img);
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

// Pixels of exactly `rgb` on the whole screen (24-bit visuals only); sets
// *any when some pixel is painted at all (see is_background).
static long count_colour(Display* d, Window root, int w, int h, unsigned long rgb, int* any) {
    XImage* img = grab(d, root, w, h);
    if (!img) return -1;
    long n = 0;
    int painted_any = 0;
    for (int y = 0; y < h; y++) {
        const unsigned int* row = (const unsigned int*)(img->data + (long)y * img->bytes_per_line);
        for (int x = 0; x < w; x++) {
            unsigned long p = img->bits_per_pixel == 32 ? (row[x] & 0xFFFFFF) : (XGetPixel(img, x, y) & 0xFFFFFF);
            n += p == rgb;
            painted_any |= !is_background(p);
        }
    }
    grab_done(img);
    *any = painted_any;
    return n;
}

// Writes the screen as a PPM file (PROBE_SCREENSHOT, for looking at what a
// run ended on).
static void save_screen(Display* d, Window root, int w, int h, const char* path) {
    XImage* img = grab(d, root, w, h);
    FILE* f = img ? fopen(path, "wb") : NULL;
    if (f) {
        fprintf(f, "P6\n%d %d\n255\n", w, h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned long p = XGetPixel(img, x, y);
                unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
                fwrite(rgb, 1, 3, f);
            }
        fclose(f);
    }
    grab_done(img);
}

static long env_long(const char* name, long fallback) {
    const char* v = getenv(name);
    return v && *v ? strtol(v, NULL, 0) : fallback;
}

static void report_memory_and_end(pid_t child, double paint) {
    long rss, pss;
    int count;
    tree_memory(child, &rss, &pss, &count);
    printf("paint_ms=%.0f rss_mb=%.0f pss_mb=%.0f processes=%d\n", paint, rss / 1024.0, pss / 1024.0, count);
    fflush(stdout);
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
}

// The PROBE_COLOR mode described at the top.
static int probe_view(Display* d, Window root, int w, int h, double start, pid_t child, unsigned long rgb) {
    long memory_ms = env_long("PROBE_END_MS", 10000), limit_ms = env_long("PROBE_LIMIT_MS", 30000);
    size_t cap = 1 << 17, n = 0;
    double* at = malloc(cap * sizeof *at);
    long* seen = malloc(cap * sizeof *seen);
    long rss = -1, pss = -1;
    int count = 0;
    double changed = 0, first_paint = -1;
    // Sample until the memory reading is taken and the colour's count has
    // held still for 3 s (on a loaded machine a view may come after it).
    for (;;) {
        double t = now_ms() - start;
        int any = 0;
        long c = count_colour(d, root, w, h, rgb, &any);
        if (any && first_paint < 0) first_paint = t;
        if (n == 0 || c != seen[n - 1]) {
            changed = t;
            if (getenv("PROBE_TRACE")) fprintf(stderr, "probe: %.0f ms: %ld pixels\n", t, c);
        }
        if (n < cap) { at[n] = t; seen[n] = c; n++; }
        if (pss < 0 && t >= memory_ms) tree_memory(child, &rss, &pss, &count);
        if ((pss >= 0 && c > 0 && t - changed >= 3000) || t >= limit_ms) break;
        usleep(10000);
    }
    long final = seen[n - 1];
    if (getenv("PROBE_SCREENSHOT")) save_screen(d, root, w, h, getenv("PROBE_SCREENSHOT"));
    double paint = -1;
    for (size_t i = 0; final > 0 && i < n; i++)
        if (seen[i] * 10 >= final * 9) { paint = at[i]; break; }
    // A view shown less than a second before the reading: read again now.
    if (paint < 0 || paint > memory_ms - 1000) tree_memory(child, &rss, &pss, &count);
    free(at);
    free(seen);
    printf("paint_ms=%.0f rss_mb=%.0f pss_mb=%.0f processes=%d pixels=%ld memory_late=%d first_paint_ms=%.0f\n", paint,
           rss / 1024.0, pss / 1024.0, count, final, paint < 0 || paint > memory_ms - 1000, first_paint);
    fflush(stdout);
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, NULL, 0);
    return paint < 0;
}

int main(int argc, char** argv) {
    if (argc < 2) { fprintf(stderr, "usage: paint_probe <program> [args...]\n"); return 2; }
    // The X server resets when its last client leaves (the program measured
    // before this one), and refuses connections for a moment while it does.
    Display* d = NULL;
    for (int attempt = 0; attempt < 100 && !(d = XOpenDisplay(NULL)); attempt++) usleep(20000);
    if (!d) { fprintf(stderr, "paint_probe: cannot open display\n"); return 1; }
    Window root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    XGetWindowAttributes(d, root, &attrs);
    grab_init(d, attrs.width, attrs.height);

    double start = now_ms();
    pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    const char* colour = getenv("PROBE_COLOR");
    if (colour && *colour) return probe_view(d, root, attrs.width, attrs.height, start, child, strtoul(colour, NULL, 16));

    double paint = -1;
    while (now_ms() - start < 30000) {
        if (painted(d, root, attrs.width, attrs.height)) { paint = now_ms() - start; break; }
        usleep(2000);
    }
    usleep(5000 * 1000);
    report_memory_and_end(child, paint);
    return paint < 0;
}
