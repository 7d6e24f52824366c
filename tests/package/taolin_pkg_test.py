"""taolin-pkg end to end, and its packages read by a decoder written from the format alone.

Run by ctest with TAOLIN_PKG (the tool) and TAOLIN_BUILD_DIR set; the argument names the
suite. Keys are test keys except where the tool reads the build's client.ini, whose key is
read here but never printed.
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

TOOL = os.environ["TAOLIN_PKG"]
TEST_KEY = b"tool test key 42"
MAGIC = b"\x0d\x0f\x3e\x03"


def rc4(key, data):
    s = list(range(256))
    if key:
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) % 256
            s[i], s[j] = s[j], s[i]
    out = bytearray(len(data))
    i = j = 0
    for n, byte in enumerate(data):
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out[n] = byte ^ s[(s[i] + s[j]) % 256]
    return bytes(out)


def independent_decode(package, key):
    container = rc4(key, package)
    if len(container) < 8 or container[:4] != MAGIC:
        return None
    (length,) = struct.unpack("<i", container[4:8])
    return zlib.decompressobj().decompress(container[8:]) if length > 0 else b""


def independent_encode(data, key):
    return rc4(key, MAGIC + struct.pack("<i", len(data)) + zlib.compress(data, 6))


def sample_inputs():
    rng = random.Random(7)
    rows = "".join(f"会员{n}\tb\t{n % 9}\r\n" for n in range(3000)).encode("gbk")
    return {
        "one byte": b"\x00",
        "rows": rows,
        "random": bytes(rng.getrandbits(8) for _ in range(20000)),
        "pages": (b"\x01\x01" + b"\x00" * 4094 + b"name\x00" * 100) * 40,
    }


def read_key_of(settings_file):
    section = None
    with open(settings_file, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]").lower()
            elif section == "package" and line.lower().startswith("key="):
                return line.split("=", 1)[1].encode()
    raise AssertionError("no [package] key in " + settings_file)


class ToolCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="taolin-pkg-test-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.key_file = self.path("key.txt")
        with open(self.key_file, "wb") as f:
            f.write(TEST_KEY + b"\n")
        self.secrets = [TEST_KEY]

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_tool(self, *args, tool=TOOL):
        result = subprocess.run([tool, *args], capture_output=True, timeout=60)
        for secret in self.secrets:
            self.assertNotIn(secret, result.stdout + result.stderr, "the key was printed")
        return result

    def assertOnlyFiles(self, *names):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(names + ("key.txt",)))


class IndependentDecoderTest(ToolCase):
    def test_packages_of_the_tool_decode_with_python_zlib_and_rc4(self):
        for name, data in sample_inputs().items():
            with self.subTest(name):
                self.write("db", data)
                result = self.run_tool("--key-file", self.key_file, "encode", self.path("db"), self.path("pkg"))
                self.assertEqual(result.returncode, 0, result.stderr)
                package = self.read("pkg")
                container = rc4(TEST_KEY, package)
                self.assertEqual(container[:8], MAGIC + struct.pack("<i", len(data)))
                self.assertEqual(container[8:10], b"\x78\x9c")
                self.assertEqual(independent_decode(package, TEST_KEY), data)

    def test_packages_written_by_python_decode_in_the_tool(self):
        for name, data in sample_inputs().items():
            with self.subTest(name):
                self.write("pkg", independent_encode(data, TEST_KEY))
                result = self.run_tool("--key-file", self.key_file, "decode", self.path("pkg"), self.path("db"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.read("db"), data)


def untraced_leak_check():
    """The environment for a sanitizer build run under strace: LeakSanitizer cannot work
    under ptrace, so it is left out there (the other tests run the tool with it)."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    return env


def synced_before_renamed(trace, target):
    """Whether the strace output shows the file renamed to target synced first, through
    the descriptor it was written by."""
    open_call = re.compile(r'open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", [^)]*\)\s+= (\d+)')
    sync_call = re.compile(r"f(?:data)?sync\((\d+)\)\s+= 0")
    rename_call = re.compile(r'rename(?:at2?)?\((?:AT_FDCWD, )?"([^"]+)", (?:AT_FDCWD, )?"([^"]+)".*\)\s+= 0')
    opened, synced = {}, set()
    for line in trace.splitlines():
        if m := open_call.search(line):
            opened[m.group(2)] = m.group(1)
            synced.discard(m.group(1))
        elif m := sync_call.search(line):
            synced.add(opened.get(m.group(1)))
        elif (m := rename_call.search(line)) and m.group(2) == target:
            return m.group(1) in synced
    raise AssertionError("no rename to " + target + " in the trace")


class ToolTest(ToolCase):
    def test_the_written_file_is_synced_before_it_takes_the_targets_name(self):
        self.write("db", sample_inputs()["rows"])
        trace_dir = tempfile.mkdtemp(prefix="taolin-pkg-trace-")
        self.addCleanup(shutil.rmtree, trace_dir)
        trace = os.path.join(trace_dir, "trace")
        for command, source, target in (("encode", "db", "pkg"), ("decode", "pkg", "db2")):
            with self.subTest(command):
                result = subprocess.run(
                    ["strace", "-f", "-qq", "-o", trace, "-e", "trace=open,openat,fsync,fdatasync,rename,renameat,renameat2",
                     TOOL, "--key-file", self.key_file, command, self.path(source), self.path(target)],
                    capture_output=True, timeout=120, env=untraced_leak_check())
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(trace, encoding="utf-8", errors="replace") as f:
                    self.assertTrue(synced_before_renamed(f.read(), self.path(target)), "renamed before it was synced")

    def test_encode_then_decode_restores_the_file_and_replaces_an_old_one(self):
        data = sample_inputs()["rows"]
        self.write("db", data)
        self.write("pkg", b"old package")
        self.assertEqual(self.run_tool("--key-file", self.key_file, "encode", self.path("db"), self.path("pkg")).returncode, 0)
        self.write("db2", b"old database")
        result = self.run_tool("decode", self.path("pkg"), self.path("db2"), "--key-file", self.key_file)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read("db2"), data)
        self.assertOnlyFiles("db", "db2", "pkg")

    def test_a_package_that_does_not_decode_writes_nothing(self):
        good = independent_encode(b"data" * 1000, TEST_KEY)
        cases = {
            "random bytes": bytes(random.Random(3).getrandbits(8) for _ in range(600)),
            "another key": independent_encode(b"data" * 1000, b"another key"),
            "cut short": good[:-1],
            "empty file": b"",
            "empty database": independent_encode(b"", TEST_KEY),
        }
        for name, package in cases.items():
            with self.subTest(name):
                self.write("pkg", package)
                for target_exists in (False, True):
                    if target_exists:
                        self.write("out", b"keep me")
                    result = self.run_tool("--key-file", self.key_file, "decode", self.path("pkg"), self.path("out"))
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(b"does not decode", result.stderr)
                    self.assertEqual(os.path.exists(self.path("out")), target_exists)
                    if target_exists:
                        self.assertEqual(self.read("out"), b"keep me")
                        os.remove(self.path("out"))
                    self.assertOnlyFiles("pkg")

    def test_the_tool_tells_why_a_package_does_not_decode(self):
        data = b"data" * 1000
        good = independent_encode(data, TEST_KEY)
        under_half = rc4(TEST_KEY, MAGIC + struct.pack("<i", len(data) // 2 - 1) + zlib.compress(data, 6))
        cases = {
            "another key": (independent_encode(data, b"another key"), b"not a package under this key"),
            "cut short": (good[:-1], b"damaged or truncated"),
            "stored length under half": (under_half, b"more than twice the stored length"),
            "seven bytes": (good[:7], b"too short to be a package (7 bytes)"),
            "empty file": (b"", b"the file is empty"),
            "empty database": (independent_encode(b"", TEST_KEY), b"empty database"),
        }
        for name, (package, reason) in cases.items():
            with self.subTest(name):
                self.write("pkg", package)
                result = self.run_tool("--key-file", self.key_file, "decode", self.path("pkg"), self.path("out"))
                self.assertEqual(result.returncode, 1)
                self.assertIn(reason, result.stderr)
                self.assertOnlyFiles("pkg")

    def test_decoding_streams_into_the_file(self):
        """A package of about 130 KB that inflates to 128 MiB: the output goes to the file
        as it comes, so the tool's peak memory stays far below the size of the output."""
        size = 128 << 20
        self.write("pkg", independent_encode(bytes(size), TEST_KEY))
        probe = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:]); "
                 "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        result = subprocess.run([sys.executable, "-c", probe, TOOL, "--key-file", self.key_file, "decode",
                                 self.path("pkg"), self.path("db")], capture_output=True, timeout=300)
        peak_kib = int(result.stdout.split()[-1])
        self.assertIn(b"decoded", result.stdout, result.stderr)
        self.assertLess(peak_kib, 64 * 1024, "peak memory grew with the output")
        self.assertEqual(os.path.getsize(self.path("db")), size)
        with open(self.path("db"), "rb") as f:
            crc = 0
            while piece := f.read(1 << 20):
                crc = zlib.crc32(piece, crc)
        self.assertEqual(crc, zlib.crc32(bytes(size)))

    def test_info_tells_sizes_and_whether_the_package_decodes(self):
        data = b"member row\r\n" * 500
        package = independent_encode(data, TEST_KEY)
        self.write("pkg", package)
        result = self.run_tool("--key-file", self.key_file, "info", self.path("pkg"))
        self.assertEqual(result.returncode, 0, result.stderr)
        out = result.stdout.decode()
        self.assertIn(f"package size: {len(package)} bytes", out)
        self.assertIn(f"stored data length: {len(data)} bytes", out)
        self.assertIn(f"decodes: yes, {len(data)} bytes", out)

        self.write("bad", package[:-3])
        result = self.run_tool("--key-file", self.key_file, "info", self.path("bad"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("decodes: no", result.stdout.decode())
        self.assertIn(b"damaged", result.stderr)

    def test_key_comes_from_the_client_ini_beside_the_tool_or_given_with_settings(self):
        tool_dir = os.path.join(self.dir, "run")
        os.mkdir(tool_dir)
        copy = shutil.copy(TOOL, tool_dir)
        ini = "[package]\nhost=127.0.0.1\nkey=beside key\n"
        with open(os.path.join(tool_dir, "client.ini"), "w", encoding="utf-8") as f:
            f.write(ini)
        self.secrets.append(b"beside key")
        self.write("db", b"x" * 1000)
        self.assertEqual(self.run_tool("encode", self.path("db"), self.path("pkg"), tool=copy).returncode, 0)
        self.assertEqual(independent_decode(self.read("pkg"), b"beside key"), b"x" * 1000)

        other = self.write("other.ini", b"[Package]\r\nKey = other key\r\n")
        self.secrets.append(b"other key")
        self.assertEqual(self.run_tool("--settings", other, "encode", self.path("db"), self.path("pkg"), tool=copy).returncode, 0)
        self.assertEqual(independent_decode(self.read("pkg"), b"other key"), b"x" * 1000)

    def test_the_build_puts_the_client_settings_beside_the_tool(self):
        beside = os.path.join(os.path.dirname(TOOL), "client.ini")
        key = read_key_of(beside)
        self.secrets.append(key)
        self.write("db", b"y" * 1000)
        self.assertEqual(self.run_tool("encode", self.path("db"), self.path("pkg")).returncode, 0)
        self.assertEqual(independent_decode(self.read("pkg"), key), b"y" * 1000)

    def test_missing_key_and_bad_command_lines_are_refused(self):
        self.write("db", b"z")
        self.write("nokey.ini", b"[package]\nhost=127.0.0.1\n")
        self.write("empty-key", b"\n")
        cases = {
            "settings without key": (["--settings", self.path("nokey.ini")], 1, b"has no [package] key"),
            "missing settings file": (["--settings", self.path("absent.ini")], 1, b"cannot read the settings file"),
            "empty key file": (["--key-file", self.path("empty-key")], 1, b"is empty"),
            "both key sources": (["--key-file", self.key_file, "--settings", self.path("nokey.ini")], 2, b"usage"),
        }
        for name, (options, code, message) in cases.items():
            with self.subTest(name):
                result = self.run_tool(*options, "encode", self.path("db"), self.path("pkg"))
                self.assertEqual(result.returncode, code)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(self.path("pkg")))
        for args in ([], ["encode", "a"], ["unpack", "a", "b"], ["info"], ["--key-file"]):
            with self.subTest(args=args):
                self.assertEqual(self.run_tool(*args).returncode, 2)

    def test_unwritable_target_fails_without_leftovers(self):
        self.write("db", b"w" * 100)
        result = self.run_tool("--key-file", self.key_file, "encode", self.path("db"), self.path("no-such-dir/pkg"))
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"cannot write", result.stderr)
        self.assertOnlyFiles("db")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
