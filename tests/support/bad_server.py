#!/usr/bin/python3
"""A server for tests that misbehaves the way real ones on bad networks do.

    /usr/bin/python3 bad_server.py --behaviour NAME [--port N] [--log FILE]

When the server listens it prints its port number and a newline on stdout, and nothing
else on stdout afterwards. It runs until it is killed (SIGTERM). Every connection is
served on a thread of its own, the same way, whatever was asked.

Web servers (the request is read, then):
  hang               never answers; the connection stays open
  close              closes the connection at once, before reading anything
  trickle            announces 100000 bytes and sends "x" at 2.5 bytes a second
  stall-headers      announces 100000 bytes, sends none and stays silent
  stall-halfway      announces 100000 bytes, sends 50000 and stays silent
  endless            no length, then "x" without end, until the client goes away

TLS servers (the client's first handshake message is read, then):
  tls-stall          never answers it; the connection stays open
  tls-close          sends the first part of an answer and closes the connection

FTP servers:
  ftp-silent         never greets
  ftp-stall-pass     greets and asks for the password, then never answers it
  ftp-stall-transfer logs any account in and answers the commands a client sends
                     before a transfer (active mode only); then, for RETR or LIST,
                     sends 100 bytes and stays silent with both connections open;
                     for STOR, takes the data and never says whether it was stored
  ftp-slow-transfer  the same, but RETR sends 16 KiB at 4 KiB a second, and LIST 16
                     lines of about 1 KiB at 4 lines a second, and ends well: slow,
                     but never stalled
  ftp-silent-commands the same as ftp-stall-transfer, but never answers SIZE, RNFR,
                     RNTO or DELE
  ftp-auth-500       answers AUTH with "500" (a server without TLS), the rest as
                     ftp-stall-transfer
  ftp-tls-stall      takes AUTH TLS ("234"), then behaves as tls-stall
  ftp-tls-close      takes AUTH TLS ("234"), then behaves as tls-close

--log FILE  appends "CONNECT" for every connection, then for FTP each command as
            received ("PASS ***"), for HTTP the request line.
"""
import argparse
import socket
import socketserver
import threading
import time

FOREVER = 3600


def parse_args():
    parser = argparse.ArgumentParser()
    parser.add_argument("--behaviour", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--log")
    return parser.parse_args()


class Handler(socketserver.StreamRequestHandler):
    behaviour = ""
    log_path = None
    log_lock = threading.Lock()

    def record(self, line):
        if self.log_path:
            with self.log_lock, open(self.log_path, "a", encoding="latin-1") as log:
                log.write(line + "\n")

    def handle(self):
        self.record("CONNECT")
        try:
            if self.behaviour.startswith("tls-"):
                self.break_handshake()
            elif self.behaviour.startswith("ftp-"):
                self.serve_ftp()
            else:
                self.serve_http()
        except OSError:
            pass  # the client went away

    # ---- web --------------------------------------------------------------------------

    def serve_http(self):
        if self.behaviour == "close":
            return
        self.record(self.rfile.readline().decode("latin-1").rstrip("\r\n"))
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        if self.behaviour == "hang":
            time.sleep(FOREVER)
            return
        announced = b"" if self.behaviour == "endless" else b"Content-Length: 100000\r\n"
        self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n" + announced + b"\r\n")
        if self.behaviour == "trickle":
            while True:
                self.wfile.write(b"x")
                time.sleep(0.4)
        if self.behaviour == "stall-halfway":
            self.wfile.write(b"x" * 50000)
        if self.behaviour == "endless":
            chunk = b"x" * 65536
            while True:
                self.wfile.write(chunk)
        time.sleep(FOREVER)

    # ---- TLS --------------------------------------------------------------------------

    def break_handshake(self):
        # A TLS record: type (22 = handshake), version, length, then that many bytes.
        header = self.rfile.read(5)
        if len(header) < 5:
            return
        self.rfile.read(int.from_bytes(header[3:5], "big"))
        if self.behaviour.endswith("-stall"):
            time.sleep(FOREVER)
            return
        # The start of a server hello that announces 512 bytes and brings 40.
        self.wfile.write(b"\x16\x03\x03\x02\x00" + b"\x02\x00\x01\xfc\x03\x03" + bytes(34))
        self.wfile.flush()

    # ---- FTP --------------------------------------------------------------------------

    def reply(self, line):
        self.wfile.write(line.encode("latin-1") + b"\r\n")

    def serve_ftp(self):
        if self.behaviour == "ftp-silent":
            time.sleep(FOREVER)
            return
        self.reply("220 ready")
        data_address = None
        while True:
            line = self.rfile.readline()
            if not line:
                return
            text = line.decode("latin-1").rstrip("\r\n")
            command, _, argument = text.partition(" ")
            command = command.upper()
            self.record("PASS ***" if command == "PASS" else text)
            if command == "AUTH" and self.behaviour == "ftp-auth-500":
                self.reply("500 AUTH not understood")
            elif command == "AUTH" and self.behaviour.startswith("ftp-tls-"):
                self.reply("234 AUTH TLS successful")
                self.break_handshake()
                return
            elif command == "USER":
                self.reply("331 password please")
            elif command == "PASS":
                if self.behaviour == "ftp-stall-pass":
                    time.sleep(FOREVER)
                    return
                self.reply("230 logged in")
            elif command == "PWD":
                self.reply('257 "/" is the current folder')
            elif command in ("CWD", "TYPE"):
                self.reply("250 done" if command == "CWD" else "200 type set")
            elif command == "EPRT":
                fields = argument.split(argument[0])
                data_address = (fields[2], int(fields[3]))
                self.reply("200 EPRT done")
            elif command == "PORT":
                numbers = argument.split(",")
                data_address = (".".join(numbers[:4]), int(numbers[4]) * 256 + int(numbers[5]))
                self.reply("200 PORT done")
            elif command in ("SIZE", "RNFR", "RNTO", "DELE") and self.behaviour == "ftp-silent-commands":
                time.sleep(FOREVER)
                return
            elif command in ("RETR", "LIST", "NLST", "STOR"):
                self.stall_transfer(command, data_address)
                if self.behaviour != "ftp-slow-transfer":
                    return
            elif command == "QUIT":
                self.reply("221 bye")
                return
            else:
                self.reply("502 not here")

    def stall_transfer(self, command, data_address):
        self.reply("150 opening the data connection")
        data = socket.create_connection(data_address)
        if self.behaviour == "ftp-slow-transfer" and command in ("RETR", "LIST"):
            for k in range(16):
                if command == "RETR":
                    data.sendall(b"s" * 1024)
                else:
                    name = ("slow%02d-" % k).encode() + b"n" * 1000
                    data.sendall(b"-rw-r--r--   1 owner group     1024 Aug 10  2018 " + name + b"\r\n")
                time.sleep(0.25)
            data.close()
            self.reply("226 done")
            return
        if command == "STOR":
            while data.recv(65536):
                pass
        else:
            data.sendall(b"x" * 100)
        time.sleep(FOREVER)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    args = parse_args()
    Handler.behaviour = args.behaviour
    Handler.log_path = args.log
    server = Server(("127.0.0.1", args.port), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
