// Times a program's first picture on an X display, the same way for any program: it starts
// the program, then samples rows of its windows every millisecond until one shows at least
// N colours (a drawn frame, not a blank or a bare window), prints the time since the start
// in milliseconds, and ends the program (SIGTERM).
//
//   cc -O2 -o first_picture tools/first_picture.c -lX11
//   DISPLAY=:5 ./first_picture [--colours N] [--timeout S] PROGRAM [ARG...]
//
// Exit status: 0 a picture was seen, 1 none within the time out, 2 bad use or no display.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kRows = 24, kMaxColours = 64 };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Distinct colours in kRows rows spread over a window, counted up to kMaxColours.
static int window_colours(Display* d, Window win, int w, int h) {
    unsigned long seen[kMaxColours];
    int n = 0;
    for (int r = 0; r < kRows && n < kMaxColours; ++r) {
        XImage* row = XGetImage(d, win, 0, (int)((r + 0.5) * h / kRows), (unsigned)w, 1, AllPlanes, ZPixmap);
        if (!row) continue;
        for (int x = 0; x < w && n < kMaxColours; x += 3) {
            unsigned long p = XGetPixel(row, x, 0);
            int known = 0;
            for (int i = 0; i < n && !known; ++i) known = seen[i] == p;
            if (!known) seen[n++] = p;
        }
        XDestroyImage(row);
    }
    return n;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

// The most colours any shown top-level window holds: each is read on its own, since the
// screen's own image leaves a window of another depth undefined.
static int colours(Display* d, Window root) {
    Window r, parent, *children = NULL;
    unsigned int count = 0;
    int best = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width < 8 || a.height < 8)
            continue;
        int n = window_colours(d, children[i], a.width, a.height);
        if (n > best) best = n;
    }
    if (children) XFree(children);
    return best;
}

int main(int argc, char** argv) {
    int want = 8, arg = 1;
    double timeout_s = 20;
    for (; arg < argc && strncmp(argv[arg], "--", 2) == 0; arg += 2) {
        if (arg + 1 >= argc) break;
        if (strcmp(argv[arg], "--colours") == 0) want = atoi(argv[arg + 1]);
        else if (strcmp(argv[arg], "--timeout") == 0) timeout_s = atof(argv[arg + 1]);
        else break;
    }
    if (arg >= argc || want < 2 || want > kMaxColours) {
        fprintf(stderr, "usage: first_picture [--colours N (2..%d)] [--timeout S] PROGRAM [ARG...]\n", kMaxColours);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "first_picture: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_errors);  // a window may go between listing and reading it
    Window root = DefaultRootWindow(d);
    if (colours(d, root) >= want) {
        fprintf(stderr, "first_picture: the screen shows a picture already\n");
        return 2;
    }
    const double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[arg], argv + arg);
        _exit(127);
    }
    int status = 1;
    const struct timespec ms = {0, 1000000};
    while (now_ms() - start < timeout_s * 1000) {
        if (colours(d, root) >= want) {
            printf("%.0f\n", now_ms() - start);
            status = 0;
            break;
        }
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            pid = 0;
            break;
        }
        nanosleep(&ms, NULL);
    }
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, NULL, 0);
    }
    XCloseDisplay(d);
    return status;
}
