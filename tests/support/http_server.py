#!/usr/bin/python3
"""HTTP server for tests: serves a folder on a free loopback port.

    /usr/bin/python3 http_server.py --root FOLDER [--port N] [--log FILE]

When the server listens it prints its port number and a newline on stdout, and nothing
else on stdout afterwards. It runs until it is killed (SIGTERM). Every answer is
HTTP/1.0 and closes the connection.

GET /PATH                     the file FOLDER/PATH (404 with an HTML page when missing)
GET /_test/status/CODE        status CODE with a small HTML page as body, whose text
                              holds "status CODE"
GET /_test/cut/N/PATH         announces the whole length of FOLDER/PATH but sends only
                              its first N bytes, then closes the connection
GET /_test/drop               closes the connection without any answer
GET /_test/redirect?to=URL    302 to URL (taken as it stands, not decoded)
GET /_test/endless            status 200 without a length, then zero bytes without end,
                              until the client goes away
GET /_test/echo[...]          text/plain body: the request line as received, then each
                              header line as received, each ending in "\\r\\n"
--log FILE                    appends each request line as received, one a line, so a
                              test can tell whether (and how) a request arrived
"""
import argparse
import http.server
import os
import re
import socketserver


def make_handler(root, log_path):
    class TestHandler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, format, *args):
            pass

        def do_GET(self):
            if log_path:
                with open(log_path, "a", encoding="latin-1") as log:
                    log.write(self.requestline + "\n")
            path = self.path
            if path.startswith("/_test/echo"):
                return self.send_echo()
            if path == "/_test/drop":
                self.close_connection = True
                return None
            if path == "/_test/endless":
                return self.send_endless()
            if path.startswith("/_test/redirect?to="):
                self.send_response(302)
                self.send_header("Location", path.split("=", 1)[1])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            match = re.fullmatch(r"/_test/status/(\d{3})", path)
            if match:
                return self.send_status_page(int(match.group(1)))
            match = re.fullmatch(r"/_test/cut/(\d+)(/.*)", path)
            if match:
                return self.send_cut(int(match.group(1)), match.group(2))
            return super().do_GET()

        def send_bytes(self, code, content_type, body, announced=None):
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body) if announced is None else announced))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()

        def send_echo(self):
            lines = [self.requestline] + [f"{k}: {v}" for k, v in self.headers.items()]
            body = "".join(line + "\r\n" for line in lines).encode("latin-1")
            self.send_bytes(200, "text/plain", body)

        def send_status_page(self, code):
            body = (f"<html><body><h1>status {code}</h1></body></html>").encode("ascii")
            self.send_bytes(code, "text/html", body)

        def send_endless(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            chunk = bytes(64 * 1024)
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                self.close_connection = True

        def send_cut(self, count, file_path):
            full = os.path.join(root, file_path.lstrip("/"))
            try:
                with open(full, "rb") as f:
                    data = f.read()
            except OSError:
                return self.send_error(404)
            self.send_bytes(200, "application/octet-stream", data[:count], announced=len(data))
            self.close_connection = True

    return TestHandler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), make_handler(os.path.abspath(args.root), args.log))
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
