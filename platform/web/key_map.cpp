#include "platform/web/key_map.h"

#include <array>
#include <utility>

namespace port::web {

namespace {

using Entry = std::pair<std::string_view, unsigned>;

// Keys by name, as both KeyboardEvent.key and .code spell them.
constexpr std::array kNamed = {
    Entry{"Backspace", 0x08},  Entry{"Tab", 0x09},         Entry{"Enter", 0x0D},
    Entry{"Shift", 0x10},      Entry{"ShiftLeft", 0x10},   Entry{"ShiftRight", 0x10},
    Entry{"Control", 0x11},    Entry{"ControlLeft", 0x11}, Entry{"ControlRight", 0x11},
    Entry{"Alt", 0x12},        Entry{"AltLeft", 0x12},     Entry{"AltRight", 0x12},
    Entry{"AltGraph", 0x12},   Entry{"Pause", 0x13},       Entry{"CapsLock", 0x14},
    Entry{"Escape", 0x1B},     Entry{" ", 0x20},           Entry{"Space", 0x20},
    Entry{"PageUp", 0x21},     Entry{"PageDown", 0x22},    Entry{"End", 0x23},
    Entry{"Home", 0x24},       Entry{"ArrowLeft", 0x25},   Entry{"ArrowUp", 0x26},
    Entry{"ArrowRight", 0x27}, Entry{"ArrowDown", 0x28},   Entry{"PrintScreen", 0x2C},
    Entry{"Insert", 0x2D},     Entry{"Delete", 0x2E},      Entry{"Meta", 0x5B},
    Entry{"MetaLeft", 0x5B},   Entry{"MetaRight", 0x5C},   Entry{"ContextMenu", 0x5D},
    Entry{"NumLock", 0x90},    Entry{"ScrollLock", 0x91},
};

// The OEM codes a US layout gives these keys, by the character the key
// makes unshifted, and by its place.
constexpr std::array kPunctuation = {
    Entry{";", 0xBA},  Entry{"=", 0xBB}, Entry{",", 0xBC}, Entry{"-", 0xBD},
    Entry{".", 0xBE},  Entry{"/", 0xBF}, Entry{"`", 0xC0}, Entry{"[", 0xDB},
    Entry{"\\", 0xDC}, Entry{"]", 0xDD}, Entry{"'", 0xDE},
};
constexpr std::array kPunctuationCodes = {
    Entry{"Semicolon", 0xBA},    Entry{"Equal", 0xBB},       Entry{"Comma", 0xBC},
    Entry{"Minus", 0xBD},        Entry{"Period", 0xBE},      Entry{"Slash", 0xBF},
    Entry{"Backquote", 0xC0},    Entry{"BracketLeft", 0xDB}, Entry{"Backslash", 0xDC},
    Entry{"BracketRight", 0xDD}, Entry{"Quote", 0xDE},
};

// The keypad by place: its key says "1" or "End" depending on Num Lock.
constexpr std::array kKeypad = {
    Entry{"NumpadMultiply", 0x6A}, Entry{"NumpadAdd", 0x6B},    Entry{"NumpadSubtract", 0x6D},
    Entry{"NumpadDecimal", 0x6E},  Entry{"NumpadDivide", 0x6F}, Entry{"NumpadEnter", 0x0D},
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
    if (const unsigned vk = Find(kPunctuation, key)) return vk;
  }
  if (const unsigned vk = FunctionKey(key)) return vk;
  return Find(kNamed, key);
}

unsigned FromCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<unsigned char>(code[3]);
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return static_cast<unsigned char>(code[5]);
  if (const unsigned vk = FunctionKey(code)) return vk;
  if (const unsigned vk = Find(kPunctuationCodes, code)) return vk;
  return Find(kNamed, code);
}

unsigned FromKeypad(std::string_view code) {
  if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9')
    return 0x60 + static_cast<unsigned>(code[6] - '0');
  return Find(kKeypad, code);
}

struct Place {
  std::string_view code;
  PcScanCode scan;
};

constexpr Place Plain(std::string_view code, unsigned scan) {
  return {code, {scan, false}};
}
constexpr Place Extended(std::string_view code, unsigned scan) {
  return {code, {scan, true}};
}

// Set 1 by place. Pause sends E1 1D 45 and Windows reports it as plain 0x45;
// Num Lock shares 0x45 and is told apart by the extended bit.
constexpr std::array kPlaces = {
    Plain("Escape", 0x01),
    Plain("Minus", 0x0C),
    Plain("Equal", 0x0D),
    Plain("Backspace", 0x0E),
    Plain("Tab", 0x0F),
    Plain("BracketLeft", 0x1A),
    Plain("BracketRight", 0x1B),
    Plain("Enter", 0x1C),
    Plain("ControlLeft", 0x1D),
    Plain("Semicolon", 0x27),
    Plain("Quote", 0x28),
    Plain("Backquote", 0x29),
    Plain("ShiftLeft", 0x2A),
    Plain("Backslash", 0x2B),
    Plain("Comma", 0x33),
    Plain("Period", 0x34),
    Plain("Slash", 0x35),
    Plain("ShiftRight", 0x36),
    Plain("NumpadMultiply", 0x37),
    Plain("AltLeft", 0x38),
    Plain("Space", 0x39),
    Plain("CapsLock", 0x3A),
    Plain("Pause", 0x45),
    Plain("ScrollLock", 0x46),
    Plain("Numpad7", 0x47),
    Plain("Numpad8", 0x48),
    Plain("Numpad9", 0x49),
    Plain("NumpadSubtract", 0x4A),
    Plain("Numpad4", 0x4B),
    Plain("Numpad5", 0x4C),
    Plain("Numpad6", 0x4D),
    Plain("NumpadAdd", 0x4E),
    Plain("Numpad1", 0x4F),
    Plain("Numpad2", 0x50),
    Plain("Numpad3", 0x51),
    Plain("Numpad0", 0x52),
    Plain("NumpadDecimal", 0x53),
    Plain("IntlBackslash", 0x56),
    Extended("NumpadEnter", 0x1C),
    Extended("ControlRight", 0x1D),
    Extended("NumpadDivide", 0x35),
    Extended("PrintScreen", 0x37),
    Extended("AltRight", 0x38),
    Extended("NumLock", 0x45),
    Extended("Home", 0x47),
    Extended("ArrowUp", 0x48),
    Extended("PageUp", 0x49),
    Extended("ArrowLeft", 0x4B),
    Extended("ArrowRight", 0x4D),
    Extended("End", 0x4F),
    Extended("ArrowDown", 0x50),
    Extended("PageDown", 0x51),
    Extended("Insert", 0x52),
    Extended("Delete", 0x53),
    Extended("MetaLeft", 0x5B),
    Extended("MetaRight", 0x5C),
    Extended("ContextMenu", 0x5D),
};

}  // namespace

PcScanCode ScanCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
    return scan_code::Letter(static_cast<std::size_t>(code[3] - 'A'));
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
    return scan_code::Digit(static_cast<unsigned>(code[5] - '0'));
  if (const unsigned vk = FunctionKey(code)) return scan_code::FunctionKey(vk - 0x70 + 1);
  for (const Place& place : kPlaces) {
    if (place.code == code) return place.scan;
  }
  return {};
}

unsigned VirtualKey(std::string_view key, std::string_view code) {
  if (code.starts_with("Numpad")) return FromKeypad(code);
  if (const unsigned vk = FromKey(key)) return vk;
  return FromCode(code);
}

}  // namespace port::web
