#!/usr/bin/python3
"""ftp_server.py renaming as other kinds of server do. Takes every argument of
ftp_server.py, and some of its own:

    --rename windows     RNTO onto an existing file is refused as Windows servers (IIS FTP,
                         FileZilla Server) refuse it: "550 Cannot create a file when that
                         file already exists." Unix servers replace the file instead.
    --rename close-421   RNFR is answered "421 Service not available, closing control
                         connection." and the connection is closed, as by a server that
                         shuts down.

    --after-dele 421|drop|silent  (with --rename windows)
                         once a DELE has removed a file, the next RNTO fails as a server
                         or a network may fail at that moment: answered 421 and the
                         connection closed; the connection closed without a word; or
                         never answered, nor anything after it on that connection. The
                         rename is not made.
    --after-dele-times N how many RNTO after a DELE fail so, on any connection (default 1);
                         later ones are served as usual.

An account without the rename right is ftp_server.py with --perm (no "f"): its RNFR is
refused with "550 Not enough privileges.".
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ftp_server  # noqa: E402


def renaming(make_handler, rule, after_dele, after_dele_times):
    # Shared by every connection: the server runs them all on one thread.
    failing = {"armed": False, "left": after_dele_times}

    def make(*args, **kwargs):
        base = make_handler(*args, **kwargs)

        class WindowsRename(base):
            def ftp_DELE(self, path):
                removed = super().ftp_DELE(path)
                if removed is not None and after_dele:
                    failing["armed"] = True
                return removed

            def ftp_RNTO(self, path):
                if self._rnfr and self.fs.lexists(path):
                    self._rnfr = None
                    self.respond("550 Cannot create a file when that file already exists.")
                    return None
                if self._rnfr and failing["armed"] and failing["left"] > 0:
                    failing["left"] -= 1
                    self._rnfr = None
                    self.fail_rename()
                    return None
                return super().ftp_RNTO(path)

            def fail_rename(self):
                if after_dele == "421":
                    self.respond("421 Service not available, closing control connection.")
                    self.close_when_done()
                elif after_dele == "drop":
                    self.close()
                else:
                    self.forgotten = True

        class Closes421AtRename(base):
            def ftp_RNFR(self, path):
                self.respond("421 Service not available, closing control connection.")
                self.close_when_done()

        return WindowsRename if rule == "windows" else Closes421AtRename

    return make


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--rename", choices=["windows", "close-421"], required=True)
    parser.add_argument("--after-dele", choices=["421", "drop", "silent"])
    parser.add_argument("--after-dele-times", type=int, default=1)
    ours, rest = parser.parse_known_args()
    sys.argv = [sys.argv[0]] + rest
    ftp_server.make_handler = renaming(ftp_server.make_handler, ours.rename, ours.after_dele, ours.after_dele_times)
    ftp_server.main()


if __name__ == "__main__":
    main()
