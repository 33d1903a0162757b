#!/usr/bin/env python3
"""Loopback HTTP/1.1 server for the HTTP client tests.

Listens on 127.0.0.1 at a port the system picks, prints that port on one
line, and serves until stdin closes (the test ends it by closing the pipe):

  /sized?n=N        N bytes of the pattern i % 251, with a Content-Length
  /chunked?n=N&c=C  the same N bytes in chunks of C bytes, a trailer line
  /redirect         302 to /sized?n=10
  /echo             the request's method, path, headers and body, as text
"""
import http.server
import socketserver
import sys
import threading
import urllib.parse


def pattern(n):
    return bytes(i % 251 for i in range(n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _query(self):
        url = urllib.parse.urlparse(self.path)
        return url.path, {k: int(v[0]) for k, v in urllib.parse.parse_qs(url.query).items()}

    def do_GET(self):
        path, q = self._query()
        if path == "/sized":
            body = pattern(q.get("n", 0))
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif path == "/chunked":
            body, c = pattern(q.get("n", 0)), max(1, q.get("c", 1000))
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for i in range(0, len(body), c):
                part = body[i:i + c]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\nX-Checksum: none\r\n\r\n")
        elif path == "/redirect":
            self.send_response(302)
            self.send_header("Location", "/sized?n=10")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self._echo()

    def _echo(self):
        length = int(self.headers.get("Content-Length", "0"))
        text = "%s %s\n%s\n" % (self.command, self.path, self.rfile.read(length).decode())
        body = text.encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_POST = _echo


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
