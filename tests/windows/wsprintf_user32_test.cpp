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

}  // namespace
