#include "platform/x11/x11_handshake.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/desktop/clock.h"

namespace port::x11 {

namespace {

using desktop::Deadline;

constexpr std::size_t kHeaderBytes = 8;

void Append(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

void Append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  Append(out, &value, 2);
}

void Pad(std::vector<std::uint8_t>& out) {
  out.resize((out.size() + 3) / 4 * 4);
}

// In our own byte order, which the server then answers in.
std::vector<std::uint8_t> SetupRequest(const Cookie& cookie) {
  std::vector<std::uint8_t> out;
  out.push_back(std::endian::native == std::endian::little ? 'l' : 'B');
  out.push_back(0);
  Append16(out, 11);
  Append16(out, 0);
  Append16(out, static_cast<std::uint16_t>(cookie.name.size()));
  Append16(out, static_cast<std::uint16_t>(cookie.data.size()));
  Append16(out, 0);
  Append(out, cookie.name.data(), cookie.name.size());
  Pad(out);
  Append(out, cookie.data.data(), cookie.data.size());
  Pad(out);
  return out;
}

enum class Io : std::uint8_t { Done, Silent, Closed };
enum class Way : std::uint8_t { Out, In };

// All of `bytes` sent or received; `heard` becomes true once any byte came.
// The bound starts again with every byte: a slow server is waited for, a
// silent one not.
Io Move(int fd, std::span<std::uint8_t> bytes, Way way, std::uint32_t silence_ms, bool& heard) {
  const bool out = way == Way::Out;
  while (!bytes.empty()) {
    const ssize_t n = out ? send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                          : recv(fd, bytes.data(), bytes.size(), 0);
    if (n > 0) {
      heard = heard || !out;
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const Deadline deadline = Deadline::In(silence_ms);
      if (!(out ? desktop::WaitWritable(fd, deadline) : desktop::WaitReadable(fd, deadline)))
        return Io::Silent;
    } else if (n == 0 || errno != EINTR) {
      return Io::Closed;
    }
  }
  return Io::Done;
}

std::string Text(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// A datagram socket whose datagrams come back to it.
int SendingToItself() {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un name{};
  name.sun_family = AF_UNIX;
  // A bind with no name takes an abstract one of the kernel's choosing.
  socklen_t length = sizeof(sa_family_t);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&name), length) != 0 ||
      (length = sizeof name, getsockname(fd, reinterpret_cast<sockaddr*>(&name), &length)) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&name), length) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool SendDatagram(int fd, std::span<const std::uint8_t> bytes) {
  ssize_t n = 0;
  do n = send(fd, bytes.data(), bytes.size(), 0);
  while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace

Greeting Greet(int fd, const Cookie& cookie, std::uint32_t silence_ms) {
  Greeting greeting;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return greeting;
  using Outcome = Greeting::Outcome;
  bool heard = false;
  auto failed = [&](Io io) {
    greeting.outcome = io == Io::Closed ? Outcome::Closed
                       : heard          ? Outcome::Unfinished
                                        : Outcome::Silent;
    return greeting;
  };
  std::vector<std::uint8_t> request = SetupRequest(cookie);
  if (const Io io = Move(fd, request, Way::Out, silence_ms, heard); io != Io::Done)
    return failed(io);
  std::vector<std::uint8_t> reply(kHeaderBytes);
  if (const Io io = Move(fd, reply, Way::In, silence_ms, heard); io != Io::Done) return failed(io);
  // 0 failed, 1 success, 2 authenticate; the first two say the version.
  const std::uint8_t status = reply[0];
  std::uint16_t major = 0;
  std::uint16_t words = 0;
  std::memcpy(&major, &reply[2], 2);
  std::memcpy(&words, &reply[6], 2);
  if (status > 2 || (status != 2 && major != 11)) {
    greeting.outcome = Outcome::NotX;
    return greeting;
  }
  reply.resize(kHeaderBytes + std::size_t{words} * 4);
  if (const Io io = Move(fd, std::span(reply).subspan(kHeaderBytes), Way::In, silence_ms, heard);
      io != Io::Done)
    return failed(io);
  const std::span<const std::uint8_t> rest = std::span(reply).subspan(kHeaderBytes);
  if (status == 1) {
    greeting.outcome = Outcome::Accepted;
    greeting.setup = std::move(reply);
    return greeting;
  }
  greeting.outcome = Outcome::Refused;
  greeting.reason =
      Text(status == 0 ? rest.first(std::min<std::size_t>(reply[1], rest.size())) : rest);
  return greeting;
}

xcb_connection_t* HandOver(int fd, std::span<const std::uint8_t> setup) {
  // libxcb does the setup itself on whatever descriptor it is given: here a
  // socket that sends to itself, holding the server's reply. Its own setup
  // request goes nowhere. While libxcb writes that request it reads what
  // is already there, and a stream would give it the whole reply at once to
  // take for events; as datagrams it gets the 8-byte header alone (no
  // event is that short), then the rest, which it reads by its length.
  const int own = SendingToItself();
  if (own < 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  int room = static_cast<int>(setup.size()) + (64 << 10);
  setsockopt(own, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  if (setup.size() <= kHeaderBytes || !SendDatagram(own, setup.first(kHeaderBytes)) ||
      !SendDatagram(own, setup.subspan(kHeaderBytes))) {
    close(own);
    close(fd);
    errno = EPROTO;
    return nullptr;
  }
  xcb_connection_t* connection = xcb_connect_to_fd(own, nullptr);
  const bool took = xcb_connection_has_error(connection) == 0 &&
                    std::memcmp(xcb_get_setup(connection), setup.data(), setup.size()) == 0;
  // The server's socket takes the other's place under libxcb: blocking
  // nothing and closed on exec, as libxcb sets up its descriptors.
  const int flags = fcntl(fd, F_GETFL);
  if (!took || flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      dup3(fd, own, O_CLOEXEC) < 0) {
    xcb_disconnect(connection);
    close(fd);
    errno = EPROTO;
    return nullptr;
  }
  close(fd);
  return connection;
}

}  // namespace port::x11
