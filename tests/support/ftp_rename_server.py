#!/usr/bin/python3
"""ftp_server.py renaming as other kinds of server do. Takes every argument of
ftp_server.py, and one of its own:

    --rename windows     RNTO onto an existing file is refused as Windows servers (IIS FTP,
                         FileZilla Server) refuse it: "550 Cannot create a file when that
                         file already exists." Unix servers replace the file instead.
    --rename close-421   RNFR is answered "421 Service not available, closing control
                         connection." and the connection is closed, as by a server that
                         shuts down.

An account without the rename right is ftp_server.py with --perm (no "f"): its RNFR is
refused with "550 Not enough privileges.".
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ftp_server  # noqa: E402


def renaming(make_handler, rule):
    def make(*args, **kwargs):
        base = make_handler(*args, **kwargs)

        class WindowsRename(base):
            def ftp_RNTO(self, path):
                if self._rnfr and self.fs.lexists(path):
                    self._rnfr = None
                    self.respond("550 Cannot create a file when that file already exists.")
                    return None
                return super().ftp_RNTO(path)

        class Closes421AtRename(base):
            def ftp_RNFR(self, path):
                self.respond("421 Service not available, closing control connection.")
                self.close_when_done()

        return WindowsRename if rule == "windows" else Closes421AtRename

    return make


def main():
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--rename", choices=["windows", "close-421"], required=True)
    ours, rest = parser.parse_known_args()
    sys.argv = [sys.argv[0]] + rest
    ftp_server.make_handler = renaming(ftp_server.make_handler, ours.rename)
    ftp_server.main()


if __name__ == "__main__":
    main()
