// Hostile input streams for the whole program on the virtual desktop: random
// presses, releases, moves (inside the client area and far outside it), keys
// of any code, close requests, quit messages and capture taken away, decoded
// from the fuzzer's bytes into a timed script. The window procedure is
// wrapped so that the drag state and the capture are checked after every
// message it handles; the end of the run is checked against what arrived.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <vector>

#include "app/line_colour.h"
#include "input/drag_state.h"
#include "input/main_window_proc.h"
#include "platform/virtual/virtual_desktop.h"
#include "platform/win32.h"

namespace {

namespace vd = virtual_desktop;
using vd::Point;

// Past the last step the run goes on this long, then the desktop ends it.
constexpr std::uint32_t kTail = 30;
// Frames cost in proportion to the line, which can be 65,000 pixels long:
// keep a script short in virtual time so one input stays fast.
constexpr std::uint32_t kMaxScriptMs = 1000;
constexpr std::size_t kMaxSteps = 160;

enum class Left : std::uint8_t { None, Down, Up };

// What has reached the program so far, as the checks see it.
struct Model {
  Left last_left = Left::None;  // the last left-button message the window procedure handled
  bool capture_taken = false;   // by another client, since that press
  bool window_gone = false;
  bool quit_due = false;  // a quit key, the close box or a quit message has arrived
  std::uint32_t quit_at = 0;
  std::deque<WPARAM> keys_due;  // key codes the desktop delivered, not yet handled
  int depth = 0;                // nesting of the window procedure
};

Model model;

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken: %s (t=%u ms, dragging=%d, last left=%d, taken=%d, gone=%d)\n", what,
               vd::Now(), dragging, static_cast<int>(model.last_left), model.capture_taken ? 1 : 0,
               model.window_gone ? 1 : 0);
  __builtin_trap();
}

void Expect(bool ok, const char* what) {
  if (!ok) Broken(what);
}

bool IsQuitKey(WPARAM key) {
  return key == 0x1B || key == 0x58 || key == 0x78 || key == 0x7B;
}

void QuitArrives() {
  if (model.quit_due) return;
  model.quit_due = true;
  model.quit_at = vd::Now();
}

// `port_settled`: the port has heard of every capture the desktop took away.
// That holds inside message handling, where a pump has always run since the
// last script step, but not between the steps of one instant.
void CheckDragState(bool port_settled) {
  Expect(dragging == 0 || dragging == 1, "dragging is 0 or 1");
  Expect((dragging == 1) == (model.last_left == Left::Down),
         "dragging follows the last left-button message");
  const bool held = !model.window_gone && model.last_left == Left::Down && !model.capture_taken;
  Expect(vd::PointerCaptured() == held, "the desktop's pointer grab follows the drag");
  if (port_settled) {
    Expect((GetCapture() != nullptr) == held, "GetCapture follows the drag");
  }
}

LRESULT CALLBACK CheckedWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool outer = model.depth == 0;
  if (outer && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
    Expect(!model.keys_due.empty() && model.keys_due.front() == wParam,
           "a key-down message carries the key the desktop delivered, in order");
    model.keys_due.pop_front();
  }
  // The anchor is where the cursor is while the press is handled.
  POINT cursor{};
  if (message == WM_LBUTTONDOWN) {
    GetCursorPos(&cursor);
    ScreenToClient(hwnd, &cursor);
  }
  ++model.depth;
  const LRESULT result = MainWindowProc(hwnd, message, wParam, lParam);
  --model.depth;
  if (message == WM_LBUTTONDOWN) {
    model.last_left = Left::Down;
    model.capture_taken = false;
    Expect(startX == static_cast<short>(cursor.x) && startY == static_cast<short>(cursor.y),
           "the anchor is the low 16 bits of the cursor in client coordinates");
  } else if (message == WM_LBUTTONUP) {
    model.last_left = Left::Up;
  }
  if (!vd::WindowOpen()) model.window_gone = true;
  if (outer) {
    CheckDragState(true);
    Expect(vd::OutstandingDCs() == 0, "no device context is out while a message is handled");
  }
  return result;
}

// Screen points: in the client area, around it, anywhere X11 can put a
// pointer (16-bit coordinates), or on the client area's edges.
Point PickPoint(FuzzedDataProvider& in, Point origin) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return {origin.x + in.ConsumeIntegralInRange(0, 393),
              origin.y + in.ConsumeIntegralInRange(0, 374)};
    case 1:
      return {origin.x + in.ConsumeIntegralInRange(-400, 800),
              origin.y + in.ConsumeIntegralInRange(-400, 800)};
    case 2:
      return {in.ConsumeIntegralInRange(-32768, 32767), in.ConsumeIntegralInRange(-32768, 32767)};
    default: {
      constexpr int kXs[] = {-1, 0, 393, 394};
      constexpr int kYs[] = {-1, 0, 374, 375};
      return {origin.x + kXs[in.ConsumeIntegralInRange(0, 3)],
              origin.y + kYs[in.ConsumeIntegralInRange(0, 3)]};
    }
  }
}

unsigned PickKey(FuzzedDataProvider& in) {
  // Mostly one byte, as Win32 virtual-key codes are; now and then a code with
  // high bits, which must not pass for the quit key in its low byte.
  if (in.ConsumeIntegralInRange(0, 15) == 0) return in.ConsumeIntegral<unsigned>();
  return in.ConsumeIntegral<std::uint8_t>();
}

enum class Kind : std::uint8_t { Press, Release, Move, Key, StealCapture, Close, Quit };

struct Step {
  std::uint32_t at = 0;
  Kind kind = Kind::Move;
  Point point;
  unsigned key = 0;
  bool shift = false;
  int code = 0;
};

// Quits are rare in the mix, so that most inputs make long streams.
Step Decode(FuzzedDataProvider& in, std::uint32_t at, Point origin) {
  Step step;
  step.at = at;
  const auto kind = in.ConsumeIntegral<std::uint8_t>();
  if (kind < 50) {
    step.kind = Kind::Press;
  } else if (kind < 100) {
    step.kind = Kind::Release;
  } else if (kind < 170) {
    step.kind = Kind::Move;
    step.point = PickPoint(in, origin);
  } else if (kind < 225) {
    step.kind = Kind::Key;
    step.key = PickKey(in);
    step.shift = in.ConsumeBool();
  } else if (kind < 240) {
    step.kind = Kind::StealCapture;
  } else if (kind < 248) {
    step.kind = Kind::Close;
  } else {
    step.kind = Kind::Quit;
    step.code = in.ConsumeIntegral<int>();
  }
  return step;
}

// SKIVORA_FUZZ_SCRIPT=1 prints each decoded script, to read a crashing input.
void Describe(const vd::Options& options, Point cursor, const std::vector<Step>& steps) {
  static const bool wanted = std::getenv("SKIVORA_FUZZ_SCRIPT") != nullptr;
  if (!wanted) return;
  std::fprintf(stderr, "origin (%d,%d)%s cursor (%d,%d) limit %u ms\n", options.client_origin.x,
               options.client_origin.y, options.refuse_window ? " no window" : "", cursor.x,
               cursor.y, options.time_limit_ms);
  for (const Step& s : steps) {
    switch (s.kind) {
      case Kind::Press:
        std::fprintf(stderr, "%5u press\n", s.at);
        break;
      case Kind::Release:
        std::fprintf(stderr, "%5u release\n", s.at);
        break;
      case Kind::Move:
        std::fprintf(stderr, "%5u move (%d,%d)\n", s.at, s.point.x, s.point.y);
        break;
      case Kind::Key:
        std::fprintf(stderr, "%5u key 0x%X%s\n", s.at, s.key, s.shift ? " shift" : "");
        break;
      case Kind::StealCapture:
        std::fprintf(stderr, "%5u capture taken\n", s.at);
        break;
      case Kind::Close:
        std::fprintf(stderr, "%5u close box\n", s.at);
        break;
      case Kind::Quit:
        std::fprintf(stderr, "%5u PostQuitMessage(%d)\n", s.at, s.code);
        break;
    }
  }
}

// Schedules a step, with the bookkeeping that must run right before it.
void Schedule(const Step& step) {
  switch (step.kind) {
    case Kind::Press:
      vd::PressLeft(step.at);
      break;
    case Kind::Release:
      vd::ReleaseLeft(step.at);
      break;
    case Kind::Move:
      vd::MoveCursor(step.at, step.point);
      break;
    case Kind::Key:
      vd::Call(step.at, [key = step.key, shift = step.shift] {
        if (!vd::WindowShown()) return;  // the desktop drops keys for a window that is gone
        if (shift) model.keys_due.push_back(VK_SHIFT);
        model.keys_due.push_back(key);
        if (IsQuitKey(key)) QuitArrives();
      });
      vd::Key(step.at, step.key, {.shift = step.shift});
      break;
    case Kind::StealCapture:
      vd::Call(step.at, [] {
        // Only the grab a press gave can be taken.
        if (vd::PointerCaptured()) model.capture_taken = true;
      });
      vd::StealCapture(step.at);
      break;
    case Kind::Close:
      vd::Call(step.at, [] {
        if (vd::WindowShown()) QuitArrives();
      });
      vd::CloseBox(step.at);
      break;
    case Kind::Quit:
      vd::Call(step.at, [code = step.code] {
        QuitArrives();
        PostQuitMessage(code);
      });
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  vd::Options options;
  options.client_origin = {in.ConsumeIntegralInRange(-500, 2000),
                           in.ConsumeIntegralInRange(-500, 2000)};
  options.refuse_window = in.ConsumeIntegralInRange(0, 63) == 0;
  const Point start_cursor = PickPoint(in, options.client_origin);
  std::vector<Step> steps;
  std::uint32_t at = 0;
  while (steps.size() < kMaxSteps && in.remaining_bytes() > 0) {
    at += in.ConsumeIntegralInRange<std::uint32_t>(0, 40);
    if (at > kMaxScriptMs) break;
    steps.push_back(Decode(in, at, options.client_origin));
  }
  // The desktop ends the run once its clock passes the limit.
  const std::uint32_t last = steps.empty() ? 0 : steps.back().at;
  options.time_limit_ms = last + kTail;
  Describe(options, start_cursor, steps);

  // A fresh process: the desktop, the port and the program's own variables.
  // Traces of 65,000-pixel lines are costly and nothing here reads them.
  options.trace = false;
  vd::Reset(options);
  startX = 0;
  startY = 0;
  dragging = 0;
  lineColourState = 1;
  model = Model{};
  vd::PlaceCursor(start_cursor);

  // First the wrapper and a check at every frame's instant, then the input:
  // steps of one instant keep their order, so each check sees the state
  // before that instant's input.
  vd::Call(0, [] {
    Expect(vd::SubclassWindow(CheckedWindowProc) != nullptr,
           "the window exists once the loop pumps");
  });
  for (std::uint32_t t = 10; t <= options.time_limit_ms; t += 10) {
    vd::Call(t, [] { CheckDragState(false); });
  }
  for (const Step& step : steps) Schedule(step);

  const int result = vd::RunProgram();
  if (options.refuse_window) {
    Expect(result == 1, "no window: WinMain returns 1");
    return 0;
  }
  Expect(result == 0, "the frame loop ends with 0");
  Expect(vd::OutstandingDCs() == 0, "no device context is out after the loop");
  if (model.quit_due) {
    Expect(!vd::TimedOut(), "a quit ends the loop before the script runs out");
    Expect(vd::Now() == model.quit_at, "no frame is drawn after a quit arrived");
  } else {
    Expect(vd::TimedOut(), "without a quit the program runs to the end of the script");
    Expect(vd::Now() > options.time_limit_ms && vd::Now() <= options.time_limit_ms + 10,
           "the run ends at the first frame past the limit");
  }
  // Input behind the quit message stays unread, as on Windows.
  if (!model.window_gone && !model.quit_due) {
    Expect(model.keys_due.empty(), "every delivered key reached the window procedure");
  }
  return 0;
}
