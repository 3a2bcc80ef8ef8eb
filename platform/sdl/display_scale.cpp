/*
 * Works out a whole-number display scale from two desktop settings passed in as text. DesktopScale
 * tries the GDK value first, then the Xft.dpi line of the X resources, and ends at 1; a null or
 * unusable source passes the turn on.
 */
#include "platform/sdl/display_scale.h"

#include <charconv>
#include <cmath>

namespace port::sdl {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<int> ParseScale(std::string_view text) {
  text = Trim(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "2x" or "1.5" stops early and is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kMaxScale) return std::nullopt;
  return value;
}

std::optional<int> ScaleFromXResources(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi:";
  constexpr double kBaseDpi = 96.0;
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
    if (!line.starts_with(kName)) continue;
    line = Trim(line.substr(kName.size()));
    double dpi = 0;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), dpi);
    // Written as !(dpi > 0) so that NaN fails too; a later line may still serve.
    if (error != std::errc() || stop != line.data() + line.size() || !(dpi > 0)) continue;
    // Rounds down: 144 dpi gives 1, 192 gives 2.
    const double whole = std::floor(dpi / kBaseDpi);
    if (whole < 1) return 1;
    // Compared as a double first, since casting a value int cannot hold is undefined.
    return whole > kMaxScale ? kMaxScale : static_cast<int>(whole);
  }
  return std::nullopt;
}

int DesktopScale(const char* gdk_scale, const char* x_resources) {
  if (gdk_scale != nullptr) {
    if (const auto n = ParseScale(gdk_scale)) return *n;
  }
  if (x_resources != nullptr) {
    if (const auto n = ScaleFromXResources(x_resources)) return *n;
  }
  return 1;
}

}  // namespace port::sdl
