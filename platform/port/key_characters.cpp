// TranslateMessage: the character messages a key press posts, as Windows
// makes them. The host says what a key types with the layout; Ctrl is
// applied here, and the character goes to the window in the ANSI code page
// (932), a double-byte one as two messages, lead byte first.
#include <algorithm>
#include <optional>

#include "platform/port/internal_api.h"
#include "platform/port/port_state.h"
#include "platform/port/text_cp932.h"

namespace port {
namespace {

constexpr LPARAM kAltDown = LPARAM{1} << 29;

// What a key types when the host did not say: only keys that type the same
// on every layout (a letter key's code is already the layout's letter).
char32_t FallbackCharacter(unsigned vk, bool shift, bool alt_gr) {
  switch (vk) {
    case VK_SPACE:
      return U' ';
    case VK_RETURN:
      return U'\r';
    case VK_ESCAPE:
      return 0x1B;
    case VK_BACK:
      return 0x08;
    case VK_TAB:
      return U'\t';
    default:
      break;
  }
  // Not the number pad: what it types depends on Num Lock, which only the
  // host knows.
  // A letter under AltGr is whatever the layout puts there, which only the
  // host knows.
  if (vk >= 'A' && vk <= 'Z' && !alt_gr) return shift ? vk : vk - 'A' + U'a';
  return 0;
}

// Ctrl without Alt turns letters and a few keys into control characters, and
// makes nothing of the rest (measured under Wine: Ctrl+A 0x01, Ctrl+[ 0x1B,
// Ctrl+Enter 0x0A, Ctrl+Space and Ctrl+Backspace unchanged, Ctrl+1 nothing).
std::optional<char32_t> WithControl(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return c & 0x1Fu;
  switch (c) {
    case U'[':
      return 0x1B;
    case U'\\':
      return 0x1C;
    case U']':
      return 0x1D;
    case U'\r':
      return U'\n';
    case U' ':
    case 0x08:
    case 0x1B:
      return c;
    default:
      return std::nullopt;
  }
}

// The character in code page 932: one byte, or lead and trail byte; '?' for
// one the code page lacks, as the system's conversion gives.
int Cp932Bytes(char32_t c, std::array<BYTE, 2>& bytes) {
  if (c < 0x80) {
    bytes[0] = static_cast<BYTE>(c);
    return 1;
  }
  const auto table = Cp932Decoding();
  const auto it =
      std::find_if(table.begin(), table.end(), [c](const Cp932Mapping& m) { return m.code == c; });
  if (it == table.end()) {
    bytes[0] = '?';
    return 1;
  }
  if (it->bytes <= 0xFF) {
    bytes[0] = static_cast<BYTE>(it->bytes);
    return 1;
  }
  bytes[0] = static_cast<BYTE>(it->bytes >> 8);
  bytes[1] = static_cast<BYTE>(it->bytes & 0xFF);
  return 2;
}

}  // namespace

bool TranslateKey(const MSG& msg) {
  if (msg.message < WM_KEYDOWN || msg.message > WM_SYSDEADCHAR) return false;
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return true;
  const PortState& state = State();
  const bool alt = (msg.lParam & kAltDown) != 0;
  const bool control = state.read_control;
  // The host's character when this is the press read last, else what the
  // key's code alone says.
  const ReadKey& read = state.read_key;
  const bool known = read.vk == msg.wParam && read.lParam == msg.lParam && read.character != 0;
  char32_t c = known ? read.character
                     : FallbackCharacter(static_cast<unsigned>(msg.wParam), state.read_shift,
                                         control && alt);
  const bool dead = known && read.dead;
  if (c == 0) return true;
  if (control && !alt) {
    const auto controlled = WithControl(c);
    if (!controlled) return true;
    c = *controlled;
  }
  const bool system = msg.message == WM_SYSKEYDOWN;
  const UINT message =
      dead ? (system ? WM_SYSDEADCHAR : WM_DEADCHAR) : (system ? WM_SYSCHAR : WM_CHAR);
  std::array<BYTE, 2> bytes{};
  const int count = Cp932Bytes(c, bytes);
  for (int i = 0; i < count; ++i)
    PostToQueue(msg.hwnd, message, bytes[static_cast<std::size_t>(i)], msg.lParam);
  return true;
}

}  // namespace port
