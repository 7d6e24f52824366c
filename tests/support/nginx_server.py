#!/usr/bin/python3
"""nginx (Debian's package) serving a folder over HTTPS for tests, on a free loopback
port, with a configuration of its own:

    /usr/bin/python3 nginx_server.py --root FOLDER --tls-cert PEM --tls-key KEY
                                     [--redirect-to URL] [--log FILE]

GET /PATH                 the file FOLDER/PATH
GET /_test/redirect       302 to URL (--redirect-to), for the client's redirect rules

nginx runs in the foreground as one process, as the user who started this script, with
its temporary files in a folder of its own; the system service the package installs is
not used. When nginx listens this script prints the port number and a newline on
stdout. On SIGTERM it stops nginx and removes its own files. --log FILE gets each
request line as received, one a line, as http_server.py writes it.
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

NGINX = "/usr/sbin/nginx"
START_SECONDS = 20


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--tls-cert", required=True)
    parser.add_argument("--tls-key", required=True)
    parser.add_argument("--redirect-to")
    parser.add_argument("--log")
    return parser.parse_args()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_config(folder, args, port):
    os.makedirs(folder)
    redirect = f"location = /_test/redirect {{ return 302 {args.redirect_to}; }}" if args.redirect_to else ""
    temporary = " ".join(f"{kind}_temp_path {folder}/{kind};" for kind in
                         ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"))
    config = os.path.join(folder, "nginx.conf")
    with open(config, "w") as out:
        out.write(f"""daemon off;
master_process off;
pid {folder}/nginx.pid;
error_log {folder}/error.log;
events {{ worker_connections 64; }}
http {{
    {temporary}
    log_format lines '$request';
    access_log {args.log or os.devnull} lines;
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port} ssl;
        ssl_certificate {args.tls_cert};
        ssl_certificate_key {args.tls_key};
        root {args.root};
        {redirect}
    }}
}}
""")
    return config


def listening(port):
    """True once a socket listens on 127.0.0.1:port (read from /proc, so that no test
    connection shows in the server's log)."""
    wanted = "0100007F:%04X" % port
    with open("/proc/net/tcp") as table:
        for line in table.readlines()[1:]:
            fields = line.split()
            if fields[1] == wanted and fields[3] == "0A":
                return True
    return False


def die_with_parent():
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def start(folder, args):
    """nginx listening on a free port, and the port; a port taken meanwhile is tried again."""
    for attempt in range(5):
        port = free_port()
        work = os.path.join(folder, str(attempt))
        config = write_config(work, args, port)
        server = subprocess.Popen([NGINX, "-p", work, "-e", os.path.join(work, "error.log"), "-c", config],
                                  stdin=subprocess.DEVNULL, stdout=sys.stderr, start_new_session=True,
                                  preexec_fn=die_with_parent)
        deadline = time.monotonic() + START_SECONDS
        while server.poll() is None and time.monotonic() < deadline:
            if listening(port):
                return server, port
            time.sleep(0.02)
        stop(server)
    sys.exit("nginx did not start")


def stop(server):
    kill_group(server)
    server.wait()


def kill_group(server):
    try:
        os.killpg(server.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def main():
    args = parse_args()
    folder = tempfile.mkdtemp(prefix="taolin-nginx-")
    try:
        server, port = start(folder, args)
        signal.signal(signal.SIGTERM, lambda *_: kill_group(server))
        print(port, flush=True)
        server.wait()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
