/*
 * Checks how SDL key data turns into Win32 key data, with tables for chosen keys and loops over
 * runs of consecutive ones. VirtualKey gets both the keycode, which follows the keyboard layout,
 * and the scancode, which names the key's place, because either may decide the result. ScanCode
 * works from the place alone, and ModifiersOf from a mask of modifier bits. The virtual-key table
 * runs as one parameterised test per row, while the other tables are walked inside a single test.
 * The tests share only constant tables, so their order does not matter.
 */
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/key_map.h"
#include "platform/win32.h"

namespace {

using port::host::Modifiers;
using port::sdl::ModifiersOf;
using port::sdl::PcScanCode;
using port::sdl::ScanCode;
using port::sdl::VirtualKey;

struct KeyCase {
  // Becomes part of the test's name once spaces are underscores, so it may hold only letters,
  // digits and spaces and must differ from every other row's name.
  const char* name;
  SDL_Keycode key;
  SDL_Scancode scancode;
  // A virtual-key code, which for letters and digits is the upper-case ASCII character; 0 means
  // the key has no code to report.
  unsigned expected;
};

const KeyCase kKeyCases[] = {
    // Keys the program reacts to, and keys it must not confuse with them.
    {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {"x", SDLK_x, SDL_SCANCODE_X, 'X'},
    {"f9", SDLK_F9, SDL_SCANCODE_F9, VK_F9},
    {"f12", SDLK_F12, SDL_SCANCODE_F12, VK_F12},
    {"q", SDLK_q, SDL_SCANCODE_Q, 'Q'},
    {"return", SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
    {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {"f1", SDLK_F1, SDL_SCANCODE_F1, VK_F1},
    {"f13", SDLK_F13, SDL_SCANCODE_F13, VK_F13},
    {"digit 0", SDLK_0, SDL_SCANCODE_0, '0'},
    {"digit 9", SDLK_9, SDL_SCANCODE_9, '9'},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, VK_SPACE},
    {"tab", SDLK_TAB, SDL_SCANCODE_TAB, VK_TAB},
    {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, VK_BACK},
    {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE},
    {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
    {"up", SDLK_UP, SDL_SCANCODE_UP, VK_UP},
    {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, VK_RIGHT},
    {"down", SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN},
    // Win32 reports both sides of a modifier with the one generic code.
    {"left shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {"right shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {"left ctrl", SDLK_LCTRL, SDL_SCANCODE_LCTRL, VK_CONTROL},
    {"right ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL},
    {"left alt", SDLK_LALT, SDL_SCANCODE_LALT, VK_MENU},
    {"right alt", SDLK_RALT, SDL_SCANCODE_RALT, VK_MENU},
    {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {"keypad 5", SDLK_KP_5, SDL_SCANCODE_KP_5, VK_NUMPAD5},
    {"minus", SDLK_MINUS, SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    // The layout decides: on AZERTY the key in the Q place is A...
    {"azerty a", SDLK_a, SDL_SCANCODE_Q, 'A'},
    // ...but a digit key that types '&' unshifted is still the digit.
    {"azerty 1", SDLK_AMPERSAND, SDL_SCANCODE_1, '1'},
    // Non-Latin letters fall back to the key's place.
    {"cyrillic short i", 0x0439, SDL_SCANCODE_Q, 'Q'},
    {"cyrillic che", 0x0447, SDL_SCANCODE_X, 'X'},
    {"unknown keycode of a function key", SDLK_UNKNOWN, SDL_SCANCODE_F5, VK_F5},
    // Nothing to report.
    {"unknown key", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    {"euro sign with no place", 0x20AC, SDL_SCANCODE_UNKNOWN, 0},
    {"volume up", SDLK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, 0},
};

class KeyMapTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, GivesTheWin32Code) {
  const KeyCase& c = GetParam();
  // The keycode is printed in hex because SDL sets a high bit for keys that type no character:
  // SDLK_F1 is 0x4000003A.
  EXPECT_EQ(VirtualKey(c.key, c.scancode), c.expected)
      << c.name << ": key 0x" << std::hex << c.key << ", scancode " << std::dec << c.scancode;
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, so the "keypad
// enter" row runs as Keys/KeyMapTest.GivesTheWin32Code/keypad_enter.
INSTANTIATE_TEST_SUITE_P(Keys, KeyMapTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& param_info) {
                           std::string name = param_info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

TEST(KeyMap, EveryLetterIsUpperCaseAsciiByLayoutAndByPlace) {
  for (int i = 0; i < 26; ++i) {
    const auto expected = static_cast<unsigned>('A' + i);
    // SDL numbers the places A to Z without gaps, so adding i reaches the matching letter.
    const auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + i);
    EXPECT_EQ(VirtualKey(SDLK_a + i, scancode), expected) << "layout letter " << i;
    // From 0x0430 on come Cyrillic small letters, so the keycode offers no Latin letter and the
    // place must decide: i = 2 pairs 0x0432 with the C place and expects 'C'.
    EXPECT_EQ(VirtualKey(0x0430 + i, scancode), expected) << "place of letter " << i;
  }
}

TEST(KeyMap, FunctionKeysAreConsecutiveFromF1) {
  // Stops at F12 because SDL's scancode for F13 does not follow the one for F12; F13 has a row of
  // its own in kKeyCases.
  for (int i = 0; i < 12; ++i) {
    const auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + i);
    EXPECT_EQ(VirtualKey(SDLK_F1 + i, scancode), VK_F1 + static_cast<unsigned>(i)) << "F" << i + 1;
  }
}

// The extended flag is part of the answer because pairs of keys share a code: Return and keypad
// Enter are both 0x1C, and only the flag tells them apart.
struct ScanCase {
  SDL_Scancode place = SDL_SCANCODE_UNKNOWN;
  PcScanCode expected;
};

// What a PC keyboard sends for each place, as Windows reports it in lParam
// (Wine reports the same for the keys the program meets).
const ScanCase kScanCases[] = {
    {SDL_SCANCODE_ESCAPE, {0x01, false}},      {SDL_SCANCODE_X, {0x2D, false}},
    {SDL_SCANCODE_A, {0x1E, false}},           {SDL_SCANCODE_Q, {0x10, false}},
    {SDL_SCANCODE_Z, {0x2C, false}},           {SDL_SCANCODE_1, {0x02, false}},
    {SDL_SCANCODE_0, {0x0B, false}},           {SDL_SCANCODE_F1, {0x3B, false}},
    {SDL_SCANCODE_F4, {0x3E, false}},          {SDL_SCANCODE_F9, {0x43, false}},
    {SDL_SCANCODE_F10, {0x44, false}},         {SDL_SCANCODE_F11, {0x57, false}},
    {SDL_SCANCODE_F12, {0x58, false}},         {SDL_SCANCODE_F13, {0x64, false}},
    {SDL_SCANCODE_F24, {0x76, false}},         {SDL_SCANCODE_SPACE, {0x39, false}},
    {SDL_SCANCODE_RETURN, {0x1C, false}},      {SDL_SCANCODE_KP_ENTER, {0x1C, true}},
    {SDL_SCANCODE_LSHIFT, {0x2A, false}},      {SDL_SCANCODE_RSHIFT, {0x36, false}},
    {SDL_SCANCODE_LCTRL, {0x1D, false}},       {SDL_SCANCODE_RCTRL, {0x1D, true}},
    {SDL_SCANCODE_LALT, {0x38, false}},        {SDL_SCANCODE_RALT, {0x38, true}},
    {SDL_SCANCODE_LEFT, {0x4B, true}},         {SDL_SCANCODE_KP_4, {0x4B, false}},
    {SDL_SCANCODE_DELETE, {0x53, true}},       {SDL_SCANCODE_KP_PERIOD, {0x53, false}},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45, true}}, {SDL_SCANCODE_PAUSE, {0x45, false}},
    {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},    {SDL_SCANCODE_SLASH, {0x35, false}},
    {SDL_SCANCODE_UNKNOWN, {0, false}},        {SDL_SCANCODE_VOLUMEUP, {0, false}},
};

TEST(KeyMap, ScanCodesAreThoseOfAPcKeyboard) {
  for (const ScanCase& c : kScanCases) {
    const PcScanCode got = ScanCode(c.place);
    EXPECT_EQ(got, c.expected) << SDL_GetScancodeName(c.place) << ": got 0x" << std::hex << got.code
                               << (got.extended ? " extended" : "");
  }
}

TEST(KeyMap, EveryLetterAndDigitPlaceHasItsOwnScanCode) {
  // Indexed by scan code, which is why the loop asserts the upper bound before it touches the
  // array.
  bool seen[0x80] = {};
  // SDL numbers A to Z, then 1 to 9, then 0 in one run, so this covers 26 + 10 = 36 places. Ending
  // at SDL_SCANCODE_9 would miss the 0 key.
  for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_0; ++s) {
    const PcScanCode got = ScanCode(static_cast<SDL_Scancode>(s));
    // Code 0 is the answer for a place without a scan code, as the SDL_SCANCODE_UNKNOWN row above
    // expects.
    ASSERT_GT(got.code, 0u) << s;
    ASSERT_LT(got.code, 0x80u) << s;
    EXPECT_FALSE(seen[got.code]) << "0x" << std::hex << got.code << " twice";
    seen[got.code] = true;
  }
}

TEST(KeyMap, ModifiersAsWindowsCountsThem) {
  const struct {
    // A mask in which several KMOD bits may be set at once. The lock and GUI bits must leave the
    // result as it is without them.
    Uint16 mod = KMOD_NONE;
    Modifiers expected;
  } cases[] = {
      {KMOD_NONE, {}},
      {KMOD_LSHIFT, {.shift = true}},
      {KMOD_RSHIFT | KMOD_CAPS, {.shift = true}},
      {KMOD_LCTRL, {.control = true}},
      {KMOD_RCTRL, {.control = true}},
      {KMOD_LALT, {.alt = true}},
      {KMOD_RALT, {.alt = true}},
      // AltGr is Ctrl+Alt to Windows, so that it makes no system keys.
      {KMOD_MODE, {.control = true, .alt = true}},
      {KMOD_MODE | KMOD_LSHIFT, {.shift = true, .control = true, .alt = true}},
      {KMOD_NUM | KMOD_CAPS | KMOD_GUI, {}},
  };
  for (const auto& c : cases) {
    const Modifiers got = ModifiersOf(c.mod);
    // Fields are compared one by one so that a failure names the modifier that is wrong.
    EXPECT_EQ(got.shift, c.expected.shift) << "mod 0x" << std::hex << c.mod;
    EXPECT_EQ(got.control, c.expected.control) << "mod 0x" << std::hex << c.mod;
    EXPECT_EQ(got.alt, c.expected.alt) << "mod 0x" << std::hex << c.mod;
  }
}

}  // namespace
