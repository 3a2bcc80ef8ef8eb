#include "platform/desktop/printable.h"

#include <array>
#include <cstdint>

namespace printable {
namespace {

// The length of the valid UTF-8 sequence starting `text`, 0 when it is not
// one: overlong forms, surrogates and code points past U+10FFFF are not.
std::size_t Utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // C1 controls move a terminal's cursor as C0 ones do.
  const bool c1_control = code >= 0x80 && code <= 0x9F;
  if (overlong || surrogate || code > 0x10FFFF || c1_control) return 0;
  return length;
}

void AppendEscape(std::string& out, std::uint8_t byte) {
  constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                         '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xFu];
}

}  // namespace

std::string Echo(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t shown = 0;
  std::size_t at = 0;
  while (at < text.size() && shown < limit) {
    const auto byte = static_cast<std::uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += static_cast<char>(byte);
      ++at;
    } else if (byte == '\\') {
      out += "\\\\";
      ++at;
    } else if (const std::size_t length = Utf8Length(text.substr(at)); length != 0) {
      out += text.substr(at, length);
      at += length;
    } else {
      AppendEscape(out, byte);
      ++at;
    }
    ++shown;
  }
  if (at < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace printable
