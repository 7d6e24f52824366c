#!/usr/bin/python3
"""The start-up fetch of the built client against a web server that misbehaves
(tests/support/bad_server.py): the client comes to the import wizard within its bound,
and data.mdb is not written.

- A server that accepts and never answers, with the bounds of a client.ini that names
  none (the defaults: given up after 15 s without data).
- A server that trickles 2.5 bytes a second, with short bounds set in client.ini.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instances_test import CLIENT, WIZARD_TITLE, Desktop, main  # noqa: E402

SOURCE = os.environ["TAOLIN_SOURCE_DIR"]
BAD_SERVER = os.path.join(SOURCE, "tests", "support", "bad_server.py")
# Generous: the sanitizer build starts slowly and the machine is shared.
MARGIN = 25


class BadWebServerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="taolin-e2e-")
        self.program = os.path.join(self.folder, f"taolin-{os.getpid()}")
        shutil.copy2(CLIENT, self.program)
        self.server = None
        self.desktop = Desktop()

    def tearDown(self):
        self.desktop.close()
        if self.server:
            self.server.terminate()
            self.server.wait()
            self.server.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start_server(self, behaviour, network=""):
        self.server = subprocess.Popen(["/usr/bin/python3", BAD_SERVER, "--behaviour", behaviour],
                                       stdout=subprocess.PIPE, text=True)
        port = self.server.stdout.readline().strip()
        with open(os.path.join(self.folder, "client.ini"), "w") as ini:
            ini.write(f"[package]\nhost=127.0.0.1:{port}\nkey=e2e-package-key\n"
                      "[probe]\nurl=http://127.0.0.1:1/\n"
                      "[mainFtp]\nhost=127.0.0.1:1\naccount=a\npassword=b\n"
                      "[testFtp]\nhost=127.0.0.1:1\naccount=a\npassword=b\n"
                      "[database]\npassword=e2e-db-secret\n" + network)

    def wizard_within(self, bound):
        """Starts the client; asserts the wizard shows within bound (plus the margin)."""
        started = time.monotonic()
        client = self.desktop.start(self.program, cwd=tempfile.gettempdir())
        while time.monotonic() - started < bound + MARGIN:
            if self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid", str(client.pid),
                                    "--name", WIZARD_TITLE):
                break
            self.assertIsNone(client.poll(), Desktop.output(client))
            time.sleep(0.2)
        else:
            self.fail(f"no wizard within {bound + MARGIN} s")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "data.mdb")))
        self.assertIsNone(client.poll())

    def test_hung_server_with_the_default_bounds(self):
        self.start_server("hang")
        self.wizard_within(15)

    def test_trickling_server_with_short_bounds(self):
        self.start_server("trickle", "[network]\nstallSeconds=2\nfetchSeconds=4\n")
        self.wizard_within(4)


if __name__ == "__main__":
    main()
