// The thread's message queue, in the order Win32 hands messages out: posted
// messages first in, first out, then a pending quit, then input from the host
// turned into window messages.
#include <algorithm>
#include <deque>

#include "platform/port/host.h"
#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"
#include "platform/port/trace.h"

namespace port {
namespace {

LPARAM PointParam(host::Point p) {
  // Client coordinates travel as two signed 16-bit halves, as on Windows.
  return static_cast<LPARAM>(MAKELONG(p.x, p.y));
}

WPARAM MouseKeys(const host::Event& e) {
  WPARAM keys = 0;
  if (e.left_held) keys |= MK_LBUTTON;
  if (e.modifiers.shift) keys |= MK_SHIFT;
  if (e.modifiers.control) keys |= MK_CONTROL;
  return keys;
}

UINT ButtonMessage(host::Button button, bool down) {
  switch (button) {
    case host::Button::Left:
      return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case host::Button::Right:
      return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case host::Button::Middle:
      return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  }
  return WM_NULL;
}

MSG Message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, host::Point screen) {
  return {hwnd, message, wParam, lParam, host::Current().milliseconds(), {screen.x, screen.y}};
}

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, host::Point screen) {
  InputMessage m{Message(hwnd, message, wParam, lParam, screen)};
  m.shift = KeyHeld(VK_SHIFT);
  m.control = KeyHeld(VK_CONTROL);
  State().input.push_back(m);
}

host::Point OnScreen(host::Point client) {
  const host::Point origin = host::Current().client_origin();
  return {origin.x + client.x, origin.y + client.y};
}

// lParam bits of a key message.
constexpr LPARAM kExtended = LPARAM{1} << 24;
constexpr LPARAM kAltDown = LPARAM{1} << 29;
constexpr LPARAM kWasDown = LPARAM{1} << 30;
constexpr LPARAM kReleased = LPARAM{1} << 31;

// Which keys come as WM_SYSKEYDOWN/WM_SYSKEYUP, as Windows decides: any key
// while Alt is held without Ctrl, F10 always, Alt itself unless Ctrl is held
// (its release only when nothing else came as a system key meanwhile), and
// Ctrl's release while Alt is held.
bool IsSystemKey(PortState& state, unsigned vk, bool down, bool alt, bool control) {
  switch (vk) {
    case VK_MENU:
      if (down) {
        if (control) return false;
        state.alt_alone = true;
        return true;
      }
      if (!state.alt_alone) return false;
      state.alt_alone = false;
      return true;
    case VK_CONTROL:
      if (down || !alt) return false;
      state.alt_alone = false;
      return true;
    default:
      if (vk != VK_F10 && (control || !alt)) return false;
      state.alt_alone = false;
      return true;
  }
}

// Where the port keeps a key's state: the two keys of Shift, Ctrl and Alt
// apart (right Ctrl and right Alt are the extended ones, right Shift has a
// scan code of its own), as Windows keeps them.
unsigned KeySlot(unsigned vk, unsigned scan_code, bool extended) {
  constexpr unsigned kRightShiftScan = 0x36;
  switch (vk) {
    case VK_SHIFT:
      return (scan_code & 0xFFu) == kRightShiftScan ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
    default:
      return vk;
  }
}

// The other key of a modifier pair, or 0.
unsigned Twin(unsigned slot) {
  if (slot < VK_LSHIFT || slot > VK_RMENU) return 0;
  return slot ^ 1u;
}

void EnqueueKey(HWND hwnd, const host::Event& e) {
  PortState& state = State();
  const bool down = e.kind == host::Event::Kind::KeyDown;
  const unsigned vk = e.key;
  const unsigned slot = KeySlot(vk, e.scan_code, e.extended);
  const unsigned twin = Twin(slot);
  const bool twin_held = twin != 0 && state.keys_down[twin];
  // The modifiers as they are once this key has changed: a modifier stays
  // down while the other key of its pair is held.
  const bool alt = vk == VK_MENU ? down || twin_held : e.modifiers.alt;
  const bool control = vk == VK_CONTROL ? down || twin_held : e.modifiers.control;
  // Both Shift keys share the previous-state bit (measured under Wine).
  bool was_down = e.repeat || (vk == VK_SHIFT && twin_held);
  if (slot < state.keys_down.size()) {
    was_down = was_down || state.keys_down[slot];
    state.keys_down[slot] = down;
  }
  const bool system = IsSystemKey(state, vk, down, alt, control);

  LPARAM lParam = 1 | static_cast<LPARAM>((e.scan_code & 0xFFu) << 16);
  if (e.extended) lParam |= kExtended;
  if (alt) lParam |= kAltDown;
  if (!down || was_down) lParam |= kWasDown;
  if (!down) lParam |= kReleased;
  const UINT message =
      down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  PostInput(hwnd, message, vk, lParam, host::Current().cursor_pos());
  if (down) {
    state.input.back().character = e.character;
    state.input.back().dead = e.dead;
  }
}

void Enqueue(const host::Event& e) {
  PortState& state = State();
  HWND hwnd = state.window.get();
  if (hwnd == nullptr) return;
  using Kind = host::Event::Kind;
  switch (e.kind) {
    case Kind::ButtonDown:
    case Kind::ButtonUp:
      PostInput(hwnd, ButtonMessage(e.button, e.kind == Kind::ButtonDown), MouseKeys(e),
                PointParam(e.at), OnScreen(e.at));
      break;
    case Kind::Motion:
      // Windows keeps at most one pending move behind the other input: a
      // newer one replaces it. Posted messages do not come between them.
      if (!state.input.empty() && state.input.back().msg.message == WM_MOUSEMOVE) {
        state.input.back().msg =
            Message(hwnd, WM_MOUSEMOVE, MouseKeys(e), PointParam(e.at), OnScreen(e.at));
      } else {
        PostInput(hwnd, WM_MOUSEMOVE, MouseKeys(e), PointParam(e.at), OnScreen(e.at));
      }
      break;
    case Kind::KeyDown:
    case Kind::KeyUp:
      EnqueueKey(hwnd, e);
      break;
    case Kind::Close:
      // What Wine's X11 driver does with the window manager's close request.
      PostToQueue(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      // A click on the close box leaves an open menu first.
      if (state.in_menu) state.menu_request = 0;
      break;
    case Kind::WindowMenu:
      // A press on the icon is a press in the non-client area, which default
      // processing turns into the window menu; another press closes it.
      if (state.in_menu) {
        state.menu_request = 0;
      } else {
        PostInput(hwnd, WM_NCLBUTTONDOWN, HTSYSMENU, PointParam(OnScreen(e.at)), OnScreen(e.at));
      }
      break;
    case Kind::MenuItem:
      if (state.in_menu) state.menu_request = static_cast<long>(e.key);
      break;
    case Kind::CaptureLost:
      if (state.capture == hwnd) {
        state.capture = nullptr;
        SendToWindow(hwnd, WM_CAPTURECHANGED, 0, 0);
      }
      break;
  }
}

bool Matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
  if (hwnd != nullptr && m.hwnd != hwnd) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

const MSG& Of(const MSG& m) {
  return m;
}
const MSG& Of(const InputMessage& m) {
  return m.msg;
}

// What TranslateMessage reads: the key press taken from the queue last.
void NoteRead(const MSG& /*msg*/) {}
void NoteRead(const InputMessage& m) {
  PortState& state = State();
  state.read_shift = m.shift;
  state.read_control = m.control;
  if (m.msg.message == WM_KEYDOWN || m.msg.message == WM_SYSKEYDOWN)
    state.read_key = {m.msg.wParam, m.msg.lParam, m.character, m.dead};
}

template <typename Entry>
bool TakeFirst(std::deque<Entry>& queue, MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  const auto it = std::find_if(queue.begin(), queue.end(),
                               [&](const Entry& m) { return Matches(Of(m), hwnd, first, last); });
  if (it == queue.end()) return false;
  if (msg != nullptr) *msg = Of(*it);
  if ((remove & PM_REMOVE) != 0) {
    NoteRead(*it);
    queue.erase(it);
  }
  return true;
}

}  // namespace

void PostToQueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  State().posted.push_back(Message(hwnd, message, wParam, lParam, host::Current().cursor_pos()));
}

void PumpInput() {
  host::Current().pump_events(Enqueue);
}

bool TakeInput(MSG& msg) {
  return TakeFirst(State().input, &msg, nullptr, 0, 0, PM_REMOVE);
}

void KeepInput(const MSG& msg) {
  InputMessage m{msg};
  m.shift = State().read_shift;
  m.control = State().read_control;
  State().input.push_front(m);
}

bool KeyHeld(unsigned vk) {
  const auto& keys = State().keys_down;
  switch (vk) {
    case VK_SHIFT:
      return keys[VK_LSHIFT] || keys[VK_RSHIFT];
    case VK_CONTROL:
      return keys[VK_LCONTROL] || keys[VK_RCONTROL];
    case VK_MENU:
      return keys[VK_LMENU] || keys[VK_RMENU];
    default:
      return vk < keys.size() && keys[vk];
  }
}

}  // namespace port

using port::State;

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  port::PumpInput();
  port::PortState& state = State();
  BOOL found = port::TakeFirst(state.posted, msg, hwnd, filterMin, filterMax, removeMsg);
  // Wine hands the quit message out whatever window or range is asked for.
  if (found == FALSE && state.quit_posted) {
    if (msg != nullptr) {
      *msg = port::Message(nullptr, WM_QUIT, static_cast<WPARAM>(state.quit_code), 0,
                           port::host::Current().cursor_pos());
    }
    if ((removeMsg & PM_REMOVE) != 0) state.quit_posted = false;
    found = TRUE;
  }
  if (found == FALSE)
    found = port::TakeFirst(state.input, msg, hwnd, filterMin, filterMax, removeMsg);
  if (port::trace_sink != nullptr) {
    // The line says what came out; the arguments are kept after it.
    port::TracedCall& call =
        found == FALSE
            ? port::StartTracedCall("PeekMessageA()=0")
            : port::StartTracedCall("PeekMessageA()=%s",
                                    port::MessageName(msg != nullptr ? msg->message : 0));
    port::AddTraceAddress(call, msg);
    port::AddTraceAddress(call, hwnd);
    port::AddTraceValue(call, filterMin);
    port::AddTraceValue(call, filterMax);
    port::AddTraceValue(call, removeMsg);
    port::trace_sink(call);
  }
  return found;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  PORT_TRACE("TranslateMessage(%s)", port::MessageName(msg != nullptr ? msg->message : 0));
  if (msg == nullptr) return FALSE;
  return port::TranslateKey(*msg) ? TRUE : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  PORT_TRACE("DispatchMessageA(%s)", port::MessageName(msg != nullptr ? msg->message : 0));
  if (msg == nullptr) return 0;
  return port::SendToWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  PORT_TRACE("PostQuitMessage(%d)", exitCode);
  State().quit_posted = true;
  State().quit_code = exitCode;
}
