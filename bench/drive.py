#!/usr/bin/env python3
"""Drives the installer in a real terminal for bench/run.sh, with the
end-to-end tests' harness (tests/e2e/harness.py): an 80 x 25 pane of a
private tmux server, in a UTF-8 locale with colour, under TMPDIR.

usage: bench/drive.py install DIR COMMAND [TIMEOUT]
       bench/drive.py idle DIR COMMAND

install  runs COMMAND (a shell command line) in DIR and answers the four
         screens of a fresh installation: a key on the title, AGREE on the
         licence, F10 on both directory screens (DIR's QUARNEL.INS names
         them: DIR and DIR/QUARNEL). Writes the command's exit code to
         DIR/rc. TIMEOUT (seconds, default 30) bounds each wait.
idle     runs COMMAND (the installer itself, not a wrapper) in DIR, lets it
         wait 5 s on the title screen and 5 s on the licence field, and
         prints its CPU time over each as shell assignments:
         title_ticks, title_ns, licence_ticks, licence_ns (clock ticks
         from /proc/PID/stat, nanoseconds from /proc/PID/schedstat, empty
         where the kernel keeps none).

Exit status 0 when the run went as planned, 1 (with a line on stderr)
otherwise.
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Pane  # noqa: E402
from steps import dos_form, install_field_ready, to_licence, to_release_screen  # noqa: E402

# TERM stays tmux's own (tmux-256color), as a user of tmux has it.
ENV = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "NO_COLOR": None, "COLORTERM": None}


def install(where, command, timeout):
    with Pane(command, cwd=where, env=ENV) as p:
        p.wait_for("Press any key", timeout=timeout)
        to_release_screen(p)
        p.f10()  # the integrity test, then the next screen
        install_field_ready(p, dos_form(os.path.join(where, "QUARNEL")), timeout=timeout)
        p.f10()
        code = p.wait_exit(timeout=timeout)
    with open(os.path.join(where, "rc"), "w") as f:
        f.write("%d\n" % code)


def cpu(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime and stime
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            ns = int(f.read().split()[0])
    except OSError:
        ns = None
    return ticks, ns


def idle(where, command):
    def measure(name, pid):
        time.sleep(0.5)  # whatever the screen does after it shows, it has done
        t0, n0 = cpu(pid)
        time.sleep(5)
        t1, n1 = cpu(pid)
        print("%s_ticks=%d" % (name, t1 - t0))
        print("%s_ns=%s" % (name, "" if n0 is None or n1 is None else n1 - n0))

    with Pane(command, cwd=where, env=ENV) as p:
        p.wait_for("Designed and written by the Orvandel mail team.")
        pid = p.program_pid()
        measure("title", pid)
        to_licence(p)
        measure("licence", pid)
        p.esc()
        p.wait_exit()


def main(argv):
    if len(argv) >= 2 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    try:
        if len(argv) in (4, 5) and argv[1] == "install":
            install(os.path.abspath(argv[2]), argv[3], float(argv[4]) if len(argv) == 5 else 30.0)
        elif len(argv) == 4 and argv[1] == "idle":
            idle(os.path.abspath(argv[2]), argv[3])
        else:
            print("usage: bench/drive.py install DIR COMMAND [TIMEOUT] | idle DIR COMMAND", file=sys.stderr)
            return 2
    except (AssertionError, OSError, RuntimeError, ValueError) as e:
        print("drive.py: %s: %s" % (argv[2], str(e).split("\n")[0]), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
