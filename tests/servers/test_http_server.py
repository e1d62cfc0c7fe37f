#!/usr/bin/env python3
"""The HTTP test server's reply table and request log, against real instances on 127.0.0.1."""
import http.client
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "servers", "http_server.py")


class Instance:
    def __init__(self, table_lines, files, extra=()):
        self.folder = tempfile.mkdtemp(prefix="qv-http-test-")
        for name, data in files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        self.table = os.path.join(self.folder, "table.txt")
        self.write_table(table_lines)
        self.log = os.path.join(self.folder, "requests.log")
        port_file = os.path.join(self.folder, "port")
        self.process = subprocess.Popen(
            [sys.executable, SERVER, "--table", self.table, "--log", self.log, "--port-file", port_file] +
            list(extra))
        for _ in range(100):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())

    def write_table(self, lines):
        with open(self.table, "w") as f:
            f.write("\n".join(lines) + "\n")

    def get(self, target, host="127.0.0.1"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        connection.putrequest("GET", target, skip_host=True)
        connection.putheader("Host", host)
        connection.endheaders()
        reply = connection.getresponse()
        body = reply.read()
        connection.close()
        return reply.status, body

    def raw(self, request, wait=10):
        with socket.create_connection(("127.0.0.1", self.port), timeout=wait) as s:
            s.sendall(request)
            data = b""
            while True:
                try:
                    chunk = s.recv(65536)
                except socket.timeout:
                    break
                if not chunk:
                    break
                data += chunk
            return data

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.folder, ignore_errors=True)


class TableTest(unittest.TestCase):
    def setUp(self):
        self.server = Instance(
            ["# replies of the test",
             "/data/2.5/weather?id=5 file five.json",
             "/data/2.5/weather?id=6 file six.json",
             "/data/2.5/find* file found.json",
             "/data/2.5/find/city* file city.json",
             "/missing status 404",
             "/gone status 503 six.json",
             "/cut cut 4 five.json",
             "/close close five.json",
             "/trickle trickle 20 five.json",
             "/stall stall five.json",
             "/huge huge 1000000"],
            {"five.json": b'{"id":5}', "six.json": b'{"id":6}', "found.json": b'{"list":[]}',
             "city.json": b'{"list":[{"id":1}]}'})

    def tearDown(self):
        self.server.stop()

    def test_query_prefix_and_absolute_target_reach_their_reply(self):
        cases = [
            ("/data/2.5/weather?id=5", 200, b'{"id":5}'),
            ("/data/2.5/weather?id=6", 200, b'{"id":6}'),
            # The query is part of the key: another id is not in the table.
            ("/data/2.5/weather?id=7", 404, None),
            ("/data/2.5/weather", 404, None),
            ("/data/2.5/find?q=a%20b&type=like&mode=json", 200, b'{"list":[]}'),
            # The longest prefix wins.
            ("/data/2.5/find/city?lat=52.5&lon=13.4", 200, b'{"list":[{"id":1}]}'),
            ("http://weather.example:8080/data/2.5/weather?id=5", 200, b'{"id":5}'),
            ("http://weather.example/data/2.5/find?q=x", 200, b'{"list":[]}'),
            ("/missing", 404, b"status body 404"),
            ("/gone", 503, b'{"id":6}'),
        ]
        for target, status, body in cases:
            with self.subTest(target=target):
                got_status, got_body = self.server.get(target)
                self.assertEqual(got_status, status)
                if body is not None:
                    self.assertEqual(got_body, body)

    def test_log_lists_the_requests_in_order(self):
        targets = ["/data/2.5/weather?id=6", "/mylatlon.php", "http://h/data/2.5/find?q=B",
                   "/data/2.5/weather?id=5"]
        for target in targets:
            self.server.get(target, host="weather.example")
        self.assertEqual(self.server.requests(),
                         ["GET /data/2.5/weather?id=6 weather.example", "GET /mylatlon.php weather.example",
                          "GET http://h/data/2.5/find?q=B weather.example", "GET /data/2.5/weather?id=5 weather.example"])

    def test_table_changes_count_from_the_next_request(self):
        self.assertEqual(self.server.get("/data/2.5/weather?id=5")[1], b'{"id":5}')
        self.server.write_table(["/data/2.5/weather?id=5 file six.json"])
        self.assertEqual(self.server.get("/data/2.5/weather?id=5")[1], b'{"id":6}')

    def test_misbehaving_replies(self):
        cut = self.server.raw(b"GET /cut HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertIn(b"Content-Length: 8\r\n", cut)
        self.assertTrue(cut.endswith(b'\r\n\r\n{"id'))
        closed = self.server.raw(b"GET /close HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertNotIn(b"Content-Length", closed)
        self.assertTrue(closed.endswith(b'\r\n\r\n{"id":5}'))
        started = time.monotonic()
        trickled = self.server.raw(b"GET /trickle HTTP/1.1\r\nHost: x\r\n\r\n")
        self.assertTrue(trickled.endswith(b'{"id":5}'))
        self.assertGreaterEqual(time.monotonic() - started, 8 * 0.02)
        started = time.monotonic()
        stalled = self.server.raw(b"GET /stall HTTP/1.1\r\nHost: x\r\n\r\n", wait=1)
        self.assertIn(b"Content-Length: 100008\r\n", stalled)
        self.assertTrue(stalled.endswith(b'{"id":5}'))
        self.assertGreaterEqual(time.monotonic() - started, 0.9)
        status, body = self.server.get("/huge")
        self.assertEqual(len(body), 1000000)
        self.assertEqual(body[:4], bytes([3, 10, 17, 24]))


class TwoInstancesTest(unittest.TestCase):
    def test_two_tables_answer_at_once_without_mixing(self):
        first = Instance(["/slow trickle 10 a.txt", "/x file a.txt"], {"a.txt": b"first instance"})
        second = Instance(["/slow trickle 10 b.txt", "/x file b.txt"], {"b.txt": b"second instance!"})
        try:
            results = {}

            def fetch(name, server):
                results[name] = server.get("/slow")

            threads = [threading.Thread(target=fetch, args=("first", first)),
                       threading.Thread(target=fetch, args=("second", second))]
            for t in threads:
                t.start()
            self.assertEqual(second.get("/x"), (200, b"second instance!"))
            self.assertEqual(first.get("/x"), (200, b"first instance"))
            for t in threads:
                t.join(30)
            self.assertEqual(results["first"], (200, b"first instance"))
            self.assertEqual(results["second"], (200, b"second instance!"))
            self.assertEqual(sorted(first.requests()), ["GET /slow 127.0.0.1", "GET /x 127.0.0.1"])
            self.assertEqual(sorted(second.requests()), ["GET /slow 127.0.0.1", "GET /x 127.0.0.1"])
        finally:
            first.stop()
            second.stop()


class OwnerTest(unittest.TestCase):
    def test_an_owned_server_ends_with_its_owners_connection(self):
        server = Instance(["/x file a.txt"], {"a.txt": b"served"}, ["--owned"])
        try:
            owner = socket.create_connection(("127.0.0.1", server.port), timeout=10)
            owner.sendall(b"GET /.owner HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            self.assertEqual(server.get("/x"), (200, b"served"))
            time.sleep(0.3)
            self.assertIsNone(server.process.poll())
            owner.close()
            server.process.wait(10)
            # The owner's line is not a request of the test.
            self.assertEqual(server.requests(), ["GET /x 127.0.0.1"])
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main()
