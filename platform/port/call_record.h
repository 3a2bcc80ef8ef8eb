// The arguments of the calls that set the program up, and of every distinct
// way it asks the queue for messages, kept as given for tests to read back.
// The trace names these calls; this keeps what the trace line leaves out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace port {

struct RegisterClassCall {
  WNDCLASSA wndclass{};  // as given; the strings below hold its texts
  std::optional<std::string> menu_name;
  std::optional<std::string> class_name;
};

struct CreateWindowCall {
  DWORD ex_style = 0;
  std::optional<std::string> class_name;
  std::optional<std::string> window_name;
  DWORD style = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  HWND parent = nullptr;
  HMENU menu = nullptr;
  HINSTANCE instance = nullptr;
  LPVOID param = nullptr;
};

struct PeekMessageCall {
  bool with_msg = false;  // a MSG to fill was given
  HWND hwnd = nullptr;
  UINT filter_min = 0;
  UINT filter_max = 0;
  UINT remove = 0;
  friend bool operator==(const PeekMessageCall&, const PeekMessageCall&) = default;
};

struct CallRecord {
  std::vector<RegisterClassCall> register_class;  // every call, in order
  std::vector<CreateWindowCall> create_window;    // every call, in order
  std::vector<PeekMessageCall> peek_message;      // each distinct set of arguments once
};

// Kept only while a trace sink is installed, as for the trace.
CallRecord& Calls();

}  // namespace port
