#!/usr/bin/env python3
"""Line relay in front of the test POP3 server (dovecot) on 127.0.0.1.

Modes, one per listening port:
  plain   the greeting's APOP timestamp ("<...>") is removed, so clients log in with USER
          and PASS; everything else passes unchanged.
  cut     as plain, and the connection is closed when the client sends its second "UIDL"
          command, so the listing breaks off.
  long    as plain, but the greeting is a line of 9000 bytes that ends in "+OK", so a client
          that takes its tail as the next reply runs out of step with the server.
  negative  as plain, but the reply to "STAT" gives a count of -1.
  drip    as plain, but the greeting comes one byte every 0.2 seconds without end.
The bound ports are written to --port-file as "plain=PORT cut=PORT ..." once they listen.
"""
import argparse
import os
import re
import socket
import sys
import threading
import time

MODES = ("plain", "cut", "long", "negative", "drip")


def relay(client, target_port, mode):
    try:
        server = socket.create_connection(("127.0.0.1", target_port))
    except OSError:
        client.close()
        return
    server_file = server.makefile("rb")
    client_file = client.makefile("rb")
    try:
        greeting = server_file.readline()
        if mode == "drip":
            while True:
                client.sendall(b"+" if greeting else b"x")
                greeting = b""
                time.sleep(0.2)
        if mode == "long":
            greeting = b"+OK " + b"x" * 9000 + b" +OK\r\n"
        client.sendall(re.sub(rb" ?<[^>]*>", b"", greeting))
        uidl_count = 0
        while True:
            line = client_file.readline()
            if not line:
                break
            if line.upper().startswith(b"UIDL"):
                uidl_count += 1
                if mode == "cut" and uidl_count == 2:
                    break
            server.sendall(line)
            reply = server_file.readline()
            if not reply:
                break
            if mode == "negative" and line.upper().startswith(b"STAT"):
                reply = b"+OK -1 0\r\n"
            client.sendall(reply)
    except OSError:
        pass
    finally:
        for s in (client, server):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()


def serve(listener, target_port, mode):
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay, args=(client, target_port, mode), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    ports = {}
    threads = []
    for mode in MODES:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        ports[mode] = listener.getsockname()[1]
        threads.append(threading.Thread(target=serve, args=(listener, args.target_port, mode),
                                        daemon=True))
    for t in threads:
        t.start()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(" ".join("%s=%d" % item for item in ports.items()))
    os.replace(args.port_file + ".tmp", args.port_file)
    for t in threads:
        t.join()


if __name__ == "__main__":
    sys.exit(main())
