#!/usr/bin/python3
"""The built client as a user meets it: copies of the executable run under their own
Xvfb server and are pressed with xdotool.

- A second copy started from a file of the same name shows ShutdownNoticeWindow; a press
  on it ends that copy with exit code 0 while the first copy runs on.
- Esc on that notice, its last window, ends the copy with exit code 0 as well.
- A copy under another file name is not taken for a second copy.

The copies get a file name of their own for this run, so clients started elsewhere on
the machine do not count as copies.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

CLIENT = os.path.join(os.environ["TAOLIN_BUILD_DIR"], "src", "taolin")
NOTICE_TITLE = "^Mirt System$"
WIZARD_TITLE = "^Mirt Time Tool$"
TIMEOUT = 30  # seconds; the sanitizer build starts slowly


class Desktop:
    """An Xvfb server of our own and the xdotool calls on it. A program is started as
    LAUNCHER + [program] (the Windows road puts wine there)."""
    LAUNCHER = []

    def __init__(self):
        read_end, write_end = os.pipe()
        self.server_log = tempfile.TemporaryFile()
        # Without -noreset the server starts over whenever its last client leaves (each
        # xdotool call is a client), and drops a client that connects meanwhile.
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=[write_end], stdout=self.server_log, stderr=subprocess.STDOUT)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, QT_QPA_PLATFORM="xcb")
        self.processes = []

    def close(self):
        """Ends the copies still running, then the X server."""
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
            process.log.close()
        self.server.terminate()
        self.server.wait()
        self.server_log.close()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.split()

    def start(self, program, cwd):
        # What the copy prints is kept, so that a copy that ends early says why.
        log = tempfile.TemporaryFile()
        process = subprocess.Popen([*self.LAUNCHER, program], cwd=cwd, env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT)
        process.log = log
        self.processes.append(process)
        return process

    @staticmethod
    def output(process):
        process.log.seek(0)
        return process.log.read().decode(errors="replace")[-4000:]

    def server_output(self):
        self.server_log.seek(0)
        return f"X server {self.display} ({'running' if self.server.poll() is None else 'ended'}):\n" \
            + self.server_log.read().decode(errors="replace")[-4000:]

    def wait_window(self, process, title=None):
        """The id of a visible window of process (with that title, a regex), once it shows."""
        query = ["search", "--all", "--onlyvisible", "--pid", str(process.pid)]
        if title:
            query += ["--name", title]
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            found = self.xdotool(*query)
            if found:
                return found[0]
            if process.poll() is not None:
                raise AssertionError(f"client ended with {process.returncode} before its window showed:\n"
                                     + self.output(process) + self.server_output())
            time.sleep(0.2)
        raise AssertionError("no window showed")

    def press(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")

    def key(self, window, key):
        self.xdotool("windowfocus", "--sync", window)
        self.xdotool("key", "--clearmodifiers", key)


class InstancesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="taolin-e2e-")
        self.name = f"taolin-{os.getpid()}"
        self.program = os.path.join(self.folder, self.name)
        shutil.copy2(CLIENT, self.program)
        self.desktop = Desktop()

    def tearDown(self):
        self.desktop.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, program):
        # Started from elsewhere: the client finds its run directory by itself.
        return self.desktop.start(program, cwd=tempfile.gettempdir())

    def wait_end(self, process):
        try:
            return process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("client did not end:\n" + self.desktop.output(process))

    def start_first_copy(self):
        """The first copy, once it has come to the import wizard (no package is offered):
        a window it opened later would cover the second copy's notice."""
        first = self.start(self.program)
        self.desktop.wait_window(first, WIZARD_TITLE)
        return first

    def test_press_on_the_notice_ends_the_second_copy(self):
        first = self.start_first_copy()
        second = self.start(self.program)
        notice = self.desktop.wait_window(second, NOTICE_TITLE)
        self.desktop.press(notice, 260, 150)
        self.assertEqual(self.wait_end(second), 0)
        time.sleep(0.5)
        self.assertIsNone(first.poll(), "the first copy ended too")
        self.assertEqual(self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid", str(first.pid),
                                              "--name", NOTICE_TITLE), [])

    def test_esc_on_the_last_window_ends_the_copy(self):
        first = self.start_first_copy()
        second = self.start(self.program)
        notice = self.desktop.wait_window(second, NOTICE_TITLE)
        self.desktop.key(notice, "Escape")
        self.assertEqual(self.wait_end(second), 0)
        self.assertIsNone(first.poll(), "the first copy ended too")

    def test_copy_under_another_name_runs(self):
        first = self.start_first_copy()
        other_program = os.path.join(self.folder, self.name + "-other")
        shutil.copy2(CLIENT, other_program)
        other = self.start(other_program)
        self.desktop.wait_window(other)
        time.sleep(1.0)
        self.assertIsNone(other.poll(), "the copy under another name ended")
        self.assertIsNone(first.poll())
        self.assertEqual(self.desktop.xdotool("search", "--all", "--onlyvisible", "--pid", str(other.pid),
                                              "--name", NOTICE_TITLE), [])


def main():
    """unittest.main, once the tools the tests drive are there."""
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"{tool} is missing: run ./test.sh, which installs it")
            sys.exit(1)
    unittest.main()


if __name__ == "__main__":
    main()
