#!/usr/bin/python3
"""The demo's servers on loopback, for ./run.sh: the web server of the package with the
probe page, the main FTP server and the test FTP server, each on a free port.

    /usr/bin/python3 demo_servers.py --settings BUILD_CLIENT_INI --tree DEMO_FOLDER
                                     --client-ini RUN_FOLDER/client.ini

DEMO_FOLDER holds web/ (served over HTTP; web/index.html is the probe page and
web/res/public/winapp/data.zip the package), ftp-main/ and ftp-test/ (the two FTP
roots). The accounts and passwords are those of BUILD_CLIENT_INI; they never appear on
a command line or in the output. Once every server listens, the client.ini of the run
folder is written (the build's secrets, the demo's hosts and ports, readable by its owner
only) and "ready" is printed. The servers run until SIGTERM or SIGINT.

The request handlers are those of the test servers (tests/support), with their logs off.
Run with /usr/bin/python3: it has pyftpdlib (Debian python3-pyftpdlib).
"""
import argparse
import logging
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support"))
import ftp_server  # noqa: E402
import http_server  # noqa: E402
from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402

LOOPBACK = "127.0.0.1"


def ini_value(text, section, key):
    """The client's reading of client.ini: names without regard to ASCII case, the first
    occurrence wins, blanks around a value dropped, one pair of enclosing quotes removed."""
    in_section = False
    for raw in text.splitlines():
        line = raw.strip(" \t\r")
        if not line or line[0] in ";#":
            continue
        if line.startswith("["):
            close = line.find("]")
            in_section = close >= 0 and line[1:close].strip(" \t").lower() == section.lower()
            continue
        name, eq, value = line.partition("=")
        if in_section and eq and name.strip(" \t").lower() == key.lower():
            value = value.strip(" \t\r")
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            return value
    return ""


def quoted(value):
    # Quotes keep blanks at the ends; the reader removes exactly one enclosing pair.
    return '"' + value + '"'


# Loopback is fast: at this rate the library's 6 MiB file takes a few seconds, so its
# download shows its progress as it would over the organisation's line.
DATA_RATE = 2 * 1024 * 1024


def start_ftp(account, password, root):
    authorizer = DummyAuthorizer()
    authorizer.add_user(account, password, root, perm="elradfmwMT")
    handler = ftp_server.make_handler(None)
    handler.dtp_handler = ftp_server.rated_data_handler(DATA_RATE)
    handler.authorizer = authorizer
    handler.abstracted_fs = ftp_server.make_filesystem("name", "unix")
    handler.permit_foreign_addresses = False
    handler.banner = "TaoLinShe demo server ready"
    # make_handler gives a class of its own, so the settings above stay with this server.
    return FTPServer((LOOPBACK, 0), handler)


def write_client_ini(path, settings, http_port, main_port, test_port):
    lines = [
        "; Settings of the TaoLinShe client for the local demo servers, written by run.sh.",
        "; Holds passwords: keep it private.",
        "[package]",
        f"host={LOOPBACK}:{http_port}",
        "key=" + quoted(settings("package", "key")),
        "[probe]",
        f"url=http://{LOOPBACK}:{http_port}/",
        "[mainFtp]",
        f"host={LOOPBACK}:{main_port}",
        "account=" + quoted(settings("mainFtp", "account")),
        "password=" + quoted(settings("mainFtp", "password")),
        "[testFtp]",
        f"host={LOOPBACK}:{test_port}",
        "account=" + quoted(settings("testFtp", "account")),
        "password=" + quoted(settings("testFtp", "password")),
        "[database]",
        "password=" + quoted(settings("database", "password")),
        "[payment]",
        "payee=" + quoted(settings("payment", "payee")),
        "picture=payment-code.png",
    ]
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--settings", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--client-ini", required=True)
    args = parser.parse_args()
    with open(args.settings, encoding="utf-8-sig") as f:
        text = f.read()

    def settings(section, key):
        return ini_value(text, section, key)

    # Warnings and errors only: the terminal belongs to run.sh and the client.
    logging.basicConfig(level=logging.WARNING)
    tree = os.path.abspath(args.tree)
    web = http_server.Server((LOOPBACK, 0), http_server.make_handler(os.path.join(tree, "web"), None))
    main_ftp = start_ftp(settings("mainFtp", "account"), settings("mainFtp", "password"),
                         os.path.join(tree, "ftp-main"))
    test_ftp = start_ftp(settings("testFtp", "account"), settings("testFtp", "password"),
                         os.path.join(tree, "ftp-test"))

    write_client_ini(args.client_ini, settings, web.server_address[1], main_ftp.address[1], test_ftp.address[1])

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    threading.Thread(target=web.serve_forever, daemon=True).start()
    print("ready", flush=True)
    try:
        # Both FTP servers live on pyftpdlib's one I/O loop.
        main_ftp.serve_forever(handle_exit=False)
    finally:
        web.shutdown()
        main_ftp.close_all()  # closes the shared loop, and the test server with it


if __name__ == "__main__":
    main()
