"""The installer in a real terminal: plain output before any screen, and the
terminal given back as it was found on every way out."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Pane  # noqa: E402
from steps import to_licence  # noqa: E402

BUILD = os.environ.get("QN_BUILD_DIR", "/work/main/build")
INSTALLER = os.path.join(BUILD, "qninstall")
DEMO = os.path.join(BUILD, "demo", "QN-1063Z.EXE")
def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_until(condition, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out")
        time.sleep(0.02)


COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None}


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class StartUpRefusal(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(INSTALLER):
            self.skipTest("no installer at " + INSTALLER)
        self.dir = tempfile.mkdtemp(prefix="qn-e2e-cwd-", suffix=".d")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_parameter_refused_as_plain_output(self):
        with Pane(INSTALLER + " x", cwd=self.dir, env=COLOUR, before="earlier output\n") as p:
            self.assertEqual(p.wait_exit(), 200)
            p.wait_for("EXIT:200")
            rows = p.lines()
            # Nothing cleared: what was there stays, the message follows the command.
            self.assertEqual(rows[0].rstrip(), "earlier output")
            self.assertEqual(rows[1].rstrip(), "$ " + INSTALLER + " x")
            self.assertEqual(rows[2].rstrip(), "No parameters are applicable")
            self.assertEqual(rows[3].rstrip(), "EXIT:200")
            self.assertTrue(all(not r.strip() for r in rows[4:]))
            self.assertTrue(p.cursor()[2], "cursor visible")

    def test_terminal_mode_restored(self):
        with Pane(INSTALLER + " x", cwd=self.dir, env=COLOUR) as p:
            self.assertEqual(p.wait_exit(), 200)
            before, after = p.stty()
            self.assertTrue(before)
            self.assertEqual(after, before)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class WaysOut(unittest.TestCase):
    """With the demo installer file, the ways out once a screen shows."""

    def setUp(self):
        if not os.path.exists(DEMO):
            self.skipTest("no demo installer at " + DEMO + " (build the demo target)")
        self.dir = tempfile.mkdtemp(prefix="qn-e2e-cwd-", suffix=".d")
        self.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copy(DEMO, self.dir)
        self.command = "./" + os.path.basename(DEMO)

    def test_cancel_leaves_the_screen_and_restores_the_mode(self):
        with Pane(self.command, cwd=self.dir, env=COLOUR) as p:
            p.wait_for("Press any key")
            self.assertFalse(p.cursor()[2], "cursor hidden on a screen")
            to_licence(p)  # keys sent once each screen reads them
            p.esc()
            self.assertEqual(p.wait_exit(), 0)
            screen = p.wait_for("EXIT:0")
            rows = screen.split("\n")
            self.assertEqual(rows[0], "Quarnel installation cancelled.")
            self.assertEqual(rows[1], "EXIT:0")
            self.assertTrue(p.cursor()[2], "cursor visible again")
            before, after = p.stty()
            self.assertEqual(after, before)

    def test_sigterm_restores_the_mode(self):
        with Pane(self.command, cwd=self.dir, env=COLOUR) as p:
            p.wait_for("Press any key")
            os.kill(p.program_pid(), signal.SIGTERM)
            self.assertEqual(p.wait_exit(), 128 + signal.SIGTERM)
            p.wait_for("EXIT:")
            before, after = p.stty()
            self.assertEqual(after, before)
            self.assertTrue(p.cursor()[2], "cursor visible again")
            # The screen stays; what follows is in the terminal's own colours.
            self.assertIn("Press any key", p.text())
            row = next(r for r in p.cells() if "".join(c.ch for c in r).startswith("EXIT:"))
            self.assertEqual([(c.fg, c.bg) for c in row[:5]], [(None, None)] * 5)

    def test_stop_gives_the_terminal_back_and_continue_repaints(self):
        with Pane(self.command, cwd=self.dir, env=COLOUR) as p:
            p.wait_for("Press any key")
            tty = p.tty()
            pid = p.program_pid()

            def mode():
                return subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True).stdout.strip()

            raw = mode()
            os.kill(pid, signal.SIGTSTP)
            wait_until(lambda: process_state(pid) == "T")
            wait_until(lambda: mode() != raw)
            self.assertEqual(mode(), p.stty()[0])
            self.assertTrue(p.cursor()[2], "cursor visible while stopped")
            with open(tty, "w") as t:  # someone else writes meanwhile
                t.write("\x1b[H\x1b[2JSCRIBBLE")
            p.wait_for("SCRIBBLE")
            os.kill(pid, signal.SIGCONT)
            p.wait_gone("SCRIBBLE")
            p.wait_for("Press any key")
            self.assertEqual(mode(), raw)
            self.assertFalse(p.cursor()[2], "cursor hidden again")
            to_licence(p)
            p.esc()
            self.assertEqual(p.wait_exit(), 0)

    def test_end_of_input_cancels(self):
        with Pane(self.command + " < /dev/null", cwd=self.dir, env=COLOUR) as p:
            self.assertEqual(p.wait_exit(), 0)
            self.assertIn("Quarnel installation cancelled.", p.wait_for("EXIT:0"))


if __name__ == "__main__":
    unittest.main()
