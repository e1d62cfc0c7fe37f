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

With --table FILE the replies of the table come first; the file is read again for every
request, so a test may change it between requests. One rule a line, blank lines and lines
starting with '#' ignored:
  TARGET ACTION [ARGUMENTS]
TARGET is the path with its query as the client sends it ("/data/2.5/weather?id=5");
ending in '*' it is a prefix rule. An exact target wins, then the longest prefix. Actions:
  file NAME         200 with the file's bytes as the body (NAME relative to the table)
  status N [NAME]   status N with the file's bytes (or a short text) as the body
  cut N NAME        a header announcing the whole file, then its first N bytes, then close
  close NAME        the file without Content-Length, ended by closing the connection
  trickle MS NAME   the file one byte every MS milliseconds
  stall NAME        a header announcing the file's size plus 100000, the file, then silence
                    until the client goes (at most 120 s)
  huge N            N bytes of the test pattern
A target of the form http://host[:port]/path is served by its path. With --log FILE every
request line is appended to the file ("METHOD TARGET HOST", one a line, the target as sent) before it is
answered. With --pid-file the server's process id is written there. With --owned the
request "GET /.owner" is its owner's line: it is neither logged nor answered, and the server
ends once that connection closes (when the owner ends, crashed or not). With --lifetime S it
ends after S seconds at the latest.
"""
import argparse
import os
import sys
import threading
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

    def log_request_line(self):
        log = self.server.log_file
        if not log:
            return
        target = getattr(self, "sent_target", self.path)
        line = "%s %s %s\n" % (self.command, target, self.headers.get("Host", ""))
        with self.server.log_lock:
            with open(log, "a", encoding="utf-8", errors="backslashreplace") as f:
                f.write(line)

    def table_rule(self):
        table = self.server.table_file
        if not table:
            return None
        try:
            with open(table, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError:
            return None
        exact, prefix = None, None
        for line in lines:
            words = line.split()
            if len(words) < 2 or words[0].startswith("#"):
                continue
            target = words[0]
            if target.endswith("*"):
                stem = target[:-1]
                if self.path.startswith(stem) and (prefix is None or len(stem) > len(prefix[0][:-1])):
                    prefix = words
            elif target == self.path and exact is None:
                exact = words
        return exact or prefix

    def table_file_bytes(self, name):
        folder = os.path.dirname(os.path.abspath(self.server.table_file))
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    def wait_until_client_goes(self, seconds):
        for _ in range(int(seconds * 10)):
            time.sleep(0.1)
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

    def wait_for_owner(self):
        try:
            while self.connection.recv(4096):
                pass
        except OSError:
            pass
        self.close_connection = True
        threading.Thread(target=self.server.shutdown, daemon=True).start()

    def answer_from_table(self, words):
        action, args = words[1], words[2:]
        try:
            if action == "file":
                self.reply(200, self.table_file_bytes(args[0]))
            elif action == "status":
                body = self.table_file_bytes(args[1]) if len(args) > 1 else b"status body %d" % int(args[0])
                self.reply(int(args[0]), body)
            elif action == "cut":
                body = self.table_file_bytes(args[1])
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body) +
                         body[:int(args[0])])
            elif action == "close":
                self.raw(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + self.table_file_bytes(args[0]))
            elif action == "trickle":
                body = self.table_file_bytes(args[1])
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(body))
                self.wfile.flush()
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(int(args[0]) / 1000.0)
                self.close_connection = True
            elif action == "stall":
                body = self.table_file_bytes(args[0])
                self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (len(body) + 100000) + body)
                self.wait_until_client_goes(120)
            elif action == "huge":
                total, sent = int(args[0]), 0
                self.send_response(200)
                self.send_header("Content-Length", str(total))
                self.send_header("Connection", "close")
                self.end_headers()
                while sent < total:
                    n = min(65536, total - sent)
                    self.wfile.write(pattern(n, sent))
                    sent += n
                self.close_connection = True
            else:
                self.reply(500, b"unknown table action")
        except (OSError, IndexError, ValueError):
            self.close_connection = True

    def do_GET(self):
        # An absolute target is served by its path; the log keeps it as it was sent.
        self.sent_target = self.path
        lowered = self.path.lower()
        if lowered.startswith("http://") or lowered.startswith("https://"):
            rest = self.path.split("://", 1)[1]
            self.path = "/" + rest.split("/", 1)[1] if "/" in rest else "/"
        if self.server.owned and self.path == "/.owner":
            self.wait_for_owner()
            return
        self.log_request_line()
        rule = self.table_rule()
        if rule is not None:
            self.answer_from_table(rule)
            return
        if not self.server.has_root:
            self.reply(404, b"not in the table")
            return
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
                self.wait_until_client_goes(120)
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
    table_file = None
    log_file = None
    has_root = True
    owned = False
    log_lock = threading.Lock()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--table")
    parser.add_argument("--log")
    parser.add_argument("--pid-file")
    parser.add_argument("--owned", action="store_true")
    parser.add_argument("--lifetime", type=float)
    args = parser.parse_args()
    if not args.root and not args.table:
        parser.error("--root or --table is needed")
    table = os.path.abspath(args.table) if args.table else None
    log = os.path.abspath(args.log) if args.log else None
    if args.root:
        os.chdir(args.root)
    server = Server(("127.0.0.1", 0), Handler)
    server.table_file = table
    server.log_file = log
    server.has_root = bool(args.root)
    if args.pid_file:
        with open(args.pid_file + ".tmp", "w") as f:
            f.write(str(os.getpid()))
        os.replace(args.pid_file + ".tmp", args.pid_file)
    server.owned = args.owned
    if args.lifetime:
        timer = threading.Timer(args.lifetime, server.shutdown)
        timer.daemon = True
        timer.start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
