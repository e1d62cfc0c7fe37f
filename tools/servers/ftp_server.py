#!/usr/bin/python3
"""FTP server for the network tests: pyftpdlib on 127.0.0.1 with one user and a writable folder.

Changes to the stock server, so that the tests see what real servers may do:
  - the passive-mode reply names 127.0.0.2 (a loopback address nothing listens on), so a
    client that connects where the reply says fails, and one that uses the control
    connection's peer address succeeds;
  - the greeting is longer than 75 characters, which the server sends as a two-line reply;
  - a stored file whose name begins with "no226" is answered "451" instead of "226".
Besides the user of --user, every user named BEHAVIOUR.ANYTHING logs in with the same
password and gets a home folder of its own, ROOT/accounts/USER (made at its first login),
so that test programs running at once each pick a name and see only their own files (the
names of the files it received, in order, go to ROOT/accounts/USER.stored):
  ok.NAME       stores as usual
  451.NAME      every store is answered "451" instead of "226" (the file stays)
  refuse.NAME   stores are refused ("550"; the account may not write)
  slow.NAME     data connections are throttled to 16 KiB a second
The bound port is written to --port-file once the server listens.
"""
import argparse
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


BEHAVIOURS = ("ok", "451", "refuse", "slow")


class SlowDTPHandler(ThrottledDTPHandler):
    read_limit = 16384
    write_limit = 16384


class Authorizer(DummyAuthorizer):
    """The --user account, and the behaviour accounts made at their first login."""

    def __init__(self, root, password):
        super().__init__()
        self.accounts_root = os.path.join(root, "accounts")
        self.password = password

    def validate_authentication(self, username, password, handler):
        behaviour, dot, rest = username.partition(".")
        if not self.has_user(username) and dot and rest and behaviour in BEHAVIOURS and \
                "/" not in rest and rest not in (".", ".."):
            home = os.path.join(self.accounts_root, username)
            os.makedirs(home, exist_ok=True)
            perm = "elr" if behaviour == "refuse" else "elradfmw"
            self.add_user(username, self.password, home, perm=perm)
        super().validate_authentication(username, password, handler)


class Handler(FTPHandler):
    banner = ("Quorvel test FTP server ready; this greeting is long enough to take "
              "two lines of the reply.")
    masquerade_address = "127.0.0.2"
    # Refused logins are answered at once, not after the stock 3 s.
    auth_failed_timeout = 0.05
    reject_next = False

    def on_login(self, username):
        if username.startswith("slow."):
            self.dtp_handler = SlowDTPHandler

    def on_file_received(self, file):
        if self.username and self.username.partition(".")[0] in BEHAVIOURS:
            folder = os.path.dirname(os.path.dirname(file))
            with open(os.path.join(folder, self.username + ".stored"), "a", encoding="utf-8") as log:
                log.write(os.path.basename(file) + "\n")

    def ftp_STOR(self, file, mode="w"):
        self.reject_next = os.path.basename(file).startswith("no226") or \
            (self.username or "").startswith("451.")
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
    authorizer = Authorizer(args.root, args.password)
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
