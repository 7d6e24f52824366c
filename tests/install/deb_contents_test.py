#!/usr/bin/python3
"""The Debian package of this build (made into deb/ by the install.deb test): the three
executables in /usr/bin with their manual pages, the menu entry (valid for desktop-file-validate), the icon at
every size and as SVG, the default client.ini the build wrote (readable by the member who
runs the client), the documents, and the dependencies beside the computed ones.
"""
import glob
import os
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = os.environ["TAOLIN_BUILD_DIR"]


def the_package():
    """The one .deb in deb/ of the build."""
    found = glob.glob(os.path.join(BUILD, "deb", "*.deb"))
    if len(found) != 1:
        raise AssertionError(f"expected one package in {BUILD}/deb, found {found}")
    return found[0]


class DebContentsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = the_package()
        listing = subprocess.run(["dpkg-deb", "-c", cls.deb], check=True, capture_output=True, text=True).stdout
        # -rwxr-xr-x root/root  123 2026-12-13 10:00 ./usr/bin/taolin
        cls.entries = {}
        for line in listing.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            cls.entries[path.removeprefix(".")] = (mode, owner)
        cls.root = tempfile.TemporaryDirectory(prefix="taolin-deb-")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root.name], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.root.cleanup()

    def assertEntry(self, path, mode):
        self.assertIn(path, self.entries)
        self.assertEqual(self.entries[path], (mode, "root/root"), path)

    def test_executables_in_bin(self):
        for name in ("taolin", "taolin-db", "taolin-pkg"):
            self.assertEntry(f"/usr/bin/{name}", "-rwxr-xr-x")

    def test_menu_entry_is_valid(self):
        desktop = "/usr/share/applications/taolinshe.desktop"
        self.assertEntry(desktop, "-rw-r--r--")
        check = subprocess.run(["desktop-file-validate", self.root.name + desktop], capture_output=True, text=True)
        self.assertEqual((check.returncode, check.stdout), (0, ""))
        with open(self.root.name + desktop, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for expected in ("Name=陶林社", "Exec=taolin", "Icon=taolinshe", "Categories=Office;"):
            self.assertIn(expected, lines)
        self.assertTrue(any(line.startswith("Comment=") for line in lines))
        self.assertTrue(any(line.startswith("Comment[zh_CN]=") for line in lines))

    def test_icon_at_every_size_and_as_svg(self):
        for size in (48, 64, 128, 256):
            path = f"/usr/share/icons/hicolor/{size}x{size}/apps/taolinshe.png"
            self.assertEntry(path, "-rw-r--r--")
            with open(self.root.name + path, "rb") as f:
                head = f.read(24)
            self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n", path)
            self.assertEqual(struct.unpack(">II", head[16:24]), (size, size), path)
        svg = "/usr/share/icons/hicolor/scalable/apps/taolinshe.svg"
        self.assertEntry(svg, "-rw-r--r--")
        self.assertEqual(ElementTree.parse(self.root.name + svg).getroot().tag, "{http://www.w3.org/2000/svg}svg")

    def test_default_client_ini_is_the_builds(self):
        path = "/usr/share/taolinshe/client.ini"
        self.assertEntry(path, "-rw-r--r--")
        with open(self.root.name + path, "rb") as installed, open(os.path.join(BUILD, "src", "client.ini"), "rb") as built:
            self.assertEqual(installed.read(), built.read())

    def test_documents(self):
        for name in ("copyright", "changelog.Debian.gz", "README.md", "docs/client-ini.md", "docs/install.md"):
            self.assertEntry(f"/usr/share/doc/taolinshe/{name}", "-rw-r--r--")

    def test_manual_pages(self):
        for name in ("taolin", "taolin-db", "taolin-pkg"):
            self.assertEntry(f"/usr/share/man/man1/{name}.1.gz", "-rw-r--r--")

    def test_directories_are_plain(self):
        directories = {path: entry for path, entry in self.entries.items() if entry[0].startswith("d")}
        self.assertTrue(directories)
        for path, entry in directories.items():
            self.assertEqual(entry, ("drwxr-xr-x", "root/root"), path)

    def test_dependencies(self):
        depends = subprocess.run(["dpkg-deb", "-f", self.deb, "Depends"], check=True, capture_output=True,
                                 text=True).stdout
        names = {alternative.split()[0] for alternative in depends.replace("|", ",").split(",") if alternative.strip()}
        # Beside the libraries dpkg-shlibdeps finds: the look's fonts and Qt's Chinese texts.
        for name in ("fonts-wqy-microhei", "fonts-dejavu-core", "qt6-translations-l10n",
                     "libqt6widgets6", "libcurl4", "zlib1g"):
            self.assertIn(name, names)


if __name__ == "__main__":
    unittest.main()
