"""What the user sees in a real terminal: a whole fresh installation of the
demo release under several TERM values, in a UTF-8 and in the C locale and
with NO_COLOR; the field editor's keys in both cursor-key modes; resizes while
a screen shows; another program writing to the terminal, and Ctrl+L; a pane
too small to start in.

Screens are compared cell by cell with the captures in expected/ (one file
per terminal and locale): each screen as text, then its attributes as one
letter per cell with a legend, then the cursor. Line-drawing cells (the C
locale's boxes) are shown as the glyphs they draw. The scratch directory's
random part is masked. To write the captures afresh from a run (check them
by eye before committing):

    QN_UPDATE_EXPECTED=1 QN_BUILD_DIR=... python3 -m unittest test_fidelity
"""

import difflib
import os
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, DEMO_ZIP, RELEASE, Cell, Pane, require, wait_until  # noqa: E402
from steps import dos_form, to_licence, to_release_screen  # noqa: E402

EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")
UPDATE = os.environ.get("QN_UPDATE_EXPECTED") == "1"

# mkdtemp's random part may end in "_", which the directory fields trim:
# a suffix keeps it inside the name.
SCRATCH_PREFIX, SCRATCH_SUFFIX = "qnfid-", "-d"
# Whatever the caller's environment says, only what a case sets counts.
CLEAN = {"NO_COLOR": None, "COLORTERM": None, "LC_ALL": None, "LC_CTYPE": None, "LANG": None}

# name, TERM, LANG, NO_COLOR
CASES = [
    ("xterm-256color-utf8", "xterm-256color", "C.UTF-8", None),
    ("xterm-256color-c", "xterm-256color", "C", None),
    ("screen-utf8", "screen", "C.UTF-8", None),
    ("screen-c", "screen", "C", None),
    ("linux-utf8", "linux", "C.UTF-8", None),
    ("linux-c", "linux", "C", None),
    ("vt220-utf8", "vt220", "C.UTF-8", None),
    ("vt220-c", "vt220", "C", None),
    ("no-color-xterm-256color-utf8", "xterm-256color", "C.UTF-8", "1"),
]
MONO = {"vt220-utf8", "vt220-c", "no-color-xterm-256color-utf8"}

# The VT100 special graphics set, letter to glyph.
LINE_DRAWING = dict(zip("`afgjklmnopqrstuvwxyz{|}~",
                        "\u25c6\u2592\u00b0\u00b1\u2518\u2510\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd"
                        "\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7"))
LEGEND = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"

FIELD_ROW, FIELD_COL, FIELD_WIDTH = 17, 12, 56  # the directory fields


def style(cell):
    """A cell's colours and attributes in words."""
    pc = cell.pc_attribute()
    words = ["pc %02X" % pc] if pc is not None else []
    if pc is None and (cell.fg is not None or cell.bg is not None):
        words.append("fg %s bg %s" % (cell.fg, cell.bg))
    words += [n for n in ("bold", "underline", "reverse") if getattr(cell, n)]
    if cell.blink and pc is None:
        words.append("blink")
    return " ".join(words) or "plain"


class Screen:
    """One capture of a pane: its cells, its cursor, and their text form."""

    def __init__(self, pane, masks=()):
        self.cells = pane.cells()
        self.cursor = pane.cursor()
        self.masks = masks

    def char(self, cell):
        return LINE_DRAWING.get(cell.ch, cell.ch) if cell.acs else cell.ch

    def masked(self):
        """The rows' text and the cursor with each mask applied. The scratch
        directory's place under TMPDIR may make a real text longer (or
        shorter) than its masked form: the blanks after the text absorb the
        difference, and a cursor at its end moves with it, as if the
        directory had the masked name."""
        rows = ["".join(self.char(c) for c in row) for row in self.cells]
        x, cy, visible = self.cursor
        for real, shown in self.masks:
            delta = len(real) - len(shown)
            for y, row in enumerate(rows):
                at = row.find(real)
                if at < 0:
                    continue
                end = at + len(real)
                blank = row.find(" ", end)
                if blank < 0 or (delta < 0 and row[blank:blank - delta] != " " * -delta):
                    raise AssertionError("no room to mask %r in row %d: %r" % (real, y, row))
                rest = row[blank:] if delta >= 0 else row[blank - delta:]
                rows[y] = row[:at] + shown + row[end:blank] + " " * max(delta, 0) + rest
                if cy == y and end <= x <= blank:
                    x -= delta
        return rows, (x, cy, visible)

    def rows(self):
        return self.masked()[0]

    def render(self):
        names = {}
        codes = []
        for row in self.cells:
            codes.append("".join(LEGEND[names.setdefault(style(c), len(names))] for c in row))
        legend = ["%s %s" % (LEGEND[i], s) for s, i in names.items()]
        rows, (x, y, shown) = self.masked()
        return "\n".join([r.rstrip() for r in rows] + ["-- attributes"] + codes + ["-- legend"] + legend
                         # where a hidden cursor stands is nobody's business
                         + ["-- cursor %d,%d shown" % (x, y) if shown else "-- cursor hidden"]) + "\n"


def read_expected(name):
    """The screens of one expected capture file, by title."""
    screens, title = {}, None
    with open(os.path.join(EXPECTED, name + ".txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("### "):
                title = line[4:].strip()
                screens[title] = ""
            elif title:
                screens[title] += line
    return screens


class Captures:
    """Compares screens with one expected file, or (QN_UPDATE_EXPECTED=1,
    unless record is false) records them for it."""

    def __init__(self, test, name, record=UPDATE):
        self.test, self.name, self.record = test, name, record
        self.recorded = []
        self.expected = None if record else read_expected(name)

    def check(self, pane, title, masks=(), timeout=5.0, adjust=None):
        """Waits until the pane shows the expected screen; returns it."""
        if self.record:
            screen = settled(pane, masks)
            if adjust:
                adjust(screen)
            self.recorded.append((title, screen.render()))
            return screen
        want = self.expected[title]
        deadline = time.monotonic() + timeout
        while True:
            screen = Screen(pane, masks)
            if adjust:
                adjust(screen)
            got = screen.render()
            if got == want:
                return screen
            if time.monotonic() > deadline:
                diff = "".join(difflib.unified_diff(want.splitlines(True), got.splitlines(True),
                                                    "expected/%s.txt (%s)" % (self.name, title), "pane"))
                self.test.fail("%s: the %s screen differs:\n%s" % (self.name, title, diff))
            time.sleep(0.05)

    def save(self):
        if self.record:
            os.makedirs(EXPECTED, exist_ok=True)
            with open(os.path.join(EXPECTED, self.name + ".txt"), "w", encoding="utf-8") as f:
                for title, text in self.recorded:
                    f.write("### %s\n%s" % (title, text))


def settled(pane, masks, quiet=0.3):
    """The screen once it has stopped changing (only for recording)."""
    last, since = None, time.monotonic()
    while True:
        screen = Screen(pane, masks)
        text = screen.render()
        if text != last:
            last, since = text, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return screen
        time.sleep(0.05)


def as_if_stuffed(screen):
    """Where the kernel refuses TIOCSTI the installer shows the start command
    on a line of its own instead, the cursor below it; turn that back into
    the screen the stuffed keys leave, so that one capture serves both
    kernels."""
    row = screen.cells[22]
    command = 'Type "QN" to run Quarnel.'
    if "".join(c.ch for c in row[:len(command)]) == command and screen.cursor[:2] == (0, 23):
        blank = row[len(command)]
        for i in range(len(command)):
            row[i] = Cell(" ", blank.fg, blank.bg, blank.bold, blank.underline, blank.blink, blank.reverse)
        screen.cursor = (0, 22, screen.cursor[2])


def scratch_dir(test):
    d = tempfile.mkdtemp(prefix=SCRATCH_PREFIX, suffix=SCRATCH_SUFFIX)
    test.addCleanup(shutil.rmtree, d, True)
    return d


def scratch_mask(scratch):
    """The scratch directory's DOS form, and the form the captures show for
    it: directly under /tmp, its random part masked."""
    name = os.path.basename(scratch)
    masked = SCRATCH_PREFIX + "*" * (len(name) - len(SCRATCH_PREFIX) - len(SCRATCH_SUFFIX)) + SCRATCH_SUFFIX
    return [(dos_form(scratch), dos_form(os.path.join("/tmp", masked)))]


def unpack_release(scratch):
    """The release ZIP file and the installer from it, as a user has them."""
    shutil.copy(DEMO_ZIP, scratch)
    subprocess.run(["unzip", "-q", DEMO_ZIP, "-d", scratch], check=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def text_rows(section):
    """The 25 text rows of an expected screen."""
    return section.split("\n-- attributes")[0].split("\n")


def wait_corner(pane, rows, masks=()):
    """Waits until the top-left 80 x 25 cells show these rows; returns the
    whole pane's rows."""
    def corner():
        got = Screen(pane, masks).rows()
        return got if [r[:80].rstrip() for r in got[:25]] == rows else None

    return wait_until(corner, lambda: "the pane does not show in its corner:\n%s\nbut:\n%s"
                      % ("\n".join(rows), pane.text()))


def wait_cursor(pane, where):
    """Waits for the cursor at (column, row, shown)."""
    wait_until(lambda: pane.cursor() == where,
               lambda: "cursor at %r, not %r; the screen shows:\n%s" % (pane.cursor(), where, pane.text()))


def blocked_in(pid):
    """The number of the system call the process waits in, or "running"."""
    with open("/proc/%d/syscall" % pid) as f:
        return f.read().split()[0]


def scribble(pane):
    """Writes over the pane behind the program's back: only a repaint takes
    it away again."""
    with open(pane.tty(), "w") as t:
        t.write("\x1b[H\x1b[2JSCRIBBLE")
    pane.wait_for("SCRIBBLE")


def to_install_directory(pane, scratch):
    """Title, licence and release directory (integrity test passing): on to
    the install-directory screen, its field being edited."""
    to_release_screen(pane)  # keys sent once each screen reads them
    pane.wait_for(dos_form(scratch))
    pane.f10()
    pane.wait_for("DIRECTORY TO INSTALL QUARNEL")
    wait_cursor(pane, (FIELD_COL, FIELD_ROW, True))


def assert_installed(test, where):
    for name in sorted(os.listdir(RELEASE)):
        test.assertEqual(read(os.path.join(where, name)), read(os.path.join(RELEASE, name)), name)


class ReleaseCase(unittest.TestCase):
    def setUp(self):
        require(self, DEMO_ZIP)


class TerminalMatrix(ReleaseCase):
    """A whole fresh installation per terminal and locale, compared screen
    by screen: the title, the install directory while it is typed, the
    screen left behind."""

    def run_case(self, name, term, lang, no_color):
        scratch = scratch_dir(self)
        unpack_release(scratch)
        masks = scratch_mask(scratch)
        env = dict(CLEAN, TERM=term, LANG=lang, NO_COLOR=no_color)
        captures = Captures(self, name)
        with Pane("./QN-1063Z.EXE", cwd=scratch, env=env, show_exit=False) as p:
            p.wait_for("Press any key")
            screens = [captures.check(p, "title")]
            to_install_directory(p, scratch)
            p.type(dos_form(scratch) + "\\NEW")
            screens.append(captures.check(p, "install directory", masks))
            edited = screens[-1]
            p.f10()
            self.assertEqual(p.wait_exit(timeout=60), 0)
            screens.append(captures.check(p, "final", adjust=as_if_stuffed))
        captures.save()
        assert_installed(self, os.path.join(scratch, "NEW"))

        mono, utf8 = name in MONO, lang.endswith("UTF-8")
        for screen in screens:
            cells = [c for row in screen.cells for c in row]
            if mono:
                self.assertEqual([c for c in cells if c.fg is not None or c.bg is not None], [], "a colour")
            else:
                self.assertEqual([c for c in cells if c.pc_attribute() is None], [], "a cell without a PC colour")
            if utf8:
                self.assertFalse([c for c in cells if c.acs], "line drawing in a UTF-8 locale")
            else:
                self.assertEqual([c for c in cells if not c.acs and ord(c.ch) > 127], [], "not ASCII")
        final = screens[-1]
        parts = [
            (edited.cells[FIELD_ROW][FIELD_COL:FIELD_COL + FIELD_WIDTH], 0x70, "reverse"),  # the field
            (final.cells[15][12:69], 0x70, "reverse"),  # the filled bar
            (final.cells[0][:13], 0x0E, "bold"),  # "INSTALLATION:", highlighted
        ]
        for cells, colour, mono_style in parts:
            if mono:
                self.assertEqual({style(c) for c in cells}, {mono_style})
            else:
                self.assertEqual({c.pc_attribute() for c in cells}, {colour})

    def test_fresh_installation_in_each_terminal_and_locale(self):
        for name, term, lang, no_color in CASES:
            with self.subTest(name):
                self.run_case(name, term, lang, no_color)


# A screen-utf8 run is the reference for the cases below.
REFERENCE = "screen-utf8"
REFERENCE_ENV = dict(CLEAN, TERM="screen", LANG="C.UTF-8")

# End, Left, Right, Home, Up as each kind of terminal sends them.
KEY_MODES = [
    ("tmux: VT220 Home and End, normal cursor keys", None),
    ("xterm, normal cursor keys", [b"\x1b[F", b"\x1b[D", b"\x1b[C", b"\x1b[H", b"\x1b[A"]),
    ("application cursor keys", [b"\x1bOF", b"\x1bOD", b"\x1bOC", b"\x1bOH", b"\x1bOA"]),
]


class CursorKeys(ReleaseCase):
    def test_field_keys_in_both_cursor_key_modes(self):
        """The remembered directory D\\OLD becomes D\\NEW through moves that
        each leave their trace: End, three Left, n over O, Right, w over
        D, two Left, e over L; Home puts the cursor on the first cell; Up
        ends the edit, which shows the answer in capitals."""
        for mode, seqs in KEY_MODES:
            with self.subTest(mode):
                scratch = scratch_dir(self)
                unpack_release(scratch)
                d = dos_form(scratch)
                with open(os.path.join(scratch, "QUARNEL.INS"), "wb") as f:
                    f.write(("%s\r\n%s\\OLD\r\n" % (d, d)).encode())
                keys = dict(zip(["End", "Left", "Right", "Home", "Up"], seqs or [None] * 5))

                def press(p, name):
                    if keys[name]:
                        p.send_bytes(keys[name])
                    else:
                        p.key(name)

                with Pane("./QN-1063Z.EXE", cwd=scratch, env=REFERENCE_ENV, show_exit=False) as p:
                    to_install_directory(p, scratch)
                    end = FIELD_COL + len(d) + 4
                    press(p, "End")
                    wait_cursor(p, (end, FIELD_ROW, True))
                    for _ in range(3):
                        press(p, "Left")
                    p.type("n")
                    press(p, "Right")
                    p.type("w")
                    press(p, "Left")
                    press(p, "Left")
                    p.type("e")
                    p.wait_for(d + "\\new")
                    wait_cursor(p, (end - 1, FIELD_ROW, True))
                    press(p, "Home")
                    wait_cursor(p, (FIELD_COL, FIELD_ROW, True))
                    press(p, "Up")
                    p.wait_for(d + "\\NEW")
                    p.f10()
                    self.assertEqual(p.wait_exit(timeout=60), 0)
                assert_installed(self, os.path.join(scratch, "NEW"))


class Resize(ReleaseCase):
    """A resize while a field is being edited repaints the screen: its
    cells (the half-typed field included) and the cursor come back."""

    SIZES = [
        ("larger", 100, 30),
        ("smaller", 60, 20),
    ]

    def test_resize_repaints(self):
        for label, width, height in self.SIZES:
            with self.subTest(label):
                scratch = scratch_dir(self)
                unpack_release(scratch)
                masks = scratch_mask(scratch)
                captures = Captures(self, REFERENCE, record=False)
                typed = dos_form(scratch) + "\\NEW"
                typed_masked = masks[0][1] + "\\NEW"
                with Pane("./QN-1063Z.EXE", cwd=scratch, env=REFERENCE_ENV, show_exit=False) as p:
                    to_install_directory(p, scratch)
                    p.type(typed[:10])
                    wait_cursor(p, (FIELD_COL + 10, FIELD_ROW, True))
                    scribble(p)
                    p.resize(width, height)
                    p.wait_gone("SCRIBBLE")
                    if width >= 80 and height >= 25:
                        # The screen in the top-left corner, the rest blank.
                        want = text_rows(captures.expected["install directory"])
                        want[FIELD_ROW] = want[FIELD_ROW].replace(typed_masked[10:], " " * len(typed_masked[10:]))
                        # Only the start is typed yet: it is masked as a whole.
                        rows = wait_corner(p, want, masks + [(typed[:10], typed_masked[:10])])
                        self.assertEqual([r[80:].strip() for r in rows], [""] * height)
                        self.assertEqual([r.strip() for r in rows[25:]], [""] * (height - 25))
                        wait_cursor(p, (FIELD_COL + 10, FIELD_ROW, True))
                    p.resize(80, 25)
                    wait_cursor(p, (FIELD_COL + 10, FIELD_ROW, True))
                    p.type(typed[10:])
                    captures.check(p, "install directory", masks)
                    p.f10()
                    self.assertEqual(p.wait_exit(timeout=60), 0)
                    captures.check(p, "final", adjust=as_if_stuffed)
                assert_installed(self, os.path.join(scratch, "NEW"))

    @unittest.skipUnless(os.path.exists("/proc/self/syscall"), "no /proc/PID/syscall")
    def test_resize_while_a_frame_is_written_repaints(self):
        """The terminal holds its output back (XOFF), so the installer is
        inside the write of a frame when the resize comes: the repaint
        follows once output flows again, without waiting for a key."""
        scratch = scratch_dir(self)
        unpack_release(scratch)
        masks = scratch_mask(scratch)
        with Pane("./QN-1063Z.EXE", cwd=scratch, env=REFERENCE_ENV, show_exit=False) as p:
            to_install_directory(p, scratch)
            pid = p.program_pid()
            idle = wait_until(lambda: blocked_in(pid) != "running" and blocked_in(pid), lambda: "never waits")
            scribble(p)
            tty = os.open(p.tty(), os.O_RDWR | os.O_NOCTTY)
            self.addCleanup(os.close, tty)
            termios.tcflow(tty, termios.TCOOFF)
            try:
                p.type("C")  # its cell goes out in a write that cannot end yet
                wait_until(lambda: blocked_in(pid) not in ("running", idle),
                           lambda: "the installer does not write: " + blocked_in(pid))
                p.resize(100, 30)
            finally:
                termios.tcflow(tty, termios.TCOON)
            p.wait_gone("SCRIBBLE")
            want = text_rows(read_expected(REFERENCE)["install directory"])
            typed = masks[0][1] + "\\NEW"
            want[FIELD_ROW] = want[FIELD_ROW].replace(typed, "C".ljust(len(typed)))
            wait_corner(p, want)
            wait_cursor(p, (FIELD_COL + 1, FIELD_ROW, True))


def look(pane):
    """Every cell as (character, colours, attributes)."""
    return [[(c.ch, c.fg, c.bg, c.bold, c.underline, c.blink, c.reverse, c.acs) for c in row]
            for row in pane.cells()]


class OtherWriters(ReleaseCase):
    """Another program writes to the terminal (a background job's echo, a
    wall message): what the installer draws next still lands where it
    belongs, and Ctrl+L repaints the whole screen from the installer's
    cells on every screen, as in less and vim. Ctrl+L is no key the screens
    act on: the screen stays as it was, and goes on reading keys."""

    def ready_title(self, p, scratch):
        p.wait_for("Designed and written by the Orvandel mail team.")
        time.sleep(0.3)  # the title's drop of keys typed ahead is over

    def ready_licence(self, p, scratch):
        to_licence(p)

    def ready_release(self, p, scratch):
        to_release_screen(p)
        wait_cursor(p, (FIELD_COL, FIELD_ROW, True))

    def ready_install(self, p, scratch):
        to_install_directory(p, scratch)

    def out_title(self, p, scratch):
        p.key("Space")
        wait_until(lambda: p.cursor()[2], "the agreement field", pane=p)
        p.esc()

    def out_release(self, p, scratch):
        p.esc()  # no test: on to the install directory, which Esc cancels
        wait_until(lambda: "DIRECTORY TO INSTALL QUARNEL" in p.text() and p.cursor()[2],
                   "the install-directory field", pane=p)
        p.esc()

    def test_another_writer_then_ctrl_l_on_every_screen(self):
        rows = [
            # screen, the way there, a key typed after the other writer (None: none), the way out
            ("title", self.ready_title, None, self.out_title),
            ("licence", self.ready_licence, "A", lambda p, d: p.esc()),
            ("release directory", self.ready_release, None, self.out_release),
            ("install directory", self.ready_install, "x", lambda p, d: p.esc()),
        ]
        for name, ready, key, out in rows:
            with self.subTest(name):
                scratch = scratch_dir(self)
                unpack_release(scratch)
                with Pane("./QN-1063Z.EXE", cwd=scratch, env=REFERENCE_ENV) as p:
                    ready(p, scratch)
                    want, cursor = look(p), p.cursor()
                    with open(p.tty(), "w") as t:  # as `(sleep 4; echo job-done) &` does
                        t.write("job-done\n")
                    # The words may run from one row on to the next.
                    def job(): return "job-done" in "".join(p.lines())
                    wait_until(job, "the other program's words", pane=p)
                    if key:
                        x, y, shown = cursor
                        at = want[y][x]
                        want[y][x] = (key,) + at[1:]
                        cursor = (x + 1, y, shown)
                        p.type(key)
                        # In the field, not after the other program's words.
                        wait_until(lambda: p.lines()[y][x] == key, "%r in the field" % key, pane=p)
                        self.assertIn("ob-done", p.text(), "the other words stay until a repaint")
                    p.key("C-l")
                    wait_until(lambda: "ob-done" not in p.text(), "the repaint", pane=p)
                    time.sleep(0.3)  # a screen that took Ctrl+L as a key would have gone on by now
                    self.assertEqual(look(p), want)
                    # Where a hidden cursor stands does not matter.
                    self.assertEqual(p.cursor() if cursor[2] else p.cursor()[2], cursor if cursor[2] else False)
                    out(p, scratch)
                    self.assertEqual(p.wait_exit(), 0)
                    self.assertIn("Quarnel installation cancelled.", p.text())


class PaneSize(unittest.TestCase):
    def setUp(self):
        require(self, DEMO)
        self.dir = tempfile.mkdtemp(prefix="qn-e2e-cwd-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        shutil.copy(DEMO, self.dir)

    def test_too_small_is_refused_before_any_screen(self):
        message = "The terminal must be at least 80 x 25 characters"
        for width, height in [(79, 25), (80, 24)]:
            with self.subTest(size="%dx%d" % (width, height)):
                with Pane("./QN-1063Z.EXE", cwd=self.dir, env=REFERENCE_ENV, width=width, height=height,
                          before="earlier output\n") as p:
                    self.assertEqual(p.wait_exit(), 200)
                    p.wait_for("EXIT:200")
                    # Nothing cleared: one line under the command line.
                    rows = [r.rstrip() for r in p.lines()]
                    self.assertEqual(rows, ["earlier output", "$ ./QN-1063Z.EXE", message, "EXIT:200"]
                                     + [""] * (height - 4))
                    before, after = p.stty()
                    self.assertEqual(after, before)
                    self.assertTrue(p.cursor()[2], "cursor visible")

    def test_larger_pane_shows_the_screen_in_its_corner(self):
        with Pane("./QN-1063Z.EXE", cwd=self.dir, env=REFERENCE_ENV, width=100, height=30,
                  before="earlier output\n") as p:
            rows = wait_corner(p, text_rows(read_expected(REFERENCE)["title"]))
            self.assertEqual([r[80:].strip() for r in rows], [""] * 30)
            self.assertEqual([r.strip() for r in rows[25:]], [""] * 5, "the first clear blanks the whole pane")


if __name__ == "__main__":
    unittest.main()
