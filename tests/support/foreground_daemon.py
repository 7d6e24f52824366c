"""What the scripts that run a real server for tests share (vsftpd_server.py,
proftpd_server.py, nginx_server.py): the server started in the foreground on a free
loopback port, with a configuration written for that port into a folder of its own; its
port printed once it listens; on SIGTERM the server stopped with every process it
forked, and the folder removed. The two FTP servers also share the options of
ftp_server.py that they can match (ftp_argument_parser, take_account).

    with Daemon("vsftpd", command_for) as daemon:   # command_for(folder, port) -> argv
        ...                                         # daemon.port, daemon.folder
        daemon.serve()                              # prints the port, returns on SIGTERM
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

START_SECONDS = 20
ATTEMPTS = 5


# The commands an account may not use without each letter of pyftpdlib's permission
# string, for the servers that deny commands by name (vsftpd, ProFTPD).
DENIED_WITHOUT = {
    "w": ["STOR", "STOU"],
    "a": ["APPE"],
    "d": ["DELE", "RMD"],
    "f": ["RNFR", "RNTO"],
    "m": ["MKD"],
    "r": ["RETR"],
    "l": ["LIST", "NLST", "STAT", "SIZE", "MDTM"],
    "M": ["SITE"],
}


def denied_commands(permissions, listings=()):
    """The commands to deny an account with these permissions; listings: the server's
    further listing commands."""
    denied = {letter: commands + (list(listings) if letter == "l" else [])
              for letter, commands in DENIED_WITHOUT.items()}
    return [command for letter, commands in denied.items() if letter not in permissions for command in commands]


def ftp_argument_parser():
    """The options of ftp_server.py that a real server can match; values it cannot match
    are refused by the choices."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", action="append", default=[], help="NAME:PASSWORD:ROOT")
    parser.add_argument("--perm", action="append", default=[], help="NAME:PERMISSIONS")
    parser.add_argument("--log")
    parser.add_argument("--list-order", choices=["name"], default="name")
    parser.add_argument("--list-style", choices=["unix"], default="unix")
    parser.add_argument("--rate", type=int, choices=[0], default=0)
    parser.add_argument("--idle-timeout", type=int, default=300)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    return parser


def take_account(parser, args):
    """The one account of --user as args.name, args.password, args.root, and its
    pyftpdlib letters as args.permissions (all of them unless --perm names it)."""
    if len(args.user) != 1:
        parser.error("one account")
    args.name, rest = args.user[0].split(":", 1)
    args.password, args.root = rest.rsplit(":", 1)
    permissions = dict(entry.split(":", 1) for entry in args.perm)
    args.permissions = permissions.get(args.name, "elradfmwMT")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def listening(port):
    """True once a socket listens on 127.0.0.1:port (read from /proc, so that no test
    connection shows in the server's log)."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1] == wanted and fields[3] == "0A":
                return True
    return False


def die_with_parent():
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def kill_group(server):
    try:
        os.killpg(server.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Daemon:
    """The server listening on a free port (a port taken meanwhile is tried again); the
    script ends with a message when it does not start."""

    def __init__(self, name, command_for):
        self.name = name
        self.command_for = command_for
        self.root = tempfile.mkdtemp(prefix=f"taolin-{name}-")

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            shutil.rmtree(self.root, ignore_errors=True)
            raise
        return self

    def __exit__(self, *exception):
        kill_group(self.server)
        self.server.wait()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self):
        for attempt in range(ATTEMPTS):
            self.port = free_port()
            self.folder = os.path.join(self.root, str(attempt))
            os.makedirs(self.folder)
            self.server = subprocess.Popen(self.command_for(self.folder, self.port), stdin=subprocess.DEVNULL,
                                           stdout=sys.stderr, start_new_session=True, preexec_fn=die_with_parent)
            deadline = time.monotonic() + START_SECONDS
            while self.server.poll() is None and time.monotonic() < deadline:
                if listening(self.port):
                    return
                time.sleep(0.02)
            kill_group(self.server)
            self.server.wait()
        sys.exit(f"{self.name} did not start")

    def serve(self):
        # The handler only kills: the wait below then returns.
        signal.signal(signal.SIGTERM, lambda *_: kill_group(self.server))
        print(self.port, flush=True)
        self.server.wait()
