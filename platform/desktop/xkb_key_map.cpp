#include "platform/desktop/xkb_key_map.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <utility>

#include "platform/win32.h"

namespace port::xkb {

namespace {

constexpr unsigned kNone = 0;

using Named = std::pair<xkb_keysym_t, unsigned>;

// Keys that make no character, and the OEM codes a US layout gives the keys
// that make punctuation, by the character the key makes unshifted.
constexpr std::array kNamed = {
    Named{XKB_KEY_BackSpace, VK_BACK},
    Named{XKB_KEY_Tab, VK_TAB},
    Named{XKB_KEY_Return, VK_RETURN},
    Named{XKB_KEY_KP_Enter, VK_RETURN},
    Named{XKB_KEY_Shift_L, VK_SHIFT},
    Named{XKB_KEY_Shift_R, VK_SHIFT},
    Named{XKB_KEY_Control_L, VK_CONTROL},
    Named{XKB_KEY_Control_R, VK_CONTROL},
    Named{XKB_KEY_Alt_L, VK_MENU},
    Named{XKB_KEY_Alt_R, VK_MENU},
    // AltGr is the right Alt key to Windows.
    Named{XKB_KEY_ISO_Level3_Shift, VK_MENU},
    Named{XKB_KEY_Mode_switch, VK_MENU},
    Named{XKB_KEY_Pause, VK_PAUSE},
    Named{XKB_KEY_Caps_Lock, VK_CAPITAL},
    Named{XKB_KEY_Escape, VK_ESCAPE},
    Named{XKB_KEY_space, VK_SPACE},
    Named{XKB_KEY_Prior, VK_PRIOR},
    Named{XKB_KEY_Next, VK_NEXT},
    Named{XKB_KEY_End, VK_END},
    Named{XKB_KEY_Home, VK_HOME},
    Named{XKB_KEY_Left, VK_LEFT},
    Named{XKB_KEY_Up, VK_UP},
    Named{XKB_KEY_Right, VK_RIGHT},
    Named{XKB_KEY_Down, VK_DOWN},
    Named{XKB_KEY_Print, VK_SNAPSHOT},
    Named{XKB_KEY_Insert, VK_INSERT},
    Named{XKB_KEY_Delete, VK_DELETE},
    Named{XKB_KEY_Super_L, VK_LWIN},
    Named{XKB_KEY_Super_R, VK_RWIN},
    Named{XKB_KEY_Menu, VK_APPS},
    Named{XKB_KEY_KP_Multiply, VK_MULTIPLY},
    Named{XKB_KEY_KP_Add, VK_ADD},
    Named{XKB_KEY_KP_Subtract, VK_SUBTRACT},
    Named{XKB_KEY_KP_Decimal, VK_DECIMAL},
    Named{XKB_KEY_KP_Divide, VK_DIVIDE},
    Named{XKB_KEY_Num_Lock, VK_NUMLOCK},
    Named{XKB_KEY_Scroll_Lock, VK_SCROLL},
    Named{XKB_KEY_semicolon, VK_OEM_1},
    Named{XKB_KEY_equal, VK_OEM_PLUS},
    Named{XKB_KEY_comma, VK_OEM_COMMA},
    Named{XKB_KEY_minus, VK_OEM_MINUS},
    Named{XKB_KEY_period, VK_OEM_PERIOD},
    Named{XKB_KEY_slash, VK_OEM_2},
    Named{XKB_KEY_grave, VK_OEM_3},
    Named{XKB_KEY_bracketleft, VK_OEM_4},
    Named{XKB_KEY_backslash, VK_OEM_5},
    Named{XKB_KEY_bracketright, VK_OEM_6},
    Named{XKB_KEY_apostrophe, VK_OEM_7},
};

template <typename Key, std::size_t N>
unsigned Find(const std::array<std::pair<Key, unsigned>, N>& table, Key key) {
  for (const auto& [entry, value] : table) {
    if (entry == key) return value;
  }
  return kNone;
}

unsigned FromKeysym(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return 'A' + (sym - XKB_KEY_a);
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return 'A' + (sym - XKB_KEY_A);
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return '0' + (sym - XKB_KEY_0);
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) return VK_F1 + (sym - XKB_KEY_F1);
  if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) return VK_NUMPAD0 + (sym - XKB_KEY_KP_0);
  return Find(kNamed, sym);
}

using Place = std::pair<unsigned, unsigned>;

// The keypad by place: its keys say KP_1 or KP_End depending on Num Lock.
constexpr std::array kKeypad = {
    Place{KEY_KP0, VK_NUMPAD0},         Place{KEY_KP1, VK_NUMPAD1},
    Place{KEY_KP2, VK_NUMPAD0 + 2},     Place{KEY_KP3, VK_NUMPAD0 + 3},
    Place{KEY_KP4, VK_NUMPAD0 + 4},     Place{KEY_KP5, VK_NUMPAD5},
    Place{KEY_KP6, VK_NUMPAD0 + 6},     Place{KEY_KP7, VK_NUMPAD0 + 7},
    Place{KEY_KP8, VK_NUMPAD0 + 8},     Place{KEY_KP9, VK_NUMPAD9},
    Place{KEY_KPDOT, VK_DECIMAL},       Place{KEY_KPENTER, VK_RETURN},
    Place{KEY_KPASTERISK, VK_MULTIPLY}, Place{KEY_KPPLUS, VK_ADD},
    Place{KEY_KPMINUS, VK_SUBTRACT},    Place{KEY_KPSLASH, VK_DIVIDE},
};

using UsPlace = std::pair<unsigned, xkb_keysym_t>;

// What a US layout's level 0 has at the places whose meaning is not the same
// in every layout's (letters, digits and F keys are counted out below), and
// at the named keys, for keymaps that leave one without a keysym.
constexpr std::array kUsPlaces = {
    UsPlace{KEY_ESC, XKB_KEY_Escape},
    UsPlace{KEY_MINUS, XKB_KEY_minus},
    UsPlace{KEY_EQUAL, XKB_KEY_equal},
    UsPlace{KEY_BACKSPACE, XKB_KEY_BackSpace},
    UsPlace{KEY_TAB, XKB_KEY_Tab},
    UsPlace{KEY_LEFTBRACE, XKB_KEY_bracketleft},
    UsPlace{KEY_RIGHTBRACE, XKB_KEY_bracketright},
    UsPlace{KEY_ENTER, XKB_KEY_Return},
    UsPlace{KEY_LEFTCTRL, XKB_KEY_Control_L},
    UsPlace{KEY_SEMICOLON, XKB_KEY_semicolon},
    UsPlace{KEY_APOSTROPHE, XKB_KEY_apostrophe},
    UsPlace{KEY_GRAVE, XKB_KEY_grave},
    UsPlace{KEY_LEFTSHIFT, XKB_KEY_Shift_L},
    UsPlace{KEY_BACKSLASH, XKB_KEY_backslash},
    UsPlace{KEY_COMMA, XKB_KEY_comma},
    UsPlace{KEY_DOT, XKB_KEY_period},
    UsPlace{KEY_SLASH, XKB_KEY_slash},
    UsPlace{KEY_RIGHTSHIFT, XKB_KEY_Shift_R},
    UsPlace{KEY_LEFTALT, XKB_KEY_Alt_L},
    UsPlace{KEY_SPACE, XKB_KEY_space},
    UsPlace{KEY_CAPSLOCK, XKB_KEY_Caps_Lock},
    UsPlace{KEY_NUMLOCK, XKB_KEY_Num_Lock},
    UsPlace{KEY_SCROLLLOCK, XKB_KEY_Scroll_Lock},
    UsPlace{KEY_RIGHTCTRL, XKB_KEY_Control_R},
    UsPlace{KEY_SYSRQ, XKB_KEY_Print},
    UsPlace{KEY_RIGHTALT, XKB_KEY_Alt_R},
    UsPlace{KEY_HOME, XKB_KEY_Home},
    UsPlace{KEY_UP, XKB_KEY_Up},
    UsPlace{KEY_PAGEUP, XKB_KEY_Prior},
    UsPlace{KEY_LEFT, XKB_KEY_Left},
    UsPlace{KEY_RIGHT, XKB_KEY_Right},
    UsPlace{KEY_END, XKB_KEY_End},
    UsPlace{KEY_DOWN, XKB_KEY_Down},
    UsPlace{KEY_PAGEDOWN, XKB_KEY_Next},
    UsPlace{KEY_INSERT, XKB_KEY_Insert},
    UsPlace{KEY_DELETE, XKB_KEY_Delete},
    UsPlace{KEY_PAUSE, XKB_KEY_Pause},
    UsPlace{KEY_LEFTMETA, XKB_KEY_Super_L},
    UsPlace{KEY_RIGHTMETA, XKB_KEY_Super_R},
    UsPlace{KEY_COMPOSE, XKB_KEY_Menu},
};

// The virtual-key code a US layout gives the key at this place.
unsigned FromUsPlace(unsigned evdev_code) {
  for (std::size_t i = 0; i < evdev::kLetters.size(); ++i) {
    if (evdev::Letter(i) == evdev_code) return 'A' + static_cast<unsigned>(i);
  }
  for (unsigned n = 1; n <= 24; ++n) {
    if (evdev::FunctionKey(n) == evdev_code) return VK_F1 + n - 1;
  }
  for (const auto& [place, sym] : kUsPlaces) {
    if (place == evdev_code) return FromKeysym(sym);
  }
  return kNone;
}

// The digit on the digit-row key at this place, or -1.
int DigitAt(unsigned evdev_code) {
  for (unsigned digit = 0; digit <= 9; ++digit) {
    if (evdev::Digit(digit) == evdev_code) return static_cast<int>(digit);
  }
  return -1;
}

}  // namespace

unsigned VirtualKey(xkb_keysym_t level0_sym, unsigned evdev_code) {
  if (const unsigned vk = Find(kKeypad, evdev_code)) return vk;
  if (const int digit = DigitAt(evdev_code); digit >= 0) return '0' + static_cast<unsigned>(digit);
  if (const unsigned vk = FromKeysym(level0_sym)) return vk;
  return FromUsPlace(evdev_code);
}

port::PcScanCode ScanCode(unsigned evdev_code) {
  return scan_code::FromEvdev(evdev_code);
}

port::host::Modifiers ModifiersOf(xkb_state* state) {
  const auto active = [state](const char* name) {
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  // Layouts put ISO_Level3_Shift (and Mode_switch) on Mod5. Asked by the real
  // modifier's name: a virtual one's answer depends on the library's version.
  const bool alt_gr = active("Mod5");
  return {.shift = active(XKB_MOD_NAME_SHIFT),
          .control = active(XKB_MOD_NAME_CTRL) || alt_gr,
          .alt = active(XKB_MOD_NAME_ALT) || alt_gr};
}

xkb_keysym_t Level0Sym(xkb_state* state, xkb_keycode_t key) {
  xkb_keymap* keymap = xkb_state_get_keymap(state);
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
  if (layout == XKB_LAYOUT_INVALID) return XKB_KEY_NoSymbol;
  const xkb_keysym_t* syms = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
  return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

Typed TypedBy(xkb_state* state, xkb_keycode_t key) {
  const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, key);
  // The accents a dead key stands for, as they stand alone.
  switch (sym) {
    case XKB_KEY_dead_grave:
      return {U'`', true};
    case XKB_KEY_dead_acute:
      return {U'\u00B4', true};
    case XKB_KEY_dead_circumflex:
      return {U'^', true};
    case XKB_KEY_dead_tilde:
      return {U'~', true};
    case XKB_KEY_dead_diaeresis:
      return {U'\u00A8', true};
    case XKB_KEY_dead_cedilla:
      return {U'\u00B8', true};
    default:
      return {xkb_keysym_to_utf32(sym), false};
  }
}

}  // namespace port::xkb
