"""Ctrl+L during the long work under the progress bars (the integrity test,
the copy), in a real terminal: a repaint, never a key left for the shell;
the other keys typed then are left for it, as they come."""

import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EXE_NAME, PROGRAM, QNPACK, RELEASE_NAMES, Pane, require, wait_until  # noqa: E402
from steps import dos_form, scratch, to_install_screen  # noqa: E402

COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
          "COMSPEC": None}


class DuringTheCopy(unittest.TestCase):
    def test_ctrl_l_during_the_copy_never_reaches_the_shell(self):
        """Keys typed during the copy are left for the shell, ahead of the
        keys the installer types to start the product; Ctrl+L among them
        was the installer's (a repaint), not the shell's. The copy is held
        up (stopped) while the keys are typed; a large last entry keeps it
        going meanwhile."""
        require(self, PROGRAM, QNPACK)
        d = scratch(self, "qn-bars-")
        release = os.path.join(d, "release")
        os.mkdir(release)
        for name in RELEASE_NAMES[:-1]:
            with open(os.path.join(release, name), "wb") as f:
                f.write(name.encode())
        with open(os.path.join(release, RELEASE_NAMES[-1]), "wb") as f:
            f.truncate(400 << 20)  # sparse: quick to pack, 400 MB to copy
        subprocess.run([QNPACK, PROGRAM, release, os.path.join(d, EXE_NAME)], check=True,
                       stdout=subprocess.DEVNULL)
        shutil.rmtree(release)
        target = os.path.join(d, "INST")
        queue = os.path.join(d, "queue")
        # After the installer, what waits in the terminal's input, raw.
        left = ("%s -c 'import os, select, termios, tty; tty.setraw(0, termios.TCSANOW); b = b\"\"\n"
                "while select.select([0], [], [], 0.5)[0]: b += os.read(0, 64)\n"
                "open(\"%s\", \"w\").write(repr(b))'" % (sys.executable, queue))
        with Pane("./" + EXE_NAME + "; " + left, cwd=d, env=COLOUR) as p:
            to_install_screen(p, "")  # nothing remembered
            p.type(dos_form(target))
            installer = p.program_pid()
            p.f10()
            p.wait_for("INSTALLATION PROGRESS")
            os.kill(installer, signal.SIGSTOP)
            self.addCleanup(lambda: os.path.exists("/proc/%d" % installer) and os.kill(installer, signal.SIGCONT))
            self.assertFalse(os.path.exists(os.path.join(target, RELEASE_NAMES[-1])) and
                             os.path.getsize(os.path.join(target, RELEASE_NAMES[-1])) == 400 << 20,
                             "the copy ended before it could be held up")
            p.type("x")
            p.key("C-l")
            p.type("y")
            time.sleep(0.3)
            os.kill(installer, signal.SIGCONT)
            wait_until(lambda: os.path.exists(queue), "the installer's end", timeout=60, pane=p)
            time.sleep(0.2)
            with open(queue) as f:
                self.assertEqual(f.read(), repr(b"xyQN\r"))


if __name__ == "__main__":
    unittest.main()
