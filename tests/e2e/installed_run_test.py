#!/usr/bin/python3
"""The client as its Debian package installs it: the package of this build (made by the
install.deb test) is unpacked with dpkg-deb -x into a temporary root, and the client is
started from its usr/bin with HOME and the XDG folders in a temporary folder.

- The first start makes ~/.local/share/taolinshe with mode 0700, reads the installed
  default usr/share/taolinshe/client.ini, fetches the package into that folder's data.mdb,
  and the member signs in; nothing is written beside the executable.
- A second start finds the same folder: with the installed default gone and a client.ini
  of the member's own there, it fetches into it again and the member signs in.
- The installed taolin-pkg reads its key from the installed default too.
"""
import os
import stat
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "install"))
from deb_contents_test import the_package  # noqa: E402
from instances_test import main  # noqa: E402
from sign_in_test import LOGIN_TITLE, SignInRoad  # noqa: E402

SYSTEM_SETTINGS = "/etc/taolinshe/client.ini"


class InstalledRunTest(SignInRoad):
    def place_client(self):
        root = os.path.join(self.folder, "root")
        subprocess.run(["dpkg-deb", "-x", the_package(), root], check=True)
        self.bin = os.path.join(root, "usr", "bin")
        # A name of its own, so that clients started elsewhere on the machine do not
        # count as copies; it stays in the installed tree.
        program = os.path.join(self.bin, f"taolin-{os.getpid()}")
        os.rename(os.path.join(self.bin, "taolin"), program)
        self.home = os.path.join(self.folder, "home")
        os.makedirs(self.home)
        self.run_dir = os.path.join(self.home, ".local", "share", "taolinshe")
        self.installed_settings = os.path.join(root, "usr", "share", "taolinshe", "client.ini")
        return program, self.installed_settings

    def setUp(self):
        if os.path.exists(SYSTEM_SETTINGS):
            self.skipTest(f"{SYSTEM_SETTINGS} of this machine would count before the installed default")
        super().setUp()
        env = self.desktop.env
        env.pop("XDG_DATA_HOME", None)  # the default, ~/.local/share
        env["HOME"] = self.home
        for name, folder in (("XDG_CONFIG_HOME", ".config"), ("XDG_CACHE_HOME", ".cache"), ("XDG_RUNTIME_DIR", "run")):
            env[name] = os.path.join(self.home, folder)
            os.makedirs(env[name], mode=0o700)

    def test_package_tool_reads_the_installed_default(self):
        package = os.path.join(self.web, "res", "public", "winapp", "data.zip")
        info = subprocess.run([os.path.join(self.bin, "taolin-pkg"), "info", package], capture_output=True, text=True)
        self.assertEqual(info.returncode, 0, info.stderr)

    def test_runs_in_the_members_folder_and_finds_it_again(self):
        beside = sorted(os.listdir(self.bin))
        self.sign_in(self.start_at_login(), "alice", "alice123")
        self.wait_gone(LOGIN_TITLE)
        self.assertEqual(stat.S_IMODE(os.stat(self.run_dir).st_mode), 0o700)
        self.assertEqual(self.sign_in_count(), "4")
        self.assertEqual(sorted(os.listdir(self.bin)), beside, "the client wrote beside its executable")
        self.client.kill()
        self.client.wait()

        os.rename(self.installed_settings, os.path.join(self.run_dir, "client.ini"))
        os.remove(os.path.join(self.run_dir, "data.mdb"))
        self.sign_in(self.start_at_login(), "alice", "alice123")
        self.wait_gone(LOGIN_TITLE)
        self.assertEqual(self.sign_in_count(), "4")
        self.assertEqual(os.listdir(os.path.dirname(self.run_dir)), ["taolinshe"])
        self.assertEqual(sorted(os.listdir(self.bin)), beside)


if __name__ == "__main__":
    main()
