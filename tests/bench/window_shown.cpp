// Starts a program under X and reports how long it took until its window
// titled TITLE was mapped and until that window first held drawn pixels, in
// seconds from just before the program was started, and the processor time
// the program had used by then (user and system, less sensitive than the
// wall clock to a busy machine):
//
//   window_shown TITLE PROGRAM [ARGUMENT...]   prints "MAPPED PAINTED CPU"
//
// It watches from outside, so the program needs no switch or log line of its
// own. The X server must paint its root black (Xvfb -br) and the window must
// not be black where it is sampled: a window without a background shows what
// lies beneath it until the program draws. The program is ended with SIGTERM
// once its window is painted.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr double kGiveUpAfterSeconds = 30;

double now() {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

// A window that is not viewable yet makes XGetImage fail with BadMatch;
// polling treats that as not painted.
int ignoreError(Display*, XErrorEvent*) { return 0; }

bool hasTitle(Display* display, Window window, std::string_view title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool same = title == name;
  XFree(name);
  return same;
}

// True when one of a few sample points inside the window is not black.
bool isPainted(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  const int points[][2] = {{attributes.width / 2, attributes.height / 2}, {4, 4},
                           {attributes.width - 4, attributes.height - 4}};
  for (const auto& point : points) {
    XImage* image = XGetImage(display, window, point[0], point[1], 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    if (pixel != 0) return true;
  }
  return false;
}

pid_t start(char** argv) {
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  return child;
}

// Ends the program and returns the processor time it used, in seconds.
double finish(pid_t child) {
  kill(child, SIGTERM);
  rusage usage{};
  wait4(child, nullptr, 0, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_shown TITLE PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const std::string_view title = argv[1];
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_shown: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(ignoreError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double started = now();
  const pid_t child = start(argv + 2);
  if (child < 0) return 2;

  Window shown = None;
  double mapped = 0;
  while (shown == None) {
    if (now() - started > kGiveUpAfterSeconds) {
      std::fprintf(stderr, "window_shown: no window titled \"%s\" was mapped\n", argv[1]);
      finish(child);
      return 1;
    }
    if (XPending(display) == 0) {
      usleep(500);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify && hasTitle(display, event.xmap.window, title)) {
      shown = event.xmap.window;
      mapped = now() - started;
    }
  }
  while (!isPainted(display, shown)) {
    if (now() - started > kGiveUpAfterSeconds) {
      std::fprintf(stderr, "window_shown: the window was never painted\n");
      finish(child);
      return 1;
    }
    usleep(500);
  }
  const double painted = now() - started;
  XCloseDisplay(display);
  std::printf("%.4f %.4f %.4f\n", mapped, painted, finish(child));
  return 0;
}
