/*
 * Keeps the record of a traced call and turns it into text. StartTracedCall resets one static
 * record, callers append values to it, and Text() walks the format, taking %s values from texts
 * and the others from arg_values, each list with its own cursor. Since the record is shared, a
 * sink that wants to keep a call must copy it before the next one starts.
 */
#include "platform/port/trace.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace port {

TracedCall& StartTracedCall(const char* format) {
  static TracedCall call;
  const std::string_view f = format;
  call.name = f.substr(0, f.find('('));
  call.format = format;
  // Old arg_values stay in place; the count alone says which are valid.
  call.arg_count = 0;
  call.texts.clear();
  return call;
}

std::string TracedCall::Text() const {
  std::string out;
  std::size_t next_arg = 0;
  std::size_t next_text = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Flags and width, then the conversion.
    std::string conversion = "%";
    // For 0x%06X and the value 0x1234, the 0x is copied as it stands, 06 is gathered here, and the
    // conversion becomes %06llX, giving 0x001234.
    for (++p; *p != '\0' && std::strchr("-+ #0123456789", *p) != nullptr; ++p) conversion += *p;
    if (*p == '\0') break;
    if (*p == 's') {
      if (next_text < texts.size()) out += texts[next_text++];
      continue;
    }
    // A conversion with no value left prints 0.
    const std::int64_t value = next_arg < arg_count ? arg_values[next_arg++] : 0;
    std::array<char, 32> piece{};
    if (*p == 'd' || *p == 'i') {
      conversion += "lld";
      std::snprintf(piece.data(), piece.size(), conversion.c_str(), static_cast<long long>(value));
    } else {
      // Every traced value is 32 bits wide, as printf would have taken it.
      conversion += "ll";
      // The cast to 32 bits makes -1 print as FFFFFFFF, not as sixteen Fs.
      conversion += *p;
      std::snprintf(piece.data(), piece.size(), conversion.c_str(),
                    static_cast<unsigned long long>(static_cast<std::uint32_t>(value)));
    }
    out += piece.data();
  }
  return out;
}

std::string QuotedBytes(std::span<const char> bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      // Room for a backslash, x, two digits and the terminator.
      std::array<char, 5> escaped{};
      std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
      out += escaped.data();
    }
  }
  out += '"';
  return out;
}

const char* MessageName(UINT message) {
  switch (message) {
    case WM_CREATE:
      return "WM_CREATE";
    case WM_DESTROY:
      return "WM_DESTROY";
    case WM_PAINT:
      return "WM_PAINT";
    case WM_CLOSE:
      return "WM_CLOSE";
    case WM_QUIT:
      return "WM_QUIT";
    case WM_ERASEBKGND:
      return "WM_ERASEBKGND";
    case WM_SHOWWINDOW:
      return "WM_SHOWWINDOW";
    case WM_NCCREATE:
      return "WM_NCCREATE";
    case WM_NCDESTROY:
      return "WM_NCDESTROY";
    case WM_KEYDOWN:
      return "WM_KEYDOWN";
    case WM_KEYUP:
      return "WM_KEYUP";
    case WM_SYSKEYDOWN:
      return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP:
      return "WM_SYSKEYUP";
    case WM_SYSCOMMAND:
      return "WM_SYSCOMMAND";
    case WM_MOUSEMOVE:
      return "WM_MOUSEMOVE";
    case WM_LBUTTONDOWN:
      return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP:
      return "WM_LBUTTONUP";
    case WM_RBUTTONDOWN:
      return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP:
      return "WM_RBUTTONUP";
    case WM_MBUTTONDOWN:
      return "WM_MBUTTONDOWN";
    case WM_MBUTTONUP:
      return "WM_MBUTTONUP";
    case WM_CAPTURECHANGED:
      return "WM_CAPTURECHANGED";
    default: {
      // The next unnamed message on the same thread overwrites this buffer, so copy the text
      // before asking again; a record's texts do copy it.
      static thread_local std::array<char, 8> hex{};
      std::snprintf(hex.data(), hex.size(), "0x%04X", message & 0xFFFFu);
      return hex.data();
    }
  }
}

}  // namespace port
