/*
 * Turns a DISPLAY string into the places to connect to, and a connected peer's address into the
 * key its cookie is looked up by. Connect passes ParseDisplay's result through RouteOf to learn
 * which sockets to try. Once one is connected, CookieFor gives the peer's address to CookieKeyOf.
 * The functions keep no state and open nothing themselves.
 */
#include "platform/x11/display_name.h"

#include <X11/X.h>
#include <X11/Xauth.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace port::x11 {

namespace {

// strtoul's reading of a number, as libxcb takes it: spaces and a sign
// before the digits are let through. `rest` is what follows.
std::optional<unsigned long> Number(const std::string& text, std::size_t at, std::size_t& rest) {
  const char* begin = text.c_str() + at;
  char* end = nullptr;
  const unsigned long value = std::strtoul(begin, &end, 10);
  // With no digits to read, strtoul leaves `end` at `begin`, which tells "" or "abc" from a real
  // 0.
  if (end == begin) return std::nullopt;
  rest = static_cast<std::size_t>(end - text.c_str());
  return value;
}

}  // namespace

std::optional<DisplayName> ParseDisplay(std::string_view name) {
  DisplayName parsed;
  if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
    parsed.protocol = std::string(name.substr(0, slash));
    name.remove_prefix(slash + 1);
  }
  // The last colon splits host from number, so "::1:0" gives host "::1" and display 0.
  const std::size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  parsed.host = std::string(name.substr(0, colon));
  const std::string after(name.substr(colon + 1));
  std::size_t rest = 0;
  const auto number = Number(after, 0, rest);
  if (!number) return std::nullopt;
  // As libxcb stores them: in an int.
  parsed.number = static_cast<int>(*number);
  if (rest < after.size()) {
    if (after[rest] != '.') return std::nullopt;
    // `rest + 1` is passed by value before `rest` is overwritten: for "1.2" it goes from 1 to 3,
    // the full length. "1." has no screen digits and is rejected.
    const auto screen = Number(after, rest + 1, rest);
    if (!screen || rest != after.size()) return std::nullopt;
    parsed.screen = static_cast<int>(*screen);
  }
  return parsed;
}

// The result has to fit sun_path, where UnixSocket copies it: 16 characters here and at most 11
// for an int.
std::string UnixSocketPath(int number) {
  return "/tmp/.X11-unix/X" + std::to_string(number);
}

Route RouteOf(const DisplayName& name) {
  Route route;
  const bool unix_protocol = name.protocol == "unix";
  // The unix protocol wins over a host: "unix/far:0" goes to the local socket and `far` is
  // ignored.
  if (!unix_protocol && !name.host.empty() && name.host != "unix") {
    const bool tcp_protocol = !name.protocol || name.protocol == "tcp" || name.protocol == "inet" ||
                              name.protocol == "inet6";
    if (!tcp_protocol) return route;
    route.tcp = true;
    route.tcp_host = name.host;
    // [address], brackets and all, is a numeric IPv6 address.
    if (route.tcp_host.size() >= 2 && route.tcp_host.front() == '[' &&
        route.tcp_host.back() == ']') {
      route.tcp_host = route.tcp_host.substr(1, route.tcp_host.size() - 2);
      route.numeric_ipv6 = true;
    }
    return route;
  }
  // A protocol other than unix that reaches this point, as in "tcp/:0", sets neither flag.
  route.unix_socket = !name.protocol || unix_protocol;
  // ":N" alone falls back to TCP on the local host.
  if (!name.protocol && name.host.empty()) {
    route.tcp = true;
    route.tcp_host = "localhost";
  }
  return route;
}

std::optional<CookieKey> CookieKeyOf(const sockaddr_storage& peer, std::string_view host_name) {
  const CookieKey local{FamilyLocal, std::string(host_name)};
  switch (peer.ss_family) {
    case AF_UNIX:
      return local;
    case AF_INET: {
      sockaddr_in in{};
      std::memcpy(&in, &peer, sizeof in);
      if (in.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) return local;
      return CookieKey{FamilyInternet, std::string(reinterpret_cast<const char*>(&in.sin_addr), 4)};
    }
    case AF_INET6: {
      sockaddr_in6 in6{};
      std::memcpy(&in6, &peer, sizeof in6);
      const auto* bytes = reinterpret_cast<const char*>(&in6.sin6_addr);
      if (IN6_IS_ADDR_LOOPBACK(&in6.sin6_addr)) return local;
      if (!IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr))
        return CookieKey{FamilyInternet6, std::string(bytes, 16)};
      in_addr v4{};
      // A mapped address carries its IPv4 part in the last 4 of its 16 bytes.
      std::memcpy(&v4, bytes + 12, 4);
      if (v4.s_addr == htonl(INADDR_LOOPBACK)) return local;
      return CookieKey{FamilyInternet, std::string(bytes + 12, 4)};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace port::x11
