#!/usr/bin/python3
"""A small FTP server of unit-parameter files on 127.0.0.1, for the tests and the demo.

Usage: korvftp.py ROOT USER [PORT]   (the password is read from standard input)
With KORVFTP_SEND_LIMIT set (bytes per second), files are sent no faster than that: a
server that trickles.
Prints the port it listens on as the first line of standard output, then serves until
terminated. Every command it receives is logged on standard error (passwords masked).
"""
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    root, user = sys.argv[1], sys.argv[2]
    port = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    password = sys.stdin.readline().rstrip("\r\n")
    logging.basicConfig(stream=sys.stderr, level=logging.DEBUG, format="%(message)s")
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "korvftp"
    send_limit = int(os.environ.get("KORVFTP_SEND_LIMIT", "0"))
    if send_limit > 0:
        dtp = ThrottledDTPHandler
        dtp.write_limit = send_limit
        handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", port), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
