"""Displays the tests reach through a socket of their own, on loopback only:
a slow link in front of a real server (every chunk held back a while each
way, as over a remote or VPN link), a link after which the server seems to
stall, and a server that answers garbage; and the names a client resolves,
from a hosts file of the test's own."""

import ctypes
import os
import queue
import socket
import struct
import sys
import threading
import time

# TCP displays live on port 6000 + number; these numbers are far from the
# ones Xvfb picks for itself.
NUMBERS = range(6100, 6999)


# Debian's own /etc/hosts: getaddrinfo gives localhost as ::1 first.
DEBIAN_HOSTS = "127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n"

_libc = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNS = 0x00020000
MS_BIND, MS_REC, MS_PRIVATE = 0x1000, 0x4000, 0x40000


def hosts_file(path):
    """A preexec: the process (and what it starts) sees the hosts file at
    `path` as /etc/hosts, in a mount namespace of its own."""
    def enter():
        for result in (_libc.unshare(CLONE_NEWNS),
                       _libc.mount(None, b"/", None, MS_REC | MS_PRIVATE, None),
                       _libc.mount(str(path).encode(), b"/etc/hosts", None, MS_BIND, None)):
            if result != 0:
                err = ctypes.get_errno()
                raise OSError(err, os.strerror(err))
    return enter


FAMILY_LOCAL = 256
MAGIC_COOKIE = b"MIT-MAGIC-COOKIE-1"


def write_xauthority(path, cookie):
    """An Xauthority file with one cookie for this host, any display number
    (what Xvfb -auth reads and what clients look up)."""
    host = socket.gethostname().encode()

    def field(data):
        return struct.pack(">H", len(data)) + data

    path.write_bytes(struct.pack(">H", FAMILY_LOCAL) + field(host) + field(b"")
                     + field(MAGIC_COOKIE) + field(cookie))
    return path


def listen():
    """(listening socket on loopback, display number) on the first free port."""
    for number in NUMBERS:
        listener = socket.socket()
        try:
            listener.bind(("127.0.0.1", 6000 + number))
        except OSError:
            listener.close()
            continue
        listener.listen(8)
        return listener, number
    raise RuntimeError("no free loopback port for a display")


class _Server:
    """A listener on a thread of its own that hands each connection to
    serve(connection); a context manager that closes everything it made."""

    def __init__(self):
        self.listener, self.number = listen()
        self.connections = []
        self._closed = False
        self._thread = threading.Thread(target=self._accept, daemon=True)
        self._thread.start()

    @property
    def name(self):
        return f"127.0.0.1:{self.number}"

    def _accept(self):
        while not self._closed:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            # As ssh forwards X: each write goes out at once, not held back
            # for the acknowledgement of the one before (Nagle's algorithm).
            conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.connections.append(conn)
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        raise NotImplementedError

    def close(self):
        self._closed = True
        for s in [self.listener, *self.connections]:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class SlowLink(_Server):
    """Forwards each connection to X server `number`'s local socket, each
    chunk delivered `delay` seconds after it was read, in order, both ways
    (latency: chunks read meanwhile are not held up behind one another's
    delay). With `rate` (bytes a second each way) the link is also narrow:
    a chunk leaves only once the ones before it have, taking its length over
    the rate, and a side that writes faster than that is held back once
    `buffer` bytes wait, as a TCP connection's window holds a sender back.
    `sent` counts the bytes delivered each way, over all connections:
    {"to_server": n, "to_client": n}."""

    def __init__(self, number, delay, rate=None, buffer=256 * 1024):
        self.target, self.delay = f"/tmp/.X11-unix/X{number}", delay
        self.rate, self.buffer = rate, buffer
        self.sent = {"to_server": 0, "to_client": 0}
        super().__init__()

    def serve(self, client):
        server = socket.socket(socket.AF_UNIX)
        try:
            server.connect(self.target)
        except OSError:
            client.close()
            return
        self.connections.append(server)
        for source, sink, way in ((client, server, "to_server"), (server, client, "to_client")):
            pipe = _Pipe(self, way)
            threading.Thread(target=self._read, args=(source, pipe), daemon=True).start()
            threading.Thread(target=self._deliver, args=(pipe, sink), daemon=True).start()

    def _read(self, source, pipe):
        while True:
            pipe.wait_for_room()
            try:
                chunk = source.recv(65536)
            except OSError:
                chunk = b""
            pipe.put(chunk)
            if not chunk:
                return

    def _deliver(self, pipe, sink):
        while True:
            due, chunk = pipe.get()
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            try:
                if not chunk:
                    sink.shutdown(socket.SHUT_WR)
                    return
                sink.sendall(chunk)
            except OSError:
                return
            pipe.delivered(len(chunk))


class _Pipe:
    """One way of a SlowLink: the chunks under way with the moment each is due."""

    def __init__(self, link, way):
        self.link, self.way = link, way
        self.held = queue.Queue()
        self.waiting = 0  # bytes read and not yet delivered
        self.free_at = 0.0  # when the link has sent what it was given so far
        self.room = threading.Condition()

    def wait_for_room(self):
        if self.link.rate is None:
            return
        with self.room:
            self.room.wait_for(lambda: self.waiting < self.link.buffer)

    def put(self, chunk):
        now = time.monotonic()
        if self.link.rate is None:
            due = now + self.link.delay
        else:
            self.free_at = max(now, self.free_at) + len(chunk) / self.link.rate
            due = self.free_at + self.link.delay
        with self.room:
            self.waiting += len(chunk)
        self.held.put((due, chunk))

    def get(self):
        return self.held.get()

    def delivered(self, n):
        self.link.sent[self.way] += n
        with self.room:
            self.waiting -= n
            self.room.notify_all()


class StallingLink(SlowLink):
    """A link with no delay that passes the server's setup reply and then
    `units` times 32 bytes (the size of an event or a short reply) of what
    it sends, and nothing after: the server is stalled as far as the client
    can tell, while what the client sends still reaches it. With units None
    it passes everything and counts what came after the setup reply
    (`passed`, of the latest connection)."""

    def __init__(self, number, units=None):
        self.units = units
        self.passed = 0
        super().__init__(number, 0)

    def serve(self, client):
        server = socket.socket(socket.AF_UNIX)
        try:
            server.connect(self.target)
        except OSError:
            client.close()
            return
        self.connections.append(server)
        pipe = _Pipe(self, "to_server")
        threading.Thread(target=self._read, args=(client, pipe), daemon=True).start()
        threading.Thread(target=self._deliver, args=(pipe, server), daemon=True).start()
        threading.Thread(target=self._pass_some, args=(server, client), daemon=True).start()

    def _pass_some(self, server, client):
        head, setup, sent = b"", None, 0
        while True:
            try:
                chunk = server.recv(65536)
                if not chunk:
                    return
                if setup is None:
                    head += chunk
                    if len(head) < 8:
                        continue
                    # The setup reply: 8 bytes, then its length in 4-byte units.
                    setup = 8 + 4 * int.from_bytes(head[6:8], sys.byteorder)
                    chunk, head = head, b""
                if self.units is None:
                    client.sendall(chunk)
                    sent += len(chunk)
                    self.passed = max(0, sent - setup)
                    continue
                budget = setup + 32 * self.units
                if sent < budget:
                    part = chunk[:budget - sent]
                    client.sendall(part)
                    sent += len(part)
            except OSError:
                return


class GarbageServer(_Server):
    """Answers the connection setup with bytes that are no X reply (the first
    byte of a real one is 0, 1 or 2), then keeps the connection open."""

    ANSWER = b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n" * 4

    def serve(self, conn):
        try:
            conn.recv(4096)
            conn.sendall(self.ANSWER)
            while conn.recv(4096):
                pass
        except OSError:
            pass
