"""The installer in a real xterm: the cursor's shape the user had is the
shape the terminal has after the run, asked of the xterm (DECRQSS) before
and after."""

import os
import shutil
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xterm  # noqa: E402
from harness import DEMO  # noqa: E402
from steps import scratch  # noqa: E402

TERMINFO_DIRS = ("/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo")


def no_database():
    """A command prefix that runs what follows with every system terminfo
    directory empty (a private mount namespace), or why there is none."""
    if os.geteuid() != 0:
        return None, "an empty terminfo database needs root (a private mount namespace)"
    if not shutil.which("unshare"):
        return None, "unshare is not installed"
    mounts = "; ".join("[ -d %s ] && mount -t tmpfs none %s" % (d, d) for d in TERMINFO_DIRS)
    probe = subprocess.run(["unshare", "-m", "sh", "-c", mounts + "; true"], capture_output=True)
    if probe.returncode != 0:
        return None, "cannot make a private mount namespace: " + probe.stderr.decode().strip()
    return ["unshare", "-m", "sh", "-c", mounts + '; exec "$@"', "sh"], None


class CursorShapeGivenBack(unittest.TestCase):
    def setUp(self):
        why = xterm.missing()
        if why:
            self.skipTest(why)
        self.dir = scratch(self, "qn-xt-", DEMO)
        shutil.copy(DEMO, self.dir)
        self.x = xterm.Xterm().__enter__()
        self.addCleanup(self.x.__exit__, None, None, None)

    def run_installer(self, term, shape=None, end="cancel", wrap=(), home=None):
        if end == "cancel" and xterm.cannot_type():
            self.skipTest(xterm.cannot_type())
        env = {"TERM": term, "TERMINFO": None, "TERMINFO_DIRS": None, "NO_COLOR": None, "LANG": "C.UTF-8",
               "LC_ALL": None, "ESCDELAY": "50", "TMUX": None, "STY": None}  # not inside tmux or screen
        if home:
            env["HOME"] = home
        run = self.x.start(["./QN-1063Z.EXE"], cwd=self.dir, env=env, shape=shape, wrap=wrap)
        run.wait_for("Designed and written by the Orvandel mail team.")
        if end == "cancel":
            run.keys(" ")
            # The field shows the cursor once the keys typed ahead are dropped.
            run.wait_for("\x1b[?25h", after="if you understand and accept ALL these terms:")
            run.keys("\x1b")
        else:
            os.kill(run.pid(), end)
        got = run.result()
        got["underline"] = "\x1b[3 q" in run.log_text()
        return got

    def expect(self, got, shape, code, underline=True):
        self.assertEqual(got["before"], shape, "the xterm's shape before the run")
        self.assertEqual(got["after"], shape, "the shape after the run: %r" % got)
        self.assertEqual(got["exit"], code)
        # The screens' own cursor, an underline, only where the shape is given back.
        self.assertEqual(got["underline"], underline)

    def test_xterm_default_after_a_cancellation(self):
        self.expect(self.run_installer("xterm"), "2", 0)

    def test_users_own_shape_after_sigterm(self):
        # A blinking bar, set before the run: not the entry's reset (steady block).
        self.expect(self.run_installer("xterm", shape="5", end=signal.SIGTERM), "5", 128 + signal.SIGTERM)

    def test_users_own_shape_with_xterm_256color(self):
        self.expect(self.run_installer("xterm-256color", shape="4"), "4", 0)

    def test_a_terminal_without_shapes_gets_none(self):
        # screen's entry has no Ss and its name no xterm: nothing is set.
        self.expect(self.run_installer("screen", shape="6"), "6", 0, underline=False)

    def test_no_terminfo_database(self):
        wrap, why = no_database()
        if why:
            self.skipTest(why)
        home = scratch(self, "qn-xt-home-")  # no ~/.terminfo either
        self.expect(self.run_installer("xterm", shape="1", wrap=wrap, home=home), "1", 0)


if __name__ == "__main__":
    unittest.main()
