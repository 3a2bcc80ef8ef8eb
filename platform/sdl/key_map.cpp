/*
 * Turns SDL's keycodes, scancodes and modifier bits into their Win32 counterparts. A virtual key
 * comes from the keycode through one table; when that has no entry, the scancode is turned into a
 * US keycode and sent through the same table again. The PC scan code depends on the key's place
 * alone, so the layout never changes it. The functions keep no state and can be called in any
 * order.
 */
#include "platform/sdl/key_map.h"

#include <array>

#include "platform/win32.h"

namespace port::sdl {

namespace {

// No virtual key in the table is 0, so 0 can mean "no entry"; VirtualKey tests for it before
// falling back.
constexpr unsigned kNone = 0;

// Holds only where both ranges run without gaps in the same order, and the caller has checked that
// key is not below first. SDLK_c is 2 past SDLK_a, so base 'A' gives 'C'.
unsigned Offset(unsigned base, SDL_Keycode key, SDL_Keycode first) {
  return base + static_cast<unsigned>(key - first);
}

unsigned FromKeycode(SDL_Keycode key) {
  // Win32 uses the upper-case ASCII codes themselves as virtual keys for letters and digits.
  if (key >= SDLK_a && key <= SDLK_z) return Offset('A', key, SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return Offset('0', key, SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return Offset(VK_F1, key, SDLK_F1);
  // A range of its own because SDL's keycodes leave a gap between F12 and F13, while the virtual
  // keys run straight on.
  if (key >= SDLK_F13 && key <= SDLK_F24) return Offset(VK_F13, key, SDLK_F13);
  // SDL puts keypad 0 after 9 and Win32 puts it before 1, so 0 cannot join this range and has its
  // own case below.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return Offset(VK_NUMPAD1, key, SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_RETURN:
    // Both Enter keys give the same virtual key; only the extended bit from ScanCode tells them
    // apart.
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_LSHIFT:
    // Left and right give the one general code, as in a Win32 key message. The side is left to
    // ScanCode: 0x2A or 0x36 for Shift, the extended bit for Ctrl and Alt.
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    case SDLK_PAUSE:
      return VK_PAUSE;
    case SDLK_CAPSLOCK:
      return VK_CAPITAL;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_PAGEUP:
      return VK_PRIOR;
    case SDLK_PAGEDOWN:
      return VK_NEXT;
    case SDLK_END:
      return VK_END;
    case SDLK_HOME:
      return VK_HOME;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_PRINTSCREEN:
      return VK_SNAPSHOT;
    case SDLK_INSERT:
      return VK_INSERT;
    case SDLK_DELETE:
      return VK_DELETE;
    case SDLK_LGUI:
      return VK_LWIN;
    case SDLK_RGUI:
      return VK_RWIN;
    case SDLK_APPLICATION:
      return VK_APPS;
    case SDLK_KP_0:
      return VK_NUMPAD0;
    case SDLK_KP_MULTIPLY:
      return VK_MULTIPLY;
    case SDLK_KP_PLUS:
      return VK_ADD;
    case SDLK_KP_MINUS:
      return VK_SUBTRACT;
    case SDLK_KP_PERIOD:
      return VK_DECIMAL;
    case SDLK_KP_DIVIDE:
      return VK_DIVIDE;
    case SDLK_NUMLOCKCLEAR:
      return VK_NUMLOCK;
    case SDLK_SCROLLLOCK:
      return VK_SCROLL;
    // The OEM codes a US layout gives these keys.
    case SDLK_SEMICOLON:
      return VK_OEM_1;
    case SDLK_EQUALS:
      return VK_OEM_PLUS;
    case SDLK_COMMA:
      return VK_OEM_COMMA;
    case SDLK_MINUS:
      return VK_OEM_MINUS;
    case SDLK_PERIOD:
      return VK_OEM_PERIOD;
    case SDLK_SLASH:
      return VK_OEM_2;
    case SDLK_BACKQUOTE:
      return VK_OEM_3;
    case SDLK_LEFTBRACKET:
      return VK_OEM_4;
    case SDLK_BACKSLASH:
      return VK_OEM_5;
    case SDLK_RIGHTBRACKET:
      return VK_OEM_6;
    case SDLK_QUOTE:
      return VK_OEM_7;
    default:
      // Letters outside a to z, such as Cyrillic ones, end here, and VirtualKey then goes by the
      // key's place.
      return kNone;
  }
}

// The keycode a US layout gives the key at this place.
SDL_Keycode UsKeycode(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return SDLK_a + (scancode - SDL_SCANCODE_A);
  // Stops at 9 because 0 follows 9 among the scancodes but comes before 1 in ASCII: one step
  // further would give ':'.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
    return SDLK_1 + (scancode - SDL_SCANCODE_1);
  switch (scancode) {
    case SDL_SCANCODE_0:
      return SDLK_0;
    case SDL_SCANCODE_RETURN:
      return SDLK_RETURN;
    case SDL_SCANCODE_ESCAPE:
      return SDLK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
      return SDLK_BACKSPACE;
    case SDL_SCANCODE_TAB:
      return SDLK_TAB;
    case SDL_SCANCODE_SPACE:
      return SDLK_SPACE;
    case SDL_SCANCODE_MINUS:
      return SDLK_MINUS;
    case SDL_SCANCODE_EQUALS:
      return SDLK_EQUALS;
    case SDL_SCANCODE_LEFTBRACKET:
      return SDLK_LEFTBRACKET;
    case SDL_SCANCODE_RIGHTBRACKET:
      return SDLK_RIGHTBRACKET;
    case SDL_SCANCODE_BACKSLASH:
      return SDLK_BACKSLASH;
    case SDL_SCANCODE_SEMICOLON:
      return SDLK_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE:
      return SDLK_QUOTE;
    case SDL_SCANCODE_GRAVE:
      return SDLK_BACKQUOTE;
    case SDL_SCANCODE_COMMA:
      return SDLK_COMMA;
    case SDL_SCANCODE_PERIOD:
      return SDLK_PERIOD;
    case SDL_SCANCODE_SLASH:
      return SDLK_SLASH;
    // Keys that make no character have the keycode of their place.
    default:
      // The macro sets SDL's scancode bit on the number, so the place of F5 becomes SDLK_F5, which
      // FromKeycode knows. A place it does not know still ends as kNone.
      return SDL_SCANCODE_TO_KEYCODE(scancode);
  }
}

constexpr PcScanCode Plain(unsigned code) {
  return {code, false};
}
// Marks a key whose set 1 code has the E0 prefix. The low byte alone is ambiguous, since several
// keypad keys share theirs with another key, so both fields must travel together.
constexpr PcScanCode Extended(unsigned code) {
  return {code, true};
}

}  // namespace

PcScanCode ScanCode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return scan_code::Letter(static_cast<std::size_t>(s - SDL_SCANCODE_A));
  // SDL orders the digit row 1 to 9, then 0.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)
    return scan_code::Digit((static_cast<unsigned>(s - SDL_SCANCODE_1) + 1) % 10);
  // FunctionKey is given the number on the key: F5 is 4 past F1, so it is passed 5.
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
    return scan_code::FunctionKey(1 + static_cast<unsigned>(s - SDL_SCANCODE_F1));
  if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24)
    return scan_code::FunctionKey(13 + static_cast<unsigned>(s - SDL_SCANCODE_F13));
  switch (s) {
    case SDL_SCANCODE_RETURN:
      return Plain(0x1C);
    case SDL_SCANCODE_ESCAPE:
      return Plain(0x01);
    case SDL_SCANCODE_BACKSPACE:
      return Plain(0x0E);
    case SDL_SCANCODE_TAB:
      return Plain(0x0F);
    case SDL_SCANCODE_SPACE:
      return Plain(0x39);
    case SDL_SCANCODE_MINUS:
      return Plain(0x0C);
    case SDL_SCANCODE_EQUALS:
      return Plain(0x0D);
    case SDL_SCANCODE_LEFTBRACKET:
      return Plain(0x1A);
    case SDL_SCANCODE_RIGHTBRACKET:
      return Plain(0x1B);
    case SDL_SCANCODE_BACKSLASH:
    // The key beside Enter on ISO keyboards sends the same code as the US backslash key, so the
    // two scancodes share a case.
    case SDL_SCANCODE_NONUSHASH:
      return Plain(0x2B);
    case SDL_SCANCODE_SEMICOLON:
      return Plain(0x27);
    case SDL_SCANCODE_APOSTROPHE:
      return Plain(0x28);
    case SDL_SCANCODE_GRAVE:
      return Plain(0x29);
    case SDL_SCANCODE_COMMA:
      return Plain(0x33);
    case SDL_SCANCODE_PERIOD:
      return Plain(0x34);
    case SDL_SCANCODE_SLASH:
      return Plain(0x35);
    case SDL_SCANCODE_NONUSBACKSLASH:
      return Plain(0x56);
    case SDL_SCANCODE_CAPSLOCK:
      return Plain(0x3A);
    case SDL_SCANCODE_PRINTSCREEN:
      // Keypad multiply has the same 0x37 without the extended bit.
      return Extended(0x37);
    case SDL_SCANCODE_SCROLLLOCK:
      return Plain(0x46);
    // Pause sends E1 1D 45; Windows reports it as plain 0x45.
    case SDL_SCANCODE_PAUSE:
      return Plain(0x45);
    case SDL_SCANCODE_INSERT:
      // From here to Up, the codes are those of the keypad keys with the same second function:
      // Insert is extended 0x52 and keypad 0 plain 0x52. Dropping the bit would turn one into the
      // other.
      return Extended(0x52);
    case SDL_SCANCODE_HOME:
      return Extended(0x47);
    case SDL_SCANCODE_PAGEUP:
      return Extended(0x49);
    case SDL_SCANCODE_DELETE:
      return Extended(0x53);
    case SDL_SCANCODE_END:
      return Extended(0x4F);
    case SDL_SCANCODE_PAGEDOWN:
      return Extended(0x51);
    case SDL_SCANCODE_RIGHT:
      return Extended(0x4D);
    case SDL_SCANCODE_LEFT:
      return Extended(0x4B);
    case SDL_SCANCODE_DOWN:
      return Extended(0x50);
    case SDL_SCANCODE_UP:
      return Extended(0x48);
    // Num Lock shares 0x45 with Pause and is told apart by the extended bit.
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return Extended(0x45);
    case SDL_SCANCODE_KP_DIVIDE:
      return Extended(0x35);
    case SDL_SCANCODE_KP_MULTIPLY:
      return Plain(0x37);
    case SDL_SCANCODE_KP_MINUS:
      return Plain(0x4A);
    case SDL_SCANCODE_KP_PLUS:
      return Plain(0x4E);
    case SDL_SCANCODE_KP_ENTER:
      return Extended(0x1C);
    case SDL_SCANCODE_KP_1:
      return Plain(0x4F);
    case SDL_SCANCODE_KP_2:
      return Plain(0x50);
    case SDL_SCANCODE_KP_3:
      return Plain(0x51);
    case SDL_SCANCODE_KP_4:
      return Plain(0x4B);
    case SDL_SCANCODE_KP_5:
      return Plain(0x4C);
    case SDL_SCANCODE_KP_6:
      return Plain(0x4D);
    case SDL_SCANCODE_KP_7:
      return Plain(0x47);
    case SDL_SCANCODE_KP_8:
      return Plain(0x48);
    case SDL_SCANCODE_KP_9:
      return Plain(0x49);
    case SDL_SCANCODE_KP_0:
      return Plain(0x52);
    case SDL_SCANCODE_KP_PERIOD:
      return Plain(0x53);
    case SDL_SCANCODE_APPLICATION:
      return Extended(0x5D);
    case SDL_SCANCODE_LCTRL:
      return Plain(0x1D);
    case SDL_SCANCODE_LSHIFT:
      return Plain(0x2A);
    case SDL_SCANCODE_LALT:
      return Plain(0x38);
    case SDL_SCANCODE_LGUI:
      return Extended(0x5B);
    case SDL_SCANCODE_RCTRL:
      return Extended(0x1D);
    case SDL_SCANCODE_RSHIFT:
      // Right Shift has a code of its own and no prefix, unlike right Ctrl and right Alt.
      return Plain(0x36);
    case SDL_SCANCODE_RALT:
      return Extended(0x38);
    case SDL_SCANCODE_RGUI:
      return Extended(0x5C);
    default:
      // A place with no entry does not stop the key event: the host drops a key only when
      // VirtualKey gives 0.
      return {};
  }
}

port::host::Modifiers ModifiersOf(Uint16 mod) {
  const bool alt_gr = (mod & KMOD_MODE) != 0;
  // Each KMOD mask covers the left and right bits, so a test for non-zero accepts either side or
  // both.
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0 || alt_gr,
          (mod & KMOD_ALT) != 0 || alt_gr};
}

// On a Russian layout the A place gives a Cyrillic keycode with no entry, so the US keycode SDLK_a
// is looked up and gives 'A'. On a French layout the Q place already gives SDLK_a, so the layout
// wins and the place is not consulted.
unsigned VirtualKey(SDL_Keycode key, SDL_Scancode scancode) {
  const unsigned vk = FromKeycode(key);
  // With an unknown scancode there is no place to fall back on, so the first result stands, even
  // when it is kNone.
  if (vk != kNone || scancode == SDL_SCANCODE_UNKNOWN) return vk;
  return FromKeycode(UsKeycode(scancode));
}

}  // namespace port::sdl
