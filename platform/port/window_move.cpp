// The keyboard move that the window menu's Move starts, as measured under
// Wine with no window manager: an arrow key moves the window 8 pixels, and
// the pointer's motion moves it as far as the pointer went; Enter or a left
// release keeps it there, Esc puts it back where it began. The move eats
// every key press; the rest of the input goes to the window procedure.
#include "platform/port/host.h"
#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"

namespace port {
namespace {

constexpr int kKeyStep = 8;

class KeyboardMove {
 public:
  explicit KeyboardMove(HWND hwnd)
      : hwnd_(hwnd), start_(host::Current().client_origin()), at_(start_) {}

  void Run() {
    PortState& state = State();
    state.in_move = true;
    pointer_ = host::Current().cursor_pos();
    Send(WM_ENTERSIZEMOVE, 0, 0);
    // The move follows the pointer wherever it goes.
    state.capture = hwnd_;
    host::Current().grab_pointer(true);
    while (!ended_) {
      if (LiveWindow(hwnd_) == nullptr) return;
      PumpInput();
      MSG msg{};
      if (TakeInput(msg)) {
        OnInput(msg);
        continue;
      }
      if (state.quit_posted) {
        End(false);
        return;
      }
      host::Current().pause(10);
    }
  }

 private:
  void OnInput(const MSG& msg) {
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        OnKey(static_cast<unsigned>(msg.wParam));
        return;
      case WM_MOUSEMOVE: {
        const host::Point pointer = host::Current().cursor_pos();
        const host::Point by{pointer.x - pointer_.x, pointer.y - pointer_.y};
        pointer_ = pointer;
        if (by.x != 0 || by.y != 0) Place({at_.x + by.x, at_.y + by.y});
        return;
      }
      case WM_LBUTTONUP:
        End(false);
        return;
      default:
        SendToWindow(msg.hwnd, msg.message, msg.wParam, msg.lParam);
        return;
    }
  }

  void OnKey(unsigned vk) {
    switch (vk) {
      case VK_LEFT:
        Place({at_.x - kKeyStep, at_.y});
        return;
      case VK_RIGHT:
        Place({at_.x + kKeyStep, at_.y});
        return;
      case VK_UP:
        Place({at_.x, at_.y - kKeyStep});
        return;
      case VK_DOWN:
        Place({at_.x, at_.y + kKeyStep});
        return;
      case VK_RETURN:
        End(false);
        return;
      case VK_ESCAPE:
        End(true);
        return;
      default:
        return;
    }
  }

  void Place(host::Point origin) {
    at_ = origin;
    host::Current().move_window(origin);
    Send(WM_MOVE, 0, static_cast<LPARAM>(MAKELONG(origin.x, origin.y)));
  }

  // The capture goes first, then the end of the move, then the way back.
  void End(bool restore) {
    ended_ = true;
    PortState& state = State();
    state.in_move = false;
    DropCapture(hwnd_);
    Send(WM_CAPTURECHANGED, 0, 0);
    Send(WM_EXITSIZEMOVE, 0, 0);
    if (restore && (at_.x != start_.x || at_.y != start_.y)) Place(start_);
  }

  void Send(UINT message, WPARAM wParam, LPARAM lParam) {
    SendToWindow(hwnd_, message, wParam, lParam);
  }

  HWND hwnd_;
  host::Point start_;
  host::Point at_;
  host::Point pointer_;
  bool ended_ = false;
};

}  // namespace

void RunKeyboardMove(HWND hwnd) {
  const host::Host& host = host::Current();
  if (host.move_window == nullptr || State().in_move || State().in_menu) return;
  if (host.system_move != nullptr && host.system_move()) return;
  KeyboardMove(hwnd).Run();
}

}  // namespace port
