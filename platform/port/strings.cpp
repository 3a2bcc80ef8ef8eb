// 8-bit string calls: wsprintfA with the conversions Windows gives it (no
// floating point, no %n, at most 1024 bytes out, the NUL included) and
// lstrlenA.
#include <array>
#include <cstdarg>
#include <cstring>
#include <string_view>

#include "platform/port/trace.h"

namespace port {
namespace {

constexpr std::size_t kWsprintfLimit = 1024;  // bytes, the NUL included

class Output {
 public:
  explicit Output(char* out) : out_(out) {}
  void put(char c) {
    if (length_ + 1 < kWsprintfLimit) out_[length_++] = c;
  }
  void repeat(char c, int count) {
    for (int i = 0; i < count; ++i) put(c);
  }
  // As put() of each, in one copy.
  void append(const char* text, std::size_t count) {
    const std::size_t room = kWsprintfLimit - 1 - length_;
    const std::size_t n = count < room ? count : room;
    if (n == 0) return;  // an empty text may come with no address at all
    std::memcpy(out_ + length_, text, n);
    length_ += n;
  }
  // The length written; the whole limit once the text fills it (1023 bytes,
  // cut short or not), as Wine's wsprintfA answers.
  int finish() {
    out_[length_] = '\0';
    return static_cast<int>(length_ + 1 < kWsprintfLimit ? length_ : kWsprintfLimit);
  }

 private:
  char* out_;
  std::size_t length_ = 0;
};

struct Field {
  bool left = false;
  bool zero = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
};

// As Wine lays a field out: the sign counts towards both precision and
// width, the "0x" prefix towards neither, and '0' pads even with a precision.
void PutField(Output& out, const Field& field, std::string_view sign, std::string_view prefix,
              std::string_view body) {
  const int length = static_cast<int>(sign.size() + body.size());
  const int zeros = field.precision > length ? field.precision - length : 0;
  const int used = length + zeros;
  const int pad = field.width > used ? field.width - used : 0;
  const bool zero_pad = field.zero && !field.left;
  if (!field.left && !zero_pad) out.repeat(' ', pad);
  out.append(sign.data(), sign.size());
  out.append(prefix.data(), prefix.size());
  if (zero_pad) out.repeat('0', pad);
  out.repeat('0', zeros);
  out.append(body.data(), body.size());
  if (field.left) out.repeat(' ', pad);
}

std::string_view Digits(std::array<char, 24>& buffer, unsigned long long value, unsigned base,
                        bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::size_t at = buffer.size();
  do {
    buffer[--at] = digits[value % base];
    value /= base;
  } while (value != 0);
  return {buffer.data() + at, buffer.size() - at};
}

int Format(char* out_buffer, const char* format, va_list args) {
  Output out(out_buffer);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      // Text up to the next conversion, in one go: a format without any is a copy.
      const std::size_t run = std::strcspn(p, "%");
      out.append(p, run);
      p += run - 1;
      continue;
    }
    if (p[1] == '%') {
      out.put(*++p);
      continue;
    }
    Field field;
    for (++p;; ++p) {
      if (*p == '-') {
        field.left = true;
      } else if (*p == '0') {
        field.zero = true;
      } else if (*p == '#') {
        field.alternate = true;
      } else {
        break;
      }
    }
    for (; *p >= '0' && *p <= '9'; ++p) field.width = std::min(field.width * 10 + (*p - '0'), 1024);
    if (*p == '.') {
      field.precision = 0;
      for (++p; *p >= '0' && *p <= '9'; ++p) {
        field.precision = std::min(field.precision * 10 + (*p - '0'), 1024);
      }
    }
    // 'l' and 'h' change nothing for numbers (Wine prints "%hd" of 70000 as
    // 70000): both arrive promoted to int.
    while (*p == 'l' || *p == 'h') ++p;
    std::array<char, 24> digits{};
    switch (*p) {
      case 'd':
      case 'i': {
        const int value = va_arg(args, int);
        const auto magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                         : static_cast<unsigned long long>(value);
        PutField(out, field, value < 0 ? "-" : "", "", Digits(digits, magnitude, 10, false));
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const unsigned value = va_arg(args, unsigned);
        const bool hex = *p != 'u';
        const std::string_view prefix = hex && field.alternate ? (*p == 'X' ? "0X" : "0x") : "";
        PutField(out, field, "", prefix, Digits(digits, value, hex ? 16 : 10, *p == 'X'));
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        PutField(out, {field.left, false, false, field.width, -1}, "", "", {&c, 1});
        break;
      }
      case 's': {
        const char* s = va_arg(args, const char*);
        std::string_view text = s != nullptr ? std::string_view(s) : std::string_view("(null)");
        if (field.precision >= 0 && static_cast<std::size_t>(field.precision) < text.size()) {
          text = text.substr(0, static_cast<std::size_t>(field.precision));
        }
        PutField(out, {field.left, false, false, field.width, -1}, "", "", text);
        break;
      }
      case '\0':
        return out.finish();
      default:
        // Not a conversion: an empty field, then the character is read again
        // as text.
        if (!field.left) out.repeat(' ', field.width);
        --p;
        break;
    }
  }
  return out.finish();
}

}  // namespace
}  // namespace port

int wsprintfA(LPSTR out, LPCSTR format, ...) {
  if (out == nullptr || format == nullptr) return 0;
  va_list args;
  va_start(args, format);
  const int length = port::Format(out, format, args);
  va_end(args);
  PORT_TRACE("wsprintfA(%s)", port::QuotedBytes({out, std::strlen(out)}).c_str());
  return length;
}

int WINAPI lstrlenA(LPCSTR text) {
  const int length = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  PORT_TRACE("lstrlenA()=%d", length);
  return length;
}
