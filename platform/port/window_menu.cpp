// The window menu (the system menu) and the keys of default processing that
// lead to it, as measured under Wine for a caption window with WS_SYSMENU:
// an Alt or F10 tap sends SC_KEYMENU with no character and no menu follows
// (there is no menu bar); Alt+letter sends SC_KEYMENU with the letter, whose
// menu loop finds no item, asks WM_MENUCHAR and ends; Alt+Space opens the
// menu modally. In the open menu the first Esc closes the popup and the
// second leaves the menu; Alt leaves at once; Enter or an item's letter
// chooses the item, which is posted as its WM_SYSCOMMAND once the menu has
// closed. Every key of the menu is eaten, the releases too, until the press
// that ends it. A left press or release in the window leaves the menu and
// is then the window's; a right click leaves a menu the keyboard opened
// open. The menu takes the capture from a window that holds it (a drag).
#include <array>
#include <string_view>
#include <utility>

#include "platform/port/host.h"
#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"

struct HMENU__ {
  int which;
};

namespace port {
namespace {

constexpr LPARAM kAltDown = LPARAM{1} << 29;

// The menu's own bar, which holds the one popup, and the popup itself.
HMENU__ system_bar{0};
HMENU__ system_popup{1};
HMENU SystemBar() {
  return &system_bar;
}
HMENU SystemPopup() {
  return &system_popup;
}

// This window cannot be restored, sized, minimised or maximised, so those
// are greyed; Move is offered where the host can move the window. Close is
// the default item (bold), as Windows shows.
using Items = std::array<host::MenuItem, 7>;
constexpr Items kItems{{
    {SC_RESTORE, "&Restore", "", true, false},
    {SC_MOVE, "&Move", "", true, false},
    {SC_SIZE, "&Size", "", true, false},
    {SC_MINIMIZE, "Mi&nimize", "", true, false},
    {SC_MAXIMIZE, "Ma&ximize", "", true, false},
    {0, "", "", false, false},  // separator
    {SC_CLOSE, "&Close", "Alt+F4", false, true},
}};

Items ItemsOfThisHost() {
  Items items = kItems;
  for (host::MenuItem& item : items) {
    if (item.command == SC_MOVE) item.greyed = host::Current().move_window == nullptr;
  }
  return items;
}

bool IsSeparator(const host::MenuItem& item) {
  return item.command == 0;
}

// The letter after '&', upper case; 0 when there is none.
unsigned Mnemonic(const host::MenuItem& item) {
  const std::string_view label = item.label;
  const auto at = label.find('&');
  if (at == std::string_view::npos || at + 1 >= label.size()) return 0;
  const char c = label[at + 1];
  return c >= 'a' && c <= 'z' ? static_cast<unsigned>(c - 'a' + 'A') : static_cast<unsigned>(c);
}

WPARAM ItemFlags(const host::MenuItem& item) {
  WPARAM flags = MF_SYSMENU | MF_HILITE;
  if (item.greyed) flags |= MF_GRAYED;
  if (item.default_item) flags |= MF_DEFAULT;
  return flags;
}

WPARAM MenuSelect(WPARAM item, WPARAM flags) {
  return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(item, flags)));
}

class WindowMenu {
 public:
  explicit WindowMenu(HWND hwnd) : hwnd_(hwnd), items_(ItemsOfThisHost()) {}

  void Enter() {
    PortState& state = State();
    state.in_menu = true;
    state.menu_request = -1;
    window_had_capture_ = state.capture == hwnd_;
    state.capture = hwnd_;
    Send(WM_ENTERMENULOOP, 0, 0);
    Send(WM_INITMENU, reinterpret_cast<WPARAM>(SystemBar()), 0);
  }

  // Alt+Space or a click on the icon: the popup opens, the keyboard's way
  // with its first item lit.
  void OpenPopup(bool by_keyboard) {
    Send(WM_MENUSELECT, MenuSelect(0, MF_POPUP | MF_HILITE | MF_SYSMENU),
         reinterpret_cast<LPARAM>(SystemBar()));
    TakeCapture();
    Send(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(SystemPopup()), MAKELONG(0, TRUE));
    popup_open_ = true;
    by_keyboard_ = by_keyboard;
    if (by_keyboard) Highlight(0);
    Show();
  }

  // Alt+letter: the bar has no item with that letter.
  void NoItemFor(WPARAM letter) {
    Send(WM_MENUCHAR, MenuSelect(letter, MF_SYSMENU), reinterpret_cast<LPARAM>(SystemBar()));
    TakeCapture();
  }

  void Run() {
    while (!ended_) {
      if (LiveWindow(hwnd_) == nullptr) return;
      PumpInput();
      if (const long request = std::exchange(State().menu_request, -1); request >= 0) {
        OnPointer(static_cast<unsigned>(request));
        continue;
      }
      MSG msg{};
      if (TakeInput(msg)) {
        OnInput(msg);
        continue;
      }
      if (State().quit_posted) {
        End();
        return;
      }
      host::Current().pause(10);
    }
  }

  // Leaves the menu loop: the capture goes first, then the popup if open
  // (measured so whether an item, Alt or the second Esc ends it).
  void End() {
    if (ended_) return;
    ended_ = true;
    ReleaseMenuCapture();
    if (popup_open_) ClosePopup();
    Send(WM_MENUSELECT, MenuSelect(0, 0xFFFF), 0);
    Send(WM_EXITMENULOOP, 0, 0);
    State().in_menu = false;
    Show();
  }

 private:
  // A click on an item chooses it, unless it is greyed (then the menu stays,
  // as Windows keeps it); a click elsewhere closes the menu.
  void OnPointer(unsigned command) {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const host::MenuItem& item = items_[i];
      if (command == 0 || item.command != command) continue;
      if (item.greyed) return;
      if (static_cast<int>(i) != highlighted_) Highlight(static_cast<int>(i));
      Choose(static_cast<int>(i));
      return;
    }
    End();
  }

  void OnInput(const MSG& msg) {
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        OnKey(static_cast<unsigned>(msg.wParam));
        return;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
        End();
        KeepInput(msg);
        return;
      case WM_RBUTTONDOWN:
        if (!by_keyboard_) End();
        return;
      default:
        return;
    }
  }

  void OnKey(unsigned vk) {
    switch (vk) {
      case VK_ESCAPE:
        if (popup_open_) {
          ClosePopup();
          Show();
        } else {
          End();
        }
        return;
      case VK_MENU:
      case VK_F10:
        End();
        return;
      case VK_RETURN:
        if (popup_open_) {
          Choose(highlighted_);
        } else {
          OpenPopup(true);
        }
        return;
      case VK_DOWN:
      case VK_UP:
        if (popup_open_) {
          Step(vk == VK_DOWN ? 1 : -1);
        } else {
          OpenPopup(true);
        }
        return;
      default:
        break;
    }
    if (!popup_open_ || vk < 'A' || vk > 'Z') return;
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (Mnemonic(items_[i]) == vk) {
        if (static_cast<int>(i) != highlighted_) Highlight(static_cast<int>(i));
        Choose(static_cast<int>(i));
        return;
      }
    }
    Send(WM_MENUCHAR, MenuSelect(vk - 'A' + 'a', MF_POPUP | MF_SYSMENU),
         reinterpret_cast<LPARAM>(SystemPopup()));
  }

  void Highlight(int index) {
    highlighted_ = index;
    const host::MenuItem& item = items_[static_cast<std::size_t>(index)];
    Send(WM_MENUSELECT, MenuSelect(item.command, ItemFlags(item)),
         reinterpret_cast<LPARAM>(SystemPopup()));
    Show();
  }

  void Step(int direction) {
    const auto count = static_cast<int>(items_.size());
    int next = highlighted_ < 0 ? (direction > 0 ? -1 : 0) : highlighted_;
    do {
      next = (next + direction + count) % count;
    } while (IsSeparator(items_[static_cast<std::size_t>(next)]));
    Highlight(next);
  }

  // The chosen item's command is posted once the menu has closed; a greyed
  // item closes the menu and does nothing.
  void Choose(int index) {
    End();
    if (index < 0) return;
    const host::MenuItem& item = items_[static_cast<std::size_t>(index)];
    if (item.greyed || IsSeparator(item)) return;
    const host::Point cursor = host::Current().cursor_pos();
    PostToQueue(hwnd_, WM_SYSCOMMAND, item.command, MAKELONG(cursor.x, cursor.y));
  }

  void ClosePopup() {
    Send(WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(SystemPopup()), 0);
    popup_open_ = false;
    highlighted_ = -1;
  }

  // A window that held the capture (a drag) is told it lost it to the menu.
  void TakeCapture() {
    if (!window_had_capture_) return;
    window_had_capture_ = false;
    Send(WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd_));
  }

  void ReleaseMenuCapture() {
    if (!captured_) return;
    captured_ = false;
    DropCapture(hwnd_);
    Send(WM_CAPTURECHANGED, 0, 0);
  }

  void Send(UINT message, WPARAM wParam, LPARAM lParam) {
    SendToWindow(hwnd_, message, wParam, lParam);
  }

  void Show() const {
    auto* const show = host::Current().show_window_menu;
    if (show != nullptr) show({items_, popup_open_ && !ended_, highlighted_});
  }

  HWND hwnd_;
  Items items_;
  bool window_had_capture_ = false;
  bool by_keyboard_ = false;
  bool popup_open_ = false;
  bool captured_ = true;
  bool ended_ = false;
  int highlighted_ = -1;
};

}  // namespace

void RunWindowMenu(HWND hwnd, WPARAM command, LPARAM lParam) {
  if (State().in_menu) return;
  WindowMenu menu(hwnd);
  menu.Enter();
  const bool by_mouse = (command & 0xFFF0) == SC_MOUSEMENU;
  if (by_mouse || lParam == ' ') {
    menu.OpenPopup(!by_mouse);
  } else {
    menu.NoItemFor(static_cast<WPARAM>(lParam));
    menu.End();
  }
  menu.Run();
}

LRESULT DefaultMenuKey(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  MenuKeys& keys = State().menu_keys;
  switch (msg) {
    case WM_SYSKEYDOWN:
      if ((lParam & kAltDown) != 0) {
        // A second press of Alt (its repeat) is no tap any more.
        keys.alt = wParam == VK_MENU && !keys.alt;
        keys.f10 = false;
        // Alt+F4 asks to close, posted as Windows does.
        if (wParam == VK_F4) PostToQueue(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (wParam == VK_F10) {
        if (State().read_shift)
          SendToWindow(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
        keys.f10 = true;
      }
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if ((wParam == VK_MENU && keys.alt) || (wParam == VK_F10 && keys.f10))
        SendToWindow(hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      keys = {};
      return 0;
    case WM_SYSCHAR:
      // Tab and Esc with Alt belong to the system's window switching.
      if ((lParam & kAltDown) != 0 && wParam != '\t' && wParam != 0x1B && wParam != 0)
        SendToWindow(hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    default:
      return 0;
  }
}

}  // namespace port
