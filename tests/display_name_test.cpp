/*
 * Checks how a DISPLAY string splits into protocol, host, number and screen, where the result
 * leads, and which Xauthority key a peer's socket address gives. One table of strings feeds two
 * tests. The first holds ParseDisplay and RouteOf to values written by hand, the second holds
 * ParseDisplay to what xcb_parse_display answers for the same strings. The cookie test uses a
 * table of its own, whose socket addresses are built in memory, so no connection is opened.
 */
#include "platform/x11/display_name.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using port::x11::CookieKey;
using port::x11::CookieKeyOf;
using port::x11::DisplayName;
using port::x11::ParseDisplay;
using port::x11::Route;
using port::x11::RouteOf;

// Xauthority's families (X.h and Xauth.h, whose None would clash here).
constexpr std::uint16_t FamilyInternet = 0;
constexpr std::uint16_t FamilyInternet6 = 6;
constexpr std::uint16_t FamilyLocal = 256;

// A row whose parsed is nullopt must be refused, and its route is then never compared. In a row
// that does parse, {} is a real expectation: "decnet/host:1" must give a default Route.
struct Case {
  const char* display = nullptr;
  std::optional<DisplayName> parsed;
  Route route;  // where a parsed one leads
};

// No protocol at all differs from a named one: ":0" and "unix/:3" both have an empty host, yet
// their expected routes differ.
const std::optional<std::string> kNone;

// Every form libxcb (and so Xlib and xdpyinfo) opens, and the ones it refuses.
const Case kCases[] = {
    {":0", DisplayName{kNone, "", 0, 0}, {true, true, "localhost", false}},
    {":12.1", DisplayName{kNone, "", 12, 1}, {true, true, "localhost", false}},
    {"unix:3", DisplayName{kNone, "unix", 3, 0}, {true, false, "", false}},
    {"unix/:3", DisplayName{"unix", "", 3, 0}, {true, false, "", false}},
    {"unix/unix:3", DisplayName{"unix", "unix", 3, 0}, {true, false, "", false}},
    {"localhost:10.0", DisplayName{kNone, "localhost", 10, 0}, {false, true, "localhost", false}},
    {"tcp/localhost:10", DisplayName{"tcp", "localhost", 10, 0}, {false, true, "localhost", false}},
    {"inet6/example.org:2",
     DisplayName{"inet6", "example.org", 2, 0},
     {false, true, "example.org", false}},
    {"[::1]:4", DisplayName{kNone, "[::1]", 4, 0}, {false, true, "::1", true}},
    {"[::ffff:127.0.0.1]:4.1",
     DisplayName{kNone, "[::ffff:127.0.0.1]", 4, 1},
     {false, true, "::ffff:127.0.0.1", true}},
    {"::1:4", DisplayName{kNone, "::1", 4, 0}, {false, true, "::1", false}},
    {"fe80::1%lo:7", DisplayName{kNone, "fe80::1%lo", 7, 0}, {false, true, "fe80::1%lo", false}},
    // strtoul's leniency, kept: a sign or spaces before the digits.
    {": 5", DisplayName{kNone, "", 5, 0}, {true, true, "localhost", false}},
    {":+5.+1", DisplayName{kNone, "", 5, 1}, {true, true, "localhost", false}},
    // A protocol libxcb does not know leads nowhere, nor does TCP with no host.
    {"decnet/host:1", DisplayName{"decnet", "host", 1, 0}, {}},
    {"tcp/:1", DisplayName{"tcp", "", 1, 0}, {}},
    {"host/unix:1", DisplayName{"host", "unix", 1, 0}, {}},
    // Not display names.
    {"", std::nullopt, {}},
    {"localhost", std::nullopt, {}},
    {":", std::nullopt, {}},
    {":x", std::nullopt, {}},
    {":0.", std::nullopt, {}},
    {":0.1.2", std::nullopt, {}},
    {":0x", std::nullopt, {}},
    {"unix/", std::nullopt, {}},
};

TEST(DisplayName, ParsedAndRoutedAsLibxcbDoes) {
  for (const Case& c : kCases) {
    const auto parsed = ParseDisplay(c.display);
    EXPECT_EQ(parsed, c.parsed) << "DISPLAY=" << c.display;
    // Both must hold a value before either is dereferenced; a disagreement has already been
    // reported by the line above.
    if (parsed && c.parsed) {
      EXPECT_EQ(RouteOf(*parsed), c.route) << "DISPLAY=" << c.display;
    }
  }
}

// libxcb's own parser, which keeps no protocol, agrees on the rest.
TEST(DisplayName, HostNumberAndScreenAreLibxcbs) {
  for (const Case& c : kCases) {
    if (c.display[0] == '\0') continue;  // libxcb reads DISPLAY then
    // Stays null if the parser hands back no string, and free() then does nothing.
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    const bool theirs = xcb_parse_display(c.display, &host, &number, &screen) != 0;
    const auto ours = ParseDisplay(c.display);
    EXPECT_EQ(theirs, ours.has_value()) << "DISPLAY=" << c.display;
    // The host is compared only after libxcb accepted the string, since a std::string must not be
    // compared with a null pointer.
    if (theirs && ours) {
      EXPECT_EQ(ours->host, host) << "DISPLAY=" << c.display;
      EXPECT_EQ(ours->number, number) << "DISPLAY=" << c.display;
      EXPECT_EQ(ours->screen, screen) << "DISPLAY=" << c.display;
    }
    // xcb_parse_display returns the host as a malloc'd copy that the caller owns.
    std::free(host);
  }
}

// Takes a numeric address of the given family, as inet_pton resolves no names; a family other than
// AF_INET is treated as IPv6. The port stays zero.
sockaddr_storage Peer(int family, const char* address) {
  sockaddr_storage peer{};
  if (family == AF_INET) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    inet_pton(AF_INET, address, &in.sin_addr);
    // Copying the bytes avoids writing through a pointer to another type; sockaddr_storage is
    // large enough for either structure.
    std::memcpy(&peer, &in, sizeof in);
  } else {
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, address, &in6.sin6_addr);
    std::memcpy(&peer, &in6, sizeof in6);
  }
  return peer;
}

std::string Bytes(int family, const char* address) {
  unsigned char out[16] = {};
  inet_pton(family, address, out);
  // The length is given explicitly because an address may contain zero bytes, which would end a C
  // string early.
  return {reinterpret_cast<const char*>(out), family == AF_INET ? 4U : 16U};
}

TEST(DisplayName, TheCookieIsTheLocalHostsForLoopbackAsLibxcbHasIt) {
  sockaddr_storage unix_peer{};
  unix_peer.ss_family = AF_UNIX;
  sockaddr_storage other{};
  other.ss_family = AF_PACKET;
  // The name here must match the one passed to CookieKeyOf in the loop below.
  const CookieKey local{FamilyLocal, "vm"};
  const struct {
    const char* what = nullptr;
    sockaddr_storage peer{};
    std::optional<CookieKey> key;
  } cases[] = {
      {"a Unix socket", unix_peer, local},
      {"127.0.0.1", Peer(AF_INET, "127.0.0.1"), local},
      {"::1, where localhost resolves to it first", Peer(AF_INET6, "::1"), local},
      {"IPv4-mapped 127.0.0.1", Peer(AF_INET6, "::ffff:127.0.0.1"), local},
      // libxcb knows no other loopback address: each is filed by itself.
      {"127.0.0.2", Peer(AF_INET, "127.0.0.2"),
       CookieKey{FamilyInternet, Bytes(AF_INET, "127.0.0.2")}},
      {"a remote IPv4 host", Peer(AF_INET, "192.0.2.7"),
       CookieKey{FamilyInternet, Bytes(AF_INET, "192.0.2.7")}},
      {"IPv4-mapped, as IPv4", Peer(AF_INET6, "::ffff:192.0.2.7"),
       CookieKey{FamilyInternet, Bytes(AF_INET, "192.0.2.7")}},
      {"a remote IPv6 host", Peer(AF_INET6, "2001:db8::5"),
       CookieKey{FamilyInternet6, Bytes(AF_INET6, "2001:db8::5")}},
      {"a family no cookie is filed under", other, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CookieKeyOf(c.peer, "vm"), c.key) << c.what;
}

}  // namespace
