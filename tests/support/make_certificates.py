#!/usr/bin/python3
"""Makes, with the openssl program, the certificates the TLS tests and the demo serve:

    /usr/bin/python3 make_certificates.py FOLDER

writes into FOLDER (which must exist):

  ca.pem                    the authority the client is given as caFile
  good.pem, good.key        for 127.0.0.1 and localhost, from that authority
  expired.pem, expired.key  the same names and authority, valid only in 2020
  wrong-name.pem, .key      from that authority, for ftp.wrong-name.example only
  other-authority.pem, .key for 127.0.0.1 and localhost, from another authority that
                            the client does not know

RSA keys of 2048 bits, SHA-256 signatures. Nothing is printed unless openssl fails.
"""
import os
import subprocess
import sys

OPENSSL = "openssl"
RIGHT_NAMES = "IP:127.0.0.1,DNS:localhost"

CA_CONFIG = """\
[ca]
default_ca = made
[made]
dir = {dir}
database = {dir}/index.txt
new_certs_dir = {dir}
serial = {dir}/serial
default_md = sha256
policy = anything
copy_extensions = none
unique_subject = no
[anything]
commonName = supplied
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $ENV::NAMES
"""


def openssl(*arguments, env=None):
    done = subprocess.run([OPENSSL, *arguments], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    if done.returncode != 0:
        sys.exit(f"openssl {arguments[0]} failed:\n" + done.stderr.decode(errors="replace"))


def make_authority(folder, name):
    """A self-signed authority with its own openssl ca folder."""
    os.makedirs(folder)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650",
            "-subj", f"/O=TaoLinShe tests/CN={name}", "-keyout", os.path.join(folder, "ca.key"),
            "-out", os.path.join(folder, "ca.pem"),
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    open(os.path.join(folder, "index.txt"), "w").close()
    with open(os.path.join(folder, "serial"), "w") as serial:
        serial.write("1000\n")
    with open(os.path.join(folder, "ca.cnf"), "w") as config:
        config.write(CA_CONFIG.format(dir=folder))
    return folder


def make_leaf(authority, out_folder, name, names, dates):
    key = os.path.join(out_folder, name + ".key")
    request = os.path.join(authority, name + ".csr")
    common_name = names.split(",")[0].split(":", 1)[1]
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", f"/O=TaoLinShe tests/CN={common_name}",
            "-keyout", key, "-out", request)
    env = dict(os.environ, NAMES=names)
    openssl("ca", "-batch", "-notext", "-config", os.path.join(authority, "ca.cnf"), "-extensions", "leaf",
            "-cert", os.path.join(authority, "ca.pem"), "-keyfile", os.path.join(authority, "ca.key"),
            "-in", request, "-out", os.path.join(out_folder, name + ".pem"), *dates, env=env)


def main():
    folder = os.path.abspath(sys.argv[1])
    authority = make_authority(os.path.join(folder, "authority"), "TaoLinShe test authority")
    other = make_authority(os.path.join(folder, "other-authority-ca"), "Another authority")
    os.replace(os.path.join(authority, "ca.pem"), os.path.join(folder, "ca.pem"))
    os.symlink(os.path.join(folder, "ca.pem"), os.path.join(authority, "ca.pem"))
    valid = ["-days", "3650"]
    make_leaf(authority, folder, "good", RIGHT_NAMES, valid)
    make_leaf(authority, folder, "expired", RIGHT_NAMES, ["-startdate", "20200101000000Z", "-enddate", "20201231000000Z"])
    make_leaf(authority, folder, "wrong-name", "DNS:ftp.wrong-name.example", valid)
    make_leaf(other, folder, "other-authority", RIGHT_NAMES, valid)


if __name__ == "__main__":
    main()
