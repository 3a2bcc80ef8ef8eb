/*
 * Translates keys from libxkbcommon's terms into Win32's: virtual-key codes, scan codes, modifiers
 * and typed characters. VirtualKey takes the keysym that Level0Sym finds, one that ignores Shift,
 * while TypedBy asks for the keysym at the current level, so one press can give 'A' as its key and
 * 'a' as its character. The functions keep nothing between calls and only read the xkb_state they
 * are handed, which must not be null.
 */
#include "platform/desktop/xkb_key_map.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <utility>

#include "platform/win32.h"

namespace port::xkb {

namespace {

// Zero stands for "no key", so a result can be tested directly in an if, as FromKeysym and
// VirtualKey do.
constexpr unsigned kNone = 0;

using Named = std::pair<xkb_keysym_t, unsigned>;

// The named keys, by keysym.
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
};

template <typename Key, std::size_t N>
unsigned Find(const std::array<std::pair<Key, unsigned>, N>& table, Key key) {
  for (const auto& [entry, value] : table) {
    if (entry == key) return value;
  }
  return kNone;
}

// Ranges are tried before the table. A space lies inside the ASCII range too, so it reaches its
// kNamed entry only when UsPunctuationKey gives 0 for it.
unsigned FromKeysym(xkb_keysym_t sym) {
  // Both cases fold to the upper-case letter: XKB_KEY_c is 2 past XKB_KEY_a, giving 'A' + 2, which
  // is 'C'.
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return 'A' + (sym - XKB_KEY_a);
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return 'A' + (sym - XKB_KEY_A);
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return '0' + (sym - XKB_KEY_0);
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) return VK_F1 + (sym - XKB_KEY_F1);
  if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) return VK_NUMPAD0 + (sym - XKB_KEY_KP_0);
  // Printable ASCII keysyms are their characters.
  if (sym >= XKB_KEY_space && sym <= XKB_KEY_asciitilde)
    if (const unsigned vk = UsPunctuationKey(sym)) return vk;
  return Find(kNamed, sym);
}

}  // namespace

unsigned VirtualKey(xkb_keysym_t level0_sym, unsigned evdev_code) {
  // Has to precede the keysym lookup, whose answer would otherwise win over the key's place.
  if (evdev::LayoutFree(evdev_code)) return UsVirtualKey(evdev_code);
  if (const unsigned vk = FromKeysym(level0_sym)) return vk;
  // A Cyrillic letter's keysym fits no range and no table entry, so the key's place decides. A 0
  // from here makes KeyEventOf drop the key.
  return UsVirtualKey(evdev_code);
}

port::PcScanCode ScanCode(unsigned evdev_code) {
  return scan_code::FromEvdev(evdev_code);
}

port::host::Modifiers ModifiersOf(xkb_state* state) {
  const auto active = [state](const char* name) {
    // The call returns -1 for a name the keymap lacks, which would count as true without the
    // comparison.
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  // Layouts put ISO_Level3_Shift (and Mode_switch) on Mod5. Asked by the real
  // modifier's name: a virtual one's answer depends on the library's version.
  const bool alt_gr = active("Mod5");
  // With Mod5 alone active, control and alt are both true and shift is false.
  return {.shift = active(XKB_MOD_NAME_SHIFT),
          .control = active(XKB_MOD_NAME_CTRL) || alt_gr,
          .alt = active(XKB_MOD_NAME_ALT) || alt_gr};
}

xkb_keysym_t Level0Sym(xkb_state* state, xkb_keycode_t key) {
  xkb_keymap* keymap = xkb_state_get_keymap(state);
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state, key);
  // A key without any layout in this keymap ends here, before the invalid index can be used.
  if (layout == XKB_LAYOUT_INVALID) return XKB_KEY_NoSymbol;
  const xkb_keysym_t* syms = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
  // A level may hold several keysyms, of which the first is taken. The array belongs to the keymap
  // and is not freed here.
  return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
}

Typed TypedBy(xkb_state* state, xkb_keycode_t key) {
  // Gives NoSymbol when the key yields several keysyms at once, so such a key types nothing.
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
      // Converting the keysym, rather than asking the state for the key's text, keeps Ctrl out of
      // it: Ctrl+C still gives 'c'. Keysyms without a character, such as Shift's, give 0.
      return {xkb_keysym_to_utf32(sym), false};
  }
}

}  // namespace port::xkb
