// Reaching the X server: the socket DISPLAY names, opened by us as libxcb
// would open it, so that a failure says what failed and no wait outlasts
// the bound; the setup done by us (x11_handshake.cpp) with the cookie
// libxcb would offer (x11_cookie.cpp); then the connection is libxcb's.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/bigreq.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "platform/desktop/clock.h"
#include "platform/desktop/printable.h"
#include "platform/x11/display_name.h"
#include "platform/x11/x11_cookie.h"
#include "platform/x11/x11_handshake.h"
#include "platform/x11/x11_state.h"

namespace port::x11 {

namespace {

using desktop::kSilenceMs;

const unsigned kSilenceSeconds = kSilenceMs / 1000;

std::string OutOfDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  return "DISPLAY=" + ShownDisplay() + ": no file descriptor left to connect with (ulimit -n " +
         std::to_string(limit.rlim_cur) + ")";
}

bool NoDescriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

[[noreturn]] void Quit(const std::string& line) {
  std::fprintf(stderr, "skivora: %s\n", line.c_str());
  _exit(1);
}

struct Opened {
  int fd = -1;
  int error = 0;
  bool timed_out = false;  // a TCP host that took no connection in time
  bool local = false;      // a Unix socket
};

int UnixSocket(bool abstract, const std::string& path, int& error) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t offset = abstract ? 1 : 0;
  std::memcpy(address.sun_path + offset, path.c_str(), path.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
  error = errno;
  close(fd);
  return -1;
}

// The abstract socket first; the file only where there is no abstract one
// (`settled` when the abstract one's failure ends the search).
int ConnectUnix(int number, int& error, bool& settled) {
  const std::string path = UnixSocketPath(number);
  const int fd = UnixSocket(true, path, error);
  settled = fd < 0 && error != ENOENT && error != ECONNREFUSED;
  if (fd >= 0 || settled) return fd;
  return UnixSocket(false, path, error);
}

// Each address in getaddrinfo's order until one takes the connection, each
// wait bounded (a host that drops the packets never refuses).
int ConnectTcp(const Route& route, int number, int& error, bool& timed_out) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICSERV | (route.numeric_ipv6 ? AI_NUMERICHOST : 0);
  hints.ai_family = route.numeric_ipv6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(static_cast<std::uint16_t>(6000 + number));
  if (getaddrinfo(route.tcp_host.c_str(), port.c_str(), &hints, &found) != 0) {
    error = EHOSTUNREACH;
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      if (NoDescriptors(error)) break;
      continue;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    int status = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      status = errno;
      if (status == EINPROGRESS) {
        socklen_t size = sizeof status;
        if (!desktop::WaitWritable(fd, desktop::Deadline::In(kSilenceMs))) {
          timed_out = true;
          status = ETIMEDOUT;
        } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) != 0) {
          status = errno;
        }
      }
    }
    if (status != 0) {
      error = status;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

Opened Open(const Route& route, int number) {
  Opened opened;
  if (route.unix_socket) {
    bool settled = false;
    opened.fd = ConnectUnix(number, opened.error, settled);
    opened.local = opened.fd >= 0;
    if (settled) return opened;
  }
  if (opened.fd < 0 && route.tcp && !NoDescriptors(opened.error))
    opened.fd = ConnectTcp(route, number, opened.error, opened.timed_out);
  return opened;
}

// The setup of an accepting server as it sends it, every part inside the
// bytes it sent: something else (a server of another protocol) can look
// like one.
bool SetupIsSound(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < sizeof(xcb_setup_t)) return false;
  const auto* setup = reinterpret_cast<const xcb_setup_t*>(bytes.data());
  if (setup->roots_len == 0) return false;
  const auto* end = reinterpret_cast<const char*>(bytes.data() + bytes.size());
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < setup->roots_len; ++i, xcb_screen_next(&screens)) {
    if (reinterpret_cast<const char*>(screens.data) + sizeof(xcb_screen_t) > end) return false;
    xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(screens.data);
    for (; depths.rem > 0; xcb_depth_next(&depths)) {
      if (reinterpret_cast<const char*>(depths.data) + sizeof(xcb_depth_t) > end) return false;
      const auto* last = reinterpret_cast<const char*>(xcb_depth_visuals(depths.data) +
                                                       xcb_depth_visuals_length(depths.data));
      if (last > end) return false;
    }
  }
  return true;
}

// What start-up asks of the server's extensions, asked for together: each
// answer is then in before libxcb would wait for it.
void AskForExtensions() {
  xcb_prefetch_extension_data(x.connection, &xcb_big_requests_id);
  xcb_prefetch_extension_data(x.connection, &xcb_shm_id);
  AskForKeyboard();
  Settle();
  xcb_prefetch_maximum_request_length(x.connection);
  Settle();
  x.max_request_bytes = xcb_get_maximum_request_length(x.connection) * 4;
}

}  // namespace

host::Reach Connect(std::string& why) {
  const char* variable = std::getenv("DISPLAY");
  const std::string name = variable != nullptr ? variable : "";
  if (name.empty()) return host::Reach::NotNamed;
  const std::string shown = "DISPLAY=" + ShownDisplay();
  const auto parsed = ParseDisplay(name);
  if (!parsed) {
    why = shown + " is not a display name (host:number.screen)";
    return host::Reach::Failed;
  }
  const Opened opened = Open(RouteOf(*parsed), parsed->number);
  if (opened.fd < 0) {
    if (NoDescriptors(opened.error)) {
      why = OutOfDescriptors();
      return host::Reach::Refused;
    }
    why = opened.timed_out ? shown + ": its host did not take the connection within " +
                                 std::to_string(kSilenceSeconds) + " s"
                           : shown + " could not be opened";
    return host::Reach::Failed;
  }
  const Cookie cookie = CookieFor(opened.fd, parsed->number);
  Greeting greeting = Greet(opened.fd, cookie, kSilenceMs);
  using Outcome = Greeting::Outcome;
  if (greeting.outcome != Outcome::Accepted) close(opened.fd);
  switch (greeting.outcome) {
    case Outcome::Accepted:
      break;
    case Outcome::Silent:
      // Another display may answer: the start-up names this one with the rest.
      why = shown + " takes the connection but does not answer; gave up after " +
            std::to_string(kSilenceSeconds) + " s";
      return host::Reach::Failed;
    case Outcome::Unfinished:
      Quit("the window cannot be opened (" + shown +
           ": what answers there does not speak the X protocol; its reply to the handshake "
           "never completes)");
    case Outcome::Refused:
      why = shown +
            ": the X server refused the connection: " + printable::Echo(greeting.reason, 200) +
            " (" + CookieNote(cookie) + ")";
      return host::Reach::Refused;
    case Outcome::NotX:
      why = shown + ": what answers there does not speak the X protocol";
      return host::Reach::Refused;
    case Outcome::Closed:
      why = shown + ": what answers there is not an X server (the handshake failed)";
      return host::Reach::Refused;
  }
  if (!SetupIsSound(greeting.setup)) {
    close(opened.fd);
    why = shown + ": what answers there does not speak the X protocol";
    return host::Reach::Refused;
  }
  const auto* setup = reinterpret_cast<const xcb_setup_t*>(greeting.setup.data());
  if (parsed->screen < 0 || parsed->screen >= setup->roots_len) {
    close(opened.fd);
    why = shown + " names screen " + std::to_string(parsed->screen) + "; the server has " +
          std::to_string(setup->roots_len);
    return host::Reach::Failed;
  }
  xcb_connection_t* connection = HandOver(opened.fd, greeting.setup);
  if (connection == nullptr) {
    why = NoDescriptors(errno) ? OutOfDescriptors()
                               : shown + ": the connection could not be handed to libxcb";
    return host::Reach::Refused;
  }
  setup = xcb_get_setup(connection);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < parsed->screen; ++i) xcb_screen_next(&screens);
  x.connection = connection;
  x.screen = screens.data;
  x.local = opened.local;
  x.format.swap = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) !=
                  (std::endian::native == std::endian::little);
  // From here on, until the window shows its first frame, every wait is
  // bounded, and libxcb reads only whole packets where we can relay them.
  StartRelay();
  ArmStartupBound("starting");
  AskForExtensions();
  return host::Reach::Connected;
}

}  // namespace port::x11
