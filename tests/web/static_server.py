"""A static file server on 127.0.0.1 that answers as scripts/serve-web.sh does
(Python's http.server, with the types of /etc/mime.types), as any web host
would serve the page: optionally with extra headers, a folder that a test
swaps for another (an update), answers held back (a slow network) and no
directory index."""

import contextlib
import http.server
import os
import threading


class Site:
    """What the server serves, changed by a test while it runs: `folder`,
    `headers` sent with every answer, `delay` seconds before each answer of
    a path `slow(path)` picks, `index` (False: a folder's address is 404,
    as on a host with no directory index) and, read back, `requests`: the
    paths asked for."""

    def __init__(self, folder, headers=None):
        self.folder = os.fspath(folder)
        self.headers = dict(headers or {})
        self.delay = 0.0
        self.slow = lambda path: True
        self.index = True
        self.requests = []
        self.url = None
        self.released = threading.Event()

    def wait(self, path):
        if self.delay and self.slow(path):
            self.released.wait(self.delay)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    site = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=self.site.folder, **kwargs)

    def send_head(self):
        path = self.path.split("?", 1)[0]
        self.site.requests.append(path)
        self.site.wait(path)
        if not self.site.index and path.endswith("/"):
            self.send_error(404, "No directory index here")
            return None
        return super().send_head()

    def end_headers(self):
        for name, value in self.site.headers.items():
            self.send_header(name, value)
        super().end_headers()

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serving_site(folder, headers=None):
    """Serves `folder` on a free port of 127.0.0.1; yields the Site, whose
    address is `url`."""
    site = Site(folder, headers)
    handler = type("Handler", (QuietHandler,), {"site": site})
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    site.url = f"http://127.0.0.1:{httpd.server_port}/"
    try:
        yield site
    finally:
        site.released.set()
        httpd.shutdown()
        httpd.server_close()


@contextlib.contextmanager
def serving(folder, headers=None):
    """Serves `folder` on a free port of 127.0.0.1, sending `headers` (a
    dict) with every answer; yields its address."""
    with serving_site(folder, headers) as site:
        yield site.url
