#include "platform/x11/x11_cookie.h"

#include <X11/Xauth.h>
#include <X11/Xdmcp.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/desktop/printable.h"
#include "platform/x11/display_name.h"

// libXdmcp declares it only for builds that have it, as Debian's has.
extern "C" void XdmcpWrap(unsigned char* input, unsigned char* wrapper, unsigned char* output,
                          int bytes);

namespace port::x11 {

namespace {

constexpr std::string_view kXdmAuthorization = "XDM-AUTHORIZATION-1";
constexpr std::string_view kMagicCookie = "MIT-MAGIC-COOKIE-1";

std::optional<sockaddr_storage> Name(int (*get)(int, sockaddr*, socklen_t*), int fd) {
  sockaddr_storage name{};
  socklen_t size = sizeof name;
  if (get(fd, reinterpret_cast<sockaddr*>(&name), &size) != 0) return std::nullopt;
  return name;
}

// The peer a cookie is filed under; a Unix socket that names no peer is the
// local host all the same.
std::optional<sockaddr_storage> Peer(int fd) {
  if (auto peer = Name(getpeername, fd)) return peer;
  auto own = Name(getsockname, fd);
  if (own && own->ss_family == AF_UNIX) return own;
  return std::nullopt;
}

// XDM-AUTHORIZATION-1: the cookie's first 8 bytes, our end's address and
// port, the time, wrapped in DES with its last 8 bytes as the key. A Unix
// socket has no address: a number of our own and the process id stand in
// (the first connection's number, as ours is the only one).
std::optional<std::string> XdmAuthorization(int fd, const Xauth& entry) {
  if (entry.data_length < 16) return std::nullopt;
  const auto own = Name(getsockname, fd);
  if (!own) return std::nullopt;
  std::array<unsigned char, 24> data{};
  std::memcpy(data.data(), entry.data, 8);
  unsigned char* at = data.data() + 8;
  auto put = [&at](const void* bytes, std::size_t size) {
    std::memcpy(at, bytes, size);
    at += size;
  };
  if (own->ss_family == AF_INET) {
    sockaddr_in in{};
    std::memcpy(&in, &*own, sizeof in);
    put(&in.sin_addr.s_addr, 4);
    put(&in.sin_port, 2);
  } else if (own->ss_family == AF_INET6) {
    sockaddr_in6 in6{};
    std::memcpy(&in6, &*own, sizeof in6);
    // Only an IPv4-mapped address fits; any other is sent as zeros.
    const std::array<unsigned char, 6> none{};
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      put(&in6.sin6_addr.s6_addr[12], 4);
      put(&in6.sin6_port, 2);
    } else {
      put(none.data(), none.size());
    }
  } else if (own->ss_family == AF_UNIX) {
    const std::uint32_t number = htonl(0xFFFFFFFFU);
    const std::uint16_t pid = htons(static_cast<std::uint16_t>(getpid()));
    put(&number, 4);
    put(&pid, 2);
  } else {
    return std::nullopt;
  }
  const std::uint32_t now = htonl(static_cast<std::uint32_t>(std::time(nullptr)));
  put(&now, 4);
  std::array<unsigned char, 8> key{};
  std::memcpy(key.data(), entry.data + 8, 8);
  XdmcpWrap(data.data(), key.data(), data.data(), static_cast<int>(data.size()));
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace

Cookie CookieFor(int fd, int number) {
  const auto peer = Peer(fd);
  std::array<char, 256> host{};
  if (!peer || gethostname(host.data(), host.size() - 1) != 0) return {};
  const auto key = CookieKeyOf(*peer, host.data());
  if (!key) return {};
  const std::string display = std::to_string(number);
  // libxcb's preference, the first that XAUTHORITY holds an entry of.
  std::array<char*, 2> types = {const_cast<char*>(kXdmAuthorization.data()),
                                const_cast<char*>(kMagicCookie.data())};
  std::array<int, 2> lengths = {static_cast<int>(kXdmAuthorization.size()),
                                static_cast<int>(kMagicCookie.size())};
  Xauth* entry = XauGetBestAuthByAddr(key->family, static_cast<unsigned short>(key->address.size()),
                                      key->address.data(),
                                      static_cast<unsigned short>(display.size()), display.data(),
                                      static_cast<int>(types.size()), types.data(), lengths.data());
  if (entry == nullptr) return {};
  Cookie cookie;
  const std::string_view name(entry->name, entry->name_length);
  if (name == kMagicCookie) {
    cookie = {std::string(name), std::string(entry->data, entry->data_length)};
  } else if (name == kXdmAuthorization) {
    if (auto data = XdmAuthorization(fd, *entry)) cookie = {std::string(name), std::move(*data)};
  }
  XauDisposeAuth(entry);
  return cookie;
}

std::string CookieNote(const Cookie& offered) {
  const char* set = std::getenv("XAUTHORITY");
  const std::string file =
      set != nullptr ? "XAUTHORITY=" + printable::Echo(set, 40) : std::string("~/.Xauthority");
  const std::string unset = set != nullptr ? "" : ", XAUTHORITY being unset";
  if (!offered.name.empty()) return "the cookie offered came from " + file + unset;
  const char* path = XauFileName();
  if (path == nullptr) return "no cookie was offered: neither XAUTHORITY nor HOME is set";
  if (access(path, R_OK) != 0) return "no cookie was offered: " + file + " cannot be read" + unset;
  return "no cookie was offered: " + file + " holds none for this display" + unset;
}

}  // namespace port::x11
