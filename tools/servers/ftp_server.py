#!/usr/bin/python3
"""FTP server for the network tests: pyftpdlib on 127.0.0.1 with one user and a writable folder.

Changes to the stock server, so that the tests see what real servers may do:
  - the passive-mode reply names 127.0.0.2 (a loopback address nothing listens on), so a
    client that connects where the reply says fails, and one that uses the control
    connection's peer address succeeds;
  - the greeting is longer than 75 characters, which the server sends as a two-line reply;
  - a stored file whose name begins with "no226" is answered "451" instead of "226".
The bound port is written to --port-file once the server listens.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    banner = ("Quorvel test FTP server ready; this greeting is long enough to take "
              "two lines of the reply.")
    masquerade_address = "127.0.0.2"
    # Refused logins are answered at once, not after the stock 3 s.
    auth_failed_timeout = 0.05
    reject_next = False

    def ftp_STOR(self, file, mode="w"):
        self.reject_next = os.path.basename(file).startswith("no226")
        return super().ftp_STOR(file, mode)

    def respond(self, resp, logfun=logging.debug):
        if self.reject_next and resp.startswith("226"):
            self.reject_next = False
            resp = "451 Requested action aborted: local error in processing."
        super().respond(resp, logfun)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()
    logging.basicConfig(level=logging.WARNING)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
