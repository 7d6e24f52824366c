#!/usr/bin/python3
"""Runs one of the test servers beside this file for a test that runs under wine.

    /usr/bin/python3 server_bridge.py --report-to PORT SCRIPT [ARGUMENT...]

Wine starts a Linux program for a Windows test, but detached: the test can neither read
its output nor wait for it. So the test listens on 127.0.0.1:PORT and starts this
bridge, which runs SCRIPT (a server beside this file) with /usr/bin/python3 and the
arguments, connects to PORT and sends the first line the server printed (its port), or
an empty line when it printed none within 20 seconds. When the test closes the
connection, or ends however it ends, the bridge stops the server (SIGTERM, SIGKILL
after 5 seconds) and then closes its side, so the test knows the server is gone.
(tests/support/LocalServerWin32.cpp)
"""
import os
import select
import socket
import subprocess
import sys

START_TIMEOUT = 20  # seconds
STOP_TIMEOUT = 5


def main():
    if len(sys.argv) < 4 or sys.argv[1] != "--report-to":
        sys.exit("usage: server_bridge.py --report-to PORT SCRIPT [ARGUMENT...]")
    report_to = int(sys.argv[2])
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), sys.argv[3])
    server = subprocess.Popen(["/usr/bin/python3", script, *sys.argv[4:]], stdout=subprocess.PIPE)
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
