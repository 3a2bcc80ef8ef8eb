"""A static file server on 127.0.0.1, as any web host would serve the page."""

import contextlib
import functools
import http.server
import threading


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Python's own file handler (3.11 serves .wasm as application/wasm and
    .js as text/javascript), without a log line per request."""

    def log_message(self, *args):
        pass


@contextlib.contextmanager
def serving(folder):
    """Serves `folder` on a free port of 127.0.0.1; yields its address."""
    handler = functools.partial(QuietHandler, directory=str(folder))
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    try:
        yield f"http://127.0.0.1:{httpd.server_port}/"
    finally:
        httpd.shutdown()
        httpd.server_close()
