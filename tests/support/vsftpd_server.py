#!/usr/bin/python3
"""vsftpd (Debian's package) for tests, on a free loopback port, with a configuration of
its own; takes the arguments of ftp_server.py so that tests start either the same way.

    /usr/bin/python3 vsftpd_server.py --user anonymous:PASSWORD:ROOT [--perm anonymous:LETTERS]
                                      [--log FILE] [--list-order name] [--list-style unix]
                                      [--rate 0] [--idle-timeout SECONDS]
                                      [--tls-cert PEM --tls-key KEY]

vsftpd logs in local accounts only through PAM and the system's user database, which a
test must not change, so it serves its anonymous account: the user name is "anonymous"
(or "ftp"), and a password list holding PASSWORD keeps every other password out
("530 Login incorrect."). The account's home is ROOT, which must exist.

vsftpd runs in the foreground as the user who started this script (root or not; no
chroot), with active mode (PORT/EPRT back to 127.0.0.1, not from port 20) and passive
mode on, and utf8_filesystem off, so names are the client's bytes. --perm takes
pyftpdlib's letters and turns the missing ones into vsftpd's cmds_denied: without "w" no
STOR, without "d" no DELE, without "f" no RNFR/RNTO, and so on. Refusals read
"550 Permission denied.".

When vsftpd listens this script prints the port number and a newline on stdout. On
SIGTERM it stops vsftpd with every session it forked and removes its own files.
With --tls-cert and --tls-key vsftpd serves explicit TLS (AUTH TLS) with that
certificate and requires it of the login and of every data connection; data connections
must reuse the control connection's TLS session (require_ssl_reuse, vsftpd's default).

--log FILE is vsftpd's own protocol log (tests/support/FtpServerKinds.cpp reads it).
Only the values of ftp_server.py's options that vsftpd can match are taken.
"""
import os

from foreground_daemon import Daemon, denied_commands, ftp_argument_parser, take_account

VSFTPD = "/usr/sbin/vsftpd"

def parse_args():
    parser = ftp_argument_parser()
    args = parser.parse_args()
    take_account(parser, args)
    if args.name not in ("anonymous", "ftp"):
        parser.error("the account is named anonymous or ftp")
    return args


def write_config(folder, args, port):
    empty = os.path.join(folder, "empty")
    os.makedirs(empty, 0o755)
    passwords = os.path.join(folder, "passwords")
    with open(passwords, "w") as out:
        out.write(args.password + "\n")
    denied = denied_commands(args.permissions)
    lines = [
        "listen=YES", "listen_ipv6=NO", "listen_address=127.0.0.1", f"listen_port={port}", "background=NO",
        "run_as_launching_user=YES", f"secure_chroot_dir={empty}", "seccomp_sandbox=NO", "isolate=NO",
        "isolate_network=NO",
        "anonymous_enable=YES", "local_enable=NO", f"anon_root={args.root}", "no_anon_password=NO",
        "secure_email_list_enable=YES", f"email_password_file={passwords}",
        "write_enable=YES", "anon_upload_enable=YES", "anon_mkdir_write_enable=YES", "anon_other_write_enable=YES",
        "anon_world_readable_only=NO", "anon_umask=022",
        "port_enable=YES", "connect_from_port_20=NO", "pasv_enable=YES", "pasv_address=127.0.0.1",
        "utf8_filesystem=NO", "use_localtime=NO", "delay_failed_login=0", "delay_successful_login=0",
        f"idle_session_timeout={args.idle_timeout}",
        "syslog_enable=NO", "dual_log_enable=NO", "xferlog_enable=YES", "log_ftp_protocol=YES",
        "vsftpd_log_file=" + (args.log or os.devnull),
    ]
    if denied:
        lines.append("cmds_denied=" + ",".join(denied))
    if args.tls_cert:
        # vsftpd's own cipher default is one OpenSSL 3 no longer offers.
        lines += ["ssl_enable=YES", f"rsa_cert_file={args.tls_cert}", f"rsa_private_key_file={args.tls_key}",
                  "allow_anon_ssl=YES", "force_anon_logins_ssl=YES", "force_anon_data_ssl=YES",
                  "ssl_sslv2=NO", "ssl_sslv3=NO", "ssl_tlsv1=YES", "ssl_ciphers=HIGH"]
    config = os.path.join(folder, "vsftpd.conf")
    with open(config, "w") as out:
        out.write("\n".join(lines) + "\n")
    return config


def main():
    args = parse_args()
    with Daemon("vsftpd", lambda folder, port: [VSFTPD, write_config(folder, args, port)]) as daemon:
        daemon.serve()


if __name__ == "__main__":
    main()
