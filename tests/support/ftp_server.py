#!/usr/bin/python3
"""FTP server for tests: pyftpdlib (Debian python3-pyftpdlib) on a free loopback port.

Run with /usr/bin/python3 (the python3 first on PATH may lack pyftpdlib):

    /usr/bin/python3 ftp_server.py --user NAME:PASSWORD:ROOT [--user ...]
                                   [--port N] [--log FILE]
                                   [--list-order name|reverse] [--list-style unix|dos]
                                   [--perm NAME:PERMISSIONS] [--drop-upload-after N]
                                   [--rate BYTES_PER_SECOND] [--idle-timeout SECONDS]
                                   [--on-idle close|forget|start-421] [--silent-quit]
                                   [--short-uploads N [--short-replacements-only]]
                                   [--listing FILE [--listing-times N]]

Each --user gets full rights in its own ROOT folder (which must exist), unless --perm
gives it others (pyftpdlib's letters: "elr" reads only, "elradmwMT" may not rename).
A password may contain ":"; the root is what follows the last ":".
When the server listens it prints its port number and a newline on stdout, and
nothing else on stdout afterwards. It runs until it is killed (SIGTERM).

--port        the port to listen on; 0 (the default) picks a free one.
--log FILE    appends one line per event: "CONNECT" for every new control connection,
              then every command as received ("PASS ***": passwords are never written),
              and "TIMEOUT" when it closes an idle control connection (--idle-timeout).
              Tests read it to tell which server got which traffic, or that none came.
--list-order  order of LIST entries: by name (default, so listings are the same on every
              file system) or by name reversed (so a client that sorts shows).
--list-style  unix (default) lists like "ls -l"; dos lists like a Windows IIS server:
              "08-10-18  09:05AM       <DIR>          name" / "...  1234 name".
--drop-upload-after N
              once an upload (STOR) has brought N bytes, the server keeps those N bytes
              in the file and closes the client's control and data connections, as a
              server that goes away in the middle of a transfer.
--rate        sends file data at most this fast (0, the default: no limit), so a test
              can watch a transfer that takes a while; not together with
              --drop-upload-after.
--idle-timeout
              closes a control connection that has been idle this many seconds
              (pyftpdlib's "421 Control connection timed out."), as servers do; the
              server stays up. Default: 300.
--on-idle     what happens to a control connection idle for --idle-timeout seconds:
              close (the default, as above); forget: nothing is said or closed, and
              nothing sent on it is answered any more, as when a router in between
              forgets the connection ("TIMEOUT" is logged all the same, then each
              command that goes unanswered); start-421: only the first line of a
              421 reply is said ("421-Control connection timed out."), the rest never
              comes and the connection stays open: something to read that is not yet
              an answer, as a TLS server's closing alert would be.
--silent-quit QUIT is never answered, and the connection stays open until the client
              closes it.
--short-uploads N
              every upload (STOR) is answered "226" as usual, but only its first N
              bytes stay in the file, as on a server whose disk filled without it
              noticing.
--short-replacements-only
              only uploads onto a file that already exists are kept short, as on a
              server whose quota counts the old file against the new one.
--listing FILE
              LIST of any existing folder answers with the bytes of FILE, sent
              --listing-times times (default 1), instead of the folder's entries: names
              no file system holds, and listings of millions of entries.

Names are the client's bytes: a path that is not UTF-8 (GBK, say) is stored and listed
with exactly the bytes the client sent.

A refused login is answered at once (no delay), so tests stay quick.
Times in listings are UTC (pyftpdlib's default). Both active (PORT/EPRT) and passive
mode work; active connections back to 127.0.0.1 are allowed.
"""
import argparse
import logging
import os
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", action="append", default=[], required=True,
                        help="NAME:PASSWORD:ROOT")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--list-order", choices=["name", "reverse"], default="name")
    parser.add_argument("--list-style", choices=["unix", "dos"], default="unix")
    parser.add_argument("--perm", action="append", default=[], help="NAME:PERMISSIONS")
    parser.add_argument("--drop-upload-after", type=int)
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--idle-timeout", type=int, default=300)
    parser.add_argument("--on-idle", choices=["close", "forget", "start-421"], default="close")
    parser.add_argument("--silent-quit", action="store_true")
    parser.add_argument("--short-uploads", type=int)
    parser.add_argument("--short-replacements-only", action="store_true")
    parser.add_argument("--listing")
    parser.add_argument("--listing-times", type=int, default=1)
    return parser.parse_args()


def make_filesystem(order, style, fixed_listing=None, times=1):
    class TestFS(AbstractedFS):
        # pyftpdlib sorts a folder's names before it formats them; the order is set here.
        def format_list(self, basedir, listing, ignore_err=True):
            if fixed_listing is not None:
                for _ in range(times):
                    yield fixed_listing
                return
            listing = sorted(listing, reverse=(order == "reverse"))
            if style == "unix":
                yield from super().format_list(basedir, listing, ignore_err)
                return
            for name in listing:
                try:
                    st = os.stat(os.path.join(basedir, name))
                except OSError:
                    continue
                stamp = time.strftime("%m-%d-%y  %I:%M%p", time.gmtime(st.st_mtime))
                if os.path.isdir(os.path.join(basedir, name)):
                    size = "<DIR>".ljust(20)
                else:
                    size = str(st.st_size).rjust(20)
                yield ("%s %s %s\r\n" % (stamp, size, name)).encode("utf8", self.cmd_channel.unicode_errors)

    return TestFS


def rated_data_handler(rate):
    """A data-connection handler that moves at most rate bytes a second each way."""
    class RatedDTPHandler(ThrottledDTPHandler):
        read_limit = rate
        write_limit = rate

    return RatedDTPHandler


def make_dtp_handler(drop_upload_after):
    class TestDTPHandler(DTPHandler):
        def handle_read(self):
            super().handle_read()
            if drop_upload_after is not None and self.receive and self.tot_bytes_received >= drop_upload_after:
                self.file_obj.flush()
                self.file_obj.truncate(drop_upload_after)
                self.cmd_channel.close()

        handle_read_event = handle_read  # the base class binds its own method under this name

    return TestDTPHandler


def make_handler(log_path, drop_upload_after=None, on_idle="close", silent_quit=False, short_uploads=None,
                 short_replacements_only=False):
    class TestHandler(FTPHandler):
        # Paths keep the client's bytes on their way to the disk and back.
        unicode_errors = "surrogateescape"
        dtp_handler = make_dtp_handler(drop_upload_after)
        forgotten = False  # --on-idle forget has struck this connection
        replacing = False  # the upload under way goes onto a file that exists

        def _record(self, line):
            if log_path:
                with open(log_path, "a", encoding="utf8", errors="replace") as log:
                    log.write(line + "\n")

        def on_connect(self):
            self._record("CONNECT")

        def handle_timeout(self):
            self._record("TIMEOUT")
            if on_idle == "forget":
                self.forgotten = True
            elif on_idle == "start-421":
                self.respond("421-Control connection timed out.")
            else:
                super().handle_timeout()

        def pre_process_command(self, line, cmd, arg):
            self._record("PASS ***" if cmd == "PASS" else line)
            if self.forgotten or (silent_quit and cmd == "QUIT"):
                return
            super().pre_process_command(line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            self.replacing = os.path.exists(file)
            return super().ftp_STOR(file, mode)

        def on_file_received(self, file):
            if short_uploads is not None and (self.replacing or not short_replacements_only):
                os.truncate(file, short_uploads)

    return TestHandler


def main():
    args = parse_args()
    permissions = dict(entry.split(":", 1) for entry in args.perm)
    authorizer = DummyAuthorizer()
    for entry in args.user:
        name, rest = entry.split(":", 1)
        password, root = rest.rsplit(":", 1)
        authorizer.add_user(name, password, root, perm=permissions.get(name, "elradfmwMT"))

    handler = make_handler(args.log, args.drop_upload_after, args.on_idle, args.silent_quit, args.short_uploads,
                           args.short_replacements_only)
    handler.authorizer = authorizer
    fixed_listing = None
    if args.listing:
        with open(args.listing, "rb") as listing:
            fixed_listing = listing.read()
    handler.abstracted_fs = make_filesystem(args.list_order, args.list_style, fixed_listing, args.listing_times)
    handler.permit_foreign_addresses = False
    handler.banner = "test server ready"
    handler.auth_failed_timeout = 0
    handler.timeout = args.idle_timeout
    if args.rate > 0:
        handler.dtp_handler = rated_data_handler(args.rate)

    # Only warnings and errors go to stderr; the --log file is the record tests read.
    logging.basicConfig(level=logging.WARNING)
    server = FTPServer(("127.0.0.1", args.port), handler)
    print(server.address[1], flush=True)
    # Without a timeout pyftpdlib's loop may wait on its sockets alone when a timer falls
    # due at once, and an idle connection then never times out: it looks up 4 times a second.
    server.serve_forever(timeout=0.25, handle_exit=False)


if __name__ == "__main__":
    main()
