// Time from start to the first complete frame on screen, for any program
// with a window of a known title: starts the command, polls the screen where
// that window is, and reports when the picture that the window finally keeps
// first appeared. "Complete" is judged by the end: the frame the program
// settles on, with its text, not the first white rectangle. Only the top of
// the window is watched: the text is what a frame draws last.
//
// usage: first_frame [--keep] TITLE TIMEOUT_S -- COMMAND [ARGS...]
// With --keep the command is left running (its pid is printed), so that the
// caller can end it the way a user would.
// Prints "first_frame_ms=N ..." (with the share of the last second's samples
// that showed the kept picture) and ends the command. Exits 1 when no window
// showed dark pixels in time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int IgnoreErrors(Display* /*display*/, XErrorEvent* /*error*/) {
  return 0;
}

bool HasTitle(Display* display, Window window, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) == 0 || name == nullptr) return false;
  const bool same = std::strcmp(name, title) == 0;
  XFree(name);
  return same;
}

Window FindViewable(Display* display, Window under, const char* title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (HasTitle(display, children[i], title) &&
        XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable) {
      found = children[i];
    } else {
      found = FindViewable(display, children[i], title);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

struct Sample {
  double ms;
  std::uint64_t hash;
  int dark;
};

// The top of the window as it is on screen now, where both text lines are:
// its hash and how many dark pixels it has. Only that much, so that polling
// keeps the X server, which the program under test needs, mostly free.
constexpr int kTopRows = 64;

bool Grab(Display* display, Window window, Sample& sample) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  int x = 0;
  int y = 0;
  Window child = 0;
  const Window root = DefaultRootWindow(display);
  if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child) == 0) return false;
  const int rows = attributes.height < kTopRows ? attributes.height : kTopRows;
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(rows), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  std::uint64_t hash = 1469598103934665603ull;
  int dark = 0;
  const bool direct = image->bits_per_pixel == 32;
  for (int row = 0; row < image->height; ++row) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(
        image->data + std::ptrdiff_t{row} * image->bytes_per_line);
    for (int col = 0; col < image->width; ++col) {
      const unsigned long pixel = direct ? line[col] : XGetPixel(image, col, row);
      hash = (hash ^ (pixel & 0xFFFFFF)) * 1099511628211ull;
      const unsigned long sum = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
      if (sum < 96) ++dark;
    }
  }
  XDestroyImage(image);
  sample.hash = hash ^ (static_cast<std::uint64_t>(attributes.width) << 48) ^
                static_cast<std::uint64_t>(attributes.height);
  sample.dark = dark;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool keep = argc > 1 && std::strcmp(argv[1], "--keep") == 0;
  if (keep) {
    --argc;
    ++argv;
  }
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: first_frame [--keep] TITLE TIMEOUT_S -- COMMAND [ARGS...]\n");
    return 2;
  }
  const char* title = argv[1];
  const double timeout_ms = std::atof(argv[2]) * 1000.0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "first_frame: no display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);

  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // Its output is not ours: a caller reading ours must not wait for it.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  const auto elapsed_ms = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };

  // Watched for this long after the first picture with dark (text) pixels;
  // the picture seen most in the last second of it is the one the program
  // keeps. A window system that shows frames half drawn (Wine flushes its
  // window surfaces on a timer of its own) does not keep one all the time.
  constexpr double kWatchMs = 2500;
  constexpr double kJudgeMs = 1000;
  std::vector<Sample> samples;
  Window window = 0;
  double first_dark_ms = -1;
  while (elapsed_ms() < timeout_ms &&
         (first_dark_ms < 0 || elapsed_ms() < first_dark_ms + kWatchMs)) {
    if (window == 0) {
      window = FindViewable(display, DefaultRootWindow(display), title);
      if (window == 0) {
        usleep(1000);
        continue;
      }
    }
    usleep(500);
    Sample sample{elapsed_ms(), 0, 0};
    if (!Grab(display, window, sample)) {
      window = 0;
      continue;
    }
    samples.push_back(sample);
    if (sample.dark > 0 && first_dark_ms < 0) first_dark_ms = sample.ms;
  }
  if (first_dark_ms >= 0 && !samples.empty()) {
    const double judge_from = samples.back().ms - kJudgeMs;
    std::map<std::uint64_t, int> seen;
    int judged = 0;
    for (const Sample& s : samples) {
      if (s.ms < judge_from) continue;
      ++judged;
      if (s.dark > 0) ++seen[s.hash];
    }
    std::uint64_t kept = 0;
    int kept_count = 0;
    for (const auto& [hash, count] : seen) {
      if (count > kept_count) {
        kept = hash;
        kept_count = count;
      }
    }
    for (const Sample& s : samples) {
      if (s.hash != kept) continue;
      std::printf(
          "first_frame_ms=%.1f ink_pixels=%d kept_share=%.3f pictures=%zu samples=%zu pid=%d\n",
          s.ms, s.dark, static_cast<double>(kept_count) / judged, seen.size(), samples.size(),
          static_cast<int>(child));
      if (!keep) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
      }
      return 0;
    }
  }
  std::fprintf(stderr, "first_frame: no picture with text of \"%s\" within %.0f ms (%zu samples)\n",
               title, timeout_ms, samples.size());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return 1;
}
