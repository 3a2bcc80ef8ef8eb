// What the frame loop costs with nothing drawn, as a floor under the
// program's CPU: "sleep" only sleeps 10 ms, over and over; "x11" shows a
// window of the program's client size through bare Xlib, and reads its
// events before every 10 ms sleep, as the program does between frames.
// bench/side_by_side.py measures both beside the program.
//
// usage: loop_floor sleep|x11
#include <X11/Xlib.h>

#include <cstring>
#include <ctime>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const timespec pause{0, 10'000'000};
  if (std::strcmp(argv[1], "sleep") == 0) {
    for (;;) nanosleep(&pause, nullptr);
  }
  if (std::strcmp(argv[1], "x11") != 0) return 2;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 394, 375, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "Skivora loop floor");
  XSelectInput(display, window,
               ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                   PointerMotionMask | StructureNotifyMask);
  XMapWindow(display, window);
  XFlush(display);
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    nanosleep(&pause, nullptr);
  }
}
