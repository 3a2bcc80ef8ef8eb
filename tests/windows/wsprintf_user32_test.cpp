// The wsprintfA table the port is held to, against user32's own.
#include <cstring>

#include "tests/windows/check.h"
#include "tests/wsprintf_cases.h"

namespace {

SKIVORA_CASE(WsprintfGivesTheTable) {
  for (const auto& c : wsprintf_cases::kCases) {
    char out[1100];
    const int length = c.call(out);
    if (std::strcmp(out, c.expected) != 0 || length != static_cast<int>(std::strlen(out))) {
      check.Fail(Str("wsprintfA(\"", c.format, "\", ", c.arguments, ") gave \"", out, "\" (",
                     length, "), expected \"", c.expected, "\""));
    }
  }
}

// 1023 bytes and the NUL at most; once the text fills them the answer is
// 1024 (the port's wsprintf_test.cpp, StopsAt1023Bytes, holds it to the same).
SKIVORA_CASE(WsprintfStopsAt1023Bytes) {
  static char long_text[2001];
  std::memset(long_text, 'a', 2000);
  char out[1100];
  out[1023] = 'z';
  out[1024] = 'z';
  const int length = wsprintfA(out, "%s", long_text);
  if (length != 1024 || std::strlen(out) != 1023 || out[1024] != 'z')
    check.Fail(Str("a 2000-byte text gave length ", length, ", byte 1023 ", int{out[1023]},
                   ", byte 1024 ", int{out[1024]}));
  const int padded = wsprintfA(out, "%2000d", 1);
  if (padded != 1024) check.Fail(Str("%2000d gave length ", padded));
  const int full = wsprintfA(out, "%1023d", 1);
  if (full != 1024 || out[1022] != '1') check.Fail(Str("%1023d gave length ", full));
  const int fits = wsprintfA(out, "%1022d", 1);
  if (fits != 1022 || out[1021] != '1') check.Fail(Str("%1022d gave length ", fits));
}

}  // namespace
