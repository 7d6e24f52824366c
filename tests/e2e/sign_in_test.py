#!/usr/bin/python3
"""The sign-in road of the built client: the start-up fetch takes a package of a data.mdb
the engine made from a local web server, and the member signs in by keyboard.

- Account, Enter, password, Enter: LoginWindow goes, the client runs on, and the
  member's sign-in count in the run directory's data.mdb is one higher.
- Four wrong passwords: three "密码错误" boxes, then "严重的安全警告", and the client
  ends with exit code 0.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instances_test import CLIENT, TIMEOUT, Desktop, main  # noqa: E402

BUILD = os.environ["TAOLIN_BUILD_DIR"]
SOURCE = os.environ["TAOLIN_SOURCE_DIR"]
TAOLIN_DB = os.path.join(BUILD, "tools", "taolin-db", "taolin-db")
TAOLIN_PKG = os.path.join(BUILD, "tools", "taolin-pkg", "taolin-pkg")
HTTP_SERVER = os.path.join(SOURCE, "tests", "support", "http_server.py")
FTP_SERVER = os.path.join(SOURCE, "tests", "support", "ftp_server.py")
LOGIN_TITLE = "^Mirt System of management$"
DATABASE_PASSWORD = "e2e-db-secret"
MEMBERS = ("登陆帐号,密码,级别,姓名,所属部门,岗位权限,登陆次数\n"
           '"alice","alice123","组长","李安","a","成员",3\n')


class SignInRoad(unittest.TestCase):
    """A run folder with the client, its client.ini and a web server offering a package of
    the members in MEMBERS. The main FTP server is main_ftp_host(); by default nothing
    answers there, so the server check finds no FTP server."""
    MEMBERS = MEMBERS

    def main_ftp_host(self):
        return "127.0.0.1:1"

    def place_client(self):
        """Puts the client where it runs; sets self.run_dir, and gives the path of the
        program and of the client.ini it reads. Here: a portable run folder."""
        self.run_dir = os.path.join(self.folder, "run")
        os.makedirs(self.run_dir)
        program = os.path.join(self.run_dir, f"taolin-{os.getpid()}")
        shutil.copy2(CLIENT, program)
        return program, os.path.join(self.run_dir, "client.ini")

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="taolin-e2e-")
        self.web = os.path.join(self.folder, "web")
        os.makedirs(os.path.join(self.web, "res", "public", "winapp"))
        self.program, self.settings = self.place_client()
        self.web_server = subprocess.Popen(["/usr/bin/python3", HTTP_SERVER, "--root", self.web],
                                           stdout=subprocess.PIPE, text=True)
        port = self.web_server.stdout.readline().strip()
        with open(self.settings, "w") as ini:
            ini.write(f"[package]\nhost=127.0.0.1:{port}\nkey=e2e-package-key\n"
                      f"[probe]\nurl=http://127.0.0.1:{port}/\n"
                      f"[mainFtp]\nhost={self.main_ftp_host()}\naccount=main\npassword=main-pass\n"
                      "[testFtp]\nhost=127.0.0.1:1\naccount=a\npassword=b\n"
                      f"[database]\npassword={DATABASE_PASSWORD}\n")
        self.make_package()
        self.desktop = Desktop()
        self.client = None

    def tearDown(self):
        self.desktop.close()
        self.web_server.terminate()
        self.web_server.wait()
        self.web_server.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def db_tool(self, *args):
        password_file = os.path.join(self.folder, "password")
        with open(password_file, "w") as out:
            out.write(DATABASE_PASSWORD)
        return subprocess.run([TAOLIN_DB, "--password-file", password_file, *args],
                              check=True, capture_output=True, text=True).stdout

    def make_package(self):
        database = os.path.join(self.folder, "data.mdb")
        members = os.path.join(self.folder, "MirtUser.csv")
        with open(members, "w") as out:
            out.write(self.MEMBERS)
        self.db_tool("create", database, "--schema", os.path.join(SOURCE, "tools", "demo", "schema.sql"))
        self.db_tool("import", database, "MirtUser", members)
        subprocess.run([TAOLIN_PKG, "--settings", self.settings, "encode", database,
                        os.path.join(self.web, "res", "public", "winapp", "data.zip")],
                       check=True, capture_output=True)

    def start_at_login(self):
        self.client = self.desktop.start(self.program, cwd=tempfile.gettempdir())
        return self.desktop.wait_window(self.client, LOGIN_TITLE)

    def type_into(self, window, text, then="Return"):
        self.desktop.xdotool("windowfocus", "--sync", window)
        self.desktop.xdotool("type", "--delay", "20", text)
        self.desktop.xdotool("key", "--clearmodifiers", then)

    def sign_in(self, login, account, password):
        """Account, Enter, password, Enter in LoginWindow."""
        self.type_into(login, account)   # Enter moves on to the password box
        self.type_into(login, password)  # Enter signs in

    def sign_in_count(self):
        """The sign-in count of the first member in the run folder's data.mdb."""
        rows = self.db_tool("export", os.path.join(self.run_dir, "data.mdb"), "MirtUser").splitlines()
        return rows[1].split(",")[-1]

    def wait_gone(self, title):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if not self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.client.pid),
                                        "--name", title):
                return
            time.sleep(0.2)
        raise AssertionError(f"window {title} stayed")


class MainFtpRoad(SignInRoad):
    """SignInRoad with a real main FTP server (account main) over a temporary tree that holds
    WEB/; fill_ftp_tree() adds files before the server starts. FTP_SERVER is the server's
    script in tests/support, which takes ftp_server.py's arguments and FTP_SERVER_ARGUMENTS."""
    FTP_SERVER = FTP_SERVER
    FTP_SERVER_ARGUMENTS = ()

    def fill_ftp_tree(self):
        pass

    def setUp(self):
        self.ftp_root = tempfile.mkdtemp(prefix="taolin-e2e-ftp-")
        os.makedirs(os.path.join(self.ftp_root, "WEB"))
        self.fill_ftp_tree()
        self.ftp_log = self.ftp_root + ".log"
        self.ftp_server = subprocess.Popen(["/usr/bin/python3", self.FTP_SERVER, "--user", f"main:main-pass:{self.ftp_root}",
                                            "--log", self.ftp_log, *self.FTP_SERVER_ARGUMENTS],
                                           stdout=subprocess.PIPE, text=True)
        self.ftp_port = self.ftp_server.stdout.readline().strip()
        super().setUp()

    def tearDown(self):
        super().tearDown()
        self.ftp_server.terminate()
        self.ftp_server.wait()
        self.ftp_server.stdout.close()
        shutil.rmtree(self.ftp_root, ignore_errors=True)
        if os.path.exists(self.ftp_log):
            os.remove(self.ftp_log)

    def main_ftp_host(self):
        return f"127.0.0.1:{self.ftp_port}"

    def wait_ftp_command(self, pattern):
        """Waits until the server has received a command line that matches the regular
        expression pattern."""
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if os.path.exists(self.ftp_log):
                with open(self.ftp_log, encoding="latin-1") as log:
                    if any(re.match(pattern, line) for line in log):
                        return
            time.sleep(0.2)
        raise AssertionError(f"the FTP server got no command like {pattern}")


class SignInTest(SignInRoad):
    def test_sign_in_by_keyboard_counts_the_sign_in(self):
        self.sign_in(self.start_at_login(), "alice", "alice123")
        self.wait_gone(LOGIN_TITLE)
        self.assertIsNone(self.client.poll(), "the client ended instead of opening the console")
        self.assertEqual(self.sign_in_count(), "4")

    def test_fourth_wrong_password_ends_the_client(self):
        login = self.start_at_login()
        self.type_into(login, "alice")
        self.type_into(login, "wrong")
        for title in ("^密码错误$", "^密码错误$", "^密码错误$", "^严重的安全警告$"):
            box = self.desktop.wait_window(self.client, title)
            self.desktop.key(box, "Return")
            if title != "^严重的安全警告$":
                self.wait_gone(title)
                self.desktop.key(login, "Return")  # the password box keeps its text
        self.assertEqual(self.client.wait(TIMEOUT), 0)


if __name__ == "__main__":
    main()
