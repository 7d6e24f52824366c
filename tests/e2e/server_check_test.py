#!/usr/bin/python3
"""The sign-in server check and the announcement editor on the built client, with a
local web server (package and probe page) and a local main FTP server holding
WEB/setup_files.ini.

- A member signs in while the server's updata is "TRUE": the refusal box, then the
  shutdown notice; a press on it ends the client with exit code 0.
- An administrator publishes an announcement through the administration panel; the
  server file holds it, and at the next sign-in (another member, "重新登录") it is shown
  in the box "陶林社内部公告". The same against a main server that refuses to rename
  onto an existing file, as Windows servers do; no temporary file stays on it.
- The server holds garbage where the settings file belongs: a member with the local copy
  of an earlier sign-in signs in and stays; the local copy is kept byte for byte and its
  announcement shows.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from instances_test import main  # noqa: E402
from sign_in_test import SOURCE, MainFtpRoad  # noqa: E402

MEMBERS = ("登陆帐号,密码,级别,姓名,所属部门,岗位权限,登陆次数\n"
           '"admin","admin123","社长","陈林","com","全部",0\n'
           '"alice","alice123","组长","李安","a","成员",3\n')
CONSOLE_TITLE = "^ $"  # an empty caption, which the window manager is given as a blank
CONSOLE_ENTRY_INTERNAL = (140, 101)     # 内部管理
CONSOLE_ENTRY_SIGN_IN_AGAIN = (140, 508)  # 重新登录
PANEL_ENTRY_ANNOUNCEMENT = (397, 129)   # 发布公告
EDITOR_TEXT = (300, 180)
EDITOR_PUBLISH = (461, 340)             # 发布
EDITOR_QUIT = (552, 340)                # 退出


def settings_file(updata, haveinf="false", theinf=""):
    return (f"[Setup]\r\nupdata={updata}\r\nhaveinf={haveinf}\r\ntheinf={theinf}\r\nnoinf=false\r\n").encode("gbk")


class ServerCheckRoad(MainFtpRoad):
    MEMBERS = MEMBERS

    def write_server_settings(self, content):
        with open(os.path.join(self.ftp_root, "WEB", "setup_files.ini"), "wb") as out:
            out.write(content)

    def answer_box(self, title):
        box = self.desktop.wait_window(self.client, title)
        self.desktop.key(box, "Return")
        self.wait_gone(title)


class VersionLockTest(ServerCheckRoad):
    def test_outdated_client_is_refused_to_a_member(self):
        self.write_server_settings(settings_file("TRUE"))
        self.sign_in(self.start_at_login(), "alice", "alice123")
        self.answer_box("^Mirt Tessel TaoLinShe - 强制更新警告$")
        notice = self.desktop.wait_window(self.client, "^Mirt System$")
        self.desktop.press(notice, 260, 150)
        self.assertEqual(self.client.wait(30), 0)


class AnnouncementTest(ServerCheckRoad):
    def test_published_announcement_shows_at_the_next_sign_in(self):
        self.write_server_settings(settings_file("true"))
        self.sign_in(self.start_at_login(), "admin", "admin123")
        console = self.desktop.wait_window(self.client, CONSOLE_TITLE)
        # Clicks and keys made while a transfer runs are dropped: the sign-in's server check
        # comes first (its last transfer is the settings file).
        self.wait_ftp_command(r"RETR .*setup_files\.ini$")
        self.desktop.press(console, *CONSOLE_ENTRY_INTERNAL)
        panel = self.desktop.wait_window(self.client, "^Mirt Time Tool$")
        self.desktop.press(panel, *PANEL_ENTRY_ANNOUNCEMENT)
        editor = self.desktop.wait_window(self.client, "^Mirt System of management$")
        self.desktop.press(editor, *EDITOR_TEXT)
        self.desktop.xdotool("type", "--delay", "20", "Meeting on Saturday")
        self.desktop.press(editor, *EDITOR_PUBLISH)
        box = self.desktop.wait_window(self.client, "^Mirt Tessel TaoLinShe$")
        with open(os.path.join(self.ftp_root, "WEB", "setup_files.ini"), "rb") as server_copy:
            self.assertEqual(server_copy.read(), settings_file("true", "true", "Meeting on Saturday"))
        self.assertEqual(os.listdir(os.path.join(self.ftp_root, "WEB")), ["setup_files.ini"])
        self.desktop.key(box, "Return")
        self.wait_gone("^Mirt Tessel TaoLinShe$")
        self.desktop.press(editor, *EDITOR_QUIT)
        self.wait_gone("^Mirt System of management$")

        self.desktop.press(console, *CONSOLE_ENTRY_SIGN_IN_AGAIN)
        login = self.desktop.wait_window(self.client, "^Mirt System of management$")
        self.sign_in(login, "alice", "alice123")
        self.desktop.wait_window(self.client, "^陶林社内部公告$")
        self.assertIsNone(self.client.poll())

    def test_garbage_on_the_server_keeps_the_local_copy(self):
        self.write_server_settings(b"<html>\0\xff garbage, no settings</html>\r\n" * 1000)
        local = settings_file("true", "true", "上次的公告")
        with open(os.path.join(self.run_dir, "setup_files.ini"), "wb") as out:
            out.write(local)
        self.sign_in(self.start_at_login(), "alice", "alice123")
        self.answer_box("^陶林社内部公告$")
        self.desktop.wait_window(self.client, CONSOLE_TITLE)
        self.assertIsNone(self.client.poll())
        with open(os.path.join(self.run_dir, "setup_files.ini"), "rb") as kept:
            self.assertEqual(kept.read(), local)


class WindowsServerAnnouncementTest(AnnouncementTest):
    FTP_SERVER = os.path.join(SOURCE, "tests", "support", "ftp_rename_server.py")
    FTP_SERVER_ARGUMENTS = ("--rename", "windows")


if __name__ == "__main__":
    main()
