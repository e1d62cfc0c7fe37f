#!/usr/bin/env python3
"""Line relay in front of the test POP3 server (dovecot) on 127.0.0.1.

Modes, one per listening port:
  plain   the greeting's APOP timestamp ("<...>") is removed, so clients log in with USER
          and PASS; everything else passes unchanged.
  cut     as plain, and the connection is closed when the client sends its second "UIDL"
          command, so the listing breaks off.
The bound ports are written to --port-file as "plain=PORT cut=PORT" once they listen.
"""
import argparse
import os
import re
import socket
import sys
import threading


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
    for mode in ("plain", "cut"):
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
