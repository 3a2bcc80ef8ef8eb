// Everything our Win32 subset keeps for the one thread of the process: the
// class registry, the window, the message queue, capture and device contexts.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/port/canvas.h"
#include "platform/win32.h"

struct HWND__ {
  HWND__(const WNDCLASSA& cls, int client_width, int client_height)
      : wndclass(cls), canvas(client_width, client_height) {}

  WNDCLASSA wndclass;
  port::Canvas canvas;  // its pixels, drawn on through the frame log
  int outstanding_dcs = 0;
  bool visible = false;
  bool needs_paint = true;
};

struct HDC__ {
  HWND window = nullptr;
};

namespace port {

struct WindowClass {
  std::string name;
  WNDCLASSA wndclass;
};

// A message made from the host's input, with what the key typed when it is
// a key press, for TranslateMessage, and whether Shift and Ctrl are held once
// it has happened: the keyboard state that reading it leaves, as GetKeyState
// gives it on Windows.
struct InputMessage {
  MSG msg{};
  char32_t character = 0;
  bool dead = false;
  bool shift = false;
  bool control = false;
};

// The key press read last from the queue, as TranslateMessage meets it.
struct ReadKey {
  WPARAM vk = 0;
  LPARAM lParam = 0;
  char32_t character = 0;
  bool dead = false;
};

// What default processing remembers between key messages: a press of Alt or
// of F10 that nothing else followed, which its release turns into the
// keyboard's menu command.
struct MenuKeys {
  bool alt = false;
  bool f10 = false;
};

struct PortState {
  std::vector<WindowClass> classes;
  std::unique_ptr<HWND__> window;  // the host gives us at most one
  // Posted messages and input are kept apart, as Windows does: everything
  // posted comes first, then the quit message, and input after both.
  std::deque<MSG> posted;
  std::deque<InputMessage> input;
  // What the keyboard input so far leaves held, for the key messages'
  // previous-state bit, the two keys of Shift, Ctrl and Alt each on its own
  // (VK_LSHIFT ... VK_RMENU); and whether Alt has been alone since it went
  // down.
  std::array<bool, 256> keys_down{};
  bool alt_alone = false;
  ReadKey read_key;
  bool read_shift = false;  // as the input read so far leaves them
  bool read_control = false;
  MenuKeys menu_keys;
  bool in_menu = false;  // the window menu's modal loop is running
  bool in_move = false;  // the keyboard move's loop is running
  // What the host asked of the open menu by pointer: -1 nothing, 0 to close
  // it, else the command of the item clicked.
  long menu_request = -1;
  bool quit_posted = false;
  int quit_code = 0;
  HWND capture = nullptr;
  // Few DCs are ever out at once; a fixed pool makes GetDC allocation-free
  // and lets a handle be checked by its address.
  std::array<HDC__, 8> dcs{};
};

PortState& State();

// The window behind a handle, or null when the handle is not a live window.
HWND__* LiveWindow(HWND hwnd);

// Ends every window and forgets every class, message and capture: the state
// of a fresh process, for the virtual host to start each test from.
void ResetState();

}  // namespace port
