// What the frame loop's 10 ms sleep leaves of input latency at the least: a
// bare Xlib client with a window of the program's title and client size that,
// every 10 ms, asks the server where the pointer is and marks that pixel
// black (the last one white again). bench/side_by_side.py times a pointer move
// to the mark on screen exactly as it times the line's end in the programs.
#include <X11/Xlib.h>

#include <ctime>

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 394, 375, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "Skivora Test 2");
  XMapWindow(display, window);
  GC ink = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, ink, BlackPixel(display, screen));
  GC paper = XCreateGC(display, window, 0, nullptr);
  XSetForeground(display, paper, WhitePixel(display, screen));
  int last_x = -1;
  int last_y = -1;
  const timespec pause{0, 10'000'000};
  for (;;) {
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned mask = 0;
    if (XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &mask) != 0 &&
        (x != last_x || y != last_y)) {
      XDrawPoint(display, window, paper, last_x, last_y);
      XDrawPoint(display, window, ink, x, y);
      XFlush(display);
      last_x = x;
      last_y = y;
    }
    nanosleep(&pause, nullptr);
  }
}
