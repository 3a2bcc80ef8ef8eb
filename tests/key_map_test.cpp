// The desktop hosts' keys as Windows reports them, on keymaps compiled from
// xkb-data by the names setxkbmap gives them: no display, the same keymaps a
// session with that layout has.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/xkb_key_event.h"
#include "platform/desktop/xkb_key_map.h"
#include "platform/win32.h"

namespace {

using port::PcScanCode;
using port::host::Modifiers;
using port::xkb::KeyChange;
using port::xkb::KeyEventOf;
using port::xkb::Level0Sym;
using port::xkb::ModifiersOf;
using port::xkb::ScanCode;
using port::xkb::TypedBy;
using port::xkb::VirtualKey;

constexpr unsigned kXKeycodeOffset = 8;

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateDeleter {
  void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using State = std::unique_ptr<xkb_state, StateDeleter>;

// One keymap, "de" or "us(dvorak)" or "us,ru" as setxkbmap names layouts, on
// the evdev rules and a 105-key keyboard.
class Layout {
 public:
  explicit Layout(const std::string& name) {
    std::string layout = name;
    std::string variant;
    if (const auto open = name.find('('); open != std::string::npos) {
      layout = name.substr(0, open);
      variant = name.substr(open + 1, name.size() - open - 2);
    }
    const xkb_rule_names names = {.rules = "evdev",
                                  .model = "pc105",
                                  .layout = layout.c_str(),
                                  .variant = variant.c_str(),
                                  .options = ""};
    context_.reset(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (context_) {
      keymap_.reset(xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
  }

  [[nodiscard]] bool compiled() const { return keymap_ != nullptr; }

  [[nodiscard]] State NewState() const { return State(xkb_state_new(keymap_.get())); }

  // What the key at an input-event place has on level 0 of the first group.
  [[nodiscard]] xkb_keysym_t Level0(unsigned evdev_code) const {
    const xkb_keysym_t* syms = nullptr;
    const int count =
        xkb_keymap_key_get_syms_by_level(keymap_.get(), evdev_code + kXKeycodeOffset, 0, 0, &syms);
    return count > 0 ? syms[0] : XKB_KEY_NoSymbol;
  }

  [[nodiscard]] unsigned VirtualKeyAt(unsigned evdev_code) const {
    return VirtualKey(Level0(evdev_code), evdev_code);
  }

 private:
  std::unique_ptr<xkb_context, ContextDeleter> context_;
  std::unique_ptr<xkb_keymap, KeymapDeleter> keymap_;
};

// Each layout is compiled once for the whole run.
const Layout& LayoutNamed(const std::string& name) {
  static std::map<std::string, Layout> layouts;
  auto it = layouts.find(name);
  if (it == layouts.end()) it = layouts.emplace(name, Layout(name)).first;
  return it->second;
}

std::string SymName(xkb_keysym_t sym) {
  char name[64] = "";
  xkb_keysym_get_name(sym, name, sizeof name);
  return name;
}

std::string TestName(std::string name) {
  for (char& ch : name) {
    if (ch == ' ' || ch == '(' || ch == ')' || ch == ',' || ch == '-') ch = '_';
  }
  return name;
}

struct KeyCase {
  const char* layout = "";
  const char* name = "";
  unsigned place = 0;  // the input-event code
  unsigned expected = 0;
};

const KeyCase kKeyCases[] = {
    // Keys the program reacts to, and keys it must not confuse with them.
    {"us", "escape", KEY_ESC, VK_ESCAPE},
    {"us", "x", KEY_X, 'X'},
    {"us", "f9", KEY_F9, VK_F9},
    {"us", "f12", KEY_F12, VK_F12},
    {"us", "q", KEY_Q, 'Q'},
    {"us", "return", KEY_ENTER, VK_RETURN},
    {"us", "keypad enter", KEY_KPENTER, VK_RETURN},
    {"us", "f1", KEY_F1, VK_F1},
    {"us", "f10", KEY_F10, VK_F10},
    // xkb-data gives F13 on XF86Tools and F24 nothing: their place decides.
    {"us", "f13", KEY_F13, VK_F13},
    {"us", "f24", KEY_F24, VK_F24},
    {"us", "digit 0", KEY_0, '0'},
    {"us", "digit 9", KEY_9, '9'},
    {"us", "space", KEY_SPACE, VK_SPACE},
    {"us", "tab", KEY_TAB, VK_TAB},
    {"us", "backspace", KEY_BACKSPACE, VK_BACK},
    {"us", "delete", KEY_DELETE, VK_DELETE},
    {"us", "insert", KEY_INSERT, VK_INSERT},
    {"us", "home", KEY_HOME, VK_HOME},
    {"us", "end", KEY_END, VK_END},
    {"us", "page up", KEY_PAGEUP, VK_PRIOR},
    {"us", "page down", KEY_PAGEDOWN, VK_NEXT},
    {"us", "left", KEY_LEFT, VK_LEFT},
    {"us", "up", KEY_UP, VK_UP},
    {"us", "right", KEY_RIGHT, VK_RIGHT},
    {"us", "down", KEY_DOWN, VK_DOWN},
    {"us", "print screen", KEY_SYSRQ, VK_SNAPSHOT},
    {"us", "pause", KEY_PAUSE, VK_PAUSE},
    {"us", "caps lock", KEY_CAPSLOCK, VK_CAPITAL},
    {"us", "num lock", KEY_NUMLOCK, VK_NUMLOCK},
    {"us", "scroll lock", KEY_SCROLLLOCK, VK_SCROLL},
    {"us", "left windows", KEY_LEFTMETA, VK_LWIN},
    {"us", "right windows", KEY_RIGHTMETA, VK_RWIN},
    {"us", "menu", KEY_COMPOSE, VK_APPS},
    // Win32 reports both sides of a modifier with the one generic code.
    {"us", "left shift", KEY_LEFTSHIFT, VK_SHIFT},
    {"us", "right shift", KEY_RIGHTSHIFT, VK_SHIFT},
    {"us", "left ctrl", KEY_LEFTCTRL, VK_CONTROL},
    {"us", "right ctrl", KEY_RIGHTCTRL, VK_CONTROL},
    {"us", "left alt", KEY_LEFTALT, VK_MENU},
    {"us", "right alt", KEY_RIGHTALT, VK_MENU},
    // The keypad by place: with Num Lock off its level 0 is KP_Insert, KP_End...
    {"us", "keypad 0", KEY_KP0, VK_NUMPAD0},
    {"us", "keypad 1", KEY_KP1, VK_NUMPAD1},
    {"us", "keypad 5", KEY_KP5, VK_NUMPAD5},
    {"us", "keypad 9", KEY_KP9, VK_NUMPAD9},
    {"us", "keypad decimal", KEY_KPDOT, VK_DECIMAL},
    {"us", "keypad multiply", KEY_KPASTERISK, VK_MULTIPLY},
    {"us", "keypad plus", KEY_KPPLUS, VK_ADD},
    {"us", "keypad minus", KEY_KPMINUS, VK_SUBTRACT},
    {"us", "keypad divide", KEY_KPSLASH, VK_DIVIDE},
    // Punctuation: the OEM codes of a US keyboard.
    {"us", "minus", KEY_MINUS, VK_OEM_MINUS},
    {"us", "equal", KEY_EQUAL, VK_OEM_PLUS},
    {"us", "left bracket", KEY_LEFTBRACE, VK_OEM_4},
    {"us", "right bracket", KEY_RIGHTBRACE, VK_OEM_6},
    {"us", "backslash", KEY_BACKSLASH, VK_OEM_5},
    {"us", "semicolon", KEY_SEMICOLON, VK_OEM_1},
    {"us", "apostrophe", KEY_APOSTROPHE, VK_OEM_7},
    {"us", "grave", KEY_GRAVE, VK_OEM_3},
    {"us", "comma", KEY_COMMA, VK_OEM_COMMA},
    {"us", "period", KEY_DOT, VK_OEM_PERIOD},
    {"us", "slash", KEY_SLASH, VK_OEM_2},
    // Nothing to report.
    {"us", "iso key making less", KEY_102ND, 0},
    {"us", "volume up", KEY_VOLUMEUP, 0},
    // German: Z and Y change places; X, Esc and the digits stay.
    {"de", "x", KEY_X, 'X'},
    {"de", "escape", KEY_ESC, VK_ESCAPE},
    {"de", "z at the us y", KEY_Y, 'Z'},
    {"de", "y at the us z", KEY_Z, 'Y'},
    {"de", "q", KEY_Q, 'Q'},
    {"de", "digit 1", KEY_1, '1'},
    {"de", "f9", KEY_F9, VK_F9},
    // Letters beyond A-Z fall back to their place; '-' is minus wherever it is.
    {"de", "sharp s at the us minus", KEY_MINUS, VK_OEM_MINUS},
    {"de", "o umlaut at the us semicolon", KEY_SEMICOLON, VK_OEM_1},
    {"de", "minus at the us slash", KEY_SLASH, VK_OEM_MINUS},
    {"de", "altgr", KEY_RIGHTALT, VK_MENU},
    {"de", "keypad decimal", KEY_KPDOT, VK_DECIMAL},
    // French: the layout decides, so on AZERTY the key in the Q place is A...
    {"fr", "a at the us q", KEY_Q, 'A'},
    {"fr", "q at the us a", KEY_A, 'Q'},
    {"fr", "z at the us w", KEY_W, 'Z'},
    {"fr", "w at the us z", KEY_Z, 'W'},
    {"fr", "m at the us semicolon", KEY_SEMICOLON, 'M'},
    {"fr", "comma at the us m", KEY_M, VK_OEM_COMMA},
    {"fr", "x", KEY_X, 'X'},
    {"fr", "escape", KEY_ESC, VK_ESCAPE},
    {"fr", "f12", KEY_F12, VK_F12},
    // ...but the digit row is digits, though it types & e-acute " ' unshifted.
    {"fr", "ampersand at 1", KEY_1, '1'},
    {"fr", "apostrophe at 4", KEY_4, '4'},
    {"fr", "a grave at 0", KEY_0, '0'},
    {"fr", "dead circumflex", KEY_LEFTBRACE, VK_OEM_4},
    {"fr", "altgr", KEY_RIGHTALT, VK_MENU},
    // Russian: letters that are not Latin are their US place.
    {"ru", "short i at the us q", KEY_Q, 'Q'},
    {"ru", "che at the us x", KEY_X, 'X'},
    {"ru", "escape", KEY_ESC, VK_ESCAPE},
    {"ru", "digit 1", KEY_1, '1'},
    {"ru", "ha at the us left bracket", KEY_LEFTBRACE, VK_OEM_4},
    {"ru", "period at the us slash", KEY_SLASH, VK_OEM_PERIOD},
    {"ru", "right alt", KEY_RIGHTALT, VK_MENU},
    // Dvorak moves the Latin letters themselves: X is where B is on US keys.
    {"us(dvorak)", "q at the us x", KEY_X, 'Q'},
    {"us(dvorak)", "x at the us b", KEY_B, 'X'},
    {"us(dvorak)", "apostrophe at the us q", KEY_Q, VK_OEM_7},
    {"us(dvorak)", "escape", KEY_ESC, VK_ESCAPE},
};

class LayoutKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(LayoutKeyTest, GivesTheWin32Code) {
  const KeyCase& c = GetParam();
  const Layout& layout = LayoutNamed(c.layout);
  ASSERT_TRUE(layout.compiled()) << "no keymap for " << c.layout << " (is xkb-data installed?)";
  const xkb_keysym_t sym = layout.Level0(c.place);
  EXPECT_EQ(VirtualKey(sym, c.place), c.expected)
      << c.layout << ", " << c.name << ": place " << c.place << ", level 0 " << SymName(sym);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutKeyTest, testing::ValuesIn(kKeyCases),
                         [](const testing::TestParamInfo<KeyCase>& param_info) {
                           return TestName(std::string(param_info.param.layout) + " " +
                                           param_info.param.name);
                         });

TEST(XkbKeyMap, KeysymsNoLayoutGives) {
  const struct {
    const char* name;
    xkb_keysym_t sym;
    unsigned place;
    unsigned expected;
  } cases[] = {
      // A keymap may leave a key without a keysym: its place still counts.
      {"no keysym at F5", XKB_KEY_NoSymbol, KEY_F5, VK_F5},
      {"no keysym at X", XKB_KEY_NoSymbol, KEY_X, 'X'},
      {"upper-case A at the us q", XKB_KEY_A, KEY_Q, 'A'},
      {"digit keysym off the digit row", XKB_KEY_7, KEY_Q, '7'},
      {"cyrillic with no place", XKB_KEY_Cyrillic_che, 0, 0},
      {"euro sign with no place", XKB_KEY_EuroSign, 0, 0},
      {"nothing at all", XKB_KEY_NoSymbol, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VirtualKey(c.sym, c.place), c.expected) << c.name;
  }
}

TEST(XkbKeyMap, EveryLetterPlaceIsItsUsLetterOnUsAndRussian) {
  for (const char* name : {"us", "ru"}) {
    const Layout& layout = LayoutNamed(name);
    ASSERT_TRUE(layout.compiled()) << name;
    for (std::size_t i = 0; i < 26; ++i) {
      EXPECT_EQ(layout.VirtualKeyAt(port::evdev::Letter(i)), 'A' + i)
          << name << ", letter place " << static_cast<char>('A' + i);
    }
  }
}

// The one table of US places, held to what xkb-data's US keymap means at
// each place where its keysym alone has a code: a slip in the table would
// send every host the wrong code there.
TEST(XkbKeyMap, UsTableIsWhatTheUsKeymapMeans) {
  const Layout& us = LayoutNamed("us");
  ASSERT_TRUE(us.compiled());
  for (const auto& place : port::scan_code::kPlaces) {
    const xkb_keysym_t sym = us.Level0(place.evdev);
    const unsigned by_keysym = VirtualKey(sym, 0);  // place 0: no place to fall back to
    if (by_keysym == 0) continue;
    EXPECT_EQ(port::UsVirtualKey(place.evdev), by_keysym)
        << "place " << place.evdev << ", level 0 " << SymName(sym);
  }
}

TEST(XkbKeyMap, GermanLettersDifferFromUsOnlyAtYAndZ) {
  const Layout& de = LayoutNamed("de");
  ASSERT_TRUE(de.compiled());
  for (std::size_t i = 0; i < 26; ++i) {
    const unsigned place = port::evdev::Letter(i);
    const unsigned letter = 'A' + static_cast<unsigned>(i);
    const unsigned expected = letter == 'Y' ? 'Z' : letter == 'Z' ? 'Y' : letter;
    EXPECT_EQ(de.VirtualKeyAt(place), expected) << "letter place " << static_cast<char>(letter);
  }
}

TEST(XkbKeyMap, DigitRowAndFunctionKeysOnEveryLayout) {
  for (const char* name : {"us", "de", "fr", "ru", "us(dvorak)"}) {
    const Layout& layout = LayoutNamed(name);
    ASSERT_TRUE(layout.compiled()) << name;
    for (unsigned digit = 0; digit <= 9; ++digit) {
      EXPECT_EQ(layout.VirtualKeyAt(port::evdev::Digit(digit)), '0' + digit)
          << name << ", digit " << digit;
    }
    for (unsigned n = 1; n <= 24; ++n) {
      EXPECT_EQ(layout.VirtualKeyAt(port::evdev::FunctionKey(n)), VK_F1 + n - 1)
          << name << ", F" << n;
    }
  }
}

// What the host passes: level 0 of the group the key is in now, whatever the
// modifiers held make the key type.
TEST(XkbKeyMap, Level0SymIgnoresModifiersAndFollowsTheGroup) {
  const struct {
    const char* layout;
    std::vector<unsigned> held;
    xkb_layout_index_t group;
    unsigned place;
    xkb_keysym_t expected;
  } cases[] = {
      {"us", {KEY_LEFTSHIFT}, 0, KEY_X, XKB_KEY_x},
      {"de", {KEY_RIGHTALT}, 0, KEY_Q, XKB_KEY_q},  // AltGr+Q types '@'
      {"fr", {KEY_LEFTSHIFT}, 0, KEY_1, XKB_KEY_ampersand},
      {"us,ru", {}, 0, KEY_X, XKB_KEY_x},
      {"us,ru", {}, 1, KEY_X, XKB_KEY_Cyrillic_che},
      {"ru,us", {}, 1, KEY_Q, XKB_KEY_q},
  };
  for (const auto& c : cases) {
    const Layout& layout = LayoutNamed(c.layout);
    ASSERT_TRUE(layout.compiled()) << c.layout;
    const State state = layout.NewState();
    for (const unsigned place : c.held) {
      xkb_state_update_key(state.get(), place + kXKeycodeOffset, XKB_KEY_DOWN);
    }
    xkb_state_update_mask(state.get(),
                          xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED), 0, 0, 0,
                          0, c.group);
    const xkb_keysym_t got = Level0Sym(state.get(), c.place + kXKeycodeOffset);
    EXPECT_EQ(SymName(got), SymName(c.expected)) << c.layout << ", group " << c.group;
  }
  EXPECT_EQ(Level0Sym(LayoutNamed("us").NewState().get(), 0), XKB_KEY_NoSymbol) << "keycode 0";
}

struct ScanCase {
  unsigned place = 0;
  PcScanCode expected;
};

// What a PC keyboard sends for each place, as Windows reports it in lParam
// (Wine reports the same for the keys the program meets).
const ScanCase kScanCases[] = {
    {KEY_ESC, {0x01, false}},
    {KEY_X, {0x2D, false}},
    {KEY_A, {0x1E, false}},
    {KEY_Q, {0x10, false}},
    {KEY_Z, {0x2C, false}},
    {KEY_1, {0x02, false}},
    {KEY_0, {0x0B, false}},
    {KEY_F1, {0x3B, false}},
    {KEY_F4, {0x3E, false}},
    {KEY_F9, {0x43, false}},
    {KEY_F10, {0x44, false}},
    {KEY_F11, {0x57, false}},
    {KEY_F12, {0x58, false}},
    {KEY_F13, {0x64, false}},
    {KEY_F23, {0x6E, false}},
    {KEY_F24, {0x76, false}},
    {KEY_SPACE, {0x39, false}},
    {KEY_ENTER, {0x1C, false}},
    {KEY_KPENTER, {0x1C, true}},
    {KEY_LEFTSHIFT, {0x2A, false}},
    {KEY_RIGHTSHIFT, {0x36, false}},
    {KEY_LEFTCTRL, {0x1D, false}},
    {KEY_RIGHTCTRL, {0x1D, true}},
    {KEY_LEFTALT, {0x38, false}},
    {KEY_RIGHTALT, {0x38, true}},
    {KEY_LEFT, {0x4B, true}},
    {KEY_KP4, {0x4B, false}},
    {KEY_DELETE, {0x53, true}},
    {KEY_KPDOT, {0x53, false}},
    {KEY_NUMLOCK, {0x45, true}},
    {KEY_PAUSE, {0x45, false}},
    {KEY_KPSLASH, {0x35, true}},
    {KEY_SLASH, {0x35, false}},
    {KEY_SYSRQ, {0x37, true}},
    {KEY_KPASTERISK, {0x37, false}},
    {KEY_102ND, {0x56, false}},
    {KEY_LEFTMETA, {0x5B, true}},
    {KEY_COMPOSE, {0x5D, true}},
    {KEY_BACKSLASH, {0x2B, false}},
    // Places a PC keyboard lacks.
    {KEY_RESERVED, {}},
    {KEY_VOLUMEUP, {}},
    {KEY_ZENKAKUHANKAKU, {}},
    {KEY_F24 + 1, {}},
    {0xFFFF, {}},
};

TEST(XkbKeyMap, ScanCodesAreThoseOfAPcKeyboard) {
  for (const ScanCase& c : kScanCases) {
    const PcScanCode got = ScanCode(c.place);
    EXPECT_EQ(got, c.expected) << "place " << c.place << ": got 0x" << std::hex << got.code
                               << (got.extended ? " extended" : "");
  }
}

// A slip in the one table would give two keys the same code.
TEST(XkbKeyMap, NoTwoPlacesShareAScanCode) {
  std::set<std::pair<unsigned, bool>> seen;
  for (const auto& place : port::scan_code::kPlaces) {
    EXPECT_NE(place.scan.code, 0u) << "place " << place.evdev;
    EXPECT_LT(place.scan.code, 0x80u) << "place " << place.evdev;
    EXPECT_TRUE(seen.emplace(place.scan.code, place.scan.extended).second)
        << "place " << place.evdev << ": 0x" << std::hex << place.scan.code << " twice";
  }
}

TEST(XkbKeyMap, EveryLetterAndDigitPlaceHasItsOwnScanCode) {
  std::set<unsigned> seen;
  for (std::size_t i = 0; i < 26; ++i) {
    const PcScanCode got = ScanCode(port::evdev::Letter(i));
    EXPECT_FALSE(got.extended) << static_cast<char>('A' + i);
    EXPECT_TRUE(got.code != 0 && seen.insert(got.code).second) << static_cast<char>('A' + i);
  }
  for (unsigned digit = 0; digit <= 9; ++digit) {
    const PcScanCode got = ScanCode(port::evdev::Digit(digit));
    EXPECT_TRUE(got.code != 0 && seen.insert(got.code).second) << digit;
  }
}

TEST(XkbKeyMap, ModifiersAsWindowsCountsThem) {
  const struct {
    const char* layout;
    std::vector<unsigned> held;    // pressed and kept down
    std::vector<unsigned> tapped;  // pressed and released first (locks)
    Modifiers expected;
  } cases[] = {
      {"us", {}, {}, {}},
      {"us", {KEY_LEFTSHIFT}, {}, {.shift = true}},
      {"us", {KEY_RIGHTSHIFT}, {KEY_CAPSLOCK}, {.shift = true}},
      {"us", {KEY_LEFTCTRL}, {}, {.control = true}},
      {"us", {KEY_RIGHTCTRL}, {}, {.control = true}},
      {"us", {KEY_LEFTALT}, {}, {.alt = true}},
      {"us", {KEY_RIGHTALT}, {}, {.alt = true}},
      {"us", {KEY_LEFTCTRL, KEY_LEFTALT}, {}, {.control = true, .alt = true}},
      // Locks and the Windows key are no modifiers to a key message.
      {"us", {KEY_LEFTMETA}, {KEY_CAPSLOCK, KEY_NUMLOCK}, {}},
      // AltGr is Ctrl+Alt to Windows, so that it makes no system keys.
      {"de", {KEY_RIGHTALT}, {}, {.control = true, .alt = true}},
      {"de", {KEY_RIGHTALT, KEY_LEFTSHIFT}, {}, {.shift = true, .control = true, .alt = true}},
      {"de", {KEY_LEFTALT}, {}, {.alt = true}},
      {"fr", {KEY_RIGHTALT}, {}, {.control = true, .alt = true}},
      {"fr", {KEY_LEFTCTRL}, {KEY_CAPSLOCK}, {.control = true}},
      // The Russian layout keeps the right Alt an Alt.
      {"ru", {KEY_RIGHTALT}, {}, {.alt = true}},
      {"ru", {KEY_LEFTSHIFT}, {}, {.shift = true}},
  };
  for (const auto& c : cases) {
    const Layout& layout = LayoutNamed(c.layout);
    ASSERT_TRUE(layout.compiled()) << c.layout;
    const State state = layout.NewState();
    for (const unsigned place : c.tapped) {
      xkb_state_update_key(state.get(), place + kXKeycodeOffset, XKB_KEY_DOWN);
      xkb_state_update_key(state.get(), place + kXKeycodeOffset, XKB_KEY_UP);
    }
    for (const unsigned place : c.held) {
      xkb_state_update_key(state.get(), place + kXKeycodeOffset, XKB_KEY_DOWN);
    }
    const Modifiers got = ModifiersOf(state.get());
    std::string keys;
    for (const unsigned place : c.held) keys += " " + std::to_string(place);
    EXPECT_EQ(got.shift, c.expected.shift) << c.layout << ", held" << keys;
    EXPECT_EQ(got.control, c.expected.control) << c.layout << ", held" << keys;
    EXPECT_EQ(got.alt, c.expected.alt) << c.layout << ", held" << keys;
  }
}

// What WM_CHAR carries: the layout's character with Shift, Caps Lock and
// AltGr, Ctrl left to TranslateMessage; dead keys as their accent.
TEST(XkbKeyMap, TypedCharacterFollowsTheLayoutAndItsLevels) {
  const struct {
    const char* layout;
    std::vector<unsigned> held;
    std::vector<unsigned> tapped;
    unsigned place;
    char32_t character;
    bool dead;
  } cases[] = {
      {"us", {}, {}, KEY_A, U'a', false},
      {"us", {KEY_LEFTSHIFT}, {}, KEY_A, U'A', false},
      {"us", {}, {KEY_CAPSLOCK}, KEY_A, U'A', false},
      {"us", {KEY_LEFTCTRL}, {}, KEY_A, U'a', false},
      {"us", {}, {}, KEY_1, U'1', false},
      {"us", {KEY_LEFTSHIFT}, {}, KEY_1, U'!', false},
      {"us", {}, {}, KEY_F9, 0, false},
      {"de", {}, {}, KEY_Y, U'z', false},
      {"de", {KEY_RIGHTALT}, {}, KEY_Q, U'@', false},
      {"de", {}, {}, KEY_GRAVE, U'^', true},
      {"de", {}, {}, KEY_EQUAL, U'\u00B4', true},
      {"fr", {}, {}, KEY_1, U'&', false},
      {"ru", {}, {}, KEY_X, U'\u0447', false},
  };
  for (const auto& c : cases) {
    const Layout& layout = LayoutNamed(c.layout);
    ASSERT_TRUE(layout.compiled()) << c.layout;
    const State state = layout.NewState();
    for (const unsigned place : c.tapped) {
      xkb_state_update_key(state.get(), place + kXKeycodeOffset, XKB_KEY_DOWN);
      xkb_state_update_key(state.get(), place + kXKeycodeOffset, XKB_KEY_UP);
    }
    for (const unsigned place : c.held) {
      xkb_state_update_key(state.get(), place + kXKeycodeOffset, XKB_KEY_DOWN);
    }
    const port::xkb::Typed got = TypedBy(state.get(), c.place + kXKeycodeOffset);
    EXPECT_EQ(static_cast<unsigned>(got.character), static_cast<unsigned>(c.character))
        << c.layout << ", place " << c.place;
    EXPECT_EQ(got.dead, c.dead) << c.layout << ", place " << c.place;
  }
}

// What a desktop host hands the port for each key of a sequence typed on a
// keyboard whose state the window system keeps (here a state that follows
// the keys themselves). The window system may describe the state before
// the key, as X11's StateNotify after the key does, or after it, as a
// compositor that sends wl_keyboard.modifiers first would: the event is
// the same either way.
TEST(XkbKeyEvent, SequencesAsTheWindowSystemReportsThem) {
  struct Step {
    unsigned place;
    KeyChange change;
    unsigned key;  // 0: no event
    char32_t character;
    bool dead;
    Modifiers modifiers;
  };
  using enum KeyChange;
  constexpr Modifiers kNone{};
  constexpr Modifiers kShift{.shift = true};
  constexpr Modifiers kAlt{.alt = true};
  constexpr Modifiers kAltGr{.control = true, .alt = true};
  const struct {
    const char* name;
    const char* layout;
    std::vector<Step> steps;
  } cases[] = {
      {"us x", "us", {{KEY_X, Down, 'X', U'x', false, kNone}, {KEY_X, Up, 'X', 0, false, kNone}}},
      {"us shift+x: shift's own press carries shift, its release none",
       "us",
       {{KEY_LEFTSHIFT, Down, VK_SHIFT, 0, false, kShift},
        {KEY_X, Down, 'X', U'X', false, kShift},
        {KEY_X, Repeat, 'X', U'X', false, kShift},
        {KEY_X, Up, 'X', 0, false, kShift},
        {KEY_LEFTSHIFT, Up, VK_SHIFT, 0, false, kNone}}},
      {"us alt+x",
       "us",
       {{KEY_LEFTALT, Down, VK_MENU, 0, false, kAlt},
        {KEY_X, Down, 'X', U'x', false, kAlt},
        {KEY_LEFTALT, Up, VK_MENU, 0, false, kNone}}},
      {"de altgr+q: altgr's own press is ctrl+alt, q types @",
       "de",
       {{KEY_RIGHTALT, Down, VK_MENU, 0, false, kAltGr},
        {KEY_Q, Down, 'Q', U'@', false, kAltGr},
        {KEY_Q, Up, 'Q', 0, false, kAltGr},
        {KEY_RIGHTALT, Up, VK_MENU, 0, false, kNone},
        {KEY_Q, Down, 'Q', U'q', false, kNone}}},
      {"fr dead circumflex, then e",
       "fr",
       {{KEY_LEFTBRACE, Down, VK_OEM_4, U'^', true, kNone},
        {KEY_LEFTBRACE, Up, VK_OEM_4, 0, false, kNone},
        {KEY_E, Down, 'E', U'e', false, kNone}}},
      {"fr shift+1 types 1 on the digit key",
       "fr",
       {{KEY_LEFTSHIFT, Down, VK_SHIFT, 0, false, kShift},
        {KEY_1, Down, '1', U'1', false, kShift}}},
      {"us volume up has no code", "us", {{KEY_VOLUMEUP, Down, 0, 0, false, kNone}}},
  };
  for (const auto& c : cases) {
    const Layout& layout = LayoutNamed(c.layout);
    ASSERT_TRUE(layout.compiled()) << c.layout;
    for (const bool described_after : {false, true}) {
      const State keyboard = layout.NewState();
      for (const Step& step : c.steps) {
        const xkb_keycode_t code = step.place + kXKeycodeOffset;
        const auto press = [&] {
          if (step.change != Repeat)
            xkb_state_update_key(keyboard.get(), code,
                                 step.change == Up ? XKB_KEY_UP : XKB_KEY_DOWN);
        };
        if (described_after) press();
        const std::optional<port::host::Event> e = KeyEventOf(keyboard.get(), code, step.change);
        if (!described_after) press();
        const std::string where = std::string(c.name) + ", place " + std::to_string(step.place) +
                                  (described_after ? ", described after the key" : "");
        if (step.key == 0) {
          EXPECT_FALSE(e.has_value()) << where;
          continue;
        }
        ASSERT_TRUE(e.has_value()) << where;
        EXPECT_EQ(e->kind, step.change == Up ? port::host::Event::Kind::KeyUp
                                             : port::host::Event::Kind::KeyDown)
            << where;
        EXPECT_EQ(e->key, step.key) << where;
        EXPECT_EQ(e->repeat, step.change == Repeat) << where;
        EXPECT_EQ(e->scan_code, ScanCode(step.place).code) << where;
        EXPECT_EQ(e->extended, ScanCode(step.place).extended) << where;
        EXPECT_EQ(static_cast<unsigned>(e->character), static_cast<unsigned>(step.character))
            << where;
        EXPECT_EQ(e->dead, step.dead) << where;
        EXPECT_EQ(e->modifiers, step.modifiers)
            << where << ": shift " << e->modifiers.shift << " control " << e->modifiers.control
            << " alt " << e->modifiers.alt;
      }
    }
  }
}

}  // namespace
