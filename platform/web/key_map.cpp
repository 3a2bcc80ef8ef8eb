#include "platform/web/key_map.h"

#include <array>
#include <utility>

namespace port::web {

namespace {

using Entry = std::pair<std::string_view, unsigned>;

// Keys by the name KeyboardEvent.key gives them.
constexpr std::array kNamed = {
    Entry{"Backspace", 0x08}, Entry{"Tab", 0x09},         Entry{"Enter", 0x0D},
    Entry{"Shift", 0x10},     Entry{"Control", 0x11},     Entry{"Alt", 0x12},
    Entry{"AltGraph", 0x12},  Entry{"Pause", 0x13},       Entry{"CapsLock", 0x14},
    Entry{"Escape", 0x1B},    Entry{" ", 0x20},           Entry{"PageUp", 0x21},
    Entry{"PageDown", 0x22},  Entry{"End", 0x23},         Entry{"Home", 0x24},
    Entry{"ArrowLeft", 0x25}, Entry{"ArrowUp", 0x26},     Entry{"ArrowRight", 0x27},
    Entry{"ArrowDown", 0x28}, Entry{"PrintScreen", 0x2C}, Entry{"Insert", 0x2D},
    Entry{"Delete", 0x2E},    Entry{"Meta", 0x5B},        Entry{"ContextMenu", 0x5D},
    Entry{"NumLock", 0x90},   Entry{"ScrollLock", 0x91},
};

template <std::size_t N>
unsigned Find(const std::array<Entry, N>& table, std::string_view name) {
  for (const auto& [entry, vk] : table) {
    if (entry == name) return vk;
  }
  return 0;
}

// "F1".."F24".
unsigned FunctionKey(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  unsigned n = 0;
  for (const char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n >= 1 && n <= 24 ? 0x70 + n - 1 : 0;
}

unsigned FromKey(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<unsigned char>(c);
    if (const unsigned vk = UsPunctuationKey(static_cast<unsigned char>(c))) return vk;
  }
  if (const unsigned vk = FunctionKey(key)) return vk;
  return Find(kNamed, key);
}

// The places KeyboardEvent.code names beyond letters, digits and F keys, by
// their input-event code; the scan codes are the port's.
using Place = std::pair<std::string_view, unsigned short>;
constexpr std::array kPlaces = {
    Place{"Escape", 1},          Place{"Minus", 12},         Place{"Equal", 13},
    Place{"Backspace", 14},      Place{"Tab", 15},           Place{"BracketLeft", 26},
    Place{"BracketRight", 27},   Place{"Enter", 28},         Place{"ControlLeft", 29},
    Place{"Semicolon", 39},      Place{"Quote", 40},         Place{"Backquote", 41},
    Place{"ShiftLeft", 42},      Place{"Backslash", 43},     Place{"Comma", 51},
    Place{"Period", 52},         Place{"Slash", 53},         Place{"ShiftRight", 54},
    Place{"NumpadMultiply", 55}, Place{"AltLeft", 56},       Place{"Space", 57},
    Place{"CapsLock", 58},       Place{"NumLock", 69},       Place{"ScrollLock", 70},
    Place{"Numpad7", 71},        Place{"Numpad8", 72},       Place{"Numpad9", 73},
    Place{"NumpadSubtract", 74}, Place{"Numpad4", 75},       Place{"Numpad5", 76},
    Place{"Numpad6", 77},        Place{"NumpadAdd", 78},     Place{"Numpad1", 79},
    Place{"Numpad2", 80},        Place{"Numpad3", 81},       Place{"Numpad0", 82},
    Place{"NumpadDecimal", 83},  Place{"IntlBackslash", 86}, Place{"NumpadEnter", 96},
    Place{"ControlRight", 97},   Place{"NumpadDivide", 98},  Place{"PrintScreen", 99},
    Place{"AltRight", 100},      Place{"Home", 102},         Place{"ArrowUp", 103},
    Place{"PageUp", 104},        Place{"ArrowLeft", 105},    Place{"ArrowRight", 106},
    Place{"End", 107},           Place{"ArrowDown", 108},    Place{"PageDown", 109},
    Place{"Insert", 110},        Place{"Delete", 111},       Place{"Pause", 119},
    Place{"MetaLeft", 125},      Place{"MetaRight", 126},    Place{"ContextMenu", 127},
};

// The input-event code of the place KeyboardEvent.code names; 0 for none.
unsigned EvdevCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return evdev::Letter(static_cast<std::size_t>(code[3] - 'A'));
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return evdev::Digit(static_cast<unsigned>(code[5] - '0'));
  if (const unsigned vk = FunctionKey(code)) return evdev::FunctionKey(vk - 0x70 + 1);
  for (const auto& [name, evdev_code] : kPlaces) {
    if (name == code) return evdev_code;
  }
  return 0;
}

}  // namespace

PcScanCode ScanCode(std::string_view code) {
  return scan_code::FromEvdev(EvdevCode(code));
}

unsigned VirtualKey(std::string_view key, std::string_view code) {
  const unsigned place = EvdevCode(code);
  if (code.starts_with("Numpad") || evdev::LayoutFree(place)) return UsVirtualKey(place);
  if (const unsigned vk = FromKey(key)) return vk;
  return UsVirtualKey(place);
}

}  // namespace port::web
