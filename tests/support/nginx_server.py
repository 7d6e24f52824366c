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
import os

from foreground_daemon import Daemon

NGINX = "/usr/sbin/nginx"


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--tls-cert", required=True)
    parser.add_argument("--tls-key", required=True)
    parser.add_argument("--redirect-to")
    parser.add_argument("--log")
    return parser.parse_args()


def write_config(folder, args, port):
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
    return [NGINX, "-p", folder, "-e", os.path.join(folder, "error.log"), "-c", config]


def main():
    args = parse_args()
    with Daemon("nginx", lambda folder, port: write_config(folder, args, port)) as daemon:
        daemon.serve()


if __name__ == "__main__":
    main()
