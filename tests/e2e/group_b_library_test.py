#!/usr/bin/python3
"""The group B road of the built client: a group B member signs in, opens "B 组成员控制台",
lists the internal file library of a local FTP server and downloads a file whose name the
server gives in GBK; the saved bytes are the server's.

The client is pressed with xdotool at the places its layout gives the controls; the
pop-up menu and the save dialog are answered with the keyboard.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instances_test import TIMEOUT, main  # noqa: E402
from sign_in_test import MainFtpRoad  # noqa: E402

MEMBERS = ("登陆帐号,密码,级别,姓名,所属部门,岗位权限,登陆次数\n"
           '"bob","bob123","组员","王博","b","成员",0\n')
LIBRARY_FILE = "会议记录.txt".encode("gbk")
LIBRARY_BYTES = bytes(range(256)) * 40 + "陶林社".encode("gbk")
SETTINGS = "[Setup]\r\nupdata=true\r\nhaveinf=false\r\nnoinf=false\r\n"

# Places in the windows' own coordinates, from their layouts.
CONSOLE_GROUP_B = (140, 363)     # ConsoleWindow "B 组成员控制台"
LIBRARY_ENTRY = (145, 177)       # GroupBConsoleWindow "内部文件下载"
FETCH_LISTING = (690, 356)       # "获取文件列表"
FIRST_ROW = (380, 82)            # the first row of the list, under its header


class GroupBLibraryTest(MainFtpRoad):
    MEMBERS = MEMBERS

    def fill_ftp_tree(self):
        inner = os.path.join(self.ftp_root, "WEB", "inner").encode()
        os.makedirs(inner)
        os.makedirs(os.path.join(inner, b"archive"))
        with open(os.path.join(inner, LIBRARY_FILE), "wb") as out:
            out.write(LIBRARY_BYTES)
        with open(os.path.join(self.ftp_root, "WEB", "setup_files.ini"), "w", encoding="gbk") as out:
            out.write(SETTINGS)

    def visible_windows(self):
        return self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid", str(self.client.pid))

    def wait_window_of_size(self, width, height):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            for window in self.visible_windows():
                geometry = subprocess.run(["xdotool", "getwindowgeometry", window], env=self.desktop.env,
                                          capture_output=True, text=True).stdout
                if f"Geometry: {width}x{height}" in geometry:
                    return window
            time.sleep(0.2)
        raise AssertionError(f"no {width}x{height} window showed")

    def wait_new_window(self, shown):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if set(self.visible_windows()) - shown:
                return
            time.sleep(0.2)
        raise AssertionError("the pop-up menu did not show")

    def click(self, window, place, button="1"):
        self.desktop.xdotool("mousemove", "--window", window, str(place[0]), str(place[1]))
        self.desktop.xdotool("click", button)

    def test_group_b_member_lists_and_downloads_a_library_file(self):
        login = self.start_at_login()
        self.type_into(login, "bob")
        self.type_into(login, "bob123")
        self.wait_gone("^Mirt System of management$")
        console = self.wait_window_of_size(1000, 600)
        time.sleep(1.0)  # the server check runs half a second after the console opens
        self.click(console, CONSOLE_GROUP_B)
        group_b = self.wait_window_of_size(752, 424)
        self.click(group_b, LIBRARY_ENTRY)
        self.click(group_b, FETCH_LISTING)
        time.sleep(2.0)  # the listing; the window takes no input meanwhile
        shown = set(self.visible_windows())
        self.click(group_b, FIRST_ROW, button="3")  # selects the row and pops the menu up
        self.wait_new_window(shown)
        self.desktop.xdotool("key", "Down", "Return")
        dialog = self.desktop.wait_window(self.client, "^您想将文件导出的哪里？$")
        target = os.path.join(self.folder, "saved.txt")
        self.desktop.xdotool("windowfocus", "--sync", dialog)
        self.desktop.xdotool("key", "ctrl+a")
        self.desktop.xdotool("type", "--delay", "20", target)
        self.desktop.xdotool("key", "Return")
        box = self.desktop.wait_window(self.client, "^Mirt Tessel TaoLinShe$")
        with open(target, "rb") as saved:
            self.assertEqual(saved.read(), LIBRARY_BYTES)
        self.desktop.key(box, "Return")
        self.assertIsNone(self.client.poll())


if __name__ == "__main__":
    main()
