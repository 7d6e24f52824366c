#!/usr/bin/python3
"""Runs one of the test servers beside this file for a test that runs under wine.

    /usr/bin/python3 server_bridge.py --report-to PORT [--exit-code] SCRIPT [ARGUMENT...]

Wine starts a Linux program for a Windows test, but detached: the test can neither read
its output nor wait for it. So the test listens on 127.0.0.1:PORT and starts this
bridge, which runs SCRIPT (a server beside this file) with /usr/bin/python3 and the
arguments, connects to PORT and sends the first line the server printed (its port), or
an empty line when it printed none within 20 seconds. When the test closes the
connection, or ends however it ends, the bridge stops the server (SIGTERM, SIGKILL
after 5 seconds) and then closes its side, so the test knows the server is gone.
With --exit-code the script is one that ends by itself: the bridge runs it to its end
and sends its exit code as the line.
(tests/support/LocalServerWin32.cpp)
"""
import os
import select
import socket
import subprocess
import sys

START_TIMEOUT = 20  # seconds
STOP_TIMEOUT = 5


def command(arguments):
    """SCRIPT [ARGUMENT...] as the command that runs SCRIPT beside this file."""
    return ["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), arguments[0]), *arguments[1:]]


def run_to_end(report_to, arguments):
    with socket.create_connection(("127.0.0.1", report_to), timeout=START_TIMEOUT) as link:
        code = subprocess.run(command(arguments), stdin=subprocess.DEVNULL).returncode
        link.sendall(f"{code}\n".encode())


def main():
    if len(sys.argv) < 4 or sys.argv[1] != "--report-to":
        sys.exit("usage: server_bridge.py --report-to PORT [--exit-code] SCRIPT [ARGUMENT...]")
    report_to = int(sys.argv[2])
    arguments = sys.argv[3:]
    if arguments[0] == "--exit-code":
        run_to_end(report_to, arguments[1:])
        return
    server = subprocess.Popen(command(arguments), stdout=subprocess.PIPE)
    link = None
    try:
        link = socket.create_connection(("127.0.0.1", report_to), timeout=START_TIMEOUT)
        line = b""
        if select.select([server.stdout], [], [], START_TIMEOUT)[0]:
            line = server.stdout.readline()
        link.sendall(line.strip() + b"\n")
        link.settimeout(None)
        while link.recv(4096):
            pass
    finally:
        server.terminate()
        try:
            server.wait(STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        if link:
            link.close()


if __name__ == "__main__":
    main()
