#!/usr/bin/python3
"""The demo's servers on loopback, for ./run.sh: the web server of the package with the
probe page, the main FTP server and the test FTP server, each on a free port.

    /usr/bin/python3 demo_servers.py --settings BUILD_CLIENT_INI --tree DEMO_FOLDER
                                     --client-ini RUN_FOLDER/client.ini [--tls CERTIFICATES]

DEMO_FOLDER holds web/ (served over HTTP; web/index.html is the probe page and
web/res/public/winapp/data.zip the package), ftp-main/ and ftp-test/ (the two FTP
roots). The accounts and passwords are those of BUILD_CLIENT_INI; they never appear on
a command line or in the output. Once every server listens, the client.ini of the run
folder is written (the build's secrets, the demo's hosts and ports, readable by its owner
only) and "ready" is printed. The servers run until SIGTERM or SIGINT.

The request handlers are those of the test servers (tests/support), with their logs off.
Run with /usr/bin/python3: it has pyftpdlib (Debian python3-pyftpdlib).

With --tls, CERTIFICATES is a folder that tests/support/make_certificates.py filled: the
web server speaks HTTPS with its good certificate, the two FTP servers are ProFTPD
requiring explicit TLS with the same certificate (tests/support/proftpd_server.py; the
data rate is then not limited), and the client.ini written requires TLS everywhere and
names org-ca.pem, the authority's certificate, which run.sh copies beside it.
"""
import argparse
import logging
import os
import signal
import ssl
import subprocess
import sys
import tempfile
import threading

SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "support")
sys.path.insert(0, SUPPORT)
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


class TlsFtpServer:
    """ProFTPD requiring TLS, with the account handed over in a file of its own, never on
    a command line; port is where it listens."""

    def __init__(self, account, password, root, certificates):
        descriptor, user_file = tempfile.mkstemp(dir=certificates)
        with os.fdopen(descriptor, "w", encoding="utf-8") as out:
            out.write(f"{account}:{password}:{root}\n")
        try:
            self.process = subprocess.Popen(
                ["/usr/bin/python3", os.path.join(SUPPORT, "proftpd_server.py"), "--user-file", user_file,
                 "--tls-cert", os.path.join(certificates, "good.pem"),
                 "--tls-key", os.path.join(certificates, "good.key")],
                stdout=subprocess.PIPE, text=True)
            line = self.process.stdout.readline().strip()
        finally:
            os.remove(user_file)
        if not line.isdigit():
            raise SystemExit("ProFTPD did not start")
        self.port = int(line)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def write_client_ini(path, settings, http_port, main_port, test_port, tls):
    web = "https" if tls else "http"
    lines = [
        "; Settings of the TaoLinShe client for the local demo servers, written by run.sh.",
        "; Holds passwords: keep it private.",
        "[package]",
        f"host={LOOPBACK}:{http_port}",
        "key=" + quoted(settings("package", "key")),
        f"scheme={web}",
        "[probe]",
        f"url={web}://{LOOPBACK}:{http_port}/",
        "[mainFtp]",
        f"host={LOOPBACK}:{main_port}",
        "account=" + quoted(settings("mainFtp", "account")),
        "password=" + quoted(settings("mainFtp", "password")),
        "tls=" + ("required" if tls else "off"),
        "[testFtp]",
        f"host={LOOPBACK}:{test_port}",
        "account=" + quoted(settings("testFtp", "account")),
        "password=" + quoted(settings("testFtp", "password")),
        "tls=" + ("required" if tls else "off"),
        "[database]",
        "password=" + quoted(settings("database", "password")),
        "[payment]",
        "payee=" + quoted(settings("payment", "payee")),
        "picture=payment-code.png",
    ]
    if tls:
        lines += ["[network]", "caFile=org-ca.pem"]
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--settings", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--client-ini", required=True)
    parser.add_argument("--tls")
    args = parser.parse_args()
    with open(args.settings, encoding="utf-8-sig") as f:
        text = f.read()

    def settings(section, key):
        return ini_value(text, section, key)

    # Warnings and errors only: the terminal belongs to run.sh and the client.
    logging.basicConfig(level=logging.WARNING)
    tree = os.path.abspath(args.tree)
    web = http_server.Server((LOOPBACK, 0), http_server.make_handler(os.path.join(tree, "web"), None))
    if args.tls:
        return serve_over_tls(args, settings, tree, web)
    main_ftp = start_ftp(settings("mainFtp", "account"), settings("mainFtp", "password"),
                         os.path.join(tree, "ftp-main"))
    test_ftp = start_ftp(settings("testFtp", "account"), settings("testFtp", "password"),
                         os.path.join(tree, "ftp-test"))

    write_client_ini(args.client_ini, settings, web.server_address[1], main_ftp.address[1], test_ftp.address[1],
                     False)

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


def serve_over_tls(args, settings, tree, web):
    certificates = os.path.abspath(args.tls)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(os.path.join(certificates, "good.pem"), os.path.join(certificates, "good.key"))
    web.socket = context.wrap_socket(web.socket, server_side=True)
    servers = []
    serving = False
    try:
        for section, root in (("mainFtp", "ftp-main"), ("testFtp", "ftp-test")):
            servers.append(TlsFtpServer(settings(section, "account"), settings(section, "password"),
                                        os.path.join(tree, root), certificates))
        write_client_ini(args.client_ini, settings, web.server_address[1], servers[0].port, servers[1].port, True)
        stopped = threading.Event()
        signal.signal(signal.SIGTERM, lambda *_: stopped.set())
        signal.signal(signal.SIGINT, lambda *_: stopped.set())
        threading.Thread(target=web.serve_forever, daemon=True).start()
        serving = True
        print("ready", flush=True)
        stopped.wait()
    finally:
        if serving:
            web.shutdown()
        for server in servers:
            server.stop()


if __name__ == "__main__":
    main()
