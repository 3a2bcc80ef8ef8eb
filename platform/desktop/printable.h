// Text from outside the program (an argument, an environment variable) made
// safe to echo to a terminal: bytes that are not UTF-8, and control
// characters, shown as \xHH escapes; a long text cut short, saying how long
// it was.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace printable {

// At most `limit` characters of `text` (a cut text ends "..." and gives its
// length in bytes), each either valid printable UTF-8 or an escape.
std::string Echo(std::string_view text, std::size_t limit = 80);

}  // namespace printable
