"""The terminal given back on every way out of the installer, in a real
terminal: its mode as `stty -g` found it, the cursor shown, colours reset so
that what the shell prints next is in the terminal's own colours. A start-up
refusal is plain output under the command line. And a stop and continue,
on the title screen and while a program run through COMSPEC has the
terminal."""

import errno
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, EXE_NAME, PROGRAM, Pane, mount_tmpfs, require  # noqa: E402
from steps import scratch as steps_scratch  # noqa: E402
from steps import (cancel_on_warning, comspec, dos_form, to_install_screen, to_licence,  # noqa: E402
                   to_release_screen, wait_until, write)

COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
          "COMSPEC": None}


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_agreement_field(p, text):
    wait_until(lambda: p.lines()[21][62:62 + len(text)] == text, "%r in the field:\n%s" % (text, p.text()))


def scratch(test):
    """A scratch directory with the demo installer. Short, so that its DOS
    form fits the fields; not ending in an underscore, which they trim."""
    d = steps_scratch(test, "qn-sig-")
    shutil.copy(DEMO, d)
    os.mkdir(os.path.join(d, "INST"))
    return d


def install_field(d):
    return dos_form(os.path.join(d, "INST"))


def kill_later(test, pid_file):
    """Ends the program whose pid the file holds, at the end of the test."""
    def end():
        try:
            with open(pid_file) as f:
                os.kill(int(f.read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
    test.addCleanup(end)


class WaysOut(unittest.TestCase):
    """TitleAndLicence covers Esc on the licence screen, SIGTERM and
    stop/continue on the title screen and input closed from the start; these
    are the other ways out."""

    def setUp(self):
        require(self, DEMO)

    def scratch(self):
        d = scratch(self)
        write(os.path.join(d, "QUARNEL.INS"), ("%s\r\n%s\r\n" % (dos_form(d), install_field(d))).encode())
        return d

    # Each row has a setup, given the scratch directory, that returns the
    # environment to add and the command line (None: the installer alone);
    # and a way there and out, given the directory and the pane, that returns
    # what the screen must still or now show.

    def old_release(self, d):
        write(os.path.join(d, "INST", "QN.EXE"), b"the old program")
        return {}, None

    def small_disk(self, d):
        mount_tmpfs(self, os.path.join(d, "INST"), "1m")
        return {}, None

    def broken_zip(self, d):
        write(os.path.join(d, "QN-1063Z.ZIP"), b"PK and no trailer")
        return {}, None

    def key_fifo(self, d):
        os.mkfifo(os.path.join(d, "keys"))
        return {}, "./%s < keys" % EXE_NAME

    def no_core(self, d):
        return {}, "ulimit -c 0; ./" + EXE_NAME

    def sleeping_export(self, d):
        self.old_release(d)
        kill_later(self, os.path.join(d, "export.pid"))
        body = 'if [ "$2" = QN ]; then echo $$ > %s/export.pid; exec sleep 60; fi' % d
        return {"COMSPEC": comspec(d, body)}, None

    def fresh_install(self, d, p):
        to_install_screen(p, install_field(d))
        p.f10()  # ends with the cursor hidden: the kit must show it again
        return "INSTALLATION PROGRESS"

    def upgrade(self, d, p):
        to_install_screen(p, install_field(d))
        p.f10()  # the last text is bright white
        return 'Upgrade to \u00df1063 is complete.  Type "QN" to run Quarnel.'

    def refused_for_room(self, d, p):
        to_install_screen(p, install_field(d))
        p.f10()
        return "Insufficient disk space, an additional "

    def esc_on_warning(self, d, p):
        to_release_screen(p)
        p.f10()
        cancel_on_warning(p)
        return "Quarnel installation cancelled."

    def input_closed(self, d, p):
        fifo = os.path.join(d, "keys")
        deadline = time.monotonic() + 10
        while True:  # the shell opens the FIFO for the installer soon
            try:
                fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as e:
                if e.errno != errno.ENXIO or time.monotonic() > deadline:
                    raise
                time.sleep(0.02)
        try:
            p.wait_for("Designed and written by the Orvandel mail team.")
            os.write(fd, b" ")
            p.wait_for('Type "AGREE"')
            wait_until(lambda: p.cursor()[2], "the agreement field")
            os.write(fd, b"AG")
            wait_agreement_field(p, "AG")
        finally:
            os.close(fd)  # while the field waits for more
        return "Quarnel installation cancelled."

    def signal_on(self, sig, screen, stays):
        def way(d, p):
            if screen == "licence":
                to_licence(p)
                p.type("AG")  # in the middle of an edit
                wait_agreement_field(p, "AG")
            elif screen == "release":
                to_release_screen(p)
            else:
                to_install_screen(p, install_field(d))
            os.kill(p.program_pid(), sig)
            return stays
        return way

    def term_during_export(self, d, p):
        to_install_screen(p, install_field(d))
        p.f10()
        wait_until(lambda: os.path.exists(os.path.join(d, "export.pid")), "the export to start")
        os.kill(p.program_pid(), signal.SIGTERM)
        return "Your current configuration is being exported."

    def test_every_way_out_gives_the_terminal_back(self):
        rows = [
            ("completed fresh installation", None, self.fresh_install, 0),
            ("completed upgrade", self.old_release, self.upgrade, 0),
            ("refused for room on the install-directory screen", self.small_disk, self.refused_for_room, 200),
            ("Esc on the integrity warning", self.broken_zip, self.esc_on_warning, 0),
            ("input closed while a field waits", self.key_fifo, self.input_closed, 0),
            ("SIGHUP while the licence field is edited", None,
             self.signal_on(signal.SIGHUP, "licence", "TERMS and CONDITIONS:"), 128 + signal.SIGHUP),
            ("SIGINT on the release-directory screen", None,
             self.signal_on(signal.SIGINT, "release", "DIRECTORY CONTAINING RELEASE"),
             128 + signal.SIGINT),
            ("SIGQUIT on the install-directory screen", self.no_core,
             self.signal_on(signal.SIGQUIT, "install", "DIRECTORY TO INSTALL QUARNEL"),
             128 + signal.SIGQUIT),
            ("SIGTERM while the export program has the terminal", self.sleeping_export,
             self.term_during_export, 128 + signal.SIGTERM),
            # Any other signal that ends the run gives the terminal back too.
            ("SIGUSR1 while the licence field is edited", None,
             self.signal_on(signal.SIGUSR1, "licence", "TERMS and CONDITIONS:"), 128 + signal.SIGUSR1),
            ("SIGUSR2 on the release-directory screen", None,
             self.signal_on(signal.SIGUSR2, "release", "DIRECTORY CONTAINING RELEASE"), 128 + signal.SIGUSR2),
            ("SIGALRM on the install-directory screen", None,
             self.signal_on(signal.SIGALRM, "install", "DIRECTORY TO INSTALL QUARNEL"), 128 + signal.SIGALRM),
        ]
        for name, setup, way, code in rows:
            with self.subTest(name):
                d = self.scratch()
                env, command = setup(d) if setup else ({}, None)
                with Pane(command or "./" + EXE_NAME, cwd=d, env=dict(COLOUR, **env)) as p:
                    shown = way(d, p)
                    self.assertEqual(p.wait_exit(timeout=30), code)
                    screen = p.wait_for("EXIT:%d" % code)
                    self.assertIn(shown, screen)
                    before, after = p.stty()
                    self.assertTrue(before)
                    self.assertEqual(after, before, "terminal mode")
                    self.assertTrue(p.cursor()[2], "cursor visible")
                    # What the shell prints next, at the kit's cursor, is in the
                    # terminal's own colours.
                    exit_line = "EXIT:%d" % code
                    row = next(r for r in p.cells() if exit_line in "".join(c.ch for c in r))
                    at = "".join(c.ch for c in row).index(exit_line)
                    self.assertEqual({(c.fg, c.bg, c.bold, c.underline, c.blink, c.reverse)
                                      for c in row[at:at + len(exit_line)]},
                                     {(None, None, False, False, False, False)})
                    if 128 < code < 200:
                        # An ending the installer does not know: the shell's words
                        # ("Terminated", its prompt) start below the screen, whose
                        # bottom border stays whole.
                        rows = [r.rstrip() for r in p.lines()]
                        border = max(i for i, r in enumerate(rows) if r.startswith("\u2514"))
                        self.assertTrue(rows[border].endswith("\u2518") and len(rows[border]) == 80,
                                        rows[border])
                        self.assertIn(exit_line, rows[border + 1:], "the shell's words below the screen")


class StartUpRefusal(unittest.TestCase):
    def setUp(self):
        require(self, PROGRAM)
        self.dir = tempfile.mkdtemp(prefix="qn-e2e-cwd-", suffix=".d")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_parameter_refused_as_plain_output(self):
        with Pane(PROGRAM + " x", cwd=self.dir, env=COLOUR, before="earlier output\n") as p:
            self.assertEqual(p.wait_exit(), 200)
            p.wait_for("EXIT:200")
            rows = p.lines()
            # Nothing cleared: what was there stays, the message follows the command.
            self.assertEqual(rows[0].rstrip(), "earlier output")
            self.assertEqual(rows[1].rstrip(), "$ " + PROGRAM + " x")
            self.assertEqual(rows[2].rstrip(), "No parameters are applicable")
            self.assertEqual(rows[3].rstrip(), "EXIT:200")
            self.assertTrue(all(not r.strip() for r in rows[4:]))
            self.assertTrue(p.cursor()[2], "cursor visible")

    def test_terminal_mode_restored(self):
        with Pane(PROGRAM + " x", cwd=self.dir, env=COLOUR) as p:
            self.assertEqual(p.wait_exit(), 200)
            before, after = p.stty()
            self.assertTrue(before)
            self.assertEqual(after, before)


class TitleAndLicence(unittest.TestCase):
    """With the demo installer file: Esc on the licence screen, SIGTERM and
    stop/continue on the title screen, and input closed from the start."""

    def setUp(self):
        require(self, DEMO)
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

    def test_a_stop_is_reported_with_the_signal_that_came(self):
        """Stopped by SIGTSTP, the installer stops with SIGTSTP, so that a
        shell reports status 148 (128 + SIGTSTP), not SIGSTOP's 147. The
        parent here runs it as a shell with job control runs a job (a
        process group of its own in the foreground), notes the status of
        the stop and continues it."""
        with open(os.path.join(self.dir, "jobs.py"), "w") as f:
            f.write("import os, signal, sys\n"
                    "signal.signal(signal.SIGTTOU, signal.SIG_IGN)\n"
                    "pid = os.fork()\n"
                    "if pid == 0:\n"
                    "    os.setpgid(0, 0)\n"  # a job of its own, in the foreground
                    "    os.tcsetpgrp(0, os.getpgrp())\n"
                    "    signal.signal(signal.SIGTTOU, signal.SIG_DFL)\n"
                    "    os.execv(sys.argv[1], sys.argv[1:])\n"
                    "while True:\n"
                    "    _, status = os.waitpid(pid, os.WUNTRACED)\n"
                    "    if not os.WIFSTOPPED(status):\n"
                    "        os.tcsetpgrp(0, os.getpgrp())\n"
                    "        sys.exit(os.waitstatus_to_exitcode(status))\n"
                    "    with open('stopped', 'a') as f:\n"
                    "        f.write('%d\\n' % (128 + os.WSTOPSIG(status)))\n"
                    "    os.kill(pid, signal.SIGCONT)\n")
        with Pane("%s jobs.py %s" % (sys.executable, self.command), cwd=self.dir, env=COLOUR) as p:
            p.wait_for("Press any key")
            shell = int(p._tmux("display-message", "-p", "-t", "0", "#{pane_pid}"))
            jobs = p.program_pid()
            wait_until(lambda: open("/proc/%d/task/%d/children" % (jobs, jobs)).read().split(),
                       "the installer to start", pane=p)
            with open("/proc/%d/task/%d/children" % (jobs, jobs)) as f:
                installer = int(f.read().split()[0])
            self.assertNotEqual(installer, shell)
            os.kill(installer, signal.SIGTSTP)
            stopped = os.path.join(self.dir, "stopped")
            wait_until(lambda: os.path.exists(stopped), "the stop", pane=p)
            p.wait_for("Press any key")  # continued: repainted, reading keys
            to_licence(p)
            p.esc()
            self.assertEqual(p.wait_exit(), 0)
            with open(stopped) as f:
                self.assertEqual(f.read(), "%d\n" % (128 + signal.SIGTSTP))

    def test_stop_gives_the_terminal_back_and_continue_repaints(self):
        with Pane(self.command, cwd=self.dir, env=COLOUR) as p:
            p.wait_for("Press any key")
            tty = p.tty()
            pid = p.program_pid()

            def mode():
                return subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True).stdout.strip()

            raw = mode()
            os.kill(pid, signal.SIGTSTP)
            wait_until(lambda: process_state(pid) == "T", "the installer to stop")
            wait_until(lambda: mode() != raw, "the terminal mode given back")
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

    def test_a_stop_lands_below_the_screen(self):
        """Stopped from outside while a shell with job control runs it: the
        shell's "Stopped" line and its prompt follow below the screen, which
        stays whole; after fg the whole screen is drawn again."""
        env = dict(COLOUR, PS1="shell> ", HISTFILE="/dev/null")
        with Pane("bash --norc --noprofile -i", cwd=self.dir, env=env, height=30) as p:
            p.wait_for("shell>")
            p.type(self.command)
            p.enter()
            p.wait_for("Press any key")
            shell = p.program_pid()
            with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                installer = int(f.read().split()[0])
            os.kill(installer, signal.SIGTSTP)
            p.wait_for("Stopped")
            rows = p.lines()
            self.assertEqual(rows[24].strip(), "Press any key to begin installation procedure", p.text())
            self.assertEqual([i for i, r in enumerate(rows[:25]) if "Stopped" in r or "shell>" in r], [], p.text())
            p.type("fg")
            p.enter()
            p.wait_gone("Stopped")
            p.wait_for("Press any key")
            to_licence(p)
            p.esc()
            p.wait_for("Quarnel installation cancelled.")

    def test_end_of_input_cancels(self):
        with Pane(self.command + " < /dev/null", cwd=self.dir, env=COLOUR) as p:
            self.assertEqual(p.wait_exit(), 0)
            self.assertIn("Quarnel installation cancelled.", p.wait_for("EXIT:0"))


class StopDuringProgram(unittest.TestCase):
    def test_continue_leaves_the_running_program_its_terminal(self):
        require(self, DEMO)
        d = scratch(self)
        install = os.path.join(d, "INST")
        write(os.path.join(install, "QN.EXE"), b"the old program")
        write(os.path.join(d, "QUARNEL.INS"), ("%s\r\n%s\r\n" % (dos_form(d), dos_form(install))).encode())
        # The export asks the user for a line, in the terminal's normal mode.
        body = ('if [ "$2" = QN ]; then echo $$ > %(d)s/export.pid; read line; echo "$line" > %(d)s/line; fi'
                % {"d": d})
        kill_later(self, os.path.join(d, "export.pid"))
        with Pane("./" + EXE_NAME, cwd=d, env=dict(COLOUR, COMSPEC=comspec(d, body))) as p:
            to_install_screen(p, dos_form(install))
            p.f10()
            wait_until(lambda: os.path.exists(os.path.join(d, "export.pid")), "the export to start")
            tty = p.tty()

            def mode():
                return subprocess.run(["stty", "-g", "-F", tty], capture_output=True, text=True).stdout.strip()

            lent = mode()
            self.assertEqual(lent, p.stty()[0], "the program runs in the normal mode")
            pid = p.program_pid()
            os.kill(pid, signal.SIGTSTP)
            wait_until(lambda: process_state(pid) == "T", "the installer to stop")
            os.kill(pid, signal.SIGCONT)
            # Asleep in its wait again: its handler for the continue has run.
            wait_until(lambda: process_state(pid) == "S", "the installer to wait again")
            # The installer waits for the program; the terminal stays the program's.
            self.assertEqual(mode(), lent)
            p.type("hello")
            p.enter()
            self.assertEqual(p.wait_exit(timeout=30), 0)
            self.assertIn("Upgrade to \u00df1063 is complete.", p.wait_for("EXIT:0"))
        with open(os.path.join(d, "line")) as f:
            self.assertEqual(f.read(), "hello\n")


if __name__ == "__main__":
    unittest.main()
