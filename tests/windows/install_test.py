#!/usr/bin/python3
"""The Windows installer (TaoLinShe-<version>-setup.exe) under wine, in a wine prefix of
the test's own, as a member installs, runs and removes the client.

- A silent install (/S) puts the install tree, byte for byte, into
  %LOCALAPPDATA%\\Programs\\TaoLinShe, a Start-menu entry "陶林社" that starts
  bin\\taolin.exe there with the icon, and the entry under the member's installed programs
  (HKCU) with the uninstaller in the installation folder. Its silent uninstall takes all
  of that away, folders included, and leaves the member's folder %LOCALAPPDATA%\\taolinshe
  as it was.
- A second install over the first leaves one installation, which one uninstall removes,
  all but a file the member put into it.
- The installed client, started from the path the Start-menu entry names, fetches the
  package of a loopback web server into %LOCALAPPDATA%\\taolinshe\\data.mdb, the member
  signs in and the console opens; nothing in the installation folder changes. While it
  runs the uninstaller gives up and removes nothing; once it has ended, the uninstall
  keeps the member's data.mdb.
- The portable zip holds the folder TaoLinShe/: the programs and DLLs of the install
  tree's bin/ and its client.ini beside them, byte for byte.

Run by tools/windows.sh:
  TAOLIN_WINDOWS_SETUP=<setup.exe> TAOLIN_WINDOWS_PORTABLE=<portable.zip>
  TAOLIN_WINDOWS_TREE=<install tree> TAOLIN_WINE=<wine64> TAOLIN_BUILD_DIR=<Linux build>
  TAOLIN_SOURCE_DIR=<source> install_test.py
The Linux build gives taolin-db and taolin-pkg, which make the package and read data.mdb.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
import instances_test  # noqa: E402
import sign_in_test  # noqa: E402
from shell_link import read_shortcut  # noqa: E402
from sign_in_test import LOGIN_TITLE, SignInRoad  # noqa: E402

SETUP = os.environ["TAOLIN_WINDOWS_SETUP"]
PORTABLE = os.environ["TAOLIN_WINDOWS_PORTABLE"]
TREE = os.environ["TAOLIN_WINDOWS_TREE"]  # the install tree both were made from
WINE = os.environ.get("TAOLIN_WINE", "/usr/lib/wine/wine64")
CONSOLE_TITLE = "^ $"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\TaoLinShe"
# A program's first start in a fresh wine prefix is slow (wine looks at the fonts), the
# more so on a loaded machine.
TIMEOUT = instances_test.TIMEOUT = sign_in_test.TIMEOUT = 120


class WinePrefix:
    """A wine prefix in a temporary folder, set up once, and what the tests ask of it."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="taolin-wine-")
        # No .NET or browser engine: wine would offer to install them. A Chinese system,
        # as the members have.
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                        LANG="zh_CN.UTF-8")
        self.env.pop("DISPLAY", None)
        try:
            self.wine("wineboot", "-i", timeout=10 * TIMEOUT)  # the prefix set up: minutes on a loaded machine
        except BaseException:
            self.close()
            raise
        self.local_app_data = self.windows_variable("LOCALAPPDATA")
        self.install_dir = self.local_app_data + r"\Programs\TaoLinShe"
        self.program = self.install_dir + r"\bin\taolin.exe"
        start_menu = self.windows_variable("APPDATA") + r"\Microsoft\Windows\Start Menu\Programs"
        self.shortcut = os.path.join(self.unix_path(start_menu), "陶林社.lnk")
        self.members_folder = self.unix_path(self.local_app_data + r"\taolinshe")
        export = os.path.join(self.path, "key.reg")
        self.export_file = (export, self.wine("winepath", "-w", export).stdout.strip())

    def close(self):
        subprocess.run([os.path.join(os.path.dirname(WINE), "wineserver"), "-k"], env=self.env)
        shutil.rmtree(self.path, ignore_errors=True)

    def wine(self, *args, check=True, timeout=TIMEOUT):
        # Its messages come in the Chinese system's code page; only ASCII is read from them.
        done = subprocess.run([WINE, *args], env=self.env, capture_output=True, encoding="utf-8", errors="replace",
                              timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"wine {' '.join(args)} ended with {done.returncode}:\n{done.stdout}{done.stderr}")
        return done

    def windows_variable(self, name):
        return self.wine("cmd", "/c", f"echo %{name}%").stdout.strip()

    def unix_path(self, windows_path):
        return self.wine("winepath", "-u", windows_path).stdout.strip()

    def registry_values(self, key):
        """The text values of the registry key by name; None when the key is missing. Read
        from the key's export (UTF-16), as the console would turn Chinese into "?"."""
        if self.wine("reg", "export", key, self.export_file[1], "/y", check=False).returncode != 0:
            return None
        with open(self.export_file[0], encoding="utf-16") as exported:
            lines = exported.read().splitlines()
        os.remove(self.export_file[0])
        text_value = re.compile(r'"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"')
        unescape = re.compile(r"\\(.)")
        return {unescape.sub(r"\1", name): unescape.sub(r"\1", value)
                for name, value in (m.groups() for m in map(text_value.fullmatch, lines) if m)}

    def install(self):
        self.wine(SETUP, "/S")

    def uninstall(self):
        """The uninstall the installed programs' list runs silently, waited for: the
        uninstaller copies itself out of the folder it removes and ends at once, so the
        entry's going away is the sign that it is done (it goes last)."""
        command = re.fullmatch(r'"([^"]+)" (.*)', self.registry_values(UNINSTALL_KEY)["QuietUninstallString"])
        self.wine(command[1], *command[2].split())
        deadline = time.monotonic() + TIMEOUT
        while self.registry_values(UNINSTALL_KEY) is not None:
            if time.monotonic() > deadline:
                raise AssertionError("the uninstaller did not finish")
            time.sleep(0.5)


PREFIX = None


def setUpModule():
    global PREFIX
    PREFIX = WinePrefix()


def tearDownModule():
    if PREFIX:
        PREFIX.close()


def files_under(folder):
    """Every file below folder with its size and time of change, by path."""
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            stat = os.stat(path)
            found[os.path.relpath(path, folder)] = (stat.st_size, stat.st_mtime_ns)
    return found


class InstallerTest(unittest.TestCase):
    def setUp(self):
        self.install_dir = PREFIX.unix_path(PREFIX.install_dir)
        # The member's folder as an earlier client left it.
        os.makedirs(PREFIX.members_folder, exist_ok=True)
        self.members_file = os.path.join(PREFIX.members_folder, "data.mdb")
        with open(self.members_file, "wb") as out:
            out.write(b"the member's")

    def tearDown(self):
        shutil.rmtree(PREFIX.members_folder, ignore_errors=True)

    def assert_removed(self):
        self.assertIsNone(PREFIX.registry_values(UNINSTALL_KEY))
        self.assertFalse(os.path.exists(PREFIX.shortcut))
        self.assertFalse(os.path.exists(self.install_dir), sorted(files_under(self.install_dir)))
        with open(self.members_file, "rb") as kept:
            self.assertEqual(kept.read(), b"the member's")

    def test_silent_install_and_uninstall(self):
        PREFIX.install()
        installed = files_under(self.install_dir)
        self.assertEqual(sorted(installed), sorted([*files_under(TREE), "uninstall.exe", "taolinshe.ico"]))
        for name in files_under(TREE):
            with open(os.path.join(TREE, name), "rb") as built, open(os.path.join(self.install_dir, name), "rb") as copy:
                self.assertTrue(built.read() == copy.read(), name)

        entry = PREFIX.registry_values(UNINSTALL_KEY)
        self.assertEqual(entry["DisplayName"], "陶林社")
        self.assertEqual(entry["InstallLocation"], PREFIX.install_dir)
        self.assertEqual(entry["UninstallString"], f'"{PREFIX.install_dir}\\uninstall.exe"')
        self.assertEqual(entry["QuietUninstallString"], f'"{PREFIX.install_dir}\\uninstall.exe" /S')
        self.assertEqual(entry["DisplayIcon"], PREFIX.install_dir + r"\taolinshe.ico")
        self.assertRegex(entry["DisplayVersion"], r"^\d+(\.\d+)+$")

        with open(PREFIX.shortcut, "rb") as link:
            shortcut = read_shortcut(link.read())
        self.assertEqual(shortcut["target"].lower(), PREFIX.program.lower())
        self.assertEqual(shortcut["working_dir"], PREFIX.install_dir + r"\bin")
        self.assertEqual(shortcut["icon_location"], PREFIX.install_dir + r"\taolinshe.ico")

        PREFIX.uninstall()
        self.assert_removed()

    def test_second_install_over_the_first_and_a_file_of_the_members(self):
        PREFIX.install()
        installed = files_under(self.install_dir)
        PREFIX.install()
        self.assertEqual(sorted(files_under(self.install_dir)), sorted(installed))
        # A file the member put there stays, with its folder; all else goes.
        with open(os.path.join(self.install_dir, "bin", "notes.txt"), "w") as notes:
            notes.write("mine")
        PREFIX.uninstall()
        self.assertEqual(list(files_under(self.install_dir)), [os.path.join("bin", "notes.txt")])
        shutil.rmtree(self.install_dir)
        self.assert_removed()


class PortableZipTest(unittest.TestCase):
    def test_folder_of_the_programs_with_client_ini_beside_them(self):
        expected = {"TaoLinShe/" + name.replace(os.sep, "/"): os.path.join(TREE, "bin", name)
                    for name in files_under(os.path.join(TREE, "bin"))}
        expected["TaoLinShe/client.ini"] = os.path.join(TREE, "share", "taolinshe", "client.ini")
        with zipfile.ZipFile(PORTABLE) as portable:
            files = [name for name in portable.namelist() if not name.endswith("/")]
            self.assertEqual(sorted(files), sorted(expected))
            for name, source in expected.items():
                with open(source, "rb") as built:
                    self.assertTrue(portable.read(name) == built.read(), name)


class InstalledClientTest(SignInRoad):
    def place_client(self):
        PREFIX.install()
        with open(PREFIX.shortcut, "rb") as link:
            target = read_shortcut(link.read())["target"]
        self.install_dir = PREFIX.unix_path(PREFIX.install_dir)
        self.run_dir = PREFIX.members_folder
        # What the entry starts, as wine starts a Windows program; exec keeps the process,
        # whose windows the test finds by its id.
        program = os.path.join(self.folder, "from-start-menu")
        with open(program, "w") as out:
            out.write(f"#!/bin/sh\nexec {shlex.quote(WINE)} {shlex.quote(target)}\n")
        os.chmod(program, 0o755)
        # The installation's default settings, pointed at the test's servers.
        return program, os.path.join(self.install_dir, "share", "taolinshe", "client.ini")

    def setUp(self):
        super().setUp()
        env = self.desktop.env
        env.pop("QT_QPA_PLATFORM")  # the Windows build has its own platform plugin
        env.update({name: PREFIX.env[name] for name in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "LANG")})

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(PREFIX.members_folder, ignore_errors=True)
        if PREFIX.registry_values(UNINSTALL_KEY) is not None:
            PREFIX.uninstall()

    def test_installed_client_runs_in_the_members_folder(self):
        installed = files_under(self.install_dir)
        self.sign_in(self.start_at_login(), "alice", "alice123")
        self.wait_gone(LOGIN_TITLE)
        self.desktop.wait_window(self.client, CONSOLE_TITLE)
        self.assertEqual(self.sign_in_count(), "4")
        self.assertEqual(files_under(self.install_dir), installed, "the client wrote into its program folder")

        # Run in place (_?=), the uninstaller's result is its own: it gives up at once.
        uninstaller = PREFIX.install_dir + r"\uninstall.exe"
        self.assertNotEqual(PREFIX.wine(uninstaller, "/S", "_?=" + PREFIX.install_dir, check=False).returncode, 0)
        self.assertEqual(files_under(self.install_dir), installed)
        self.assertIsNotNone(PREFIX.registry_values(UNINSTALL_KEY))

        self.client.kill()
        self.client.wait()
        PREFIX.uninstall()
        self.assertFalse(os.path.exists(self.install_dir))
        self.assertFalse(os.path.exists(PREFIX.shortcut))
        self.assertEqual(self.sign_in_count(), "4")  # data.mdb kept


if __name__ == "__main__":
    instances_test.main()
