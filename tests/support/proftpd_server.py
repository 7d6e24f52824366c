#!/usr/bin/python3
"""ProFTPD (Debian's proftpd-core, with mod_tls from proftpd-mod-crypto) for tests, on a
free loopback port, with a configuration of its own; takes the arguments of
ftp_server.py so that tests start either the same way.

    /usr/bin/python3 proftpd_server.py (--user NAME:PASSWORD:ROOT | --user-file FILE) [--perm NAME:LETTERS]
                                       [--log FILE] [--list-order name] [--list-style unix]
                                       [--rate 0] [--idle-timeout SECONDS]
                                       [--tls-cert PEM --tls-key KEY]

Debian's proftpd-core and vsftpd both claim to be the machine's FTP server and cannot be
installed together, so the tests run ProFTPD from its Debian packages unpacked into a
folder of their own (tools/install-deps.sh puts them in PROFTPD_HOME). Its accounts
come from a password file of its own, under the uid of the user who started this
script; nothing of the system changes. It runs in the foreground, without chroot.

With --tls-cert and --tls-key, mod_tls serves explicit TLS (AUTH TLS) with that
certificate and requires it of the login and of every data connection, which must reuse
the control connection's TLS session (mod_tls's default). --user-file FILE takes the
account from the first line of FILE (NAME:PASSWORD:ROOT), so that a password need not
be put on a command line (the demo's). --perm takes pyftpdlib's
letters; a missing one refuses its commands ("550 ... Operation not permitted").

When ProFTPD listens this script prints the port number and a newline on stdout. On
SIGTERM it stops ProFTPD and removes its own files. --log FILE gets each command as
received, "PASS ***" for the password, as ftp_server.py writes it, but no "CONNECT"
lines: ProFTPD's command log does not tell connections apart.
"""
import grp
import os
import pwd
import subprocess
import threading
import time

from foreground_daemon import Daemon, denied_commands, ftp_argument_parser, take_account

PROFTPD_HOME = os.environ.get("TAOLIN_PROFTPD_HOME", "/opt/taolinshe-test/proftpd")
PROFTPD = os.path.join(PROFTPD_HOME, "usr/sbin/proftpd")
MODULES = os.path.join(PROFTPD_HOME, "usr/lib/proftpd")
COMMAND_LOG = "commands.log"

def parse_args():
    parser = ftp_argument_parser()
    parser.add_argument("--user-file")
    args = parser.parse_args()
    if args.user_file:
        with open(args.user_file, encoding="utf-8") as source:
            args.user.append(source.readline().rstrip("\r\n"))
    take_account(parser, args)
    return args


def hashed(password):
    done = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=password.encode(), capture_output=True,
                          check=True)
    return done.stdout.decode().strip()


def write_config(folder, args, port):
    uid, gid = os.getuid(), os.getgid()
    passwords = os.path.join(folder, "passwd")
    with open(passwords, "w") as out:
        out.write(f"{args.name}:{hashed(args.password)}:{uid}:{gid}::{args.root}:/bin/sh\n")
    os.chmod(passwords, 0o600)
    denied = denied_commands(args.permissions, listings=["MLSD"])
    commands = os.path.join(folder, COMMAND_LOG)
    lines = [
        f"ModulePath {MODULES}",
        "ServerType standalone", "ServerName \"taolin test\"", "DefaultServer on", "UseIPv6 off",
        "DefaultAddress 127.0.0.1", "SocketBindTight on", f"Port {port}",
        f"User {pwd.getpwuid(uid).pw_name}", f"Group {grp.getgrgid(gid).gr_name}",
        "RootLogin on" if uid == 0 else "RootLogin off",
        f"PidFile {folder}/proftpd.pid", f"ScoreboardFile {folder}/scoreboard", f"SystemLog {folder}/system.log",
        "WtmpLog off", "UseReverseDNS off", "DelayEngine off", "UseFtpUsers off", "RequireValidShell off",
        "AuthOrder mod_auth_file.c", f"AuthUserFile {passwords}", "AuthPAM off",
        "AllowOverwrite on", "Umask 022", "MaxInstances 30", "UseSendfile off",
        f"TimeoutIdle {args.idle_timeout}", "TimeoutLogin 300",
        "LogFormat taolin \"%m %r\"", f"ExtendedLog {commands} ALL taolin",
    ]
    if denied:
        lines += [f"<Limit {' '.join(denied)}>", "DenyAll", "</Limit>"]
    if args.tls_cert:
        lines += [
            "LoadModule mod_tls.c",
            "TLSEngine on", "TLSRequired on", "TLSProtocol TLSv1.2 TLSv1.3",
            f"TLSRSACertificateFile {args.tls_cert}", f"TLSRSACertificateKeyFile {args.tls_key}",
            "TLSVerifyClient off", "TLSRenegotiate none", f"TLSLog {folder}/tls.log",
        ]
    config = os.path.join(folder, "proftpd.conf")
    with open(config, "w") as out:
        out.write("\n".join(lines) + "\n")
    return [PROFTPD, "--nodaemon", "--quiet", "--config", config]


def copy_log(commands, target, stopped):
    """Turns ProFTPD's command log ("METHOD full command") into the form of
    ftp_server.py's, as it grows."""
    position = 0
    while True:
        done = stopped.is_set()
        if os.path.exists(commands):
            with open(commands, "rb") as source:
                source.seek(position)
                chunk = source.read()
            complete = chunk[:chunk.rfind(b"\n") + 1]
            position += len(complete)
            lines = []
            for raw in complete.decode("latin-1").splitlines():
                method, _, command = raw.partition(" ")
                if method == "-" or not method:
                    continue
                lines.append("PASS ***" if method.upper() == "PASS" else command)
            if lines:
                with open(target, "a", encoding="latin-1") as out:
                    out.write("\n".join(lines) + "\n")
        if done:
            return
        time.sleep(0.02)


def main():
    args = parse_args()
    with Daemon("proftpd", lambda folder, port: write_config(folder, args, port)) as daemon:
        stopped = threading.Event()
        copier = None
        if args.log:
            copier = threading.Thread(target=copy_log, args=(os.path.join(daemon.folder, COMMAND_LOG), args.log,
                                                             stopped), daemon=True)
            copier.start()
        daemon.serve()
        stopped.set()
        if copier:
            copier.join()


if __name__ == "__main__":
    main()
