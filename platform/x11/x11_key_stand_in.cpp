/*
 * Turns an X key into the Win32 view of it: a virtual-key code, a PC scan code and the
 * Shift/Ctrl/Alt flags. HandleKey calls all three public functions for one event. The virtual key
 * follows the layout's symbol and uses the key's place only as a fallback, while the scan code
 * depends on the place alone. Nothing is stored here: the results come from the arguments and
 * constant tables, and the modifiers from the caller's xkb_state, which must already include the
 * event.
 */
#include "platform/x11/x11_key_stand_in.h"

#include <array>

#include "platform/win32.h"

namespace port::xkb {

namespace {

// The range tests rely on each run of keysyms and of virtual keys being contiguous: XKB_KEY_q is
// 16 past XKB_KEY_a, so it gives 'A' + 16 = 'Q'. A return of 0 means no match and sends VirtualKey
// on to its fallback.
unsigned FromKeysym(xkb_keysym_t s) {
  if (s >= XKB_KEY_a && s <= XKB_KEY_z) return 'A' + (s - XKB_KEY_a);
  if (s >= XKB_KEY_A && s <= XKB_KEY_Z) return 'A' + (s - XKB_KEY_A);
  if (s >= XKB_KEY_0 && s <= XKB_KEY_9) return '0' + (s - XKB_KEY_0);
  if (s >= XKB_KEY_F1 && s <= XKB_KEY_F24) return VK_F1 + (s - XKB_KEY_F1);
  if (s >= XKB_KEY_KP_0 && s <= XKB_KEY_KP_9) return VK_NUMPAD0 + (s - XKB_KEY_KP_0);
  switch (s) {
    case XKB_KEY_BackSpace:
      return VK_BACK;
    case XKB_KEY_Tab:
    case XKB_KEY_ISO_Left_Tab:
      return VK_TAB;
    case XKB_KEY_Return:
    // Both Enter keys share one virtual key; only the extended flag from ScanCode (evdev 28
    // against 96) tells them apart.
    case XKB_KEY_KP_Enter:
      return VK_RETURN;
    case XKB_KEY_Shift_L:
    case XKB_KEY_Shift_R:
      return VK_SHIFT;
    case XKB_KEY_Control_L:
    case XKB_KEY_Control_R:
      return VK_CONTROL;
    case XKB_KEY_Alt_L:
    case XKB_KEY_Alt_R:
    case XKB_KEY_Meta_L:
    case XKB_KEY_Meta_R:
    // AltGr is the right Alt key on Windows, so it reports VK_MENU too.
    case XKB_KEY_ISO_Level3_Shift:
      return VK_MENU;
    case XKB_KEY_Pause:
      return VK_PAUSE;
    case XKB_KEY_Caps_Lock:
      return VK_CAPITAL;
    case XKB_KEY_Escape:
      return VK_ESCAPE;
    case XKB_KEY_space:
      return VK_SPACE;
    case XKB_KEY_Prior:
      return VK_PRIOR;
    case XKB_KEY_Next:
      return VK_NEXT;
    case XKB_KEY_End:
      return VK_END;
    case XKB_KEY_Home:
      return VK_HOME;
    case XKB_KEY_Left:
      return VK_LEFT;
    case XKB_KEY_Up:
      return VK_UP;
    case XKB_KEY_Right:
      return VK_RIGHT;
    case XKB_KEY_Down:
      return VK_DOWN;
    case XKB_KEY_Print:
      return VK_SNAPSHOT;
    case XKB_KEY_Insert:
      return VK_INSERT;
    case XKB_KEY_Delete:
      return VK_DELETE;
    case XKB_KEY_Super_L:
      return VK_LWIN;
    case XKB_KEY_Super_R:
      return VK_RWIN;
    case XKB_KEY_Menu:
      return VK_APPS;
    case XKB_KEY_KP_Multiply:
      return VK_MULTIPLY;
    case XKB_KEY_KP_Add:
      return VK_ADD;
    case XKB_KEY_KP_Subtract:
      return VK_SUBTRACT;
    case XKB_KEY_KP_Decimal:
      return VK_DECIMAL;
    case XKB_KEY_KP_Divide:
      return VK_DIVIDE;
    case XKB_KEY_Num_Lock:
      return VK_NUMLOCK;
    case XKB_KEY_Scroll_Lock:
      return VK_SCROLL;
    case XKB_KEY_semicolon:
      return VK_OEM_1;
    case XKB_KEY_equal:
      return VK_OEM_PLUS;
    case XKB_KEY_comma:
      return VK_OEM_COMMA;
    case XKB_KEY_minus:
      return VK_OEM_MINUS;
    case XKB_KEY_period:
      return VK_OEM_PERIOD;
    case XKB_KEY_slash:
      return VK_OEM_2;
    case XKB_KEY_grave:
      return VK_OEM_3;
    case XKB_KEY_bracketleft:
      return VK_OEM_4;
    case XKB_KEY_backslash:
      return VK_OEM_5;
    case XKB_KEY_bracketright:
      return VK_OEM_6;
    case XKB_KEY_apostrophe:
      return VK_OEM_7;
    default:
      return 0;
  }
}

// The keysym a US layout gives each evdev code that makes a character or
// names a key by its place; 0 where none.
xkb_keysym_t UsKeysym(unsigned code) {
  // Indexed by evdev code, so the order is the data: entry 16 is q, 30 is a and 57 is space.
  // Inserting or dropping one entry shifts every key after it.
  constexpr std::array<xkb_keysym_t, 58> kFirst = {
      0,
      XKB_KEY_Escape,
      XKB_KEY_1,
      XKB_KEY_2,
      XKB_KEY_3,
      XKB_KEY_4,
      XKB_KEY_5,
      XKB_KEY_6,
      XKB_KEY_7,
      XKB_KEY_8,
      XKB_KEY_9,
      XKB_KEY_0,
      XKB_KEY_minus,
      XKB_KEY_equal,
      XKB_KEY_BackSpace,
      XKB_KEY_Tab,
      XKB_KEY_q,
      XKB_KEY_w,
      XKB_KEY_e,
      XKB_KEY_r,
      XKB_KEY_t,
      XKB_KEY_y,
      XKB_KEY_u,
      XKB_KEY_i,
      XKB_KEY_o,
      XKB_KEY_p,
      XKB_KEY_bracketleft,
      XKB_KEY_bracketright,
      XKB_KEY_Return,
      XKB_KEY_Control_L,
      XKB_KEY_a,
      XKB_KEY_s,
      XKB_KEY_d,
      XKB_KEY_f,
      XKB_KEY_g,
      XKB_KEY_h,
      XKB_KEY_j,
      XKB_KEY_k,
      XKB_KEY_l,
      XKB_KEY_semicolon,
      XKB_KEY_apostrophe,
      XKB_KEY_grave,
      XKB_KEY_Shift_L,
      XKB_KEY_backslash,
      XKB_KEY_z,
      XKB_KEY_x,
      XKB_KEY_c,
      XKB_KEY_v,
      XKB_KEY_b,
      XKB_KEY_n,
      XKB_KEY_m,
      XKB_KEY_comma,
      XKB_KEY_period,
      XKB_KEY_slash,
      XKB_KEY_Shift_R,
      XKB_KEY_KP_Multiply,
      XKB_KEY_Alt_L,
      XKB_KEY_space,
  };
  if (code < kFirst.size()) return kFirst[code];
  // Reached when the layout gives these two keys a symbol FromKeysym does not know, such as
  // Multi_key on the right Alt.
  switch (code) {
    case 100:  // KEY_RIGHTALT
      return XKB_KEY_Alt_R;
    case 97:  // KEY_RIGHTCTRL
      return XKB_KEY_Control_R;
    default:
      return 0;
  }
}

constexpr PcScanCode Plain(unsigned code) {
  return {code, false};
}
// The flag stands for the E0 prefix, which separates keys that share a code.
constexpr PcScanCode Extended(unsigned code) {
  return {code, true};
}

}  // namespace

unsigned VirtualKey(xkb_keysym_t level0_sym, unsigned evdev_code) {
  const unsigned vk = FromKeysym(level0_sym);
  // On a French layout evdev 16 types a, so it is 'A' here. Evdev 2 types an ampersand, which
  // gives 0, and its US place then makes it '1'.
  if (vk != 0) return vk;
  return FromKeysym(UsKeysym(evdev_code));
}

PcScanCode ScanCode(unsigned e) {
  // evdev numbers the keys of the PC keyboard by their set-1 codes, up to
  // the keypad's full stop; the extended keys come after, in their own order.
  if (e == 69) return Extended(0x45);  // Num Lock shares 0x45 with Pause
  // Num Lock (69) lies inside this range and must be caught before it, or it would come out as
  // plain 0x45, the same as Pause.
  if (e >= 1 && e <= 83) return Plain(e);
  // 183 is F13 and 194 is F24, so 185 asks for function key 15.
  if (e >= 183 && e <= 194) return scan_code::FunctionKey(13 + (e - 183));
  switch (e) {
    case 86:
      return Plain(0x56);
    case 87:
      return Plain(0x57);
    case 88:
      return Plain(0x58);
    case 96:
      return Extended(0x1C);
    case 97:
      return Extended(0x1D);
    case 98:
      return Extended(0x35);
    case 99:
      // Print Screen; keypad multiply, evdev 55, is the plain 0x37.
      return Extended(0x37);
    case 100:
      return Extended(0x38);
    case 102:
      return Extended(0x47);
    case 103:
      return Extended(0x48);
    case 104:
      return Extended(0x49);
    case 105:
      return Extended(0x4B);
    case 106:
      return Extended(0x4D);
    case 107:
      return Extended(0x4F);
    case 108:
      return Extended(0x50);
    case 109:
      return Extended(0x51);
    case 110:
      return Extended(0x52);
    case 111:
      return Extended(0x53);
    case 119:  // Pause sends E1 1D 45; Windows reports it as plain 0x45
      return Plain(0x45);
    case 125:
      return Extended(0x5B);
    case 126:
      return Extended(0x5C);
    case 127:
      return Extended(0x5D);
    default:
      // HandleKey still delivers a key with this empty code if it has a virtual key.
      return {};
  }
}

port::host::Modifiers ModifiersOf(xkb_state* state) {
  const auto active = [state](const char* name) {
    // The call returns -1 for a modifier name the keymap lacks, so the comparison with 0 counts
    // that as not held. Effective covers held, latched and locked modifiers.
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  // Level three is Mod5 in every layout xkeyboard-config ships.
  const bool alt_gr = active("Mod5");
  // AltGr alone gives Shift false, Ctrl true, Alt true.
  return {active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL) || alt_gr,
          active(XKB_MOD_NAME_ALT) || alt_gr};
}

}  // namespace port::xkb
