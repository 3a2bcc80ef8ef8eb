#include "platform/desktop/display_scale.h"

#include <xcb/xcb_xrm.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace port::desktop {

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
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kMaxScale) return std::nullopt;
  return value;
}

std::optional<int> ScaleFromXResources(std::string_view resources) {
  // Matched as X resources are (Xft.dpi, Xft*dpi, *dpi, the most specific
  // first), through the same library other X clients read them with.
  const std::string text(resources);
  xcb_xrm_database_t* database = xcb_xrm_database_from_string(text.c_str());
  if (database == nullptr) return std::nullopt;
  char* value = nullptr;
  const bool found = xcb_xrm_resource_get_string(database, "Xft.dpi", nullptr, &value) == 0;
  xcb_xrm_database_free(database);
  if (!found || value == nullptr) return std::nullopt;
  const std::optional<int> scale = ScaleFromDpi(value);
  std::free(value);  // NOLINT(cppcoreguidelines-no-malloc): the library's allocation
  return scale;
}

std::optional<int> ScaleFromDpi(std::string_view text) {
  constexpr double kBaseDpi = 96.0;
  text = Trim(text);
  double dpi = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
  // "inf", "nan", zero and below are no screen's resolution.
  if (error != std::errc() || stop != text.data() + text.size() || !std::isfinite(dpi) ||
      !(dpi > 0))
    return std::nullopt;
  // A large but finite dpi (1e3) is still a resolution: the largest scale,
  // which the window then reduces until it fits the screen.
  const double whole = std::floor(dpi / kBaseDpi);
  if (whole < 1) return 1;
  return whole > kMaxScale ? kMaxScale : static_cast<int>(whole);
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

}  // namespace port::desktop
