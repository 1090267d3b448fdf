"""The installer on its Linux host, in a real terminal (a private tmux
server): standard output redirected, closed standard descriptors, a
terminal that cannot address its cursor, the scrollback,
ESCDELAY, the cursor's shape, a terminal shrunk below 80 x 25, one CR LF a
refusal line, the keys of TERM's own terminfo entry, a kernel that refuses
to stuff keys, and the signals the installer causes itself.

Where a test reads the pane's raw output, the command waits for a file
named "go" so that tmux's pipe-pane catches it from the first byte."""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, EXE_NAME, RELEASE, Pane, require  # noqa: E402
from steps import scratch, dos_form, to_install_screen, to_licence, wait_until, write  # noqa: E402

COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
          "COMSPEC": None, "ESCDELAY": None, "TERMINFO": None}
CANCELLED = "Quarnel installation cancelled."


def read(path):
    with open(path, "rb") as f:
        return f.read()


def gated(command):
    """The command, once the file "go" exists in the current directory."""
    return "while [ ! -e go ]; do sleep 0.02; done; " + command


def capture_raw(p, d):
    """Sends everything the pane's programs write to d/raw, then lets the
    gated command run. Returns a function reading what has arrived."""
    raw = os.path.join(d, "raw")
    p._tmux("pipe-pane", "-t", "0", "-o", "cat >> " + raw)
    write(os.path.join(d, "go"), b"")

    def arrived(until=None, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            got = read(raw) if os.path.exists(raw) else b""
            if until is None or until in got:
                return got
            if time.monotonic() > deadline:
                raise AssertionError("the raw output never held %r:\n%r" % (until, got[-400:]))
            time.sleep(0.02)
    return arrived


def history(p):
    """The lines that have scrolled off the top of the pane."""
    return p._tmux("capture-pane", "-p", "-t", "0", "-S", "-", "-E", "-1").split("\n")


def wait_agreement(p, text):
    wait_until(lambda: p.lines()[21][62:62 + len(text)] == text, "%r in the agreement field" % text)


def cancel_from_licence(p):
    """Esc on the licence screen; returns the exit code."""
    to_licence(p)
    p.esc()
    return p.wait_exit()


class Host(unittest.TestCase):
    def setUp(self):
        self.dir = scratch(self, "qn-host-", DEMO)
        shutil.copy(DEMO, self.dir)

    def pane(self, command, env=None, **kw):
        return Pane(command, cwd=self.dir, env=dict(COLOUR, **(env or {})), **kw)

    def assertGivenBack(self, p):
        before, after = p.stty()
        self.assertTrue(before)
        self.assertEqual(after, before, "terminal mode")
        self.assertTrue(p.cursor()[2], "cursor visible")

    # ---- standard output redirected, closed descriptors ------------------

    def test_redirected_output_draws_on_the_terminal(self):
        """The screens on the terminal, nothing of them in the file."""
        with self.pane("./%s >out.txt" % EXE_NAME) as p:
            self.assertEqual(cancel_from_licence(p), 0)
            self.assertIn(CANCELLED, p.wait_for("EXIT:0"))
            self.assertGivenBack(p)
        self.assertEqual(read(os.path.join(self.dir, "out.txt")), b"")

    def test_headless_run_into_a_file_stays_as_it_was(self):
        """No terminal at all: nothing drawn anywhere, the run ends as Esc
        would, exit 0."""
        write(os.path.join(self.dir, "keys"), b"")
        with self.pane("./%s <keys >out.txt" % EXE_NAME) as p:
            self.assertEqual(p.wait_exit(), 0)
            rows = [r.rstrip() for r in p.lines()]
            self.assertEqual(rows[1], "EXIT:0")  # nothing between the command and its end
        self.assertNotIn(b"\x1b", read(os.path.join(self.dir, "out.txt")))

    def test_closed_standard_descriptors(self):
        """Each closed descriptor is /dev/null: a closed standard input is
        ended input (the cancellation, exit 0); with standard output closed
        the screens go to the terminal."""
        rows = [
            ("standard input closed", "./%s <&-" % EXE_NAME, None),
            ("standard output closed", "./%s >&-" % EXE_NAME, cancel_from_licence),
            ("standard error closed", "./%s 2>&-" % EXE_NAME, cancel_from_licence),
        ]
        for name, command, way in rows:
            with self.subTest(name):
                with self.pane(command) as p:
                    if way:
                        self.assertEqual(way(p), 0)
                    self.assertEqual(p.wait_exit(), 0)
                    self.assertIn(CANCELLED, p.wait_for("EXIT:0"))
                    self.assertGivenBack(p)

    # ---- what the terminal can do -----------------------------------------

    def test_terminal_that_cannot_address_its_cursor_is_refused(self):
        """One plain line that says why, exit 200, and not one escape
        sequence sent."""
        entries = os.path.join(self.dir, "ti")
        os.mkdir(entries)
        src = os.path.join(self.dir, "nocup.src")
        with open(src, "w") as f:
            f.write("qn-nocup|no cursor addressing,\n\tam, cols#80, cr=\\r,\n")
        if subprocess.run(["tic", "-x", "-o", entries, src], capture_output=True).returncode != 0:
            self.skipTest("tic cannot compile terminfo entries")
        for term in ["dumb", "qn-nocup", None]:
            with self.subTest(TERM=term):
                for name in ("go", "raw"):
                    if os.path.exists(os.path.join(self.dir, name)):
                        os.unlink(os.path.join(self.dir, name))
                with self.pane(gated("./" + EXE_NAME), env={"TERM": term, "TERMINFO": entries}) as p:
                    raw = capture_raw(p, self.dir)
                    self.assertEqual(p.wait_exit(), 200)
                    rows = [r.rstrip() for r in p.wait_for("EXIT:200").split("\n")]
                    self.assertEqual(rows[1:4], ["The terminal cannot address the cursor", "EXIT:200", ""])
                    self.assertNotIn(b"\x1b", raw(b"EXIT:200"))
                    self.assertGivenBack(p)

    def test_what_the_terminal_showed_stays_in_its_scrollback(self):
        """tmux's own scroll-on-clear, which would keep it anyway, is off."""
        earlier = "".join("earlier line %d\n" % i for i in range(1, 6))
        with self.pane(gated("./" + EXE_NAME), before=earlier) as p:
            p._tmux("set-option", "-wg", "scroll-on-clear", "off")
            write(os.path.join(self.dir, "go"), b"")
            self.assertEqual(cancel_from_licence(p), 0)
            p.wait_for("EXIT:0")
            kept = history(p)
        for i in range(1, 6):
            self.assertIn("earlier line %d" % i, kept)

    def test_escdelay_gives_a_split_sequence_its_time(self):
        """F10 whose bytes come apart (Esc, then "[21~"), with ESCDELAY: the
        licence goes on to the release-directory screen instead of
        cancelling. The delay runs from the Esc byte: a signal or a repaint
        in between does not end it."""
        def resize(p):
            p.resize(90, 30)
            p.resize(80, 25)

        rows = [
            ("nothing in between", "600", 0.25, None),
            ("SIGWINCH in between", "2000", 0.5, lambda p: os.kill(p.program_pid(), signal.SIGWINCH)),
            ("SIGCONT in between", "2000", 0.5, lambda p: os.kill(p.program_pid(), signal.SIGCONT)),
            ("a resize and its repaint in between", "2000", 0.5, resize),
        ]
        for name, delay, gap, between in rows:
            with self.subTest(name), self.pane("./" + EXE_NAME, env={"ESCDELAY": delay}) as p:
                to_licence(p)
                p.type("AGREE")
                wait_agreement(p, "AGREE")
                p.send_bytes(b"\x1b")
                if between:
                    time.sleep(0.1)
                    between(p)
                time.sleep(gap)
                p.send_bytes(b"[21~")
                p.wait_for("INTEGRITY TEST: F10")
                self.assertNotIn(CANCELLED, p.text())
                p.esc()
                p.wait_for("DIRECTORY TO INSTALL QUARNEL")
                p.esc()
                self.assertEqual(p.wait_exit(), 0)

    def test_cursor_shape(self):
        """tmux takes shapes whatever TERM says (screen's entry has no Ss,
        xterm-256color's has): it is asked for its shape (DECRQSS). Where it
        answers, the underline (DECSCUSR 3) is set while a field is edited,
        and a shape sent back at the end: the one it had, or, where it
        answers the device attributes alone (as tmux does, by version),
        DECSCUSR 0. The real xterm's answers are checked in test_xterm.py,
        a terminal that is not asked in test_terminals.py (GNU screen)."""
        question = b"\x1bP$q q\x1b\\"
        for term, asked in [("xterm-256color", True), ("screen", True)]:
            with self.subTest(TERM=term):
                for name in ("go", "raw"):
                    if os.path.exists(os.path.join(self.dir, name)):
                        os.unlink(os.path.join(self.dir, name))
                with self.pane(gated("./" + EXE_NAME), env={"TERM": term}) as p:
                    raw = capture_raw(p, self.dir)
                    to_licence(p)  # the field is edited, the cursor shows
                    p.esc()
                    self.assertEqual(p.wait_exit(), 0)
                    after = raw(b"EXIT:0")
                after = after[:after.index(b"EXIT:0")]
                self.assertEqual(question in after, asked)
                shapes = re.findall(rb"\x1b\[([0-9]) q", after)
                if not asked:
                    self.assertNotIn(b" q", after)
                elif shapes:
                    self.assertEqual(shapes[0], b"3", after)
                    self.assertGreaterEqual(len(shapes), 2, "the shape it had sent back at the end")

    def test_shrunk_below_80_x_25_shows_a_notice(self):
        """While the pane is 70 x 20: a notice instead of a clipped screen,
        and the run goes on (a key typed then still counts); back at 80 x 25
        the whole screen again."""
        field = dos_form(os.path.join(self.dir, "INST"))
        write(os.path.join(self.dir, "QUARNEL.INS"), ("%s\r\n%s\r\n" % (dos_form(self.dir), field)).encode())
        with self.pane("./" + EXE_NAME) as p:
            to_install_screen(p, field)
            p.key("BSpace")
            wait_until(lambda: p.lines()[17][12:12 + len(field)] == field[:-1] + " ", "the last letter gone")
            shown = p.lines()
            p.resize(70, 20)
            p.wait_for("Needs at least 80 x 25")
            rows = [r.rstrip() for r in p.lines()]
            self.assertEqual(rows, ["Needs at least 80 x 25"] + [""] * 19)
            p.type(field[-1])  # typed while the notice shows
            time.sleep(0.2)
            p.resize(80, 25)
            wait_until(lambda: p.lines() == shown[:17] + [shown[17].replace(field[:-1] + " ", field)]
                       + shown[18:], "the whole screen back:\n" + p.text())
            p.f10()
            self.assertEqual(p.wait_exit(timeout=30), 0)
        for name in os.listdir(RELEASE):
            self.assertEqual(read(os.path.join(self.dir, "INST", name)), read(os.path.join(RELEASE, name)))

    def test_a_refusal_line_ends_in_one_cr_lf(self):
        with self.pane(gated("./%s x" % EXE_NAME)) as p:
            raw = capture_raw(p, self.dir)
            self.assertEqual(p.wait_exit(), 200)
            got = raw(b"EXIT:200")
        self.assertIn(b"No parameters are applicable\r\nEXIT:200", got)

    def test_f10_as_the_terminals_own_entry_sends_it(self):
        """Terminals whose F10 the built-in sequences do not know: the key
        string of TERM's entry goes on from the licence."""
        for term in ["cons25", "sun", "aixterm", "qansi", "interix"]:
            with self.subTest(TERM=term):
                got = subprocess.run(["tput", "-T", term, "kf10"], capture_output=True)
                if got.returncode != 0 or not got.stdout:
                    self.skipTest("no terminfo entry %s (ncurses-term)" % term)
                with self.pane("./" + EXE_NAME, env={"TERM": term}) as p:
                    to_licence(p)
                    p.type("AGREE")
                    wait_agreement(p, "AGREE")
                    p.send_bytes(got.stdout)
                    p.wait_for("INTEGRITY TEST: F10")
                    p.esc()
                    p.wait_for("DIRECTORY TO INSTALL QUARNEL")
                    p.esc()
                    self.assertEqual(p.wait_exit(), 0)

    # ---- the end of a fresh installation -------------------------------------

    def test_keys_refused_the_command_is_shown_on_a_line_of_its_own(self):
        """A terminal that is not the installer's controlling terminal, and
        no CAP_SYS_ADMIN: TIOCSTI is refused on any kernel. The start
        command then stands on row 23 and the prompt follows below it."""
        if not shutil.which("setsid"):
            self.skipTest("no setsid")
        command = "setsid -w ./%s <$(tty) >$(tty)" % EXE_NAME
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("no setpriv to drop CAP_SYS_ADMIN")
            command = ("setsid -w setpriv --bounding-set=-sys_admin --inh-caps=-sys_admin ./%s <$(tty) >$(tty)"
                       % EXE_NAME)
        field = dos_form(os.path.join(self.dir, "INST"))
        write(os.path.join(self.dir, "QUARNEL.INS"), ("%s\r\n%s\r\n" % (dos_form(self.dir), field)).encode())
        with self.pane(command) as p:
            to_install_screen(p, field)
            p.f10()
            self.assertEqual(p.wait_exit(timeout=30), 0)
            rows = [r.rstrip() for r in p.wait_for("EXIT:0").split("\n")]
            self.assertEqual(rows[21:25], ["", 'Type "QN" to run Quarnel.', "EXIT:0", ""])
            self.assertGivenBack(p)
        for name in os.listdir(RELEASE):
            self.assertEqual(read(os.path.join(self.dir, "INST", name)), read(os.path.join(RELEASE, name)))

    # ---- signals ---------------------------------------------------------------

    def test_a_signal_the_parent_ignored_stays_ignored(self):
        """SIGUSR1 ignored by the shell that starts the installer (as nohup
        or a background job would) does not end it."""
        with self.pane("trap '' USR1; ./" + EXE_NAME) as p:
            p.wait_for("Press any key")
            os.kill(p.program_pid(), signal.SIGUSR1)
            time.sleep(0.3)
            self.assertFalse(os.path.exists(os.path.join(p.dir, "exit")), "the installer ended")
            self.assertEqual(cancel_from_licence(p), 0)
            self.assertGivenBack(p)


    def test_a_file_size_limit_fails_the_writes(self):
        """ulimit -f during the extraction: the files that do not fit are
        named, the run is refused with 200 and the terminal given back,
        instead of dying of SIGXFSZ."""
        field = dos_form(os.path.join(self.dir, "INST"))
        write(os.path.join(self.dir, "QUARNEL.INS"), ("%s\r\n%s\r\n" % (dos_form(self.dir), field)).encode())
        with self.pane("ulimit -f 64; ./" + EXE_NAME) as p:
            to_install_screen(p, field)
            p.f10()
            self.assertEqual(p.wait_exit(timeout=30), 200)
            self.assertIn("could not be written", p.wait_for("EXIT:200"))
            self.assertGivenBack(p)


class ClosedPipe(unittest.TestCase):
    def setUp(self):
        require(self, DEMO)

    def test_a_refusal_into_a_pipe_nobody_reads(self):
        """The write fails and the refusal's exit code stands, instead of
        death by SIGPIPE (141)."""
        r, w = os.pipe()
        os.close(r)
        try:
            # Popen gives the child SIGPIPE as the system's default, not as
            # Python ignores it.
            code = subprocess.run([DEMO, "x"], stdin=subprocess.DEVNULL, stdout=w, stderr=subprocess.DEVNULL,
                                  timeout=10).returncode
        finally:
            os.close(w)
        self.assertEqual(code, 200)


if __name__ == "__main__":
    unittest.main()
