#!/usr/bin/env python3
"""HTTP server for the network tests, on 127.0.0.1.

Serves the files of --root, plus fixed replies the tests need:
  /bytes/N          N bytes of the test pattern (byte i = (i * 7 + 3) & 255), with Content-Length
  /status/N         status N with a short body
  /redirect         302 to /hello.txt
  /redirect-none    302 without a Location line
  /chunked          the pattern in chunks of varying sizes (1 byte up to 5000) with an extension
  /chunked-cut      a chunked reply that ends before its last chunk
  /chunked-bad      a chunk size that is not a number
  /slow/N           N bytes of the pattern, 1024 bytes every 50 ms
  /stall            a header announcing 100000 bytes, 10 bytes, then silence for 120 s
  /longheader       a header line of 100000 bytes
  /nolength         the pattern (3000 bytes) without Content-Length, then close
  /overlength       Content-Length 10 followed by 15 bytes
  /short            Content-Length 100 followed by 50 bytes, then close
  /lfheader         a header whose lines end in line feeds only
  /echo             the request head as the body
The bound port is written to --port-file once the server listens.
"""
import argparse
import os
import sys
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


PERIOD = bytes(((i * 7 + 3) & 255) for i in range(256))


def pattern(count, start=0):
    offset = start % 256
    return (PERIOD * ((offset + count) // 256 + 1))[offset:offset + count]


class Handler(SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def reply(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def chunked(self, chunks, last=True):
        head = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        out = bytearray(head)
        for index, chunk in enumerate(chunks):
            ext = b";name=value" if index % 3 == 1 else b""
            out += b"%X%s\r\n" % (len(chunk), ext) + chunk + b"\r\n"
        if last:
            out += b"0\r\nTrailer-Field: x\r\n\r\n"
        self.raw(bytes(out))

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/bytes/"):
            self.reply(200, pattern(int(path[7:])))
        elif path.startswith("/status/"):
            code = int(path[8:])
            self.reply(code, b"status body %d" % code)
        elif path == "/redirect":
            self.reply(302, b"moved", [("Location", "/hello.txt")])
        elif path == "/redirect-none":
            self.reply(302, b"moved")
        elif path == "/chunked":
            sizes = [1, 2, 16, 255, 256, 4096, 5000, 3, 1000]
            data = pattern(sum(sizes))
            chunks, at = [], 0
            for size in sizes:
                chunks.append(data[at:at + size])
                at += size
            self.chunked(chunks)
        elif path == "/chunked-cut":
            self.chunked([pattern(100), pattern(50)], last=False)
        elif path == "/chunked-bad":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n")
        elif path.startswith("/slow/"):
            total = int(path[6:])
            self.send_response(200)
            self.send_header("Content-Length", str(total))
            self.send_header("Connection", "close")
            self.end_headers()
            sent = 0
            try:
                while sent < total:
                    n = min(1024, total - sent)
                    self.wfile.write(pattern(n, sent))
                    self.wfile.flush()
                    sent += n
                    time.sleep(0.05)
            except OSError:
                pass
            self.close_connection = True
        elif path == "/stall":
            try:
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + pattern(10))
                for _ in range(1200):
                    time.sleep(0.1)
                    # Ends early once the client has gone.
                    self.connection.setblocking(False)
                    try:
                        if self.connection.recv(1) == b"":
                            break
                    except BlockingIOError:
                        pass
                    except OSError:
                        break
                    finally:
                        self.connection.setblocking(True)
            except OSError:
                pass
        elif path == "/longheader":
            try:
                self.raw(b"HTTP/1.1 200 OK\r\nX-Long: " + b"a" * 100000 + b"\r\nContent-Length: 2\r\n\r\nok")
            except OSError:
                pass
        elif path == "/nolength":
            self.raw(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + pattern(3000))
        elif path == "/overlength":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + b"0123456789ABCDE")
        elif path == "/short":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + pattern(50))
        elif path == "/lfheader":
            self.raw(b"HTTP/1.0 200 OK\nContent-Length: 5\nConnection: close\n\nhello")
        elif path == "/echo":
            head = self.requestline + "\r\n" + "".join(
                "%s: %s\r\n" % item for item in self.headers.items())
            self.reply(200, head.encode("latin-1"))
        else:
            super().do_GET()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    os.chdir(args.root)
    server = Server(("127.0.0.1", 0), Handler)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
