"""Runs a program in a real terminal (a private tmux server) and looks at it.

    with Pane("./qninstall", cwd=d, env={"NO_COLOR": "1"}) as p:
        p.wait_for("Press any key")
        p.key("Enter")
        p.type("AGREE")
        p.wait_exit()

The program runs under a small sh script that first shows a prompt line with
the command (as a shell would), records `stty -g` before and after, then
prints "EXIT:<code>" and keeps the pane open so that the final screen can be
read. Standard library only.

It also says where the build is (BUILD: QN_BUILD_DIR, which ctest sets, or
build/ beside the sources), which release files the installer writes
(RELEASE_NAMES, read from the container layout's header), and gives the
helpers every test shares: wait_until, require, need_root, typeable_dir and
mount_tmpfs.

Nothing is left behind: each pane's tmux server has its socket in the pane's
own directory, and closing the pane ends the server and removes both. A run
cut short (Ctrl+C, SIGTERM, SIGHUP) skips the tests' own clean-ups, so the
exit closes the panes still open and removes the scratch directories that
tempfile.mkdtemp made in this process.
"""

import atexit
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

_DEFAULT_TIMEOUT = 10.0
_POLL = 0.02

# ---- the build and the sources ----------------------------------------------

SOURCE = os.path.abspath(os.environ.get("QN_SOURCE_DIR")
                         or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.abspath(os.environ.get("QN_BUILD_DIR") or os.path.join(SOURCE, "build"))
PROGRAM = os.path.join(BUILD, "qninstall")
DEMO_DIR = os.path.join(BUILD, "demo")
DEMO = os.path.join(DEMO_DIR, "QN-1063Z.EXE")
DEMO_ZIP = os.path.join(DEMO_DIR, "QN-1063Z.ZIP")
RELEASE = os.path.join(DEMO_DIR, "release")


def _release_names():
    """The fourteen release file names, entry 1 first, as the installer's
    own table spells them."""
    with open(os.path.join(SOURCE, "src", "container", "layout.h")) as f:
        header = f.read()
    m = re.search(r"ReleaseFileNames\[[^]]*\]\s*=\s*\{(.*?)\}", header, re.S)
    if not m:
        raise RuntimeError("no ReleaseFileNames table in src/container/layout.h")
    names = re.findall(r'"([^"]+)"', m.group(1))
    if len(names) != 14:
        raise RuntimeError("src/container/layout.h names %d release files, not 14" % len(names))
    return names


RELEASE_NAMES = _release_names()


def require(test, *paths):
    """Fails the test (never skips it) when a file of the build is missing:
    a run that has no installer to test has tested nothing."""
    for path in paths:
        if not os.path.exists(path):
            test.fail("%s is missing: build it (cmake --build %s --target demo; ctest builds it first)"
                      % (path, BUILD))


def need_root(test, why):
    """Skips a case that only root can set up, saying so."""
    if os.geteuid() != 0:
        test.skipTest("needs root: " + why)


def mount_tmpfs(test, path, size):
    """Mounts a tmpfs of size (a mount option: "1m", "300k", or bytes) at the
    existing directory path, unmounted at the end of the test; root only."""
    need_root(test, "mounting a small file system")
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0755" % size, "qn-e2e", path],
                       capture_output=True, text=True)
    if r.returncode != 0:
        test.fail("cannot mount a tmpfs at %s: %s" % (path, r.stderr.strip()))
    test.addCleanup(subprocess.run, ["umount", "-l", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wait_until(condition, what, timeout=_DEFAULT_TIMEOUT, pane=None, poll=_POLL):
    """condition()'s first true result. On a time-out the message names
    what was awaited (what: a text, or a function giving the whole message),
    followed by the pane's screen when one is given."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            message = what() if callable(what) else "timed out waiting for " + what
            if pane is not None:
                message += "; the screen shows:\n" + pane.text()
            raise AssertionError(message)
        time.sleep(poll)


# A name typed into a directory field must come back as typed: the field
# ends at its last character that is neither a blank nor an underscore, and
# takes only printable ASCII. mkdtemp's random part may end in "_".
_TYPEABLE = re.compile(r"[!-~]*[!-^`-~]\Z")


def typeable_dir(prefix, dir=None):
    """A fresh directory (under TMPDIR unless dir is given) whose name is
    safe to type into a field."""
    while True:
        d = tempfile.mkdtemp(prefix=prefix, dir=dir)
        if _TYPEABLE.match(os.path.basename(d)):
            return d
        os.rmdir(d)


class Cell:
    """One terminal cell as tmux shows it."""

    __slots__ = ("ch", "fg", "bg", "bold", "underline", "blink", "reverse", "acs")

    def __init__(self, ch=" ", fg=None, bg=None, bold=False, underline=False, blink=False, reverse=False,
                 acs=False):
        self.ch, self.fg, self.bg = ch, fg, bg
        self.bold, self.underline, self.blink, self.reverse = bold, underline, blink, reverse
        self.acs = acs  # drawn from the VT100 line-drawing set: ch is its letter ("q" for a line)

    def pc_attribute(self):
        """The PC text attribute these colours stand for (ANSI order back to PC
        order), or None when a colour is the terminal's default."""
        if self.fg is None or self.bg is None or isinstance(self.fg, tuple) or isinstance(self.bg, tuple):
            return None
        if self.fg > 15 or self.bg > 7:
            return None

        def pc(c):
            return (c & 8) | (c & 2) | (c >> 2 & 1) | (c & 1) << 2

        return (0x80 if self.blink else 0) | pc(self.bg) << 4 | pc(self.fg)

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r%s%s%s%s)" % (
            self.ch, self.fg, self.bg, ", bold" if self.bold else "", ", underline" if self.underline else "",
            ", blink" if self.blink else "", ", reverse" if self.reverse else "")


def parse_cells(text, width, height):
    """Turns `capture-pane -p -e` output into rows of Cells."""
    rows = []
    state = Cell()
    for line in text.split("\n")[:height]:
        row = []
        i = 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
            if m:
                _apply_sgr(state, m.group(1))
                i += m.end()
                continue
            if line[i] in "\x0e\x0f":  # tmux marks line-drawing cells with SO ... SI
                state.acs = line[i] == "\x0e"
                i += 1
                continue
            if line[i] == "\x1b":  # another sequence (e.g. a hyperlink): skip it
                m = re.match(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|.)", line[i:])
                i += m.end() if m else 1
                continue
            row.append(Cell(line[i], state.fg, state.bg, state.bold, state.underline, state.blink, state.reverse,
                            state.acs))
            i += 1
        while len(row) < width:
            row.append(Cell(" ", state.fg, state.bg))
        rows.append(row[:width])
    while len(rows) < height:
        rows.append([Cell() for _ in range(width)])
    return rows


def _apply_sgr(c, params):
    ps = [int(p) if p else 0 for p in re.split("[;:]", params)] if params else [0]
    i = 0
    while i < len(ps):
        p = ps[i]
        if p == 0:
            c.fg = c.bg = None
            c.bold = c.underline = c.blink = c.reverse = False
        elif p == 1:
            c.bold = True
        elif p == 4:
            c.underline = True
        elif p == 5:
            c.blink = True
        elif p == 7:
            c.reverse = True
        elif p == 22:
            c.bold = False
        elif p == 24:
            c.underline = False
        elif p == 25:
            c.blink = False
        elif p == 27:
            c.reverse = False
        elif 30 <= p <= 37:
            c.fg = p - 30
        elif 90 <= p <= 97:
            c.fg = p - 90 + 8
        elif p == 39:
            c.fg = None
        elif 40 <= p <= 47:
            c.bg = p - 40
        elif 100 <= p <= 107:
            c.bg = p - 100 + 8
        elif p == 49:
            c.bg = None
        elif p in (38, 48) and i + 1 < len(ps):
            if ps[i + 1] == 5 and i + 2 < len(ps):
                colour = ps[i + 2]
                i += 2
            elif ps[i + 1] == 2 and i + 4 < len(ps):
                colour = tuple(ps[i + 2:i + 5])
                i += 4
            else:
                colour = None
                i += 1
            if p == 38:
                c.fg = colour
            else:
                c.bg = colour
        i += 1


# A cross build's programs run through its emulator: QN_EMULATOR is its
# command line, quoted for sh (empty on a native build). A word of a pane's
# command that names an ELF program for another machine gets it in front
# (also behind a wrapper such as setsid), and so does such a program started
# with subprocess by a test.
_EMULATOR = os.environ.get("QN_EMULATOR", "").strip()


def _foreign(path, cwd):
    try:
        with open(os.path.join(cwd or os.getcwd(), path), "rb") as f:
            head = f.read(20)
        with open(sys.executable, "rb") as f:
            host = f.read(20)
    except OSError:
        return False
    return head[:4] == b"\x7fELF" and head[18:20] != host[18:20]


def _through_emulator(command, cwd):
    if not _EMULATOR:
        return command

    def program(m):
        return m.group(1) + _EMULATOR + " " + m.group(2) if _foreign(m.group(2), cwd) else m.group(0)

    return re.sub(r"((?:^|[\s;&|(]))([^\s;&|()<>'\"]+)", program, command)


# ---- leaving nothing behind -------------------------------------------------

_panes = set()  # open panes
_made = []  # directories made by tempfile.mkdtemp in this process
_mkdtemp = tempfile.mkdtemp


def _noted_mkdtemp(*args, **kwargs):
    d = _mkdtemp(*args, **kwargs)
    _made.append(os.path.abspath(os.fsdecode(d)))
    return d


tempfile.mkdtemp = _noted_mkdtemp


def _remove_tree(d):
    """Removes d; a tmpfs a test mounted inside it is let go first, and
    read-only fixtures are made writable."""
    try:
        with open("/proc/self/mounts") as f:
            points = [line.split()[1].replace("\\040", " ") for line in f]
    except OSError:
        points = []
    for point in sorted(points, reverse=True):
        if point == d or point.startswith(d + os.sep):
            subprocess.run(["umount", "-l", point], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for root, dirs, _ in os.walk(d):
        for name in dirs:
            try:
                os.chmod(os.path.join(root, name), 0o700)
            except OSError:
                pass
    shutil.rmtree(d, ignore_errors=True)


def _leave_nothing():
    for p in list(_panes):
        p.close()
    for d in reversed(_made):
        if os.path.isdir(d):
            _remove_tree(d)


atexit.register(_leave_nothing)


def _cut_short(signum, frame):
    raise KeyboardInterrupt("signal %d" % signum)


# As Ctrl+C does: the with blocks unwind, then the exit cleans up.
for _sig in (signal.SIGTERM, signal.SIGHUP):
    if signal.getsignal(_sig) == signal.SIG_DFL:
        signal.signal(_sig, _cut_short)


def _wait_gone(pid, timeout=5.0):
    """Waits until process pid has ended; kills it when it takes too long."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        except PermissionError:
            return  # the pid went to somebody else's process
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            deadline += timeout
        time.sleep(_POLL)


if _EMULATOR:
    class _EmulatedPopen(subprocess.Popen):
        def __init__(self, args, *rest, **kw):
            if isinstance(args, (list, tuple)) and args and _foreign(os.fspath(args[0]), kw.get("cwd")):
                args = shlex.split(_EMULATOR) + list(args)
            super().__init__(args, *rest, **kw)

    subprocess.Popen = _EmulatedPopen


class Pane:
    """A program running alone in an 80 x 25 (or other) tmux pane."""

    def __init__(self, command, cwd=None, env=None, width=80, height=25, before="", show_exit=True, raw=False):
        """command: a shell command line. env: variables to set (None as a
        value unsets one), TERM included. before: text printed before the
        prompt line, as earlier output on the terminal. raw: keep every byte
        written to the pane, from its first on (see raw())."""
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="qn-e2e-", suffix=".d")
        self.socket = os.path.join(self.dir, "tmux")
        if len(self.socket) > 100:  # a socket's path has room for 107 bytes
            os.rmdir(self.dir)
            self.dir = tempfile.mkdtemp(prefix="qn-e2e-", suffix=".d", dir="/tmp")
            self.socket = os.path.join(self.dir, "tmux")
        self.server = None  # the tmux server's pid
        script = ["#!/bin/sh"]
        if raw:  # nothing is written before the capture runs
            script.append("while [ ! -e %s/go ]; do sleep 0.01; done" % shlex.quote(self.dir))
        for name, value in (env or {}).items():
            script.append("unset %s" % name if value is None else "export %s=%s" % (name, shlex.quote(value)))
        d = shlex.quote(self.dir)
        script += [
            "stty -g > %s/stty.before" % d,
            "printf '%%s' %s" % shlex.quote(before),
            "printf '$ %%s\\n' %s" % shlex.quote(command),
            _through_emulator(command, cwd),
            "code=$?",
            "stty -g > %s/stty.after" % d,
            'echo "EXIT:$code"' if show_exit else ":",
            "echo $code > %s/exit.tmp && mv %s/exit.tmp %s/exit" % (d, d, d),
            "exec sleep 100000",
        ]
        path = os.path.join(self.dir, "run.sh")
        with open(path, "w") as f:
            f.write("\n".join(script) + "\n")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")  # all rows belong to the program
        server_env = dict(os.environ)
        server_env.pop("TMUX", None)
        _panes.add(self)
        try:
            self._tmux("-f", conf, "new-session", "-d", "-x", str(width), "-y", str(height),
                       "-c", cwd or os.getcwd(), "exec sh " + shlex.quote(path), env=server_env)
            self.server = int(self._tmux("display-message", "-p", "#{pid}"))
            if raw:
                self._tmux("pipe-pane", "-o", "-t", "0", "cat > " + shlex.quote(os.path.join(self.dir, "raw")))
                wait_until(lambda: os.path.exists(os.path.join(self.dir, "raw")), "the raw capture")
                open(os.path.join(self.dir, "go"), "w").close()
        except BaseException:
            self.close()
            raise

    # ---- lifetime --------------------------------------------------------

    def close(self):
        """Ends the tmux server (and with it the program) and removes the
        pane's directory with the server's socket. Closing twice is harmless."""
        if self not in _panes:
            return
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if self.server:
            _wait_gone(self.server)
        shutil.rmtree(self.dir, ignore_errors=True)
        _panes.discard(self)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _tmux(self, *args, env=None):
        r = subprocess.run(["tmux", "-S", self.socket] + list(args), capture_output=True, env=env)
        if r.returncode != 0:
            raise RuntimeError("tmux %s: %s" % (" ".join(args), r.stderr.decode(errors="replace").strip()))
        return r.stdout.decode("utf-8", errors="replace")

    def resize(self, width, height):
        """Makes the window (and so the pane) width x height; the program
        gets SIGWINCH."""
        self._tmux("resize-window", "-t", "0", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height

    # ---- keys ------------------------------------------------------------

    def key(self, *names):
        """Named keys as tmux knows them: Escape, Enter, F1 to F10, Up, Down,
        Left, Right, Home, End, BSpace, DC (Delete), IC (Insert), PPage,
        NPage, Tab, C-c ..."""
        for name in names:
            self._tmux("send-keys", "-t", "0", name)

    def type(self, text):
        """Literal text, byte for byte as UTF-8."""
        self._tmux("send-keys", "-t", "0", "-l", text)

    def send_bytes(self, data):
        """Raw bytes, such as a key's escape sequence as some terminal sends
        it (tmux passes them on unchanged)."""
        self._tmux("send-keys", "-t", "0", "-H", *["%02x" % b for b in data])

    def enter(self):
        self.key("Enter")

    def esc(self):
        self.key("Escape")

    def f10(self):
        self.key("F10")

    # ---- the screen ------------------------------------------------------

    def lines(self):
        """The screen's rows, each padded to the pane width."""
        out = self._tmux("capture-pane", "-p", "-t", "0")
        rows = out.split("\n")[: self.height]
        rows += [""] * (self.height - len(rows))
        return [r.ljust(self.width) for r in rows]

    def text(self):
        return "\n".join(r.rstrip() for r in self.lines())

    def history(self):
        """The rows scrolled off the top, then the screen's, as text."""
        return self._tmux("capture-pane", "-p", "-S", "-", "-t", "0")

    def cells(self):
        """Rows of Cells: characters with their colours and attributes."""
        # -N: trailing blanks too, or their attributes (reverse video, bold) are lost.
        return parse_cells(self._tmux("capture-pane", "-p", "-e", "-N", "-t", "0"), self.width, self.height)

    def cursor(self):
        """(column, row, visible), 0-based."""
        x, y, flag = self._tmux("display-message", "-p", "-t", "0",
                                "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return int(x), int(y), flag == "1"

    def wait_for(self, pattern, timeout=_DEFAULT_TIMEOUT, regex=False):
        """Waits until the screen shows the text (or matches the regular
        expression); returns the screen's text."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.text()
            if (re.search(pattern, screen) if regex else pattern in screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %r; the screen shows:\n%s" % (pattern, screen))
            time.sleep(_POLL)

    def wait_gone(self, pattern, timeout=_DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while pattern in self.text():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %r to go; the screen shows:\n%s"
                                     % (pattern, self.text()))
            time.sleep(_POLL)

    # ---- the program -----------------------------------------------------

    def wait_exit(self, timeout=_DEFAULT_TIMEOUT):
        """The program's exit code, once it has ended."""
        path = os.path.join(self.dir, "exit")
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for the program to end; the screen shows:\n%s"
                                     % self.text())
            time.sleep(_POLL)
        with open(path) as f:
            return int(f.read())

    def stty(self):
        """`stty -g` before the program ran and after it ended (None while
        it runs)."""
        def read(name):
            try:
                with open(os.path.join(self.dir, name)) as f:
                    return f.read().strip()
            except FileNotFoundError:
                return None

        return read("stty.before"), read("stty.after")

    def raw(self):
        """Every byte the pane was sent so far, as the program wrote it
        (a Pane made with raw=True)."""
        with open(os.path.join(self.dir, "raw"), "rb") as f:
            return f.read()

    def tty(self):
        """The pane's terminal device."""
        return self._tmux("display-message", "-p", "-t", "0", "#{pane_tty}").strip()

    def program_pid(self, timeout=_DEFAULT_TIMEOUT):
        """The pid of the command the script runs (its one child)."""
        shell = int(self._tmux("display-message", "-p", "-t", "0", "#{pane_pid}"))
        deadline = time.monotonic() + timeout
        while True:
            try:
                with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                    kids = f.read().split()
            except OSError:
                kids = []
            if kids:
                return int(kids[0])
            if time.monotonic() > deadline:
                raise AssertionError("the program did not start")
            time.sleep(_POLL)


# ---- more of the build, by the names the tests share ------------------------

# The bare names of the demo's installer file and release ZIP file, as a
# test copies them into a directory of its own, and the release tools.
EXE_NAME = os.path.basename(DEMO)
ZIP_NAME = os.path.basename(DEMO_ZIP)
QNPACK = os.path.join(BUILD, "qnpack")
QNSEAL = os.path.join(BUILD, "qnseal")
