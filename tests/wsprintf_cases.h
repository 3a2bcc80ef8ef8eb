// wsprintfA results for the conversions the port supports, as the Windows
// build gets them from user32 under Wine (tests/windows/ checks this table
// there; wsprintf_test.cpp checks the port against it).
#pragma once

#include <climits>

#include "platform/win32.h"

namespace wsprintf_cases {

struct Case {
  const char* format;
  const char* arguments;  // as written, for messages
  int (*call)(char* out);
  const char* expected;
};

#define SKIVORA_WSPRINTF(expected, format, ...)                                               \
  Case {                                                                                      \
    format, #__VA_ARGS__,                                                                     \
        [](char* out) { return wsprintfA(out, format __VA_OPT__(, ) __VA_ARGS__); }, expected \
  }

inline const Case kCases[] = {
    // The program's own formats.
    SKIVORA_WSPRINTF("Drag:OFF", "Drag:OFF"),
    SKIVORA_WSPRINTF("Drag:ON x1:005 y1:007 x2:123 y2:045",
                     "Drag:ON x1:%03d y1:%03d x2:%03d y2:%03d", 5, 7, 123, 45),
    SKIVORA_WSPRINTF("Drag:ON x1:-05 y1:-300 x2:-20 y2:000",
                     "Drag:ON x1:%03d y1:%03d x2:%03d y2:%03d", -5, -300, -20, 0),
    SKIVORA_WSPRINTF("\x83\x5C\x81\x5B", "\x83\x5C\x81\x5B"),
    // Integers: width, zero padding, precision, left adjustment.
    SKIVORA_WSPRINTF("005", "%03d", 5),
    SKIVORA_WSPRINTF("12345", "%03d", 12345),
    SKIVORA_WSPRINTF("-05", "%03d", -5),
    SKIVORA_WSPRINTF("-5", "%02d", -5),
    SKIVORA_WSPRINTF("000", "%03d", 0),
    SKIVORA_WSPRINTF("-2147483648", "%d", INT_MIN),
    SKIVORA_WSPRINTF("-02147483648", "%012d", INT_MIN),
    SKIVORA_WSPRINTF("7|   42|42   |", "%i|%5d|%-5d|", 7, 42, 42),
    SKIVORA_WSPRINTF("-007", "%.4d", -7),
    SKIVORA_WSPRINTF("0007", "%.4d", 7),
    SKIVORA_WSPRINTF("  007", "%5.3d", 7),
    SKIVORA_WSPRINTF("  -07", "%5.3d", -7),
    SKIVORA_WSPRINTF("-07  ", "%-5.3d", -7),
    SKIVORA_WSPRINTF("-0007", "%05.4d", -7),
    SKIVORA_WSPRINTF("0", "%.0d", 0),
    SKIVORA_WSPRINTF("-7   ", "%-05d", -7),
    SKIVORA_WSPRINTF("+d", "%+d", 7),
    SKIVORA_WSPRINTF(" d", "% d", 7),
    SKIVORA_WSPRINTF("4294967295", "%u", 4294967295u),
    SKIVORA_WSPRINTF("4294967289", "%u", -7),
    SKIVORA_WSPRINTF("ff FF 0xff 0XFF 0000BEEF", "%x %X %#x %#X %08X", 255u, 255u, 255u, 255u,
                     0xBEEFu),
    SKIVORA_WSPRINTF("0x0 0X0", "%#x %#X", 0u, 0u),
    SKIVORA_WSPRINTF("0x0000ff", "%#06x", 255u),
    SKIVORA_WSPRINTF("    0xff", "%#6x", 255u),
    SKIVORA_WSPRINTF("0x00ff", "%#.4x", 255u),
    SKIVORA_WSPRINTF("fffffff9", "%x", -7),
    SKIVORA_WSPRINTF("70000 70000", "%ld %lu", 70000, 70000u),
    SKIVORA_WSPRINTF("70000 70000 65535 ffffffff", "%hd %hu %hd %hx", 70000, 70000u, 65535, -1),
    // Text.
    SKIVORA_WSPRINTF("[ab] [   ab] [ab   ] [ab]", "[%s] [%5s] [%-5s] [%.2s]", "ab", "ab", "ab",
                     "abc"),
    SKIVORA_WSPRINTF("[   ab]", "[%5.2s]", "abc"),
    SKIVORA_WSPRINTF("(null)", "%s", static_cast<const char*>(nullptr)),
    SKIVORA_WSPRINTF("[   ab]", "[%05.2s]", "abc"),
    SKIVORA_WSPRINTF("ok", "%c%c", 'o', 'k'),
    SKIVORA_WSPRINTF("[  o] [o  ]", "[%3c] [%-3c]", 'o', 'o'),
    SKIVORA_WSPRINTF("[  o]", "[%03c]", 'o'),
    // Not conversions: "%%" is a per cent sign; any other character ends the
    // field, padded on the left only, and then stands for itself (a '%' there
    // starts the next field).
    SKIVORA_WSPRINTF("100%", "100%%"),
    SKIVORA_WSPRINTF("", "%"),
    SKIVORA_WSPRINTF("ab", "ab%"),
    SKIVORA_WSPRINTF("q", "%q", 7),
    SKIVORA_WSPRINTF("     ", "%5%"),
    SKIVORA_WSPRINTF("   q", "%3q", 7),
    SKIVORA_WSPRINTF("q|", "%-3q|", 7),
    SKIVORA_WSPRINTF("     q", "%05q", 7),
    SKIVORA_WSPRINTF("     7", "%5%d", 7),
    SKIVORA_WSPRINTF("     ", "%05%", 7),
    SKIVORA_WSPRINTF("0xff      |", "%-#08x|", 255u),
    SKIVORA_WSPRINTF("-07     |", "%-08.3d|", -7),
    SKIVORA_WSPRINTF("007 0", "%.3u %.0u", 7u, 0u),
};

#undef SKIVORA_WSPRINTF

}  // namespace wsprintf_cases
