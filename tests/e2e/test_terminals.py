"""The installer's manners in terminals that are not xterm: tmux, which
answers the device attributes but not the cursor's shape, and GNU screen,
which shows a question it does not take as text. What the program wrote is
read raw from the pane (tmux's pipe-pane), or from screen's own window and
scrollback."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, EXE_NAME, Pane, wait_until  # noqa: E402
from steps import scratch, to_licence  # noqa: E402

# TERM as an xterm-compatible terminal sets it: an entry with Ss, so that
# the installer would ask its shape.
XTERM = {"TERM": "xterm-256color", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
         "COMSPEC": None, "STY": None, "ESCDELAY": "50"}
UNDERLINE = b"\x1b[3 q"
USERS_OWN = b"\x1b[0 q"


def demo_dir(test):
    d = scratch(test, "qn-tt-", DEMO)
    shutil.copy(DEMO, d)
    return d


def field_waits(p):
    """On the licence screen, its field waiting for keys."""
    to_licence(p)
    wait_until(lambda: p.cursor() == (62, 21, True), "the agreement field's cursor", pane=p)


class InTmux(unittest.TestCase):
    def setUp(self):
        self.dir = demo_dir(self)

    def test_the_field_has_the_underline_and_the_users_own_shape_comes_back(self):
        """tmux answers the device attributes, not the shape: the screens'
        underline while the field waits, DECSCUSR 0 at the end, whatever
        TERM says (tmux's own default, screen, has no Ss)."""
        for term in ("screen", "xterm-256color"):
            with self.subTest(term=term):
                with Pane("./" + EXE_NAME, cwd=self.dir, env=dict(XTERM, TERM=term), raw=True) as p:
                    field_waits(p)
                    self.assertIn(UNDERLINE, p.raw())
                    self.assertNotIn(USERS_OWN, p.raw())
                    p.esc()
                    self.assertEqual(p.wait_exit(), 0)
                    p.wait_for("EXIT:0")
                    raw = p.raw()
                    # Given back once, after the last screen, with the rest of the terminal.
                    self.assertEqual(raw.count(USERS_OWN), 1)
                    self.assertIn(USERS_OWN + b"\x1b[0m\x1b[?25h", raw)
                    self.assertLess(raw.rindex(UNDERLINE), raw.index(USERS_OWN))

    def test_a_refusal_sends_no_escape_sequence(self):
        """A start-up refusal is its line and nothing else: no question of
        the terminal before it (nor the wait for an answer)."""
        rows = [
            ("parameters given", "./" + EXE_NAME + " x", 80, "No parameters are applicable"),
            ("a terminal too small", "./" + EXE_NAME, 70, "The terminal must be at least 80 x 25 characters"),
        ]
        for name, command, width, line in rows:
            with self.subTest(name):
                with Pane(command, cwd=self.dir, env=XTERM, width=width, raw=True) as p:
                    self.assertEqual(p.wait_exit(), 200)
                    p.wait_for("EXIT:200")
                    raw = p.raw()
                    self.assertIn((line + "\r\n").encode(), raw)
                    self.assertNotIn(b"\x1b", raw)

    def test_a_late_answer_never_reaches_a_field(self):
        """Answers that come while a field waits, long or split and late,
        are no keys: the field stays as it was, and keys typed after them
        arrive."""
        answers = [
            ("the shape with 30 digits", [b"\x1bP1$r" + b"1" * 30 + b" q\x1b\\"]),
            ("the shape, split by 300 ms", [b"\x1bP1$r", b"5 q\x1b\\"]),
            ("the attributes, split by 300 ms", [b"\x1b[?64;1;2;6", b";9;15;16;17;18;21;22;28c"]),
        ]
        for name, parts in answers:
            with self.subTest(name):
                with Pane("./" + EXE_NAME, cwd=self.dir, env=XTERM) as p:
                    field_waits(p)
                    for i, part in enumerate(parts):
                        if i:
                            time.sleep(0.3)
                        p.send_bytes(part)
                    p.type("ab")
                    wait_until(lambda: p.lines()[21][62:67] == "ab   ", "the keys typed after the answer",
                               pane=p)
                    p.esc()
                    self.assertEqual(p.wait_exit(), 0)


class InGnuScreen(unittest.TestCase):
    """GNU screen inside a tmux pane of 80 x 26 (screen's window is 80 x 25
    then), under TERM=xterm-256color, so that the window's TERM is
    screen.xterm-256color, whose entry has Ss."""

    def setUp(self):
        if not shutil.which("screen"):
            self.skipTest("GNU screen is not installed (tests/deps.sh installs it)")
        self.dir = demo_dir(self)
        # screen's sockets, and its configuration, of this test alone.
        self.screendir = os.path.join(self.dir, "S")
        os.mkdir(self.screendir, 0o700)
        with open(os.path.join(self.dir, "screenrc"), "w") as f:
            f.write("startup_message off\nvbell off\ndefscrollback 200\n")

    def screen(self, *args):
        env = dict(os.environ, SCREENDIR=self.screendir)
        return subprocess.run(["screen", "-S", self.session] + list(args), env=env, capture_output=True)

    def hardcopy(self):
        """screen's window with its scrollback, as text."""
        path = os.path.join(self.dir, "hardcopy")
        if os.path.exists(path):
            os.remove(path)
        self.screen("-X", "hardcopy", "-h", path)
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, "screen's hardcopy")
        time.sleep(0.1)  # written whole
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def test_nothing_of_the_cursor_shape_shows(self):
        """Neither in what the outer terminal shows (screen passes the
        question on to it as text), its scrollback included, nor in what it
        was sent, nor in screen's own window and scrollback: on a refusal,
        and on a run of screens."""
        rows = [
            ("a refusal, STY set", "", " x", None),
            ("a run, STY set", "", "", "Quarnel installation cancelled."),
            ("a refusal, a screen entry without TMUX", "env -u STY -u TMUX ", " x", None),
            ("a run, a screen entry without TMUX", "env -u STY -u TMUX ", "", "Quarnel installation cancelled."),
        ]
        for n, (name, prefix, args, last) in enumerate(rows):
            self.session = "qn-%d-%d" % (os.getpid(), n)
            self.addCleanup(self.screen, "-X", "quit")
            with self.subTest(name):
                inner = os.path.join(self.dir, "inner.sh")
                with open(inner, "w") as f:
                    f.write("#!/bin/sh\necho \"TERM=$TERM\"\n%s%s%s\necho \"CODE:$?\"\nexec sleep 100000\n"
                            % (prefix, "./" + EXE_NAME, args))
                os.chmod(inner, 0o755)
                env = dict(XTERM, SCREENDIR=self.screendir)
                command = "screen -S %s -c %s/screenrc %s" % (self.session, self.dir, inner)
                with Pane(command, cwd=self.dir, env=env, width=80, height=26, raw=True) as p:
                    if last:
                        p.wait_for("Designed and written by the Orvandel mail team.")
                        p.key("Space")
                        p.wait_for('Type "AGREE"')
                        wait_until(lambda: p.cursor()[2], "the agreement field")
                        p.esc()
                        p.wait_for("CODE:0")
                    else:
                        p.wait_for("CODE:200")
                        last = "No parameters are applicable"
                    seen = {"screen's window and scrollback": self.hardcopy(), "the terminal": p.history(),
                            "what screen sent the terminal": p.raw().decode("utf-8", "replace")}
                    self.assertIn("TERM=screen.xterm-256color", seen["screen's window and scrollback"])
                    for where, text in seen.items():
                        self.assertIn(last, text, where)
                        self.assertNotIn("$q", text, where)
                        self.assertIsNone(re.search(r"\d q", text), where)


if __name__ == "__main__":
    unittest.main()
