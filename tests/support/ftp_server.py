#!/usr/bin/python3
"""A loopback FTP server for tests, the demo and the benchmark.

Usage: ftp_server.py --home DIR [--port 0] [--user U --password P] [--log FILE]
                     [--refuse REGEX] [--host 127.0.0.1]
Prints the chosen port on the first line of stdout once it listens. Port 0 picks a free port
no higher than 32767: the store's port setting is a 16-bit signed number. With --log every connection
and every command (the password masked) goes to FILE, one line each, names as the raw bytes that
came over the wire. --refuse answers 550 to a STOR whose file name matches REGEX.
Runs until SIGTERM or SIGINT.
"""
import argparse
import logging
import os
import random
import re
import signal
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.ioloop import AsyncChat
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--home", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--user", default="store")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--log")
    parser.add_argument("--refuse")
    args = parser.parse_args()

    log = open(args.log, "ab", buffering=0) if args.log else None
    refuse = re.compile(args.refuse) if args.refuse else None

    def record(text):
        if log:
            log.write(text.encode("utf8", "surrogateescape") + b"\n")

    class Handler(FTPHandler):
        # Names are bytes in the client's code page (CP950): keep them as they came.
        unicode_errors = "surrogateescape"
        auth_failed_timeout = 0

        def push(self, s):
            AsyncChat.push(self, s.encode("utf8", self.unicode_errors))

        def on_connect(self):
            record("CONNECT")

        def pre_process_command(self, line, cmd, arg):
            record("PASS ****" if cmd == "PASS" else line)
            return super().pre_process_command(line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            if refuse and refuse.search(os.path.basename(file)):
                self.respond("550 Refused by the test server.")
                return None
            return super().ftp_STOR(file, mode)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.home, perm="elradfmwMT")
    Handler.authorizer = authorizer

    logging.basicConfig(level=logging.WARNING)
    server = None
    for attempt in range(500):
        port = args.port or random.randint(10000, 32767)
        try:
            server = FTPServer((args.host, port), Handler)
            break
        except OSError:
            if args.port:
                raise
    if server is None:
        sys.exit("no free port")
    server.max_cons = 256
    print(server.socket.getsockname()[1], flush=True)

    def stop(*_):
        server.close_all()
        sys.exit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
