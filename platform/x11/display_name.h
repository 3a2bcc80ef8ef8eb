// DISPLAY as libxcb reads it, and the cookie's key as libxcb looks it up in
// XAUTHORITY: pure, so that every form a user meets is tested without a
// server. Xlib (xdpyinfo, every other client) opens displays through libxcb,
// so these are the rules a user's display already works by.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace port::x11 {

// [protocol/]host:number[.screen]
struct DisplayName {
  std::optional<std::string> protocol;  // what comes before the last '/'
  std::string host;
  int number = 0;
  int screen = 0;
  friend bool operator==(const DisplayName&, const DisplayName&) = default;
};

std::optional<DisplayName> ParseDisplay(std::string_view name);

// Where a display name leads, in the order it is tried.
struct Route {
  bool unix_socket = false;   // the abstract socket, then the file
  bool tcp = false;           // after the Unix socket when both
  std::string tcp_host;       // as getaddrinfo takes it
  bool numeric_ipv6 = false;  // it was written [address]
  friend bool operator==(const Route&, const Route&) = default;
};

// The socket file of display `number`; the abstract socket has the same name.
std::string UnixSocketPath(int number);

// No route at all (an unknown protocol) leaves both false.
Route RouteOf(const DisplayName& name);

// The Xauthority family and address a cookie is filed under.
struct CookieKey {
  std::uint16_t family = 0;
  std::string address;
  friend bool operator==(const CookieKey&, const CookieKey&) = default;
};

// The key for a connection to `peer`: the local host's name for a Unix
// socket and for the loopback addresses libxcb knows (127.0.0.1, ::1 and
// ::ffff:127.0.0.1), the address itself otherwise (an IPv4-mapped one as
// IPv4). Nothing for a family no cookie is filed under.
std::optional<CookieKey> CookieKeyOf(const sockaddr_storage& peer, std::string_view host_name);

}  // namespace port::x11
