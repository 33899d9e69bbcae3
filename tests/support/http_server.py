#!/usr/bin/env python3
"""Local HTTP server for the download and URL-load tests (standard library only).

    http_server.py --root DIR [--port N] [--exit-on-stdin-eof] [--verbose]

Listens on 127.0.0.1 (an ephemeral port unless --port is given) and prints the port
alone on its first line of standard output. With --exit-on-stdin-eof it ends when its
standard input closes, so a test that dies never leaves it behind.

Generated bodies are the pattern: byte i of a body is i % 251.

Routes (HTTP/1.1, keep-alive unless said otherwise; N, M are byte counts):

  GET|HEAD /PATH                    the file DIR/PATH with Content-Length; 404 when absent,
                                    403 for a path outside DIR
  /_/status/CODE[?reason=TEXT]      status CODE (e.g. 404, 500) with its standard reason
                                    phrase, or TEXT; body "CODE REASON\\n"
  /_/close-mid-body?size=N&send=M[&chunked=1]
                                    declares N bytes (or chunked), sends M, closes the
                                    connection (defaults 100000 and 1000)
  /_/no-length?size=N&mode=chunked|close
                                    N pattern bytes without Content-Length: chunked, or
                                    ended by closing the connection (default chunked)
  /_/wrong-length?declared=N&size=M declares N, sends M pattern bytes, closes
  /_/charset?charset=NAME&text=TEXT[&bom=1][&quoted=1]
                                    TEXT (UTF-8 in the query) encoded as NAME, with
                                    Content-Type: text/plain; charset=NAME (quoted with
                                    quoted=1); bom=1 puts U+FEFF (a byte-order mark) first
  /_/slow?size=N&chunk=C&delay=S    N pattern bytes with Content-Length, C bytes at a time,
                                    S seconds between pieces (defaults 100000, 1000, 0.05)
  /_/redirect?to=URL[&code=302]     redirect to URL (absolute or a path on this server)
  /_/redirect-loop                  redirects to itself for ever
  /_/stats                          JSON {"requests": n, "aborted": m}: requests served
                                    and bodies abandoned by their client half-way
"""

import argparse
import http.server
import json
import mimetypes
import os
import socketserver
import sys
import threading
import time
import urllib.parse

PATTERN_PERIOD = 251
_PATTERN = bytes(i % PATTERN_PERIOD for i in range(PATTERN_PERIOD)) * 64


def pattern(offset, size):
    """size pattern bytes starting at body offset `offset`."""
    out = bytearray()
    while len(out) < size:
        start = (offset + len(out)) % PATTERN_PERIOD
        piece = _PATTERN[start:start + size - len(out)]
        out += piece
    return bytes(out)


class Counters:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = 0
        self.aborted = 0

    def add(self, name):
        with self.lock:
            setattr(self, name, getattr(self, name) + 1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillTestHTTP/1.0"
    root = "."
    verbose = False
    counters = Counters()

    def log_message(self, fmt, *args):
        if self.verbose:
            sys.stderr.write("%s - %s\n" % (self.address_string(), fmt % args))

    # --- plumbing ---------------------------------------------------------------------

    def do_HEAD(self):
        self.handle_request(head=True)

    def do_GET(self):
        self.handle_request(head=False)

    def handle_request(self, head):
        self.counters.add("requests")
        url = urllib.parse.urlsplit(self.path)
        query = {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
        self.head = head
        path = urllib.parse.unquote(url.path)
        if path.startswith("/_/"):
            name, _, rest = path[3:].partition("/")
            route = self.ROUTES.get(name)
            if route is None:
                return self.send_simple(404)
            return route(self, rest, query)
        return self.serve_file(path)

    def start(self, code, headers, reason=None):
        self.send_response(code, reason)
        for key, value in headers:
            self.send_header(key, value)
        self.end_headers()

    def send_simple(self, code, reason=None, extra=()):
        reason = reason or self.responses.get(code, ("Unknown",))[0]
        body = ("%d %s\n" % (code, reason)).encode()
        self.start(code, [("Content-Type", "text/plain; charset=utf-8"),
                          ("Content-Length", str(len(body)))] + list(extra), reason)
        if not self.head:
            self.wfile.write(body)

    def close_after(self):
        self.close_connection = True

    # --- files ------------------------------------------------------------------------

    def serve_file(self, path):
        root = os.path.realpath(self.root)
        full = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if full != root and not full.startswith(root + os.sep):
            return self.send_simple(403)
        if not os.path.isfile(full):
            return self.send_simple(404)
        size = os.path.getsize(full)
        ctype = mimetypes.guess_type(full)[0] or "application/octet-stream"
        self.start(200, [("Content-Type", ctype), ("Content-Length", str(size))])
        if self.head:
            return
        with open(full, "rb") as f:
            try:
                self.connection.sendfile(f)
            except (BrokenPipeError, ConnectionResetError):
                self.counters.add("aborted")
                self.close_after()

    # --- fault routes -----------------------------------------------------------------

    def route_status(self, rest, query):
        try:
            code = int(rest)
        except ValueError:
            return self.send_simple(400)
        self.send_simple(code, query.get("reason"))

    def route_close_mid_body(self, rest, query):
        size = int(query.get("size", 100000))
        send = int(query.get("send", 1000))
        chunked = query.get("chunked") == "1"
        self.close_after()
        framing = ("Transfer-Encoding", "chunked") if chunked else ("Content-Length", str(size))
        self.start(200, [("Content-Type", "application/octet-stream"), framing, ("Connection", "close")])
        if self.head:
            return
        data = pattern(0, send)
        if chunked:
            # A chunk header for the whole size, but only part of its data.
            self.wfile.write(b"%x\r\n" % size + data)
        else:
            self.wfile.write(data)

    def route_no_length(self, rest, query):
        size = int(query.get("size", 100000))
        mode = query.get("mode", "chunked")
        if mode == "close":
            self.close_after()
            self.start(200, [("Content-Type", "application/octet-stream"), ("Connection", "close")])
            if not self.head:
                self.wfile.write(pattern(0, size))
            return
        self.start(200, [("Content-Type", "application/octet-stream"), ("Transfer-Encoding", "chunked")])
        if self.head:
            return
        offset = 0
        while offset < size:
            piece = pattern(offset, min(4096, size - offset))
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            offset += len(piece)
        self.wfile.write(b"0\r\n\r\n")

    def route_wrong_length(self, rest, query):
        declared = int(query.get("declared", 1000))
        size = int(query.get("size", 500))
        self.close_after()
        self.start(200, [("Content-Type", "application/octet-stream"),
                         ("Content-Length", str(declared)), ("Connection", "close")])
        if not self.head:
            self.wfile.write(pattern(0, size))

    def route_charset(self, rest, query):
        charset = query.get("charset", "utf-8")
        text = query.get("text", "")
        if query.get("bom") == "1":
            text = "\ufeff" + text
        body = text.encode(charset)
        value = '"%s"' % charset if query.get("quoted") == "1" else charset
        self.start(200, [("Content-Type", "text/plain; charset=" + value), ("Content-Length", str(len(body)))])
        if not self.head:
            self.wfile.write(body)

    def route_slow(self, rest, query):
        size = int(query.get("size", 100000))
        chunk = max(1, int(query.get("chunk", 1000)))
        delay = float(query.get("delay", 0.05))
        self.start(200, [("Content-Type", "application/octet-stream"), ("Content-Length", str(size))])
        if self.head:
            return
        offset = 0
        try:
            while offset < size:
                piece = pattern(offset, min(chunk, size - offset))
                self.wfile.write(piece)
                offset += len(piece)
                if offset < size:
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            self.counters.add("aborted")
            self.close_after()

    def route_redirect(self, rest, query):
        code = int(query.get("code", 302))
        target = query.get("to", "/")
        self.start(code, [("Location", target), ("Content-Length", "0")])

    def route_redirect_loop(self, rest, query):
        self.start(302, [("Location", "/_/redirect-loop"), ("Content-Length", "0")])

    def route_stats(self, rest, query):
        with self.counters.lock:
            body = json.dumps({"requests": self.counters.requests, "aborted": self.counters.aborted}).encode()
        self.start(200, [("Content-Type", "application/json"), ("Content-Length", str(len(body)))])
        if not self.head:
            self.wfile.write(body)

    ROUTES = {
        "status": route_status,
        "close-mid-body": route_close_mid_body,
        "no-length": route_no_length,
        "wrong-length": route_wrong_length,
        "charset": route_charset,
        "slow": route_slow,
        "redirect": route_redirect,
        "redirect-loop": route_redirect_loop,
        "stats": route_stats,
    }


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser(description="Local HTTP server for tests")
    parser.add_argument("--root", default=".", help="folder to serve")
    parser.add_argument("--port", type=int, default=0, help="port (default: an ephemeral one)")
    parser.add_argument("--exit-on-stdin-eof", action="store_true", help="end when standard input closes")
    parser.add_argument("--verbose", action="store_true", help="log every request to standard error")
    args = parser.parse_args()

    Handler.root = args.root
    Handler.verbose = args.verbose
    server = Server(("127.0.0.1", args.port), Handler)
    print(server.server_address[1], flush=True)

    if args.exit_on_stdin_eof:
        def watch():
            while sys.stdin.buffer.read(4096):
                pass
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
