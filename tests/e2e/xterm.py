"""Runs a program in a real xterm on a private X server (Xvfb), and asks the
xterm for its cursor's shape before and after (DECRQSS).

    with Xterm() as x:
        run = x.start(["./QN-1063Z.EXE"], cwd=d, env={"TERM": "xterm"})
        run.wait_for("Press any key")
        run.keys(" ")
        result = run.result()   # {"before": "2", "after": "2", "exit": 0}

Inside the xterm this file runs as its command ("drive"): it sets the shape
it was given, asks for the shape, runs the program on the xterm's terminal,
asks again, and writes what it found as JSON. The xterm logs everything it
was sent, which is how the test sees what the program drew. Keys go into the
terminal's input queue (TIOCSTI), which needs root here: the
terminal is not the test's own.
Standard library only.
"""

import fcntl
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

_HERE = os.path.abspath(__file__)


def missing():
    """Why an xterm cannot be run here, or None."""
    for tool in ("Xvfb", "xterm"):
        if not shutil.which(tool):
            return tool + " is not installed (tests/deps.sh installs it)"
    return None


def cannot_type():
    """Why keys cannot be put into the xterm's input queue from here, or
    None: TIOCSTI on a terminal that is not the caller's own needs root."""
    return None if os.geteuid() == 0 else "typing into the xterm (TIOCSTI on another terminal) needs root"


# ---- inside the xterm ------------------------------------------------------------

def ask_shape(fd, timeout=3.0):
    """The cursor's shape the terminal reports (DECSCUSR's number as text), or
    what it answered instead. Device attributes are asked after it: every
    terminal answers those, so their answer ends the wait."""
    old = termios.tcgetattr(fd)
    tty.setraw(fd)
    try:
        os.write(fd, b"\x1bP$q q\x1b\\\x1b[c")
        got = b""
        end = time.monotonic() + timeout
        while not got.endswith(b"c") and time.monotonic() < end:
            if select.select([fd], [], [], 0.05)[0]:
                got += os.read(fd, 256)
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, old)
    start = got.find(b"\x1bP1$r")
    stop = got.find(b" q\x1b\\", start)
    if start >= 0 and stop > start:
        return got[start + 5:stop].decode("ascii", "replace")
    return "no answer: " + repr(got)


def drive(result, shape, env, argv, cwd):
    fd = 0
    if shape:
        os.write(fd, b"\x1b[" + shape.encode() + b" q")
    out = {"tty": os.ttyname(fd), "before": ask_shape(fd)}
    with open(result + ".tty", "w") as f:
        f.write(out["tty"])
    full = dict(os.environ)
    for name, value in env.items():
        if value is None:
            full.pop(name, None)
        else:
            full[name] = value
    code = subprocess.call(argv, cwd=cwd, env=full)
    out["exit"] = code if code >= 0 else 128 - code
    out["after"] = ask_shape(fd)
    with open(result + ".part", "w") as f:
        json.dump(out, f)
    os.rename(result + ".part", result)


# ---- the test's side -------------------------------------------------------------

class Run:
    """One program run in an xterm of its own."""

    def __init__(self, server, argv, cwd, env, shape, wrap):
        self.dir = tempfile.mkdtemp(prefix="qn-xterm-")
        self.log = os.path.join(self.dir, "log")
        self.file = os.path.join(self.dir, "result")
        spec = os.path.join(self.dir, "spec")
        with open(spec, "w") as f:
            json.dump({"result": self.file, "shape": shape, "env": env, "argv": argv, "cwd": cwd}, f)
        # The xterm's own TERM is xterm's default; the program gets env's.
        command = list(wrap) + [sys.executable, _HERE, "drive", spec]
        self.proc = subprocess.Popen(
            ["xterm", "-geometry", "100x30", "-l", "-lf", self.log, "-xrm", "XTerm*cursorBlink: false",
             "-e"] + command,
            env=dict(os.environ, DISPLAY=server.display), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def log_text(self):
        """Everything the xterm was sent so far."""
        try:
            with open(self.log, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def wait_for(self, text, after=None, timeout=15.0):
        """Waits until the program has drawn text (one run of cells), after
        the first time it drew `after` when that is given."""
        end = time.monotonic() + timeout

        def drawn():
            t = self.log_text()
            at = t.find(after) if after else 0
            return at >= 0 and text in t[at:]

        while not drawn():
            if time.monotonic() > end or self.proc.poll() is not None:
                raise AssertionError("timed out waiting for %r in the xterm" % text)
            time.sleep(0.05)

    def pid(self):
        """The program's process: the driver's child."""
        with open(self.file + ".tty") as f:
            ttyname = f.read()
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        cmd = f.read().split(b"\0")
                    if os.path.realpath("/proc/%s/fd/0" % entry) == ttyname and _HERE.encode() not in cmd \
                            and os.path.basename(cmd[0]).startswith(b"QN-"):
                        return int(entry)
                except OSError:
                    continue
        raise AssertionError("the program is not running")

    def keys(self, data):
        """Puts bytes into the terminal's input queue, as typed."""
        with open(self.file + ".tty") as f:
            ttyname = f.read()
        fd = os.open(ttyname, os.O_RDWR | os.O_NOCTTY)
        try:
            for b in data.encode():
                fcntl.ioctl(fd, termios.TIOCSTI, bytes([b]))
        finally:
            os.close(fd)

    def result(self, timeout=20.0):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise AssertionError("the xterm did not end")
        if not os.path.exists(self.file):
            raise AssertionError("the run in the xterm left no result; it logged: %r" % self.log_text()[-400:])
        with open(self.file) as f:
            return json.load(f)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, True)


class Xterm:
    """A private X server for xterms; closed with the with-block."""

    def __enter__(self):
        r, w = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-nolisten", "tcp", "-screen", "0",
                                        "1024x768x24"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while select.select([r], [], [], 10)[0]:
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
            if number.endswith(b"\n"):
                break
        os.close(r)
        if not number.strip():
            self.server.kill()
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.runs = []
        return self

    def start(self, argv, cwd, env, shape=None, wrap=()):
        """Runs argv in a new xterm; shape is set first (DECSCUSR's number);
        wrap goes in front of the driver (unshare, for example)."""
        run = Run(self, argv, cwd, env, shape, wrap)
        self.runs.append(run)
        return run

    def __exit__(self, *exc):
        for run in self.runs:
            run.close()
        self.server.terminate()
        self.server.wait()


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "drive":
    with open(sys.argv[2]) as f:
        spec = json.load(f)
    drive(spec["result"], spec["shape"], spec["env"], spec["argv"], spec["cwd"])
