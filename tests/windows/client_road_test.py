#!/usr/bin/python3
"""taolin.exe as a member meets it on Windows, under wine and Xvfb: the bin/ folder of the
Windows install tree copied into a portable run folder, with the demo servers on loopback
(tools/demo) and the demo's package, made by the Linux tools.

- The splash, the package fetched from the web server and written as data.mdb (the very
  bytes the package was made from), LoginWindow. The time from the start to LoginWindow
  is printed.
- Sign-in by keyboard, the announcement of the server's settings file, the console.
- The data.mdb that taolin.exe wrote reads the same in the Linux taolin-db and in
  mdb-export as the database of the package, but for the member's sign-in count, one
  higher; taolin-db finds it consistent.
- A second copy shows the single-instance notice (the Toolhelp process list); a press on
  it ends that copy with exit code 0 while the first runs on.

    client_road_test.py INSTALL_DIR LINUX_BUILD WINE      (run by tools/windows.sh, which
                                                           sets WINEPREFIX)
"""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

INSTALL, LINUX_BUILD, WINE = (os.path.abspath(path) for path in sys.argv[1:4])
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
os.environ["TAOLIN_BUILD_DIR"] = LINUX_BUILD
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "tools", "demo"))
from demo_servers import ini_value  # noqa: E402
from instances_test import TIMEOUT, Desktop  # noqa: E402

TAOLIN_DB = os.path.join(LINUX_BUILD, "tools", "taolin-db", "taolin-db")
SETTINGS = os.path.join(INSTALL, "share", "taolinshe", "client.ini")
LOGIN_TITLE = "^Mirt System of management$"
ANNOUNCEMENT_TITLE = "^陶林社内部公告$"
NOTICE_TITLE = "^Mirt System$"
CONSOLE_TITLE = "^ ?$"  # an empty caption; X may be given a blank
ACCOUNT, PASSWORD = "admin", "admin123"  # tools/demo/MirtUser.csv, 12 sign-ins so far


class WineDesktop(Desktop):
    """The Xvfb desktop of the Linux road, with each program started by wine."""
    LAUNCHER = [WINE]

    def __init__(self):
        super().__init__()
        # Windows' Qt draws on its own platform, never on Linux's xcb or offscreen.
        self.env.pop("QT_QPA_PLATFORM", None)


class ClientRoadTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="taolin-windows-road-")
        self.demo = os.path.join(self.folder, "demo")
        subprocess.run(["bash", "-c", 'source "$0" && demo_prepare "$@"', os.path.join(SOURCE, "tools", "demo", "demo.sh"),
                        LINUX_BUILD, self.demo, SETTINGS], check=True, stdout=subprocess.DEVNULL)
        self.run_dir = os.path.join(self.demo, "run")
        shutil.copytree(os.path.join(INSTALL, "bin"), self.run_dir, dirs_exist_ok=True)
        self.program = os.path.join(self.run_dir, "taolin.exe")
        self.servers = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE, "tools", "demo", "demo_servers.py"), "--settings", SETTINGS,
             "--tree", self.demo, "--client-ini", os.path.join(self.run_dir, "client.ini")],
            stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.servers.stdout.readline().strip(), "ready", "the demo servers did not start")
        self.desktop = WineDesktop()

    def tearDown(self):
        self.desktop.close()
        self.servers.terminate()
        self.servers.wait()
        self.servers.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def db_tool(self, *args):
        password_file = os.path.join(self.folder, "password")
        with open(SETTINGS, encoding="utf-8") as settings, open(password_file, "w") as out:
            out.write(ini_value(settings.read(), "database", "password"))
        return subprocess.run([TAOLIN_DB, "--password-file", password_file, *args],
                              check=True, capture_output=True, text=True).stdout

    def tables(self, database):
        """Every table of the demo database as the Linux taolin-db exports it."""
        return {table: self.db_tool("export", database, table) for table in ("MirtUser", "ansa", "ansb")}

    def start(self):
        return self.desktop.start(self.program, cwd=tempfile.gettempdir())

    def wait_gone(self, title):
        deadline = time.monotonic() + TIMEOUT
        while self.desktop.xdotool("search", "--all", "--onlyvisible", "--name", title):
            if time.monotonic() > deadline:
                raise AssertionError(f"window {title} stayed")
            time.sleep(0.2)

    def test_start_sign_in_console_and_a_second_copy(self):
        package_database = os.path.join(self.demo, "data.mdb")
        started = time.monotonic()
        client = self.start()
        login = self.desktop.wait_window(client, LOGIN_TITLE)
        print(f"taolin.exe under wine: LoginWindow {time.monotonic() - started:.1f} s after the start",
              file=sys.stderr)
        written = os.path.join(self.run_dir, "data.mdb")
        with open(written, "rb") as fetched, open(package_database, "rb") as made:
            self.assertTrue(fetched.read() == made.read(), "data.mdb is not the database of the package")

        for text in (ACCOUNT, PASSWORD):  # Enter moves on to the password box, then signs in
            self.desktop.xdotool("windowfocus", "--sync", login)
            self.desktop.xdotool("type", "--delay", "20", text)
            self.desktop.xdotool("key", "--clearmodifiers", "Return")
        announcement = self.desktop.wait_window(client, ANNOUNCEMENT_TITLE)
        self.desktop.key(announcement, "Return")
        self.wait_gone(ANNOUNCEMENT_TITLE)
        self.wait_gone(LOGIN_TITLE)
        self.desktop.wait_window(client, CONSOLE_TITLE)

        before, after = self.tables(package_database), self.tables(written)
        self.assertEqual(after["ansa"], before["ansa"])
        self.assertEqual(after["ansb"], before["ansb"])
        rows = list(csv.reader(io.StringIO(after["MirtUser"])))
        expected = list(csv.reader(io.StringIO(before["MirtUser"])))
        for row in expected:
            if row[0] == ACCOUNT:
                row[-1] = str(int(row[-1]) + 1)
        self.assertEqual(rows, expected)
        self.db_tool("check", written)
        mdb_export = subprocess.run(["mdb-export", written, "MirtUser"], check=True, capture_output=True,
                                    text=True).stdout
        self.assertEqual(len(list(csv.reader(io.StringIO(mdb_export)))), len(rows))
        self.assertIn(ACCOUNT, mdb_export)

        second = self.start()
        notice = self.desktop.wait_window(second, NOTICE_TITLE)
        self.desktop.press(notice, 260, 150)
        self.assertEqual(second.wait(TIMEOUT), 0)
        self.assertIsNone(client.poll(), "the first copy ended too")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
