#include "platform/wayland/interim_xkb_key_map.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-names.h>

#include <algorithm>

#include "platform/win32.h"

namespace port::xkb {

namespace {

unsigned FromKeysym(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return 'A' + (sym - XKB_KEY_a);
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return 'A' + (sym - XKB_KEY_A);
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return '0' + (sym - XKB_KEY_0);
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F24) return VK_F1 + (sym - XKB_KEY_F1);
  switch (sym) {
    case XKB_KEY_BackSpace:
      return VK_BACK;
    case XKB_KEY_Tab:
      return VK_TAB;
    case XKB_KEY_Return:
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
    case XKB_KEY_ISO_Level3_Shift:
      return VK_MENU;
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
    case XKB_KEY_Insert:
      return VK_INSERT;
    case XKB_KEY_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

}  // namespace

unsigned VirtualKey(xkb_keysym_t level0_sym, unsigned evdev_code) {
  const unsigned vk = FromKeysym(level0_sym);
  if (vk != 0) return vk;
  // Evdev codes 1-88 are the set-1 scan codes.
  const auto& letters = scan_code::kLetters;
  const auto* it = std::find(letters.begin(), letters.end(), evdev_code);
  if (it != letters.end()) return 'A' + static_cast<unsigned>(it - letters.begin());
  if (evdev_code >= 2 && evdev_code <= 11) return evdev_code == 11 ? '0' : '0' + evdev_code - 1;
  return 0;
}

port::PcScanCode ScanCode(unsigned evdev_code) {
  if (evdev_code >= 1 && evdev_code <= 88) return {evdev_code, false};
  struct Extended {
    unsigned evdev, code;
  };
  static constexpr Extended kExtended[] = {
      {96, 0x1C},  {97, 0x1D},  {98, 0x35},  {99, 0x37},  {100, 0x38}, {102, 0x47},
      {103, 0x48}, {104, 0x49}, {105, 0x4B}, {106, 0x4D}, {107, 0x4F}, {108, 0x50},
      {109, 0x51}, {110, 0x52}, {111, 0x53}, {125, 0x5B}, {126, 0x5C}, {127, 0x5D}};
  for (const auto& e : kExtended)
    if (e.evdev == evdev_code) return {e.code, true};
  return {};
}

port::host::Modifiers ModifiersOf(xkb_state* state) {
  const auto on = [state](const char* name) {
    return xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
  };
  const bool alt_gr = on("Mod5");
  return {on(XKB_MOD_NAME_SHIFT), on(XKB_MOD_NAME_CTRL) || alt_gr, on(XKB_MOD_NAME_ALT) || alt_gr};
}

}  // namespace port::xkb
