"""The way into an installation in a real terminal: the title screen, the
licence agreement, the release directory and the integrity test of the
release ZIP file, through the demo installer file."""

import fcntl
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, QNSEAL, SOURCE, ZIP_NAME, Pane, wait_until  # noqa: E402
import steps  # noqa: E402
from steps import dos_form  # noqa: E402


COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None}
TEXT, EMPHASIS, FIELD = 0x03, 0x0E, 0x70

PROMPT = "Press any key to begin installation procedure"
LICENCE = 'Type "AGREE"'
RELEASE_SCREEN = 'DIRECTORY CONTAINING RELEASE "ZIP" FILE'
INSTALL_SCREEN = "DIRECTORY TO INSTALL QUARNEL"
QUESTION = "Do you wish to continue with the installation anyway?"
CANCELLED = "Quarnel installation cancelled."


def row_text(p, row, first, last):
    return "".join(c.ch for c in p.cells()[row][first:last + 1])


def row_attrs(p, row, first, last):
    return [c.pc_attribute() for c in p.cells()[row][first:last + 1]]


def queued(tty):
    """Bytes typed into the terminal that nobody has read yet."""
    fd = os.open(tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    finally:
        os.close(fd)


def state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def settle(p, quiet=0.2, timeout=10.0):
    """Waits until the installer has read every key typed so far and sits
    waiting for the next: nothing queued and the program asleep for a while.
    Its output by then has long reached the pane."""
    pid, tty = p.program_pid(), p.tty()
    deadline = time.monotonic() + timeout
    since = None
    while True:
        now = time.monotonic()
        if queued(tty) == 0 and state(pid) == "S":
            since = since or now
            if now - since >= quiet:
                return
        else:
            since = None
        if now > deadline:
            raise AssertionError("the installer did not settle; the screen shows:\n" + p.text())
        time.sleep(0.01)


def read_position(pid, path):
    """Where the program stands in the file it has open at path."""
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) != path:
                continue
            with open("/proc/%d/fdinfo/%s" % (pid, fd)) as f:
                return int(re.search(r"^pos:\s*(\d+)", f.read(), re.M).group(1))
        except OSError:
            continue
    raise AssertionError("the program does not have %s open" % path)


def make_release_zip(path, size, seed):
    """A release ZIP file holding one stored member of random bytes, sealed."""
    data = random.Random(seed).randbytes(size)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr(zipfile.ZipInfo("QN-1063Z.EXE", (1992, 3, 25, 1, 1, 0)), data)
    subprocess.run([QNSEAL, path], check=True, stdout=subprocess.DEVNULL)


def seal_check(path):
    return subprocess.run([QNSEAL, "--check", path], capture_output=True).returncode


def starting_values():
    """The four accumulators' starting values, as the installer has them."""
    with open(os.path.join(SOURCE, "src", "integrity", "params.h")) as f:
        values = re.findall(r"\{\s*0x([0-9A-Fa-f]{1,4}),\s*\d+,\s*0x[0-9A-Fa-f]{1,4}\s*\}", f.read())
    assert len(values) == 4, values
    return "".join("%04X" % int(v, 16) for v in values)


def seventy_byte_release():
    """70 bytes that pass: the trailer starts at offset 0 and covers nothing,
    so the expected values are the accumulators' starting values."""
    data = ("QNSIG00002" + starting_values()).encode()
    return data + b" " * (70 - len(data))


class Front(unittest.TestCase):
    def setUp(self):
        # The installer runs in a sub-directory whose name no normalising
        # changes.
        self.dir = steps.scratch(self, "qnf-", DEMO)
        self.run_dir = os.path.join(self.dir, "run")
        os.mkdir(self.run_dir)
        shutil.copy(DEMO, self.run_dir)

    def start(self, command="./QN-1063Z.EXE"):
        p = Pane(command, cwd=self.run_dir, env=COLOUR)
        self.addCleanup(p.close)
        return p

    def to_licence(self, p):
        steps.to_licence(p)  # keys sent once each screen reads them

    def to_release_dir(self, p):
        self.to_licence(p)
        p.type("AGREE")
        p.enter()
        p.wait_for(RELEASE_SCREEN)

    def assertStill(self, p, showing, gone):
        settle(p)
        screen = p.text()
        self.assertIn(showing, screen)
        self.assertNotIn(gone, screen)

    def assertCancelled(self, p):
        self.assertEqual(p.wait_exit(), 0)
        rows = p.wait_for("EXIT:0").split("\n")
        self.assertEqual(rows[0], CANCELLED)
        self.assertEqual(rows[1], "EXIT:0")
        self.assertEqual([r for r in rows[2:] if r], [], "the rest of the screen cleared")
        self.assertTrue(p.cursor()[2], "cursor visible")


class TitleScreen(Front):
    def test_prompt_centred_on_the_bottom_row_in_field_colours(self):
        p = self.start()
        p.wait_for(PROMPT)
        row = p.cells()[24]
        self.assertEqual("".join(c.ch for c in row), " " * 18 + PROMPT + " " * 17)
        self.assertEqual([c.pc_attribute() for c in row], [FIELD] * 80)
        # The fill runs on above it, untouched.
        self.assertNotEqual(row_text(p, 23, 0, 79).strip(), "")

    def test_key_typed_before_the_window_shows_does_not_end_the_wait(self):
        # The installer starts only once the key is in the terminal's queue
        # (its echo shows it there), so it is waiting when the screens begin.
        p = self.start("until [ -e go ]; do sleep 0.01; done; ./QN-1063Z.EXE")
        p.wait_for("$ until")
        p.type("q")
        p.wait_for("(?m)^q$", regex=True)
        open(os.path.join(self.run_dir, "go"), "w").close()
        p.wait_for(PROMPT)
        self.assertStill(p, PROMPT, LICENCE)
        p.key("Space")
        p.wait_for(LICENCE)

    def test_extended_key_ends_the_wait_and_leaves_nothing_for_the_field(self):
        for key in ["F5", "Up"]:
            with self.subTest(key=key):
                p = self.start()
                p.wait_for(PROMPT)
                p.wait_for("Designed and written by the Orvandel mail team.")  # the drop is over
                p.key(key)
                p.wait_for(LICENCE)
                settle(p)
                self.assertEqual(row_text(p, 21, 62, 66), " " * 5)
                self.assertEqual(row_attrs(p, 21, 62, 66), [FIELD] * 5)
                self.assertEqual(p.cursor(), (62, 21, True))
                # The word in lower case is accepted.
                p.type("agree")
                p.enter()
                p.wait_for(RELEASE_SCREEN)
                p.close()


class LicenceScreen(Front):
    def test_four_letters_refused_and_kept_then_esc_cancels_over_the_word(self):
        p = self.start()
        self.to_licence(p)
        p.type("AGRE")
        p.enter()
        self.assertStill(p, LICENCE, RELEASE_SCREEN)
        self.assertEqual(row_text(p, 21, 62, 66), "AGRE ")
        self.assertEqual(p.cursor(), (62, 21, True), "the field edited again from its start")
        p.type("AGREE")
        p.wait_for("terms:  AGREE")
        p.esc()
        self.assertCancelled(p)


class ReleaseDirScreen(Front):
    def test_typed_directory_normalised_and_searched(self):
        rel = os.path.join(self.dir, "rel")
        os.mkdir(rel)
        make_release_zip(os.path.join(rel, ZIP_NAME), 4096, 1)
        p = self.start()
        self.to_release_dir(p)
        # The start directory holds no release ZIP file.
        self.assertEqual(row_text(p, 17, 12, 67), dos_form(self.run_dir).ljust(56))
        p.f10()
        error = 'ERROR: "%s\\%s" not found!' % (dos_form(self.run_dir), ZIP_NAME)
        p.wait_for(error)
        self.assertEqual(row_text(p, 21, 5, 76), error.ljust(72))
        self.assertEqual(row_attrs(p, 21, 5, 76), [EMPHASIS] * 72)
        settle(p)
        self.assertEqual(p.cursor(), (12, 17, True), "the field edited again")
        # Lower case, a trailing backslash and underscores, then blanks over
        # the rest of the old directory.
        p.type((dos_form(rel).lower() + "\\__").ljust(56))
        p.enter()
        p.wait_for(dos_form(rel))
        self.assertEqual(row_text(p, 17, 12, 67), dos_form(rel).ljust(56))
        self.assertEqual(row_text(p, 21, 5, 76), error.ljust(72), "only F10 looks again")
        p.f10()
        p.wait_for(INSTALL_SCREEN)


class IntegrityTest(Front):
    def assertWarningScreen(self, p):
        self.assertEqual(row_text(p, 5, 5, 12), "WARNING!")
        self.assertEqual(row_attrs(p, 5, 5, 12), [EMPHASIS] * 8)
        line = "The release has FAILED the integrity test.  This means that it has"
        self.assertEqual(row_text(p, 7, 5, 4 + len(line)), line)
        self.assertEqual(row_attrs(p, 7, 20, 27), [TEXT] + [EMPHASIS] * 6 + [TEXT])
        self.assertEqual(row_text(p, 10, 38, 42), "VIRUS")
        self.assertEqual(row_attrs(p, 10, 37, 43), [TEXT] + [EMPHASIS] * 5 + [TEXT])
        width = len(QUESTION) + 2
        self.assertEqual(row_text(p, 16, 10, 66), "\u250c" + "\u2500" * width + "\u2510")
        self.assertEqual(row_text(p, 17, 10, 66), "\u2502 " + QUESTION + " \u2502")
        self.assertEqual(row_text(p, 18, 10, 66), "\u2514" + "\u2500" * width + "\u2518")
        self.assertEqual(row_attrs(p, 17, 10, 66), [TEXT] * 2 + [EMPHASIS] * len(QUESTION) + [TEXT] * 2)
        self.assertEqual(row_text(p, 0, 0, 51), "RELEASE FILE CORRUPT: F10-Install anyway, ESC-Cancel")

    def test_outcome_of_the_test(self):
        def sealed(path):
            make_release_zip(path, 4096, 2)

        def tampered(path):
            sealed(path)
            with open(path, "r+b") as f:  # inside the stored member
                f.seek(1000)
                b = f.read(1)
                f.seek(1000)
                f.write(bytes([b[0] ^ 0x01]))

        def read_only(path):
            sealed(path)
            os.chmod(path, 0o444)

        def short(path):
            # Cut by one byte from a release that passes: a trailer read
            # from offset 0 would still find all it needs.
            with open(path, "wb") as f:
                f.write(seventy_byte_release()[:69])

        def seventy(path):
            with open(path, "wb") as f:
                f.write(seventy_byte_release())

        cases = [  # (name, make, passes)
            ("sealed", sealed, True),
            ("seventy bytes", seventy, True),
            ("byte changed", tampered, False),
            ("read-only", read_only, True),  # opened for reading only
            ("69 bytes", short, False),
        ]
        for name, make, passes in cases:
            with self.subTest(case=name):
                path = os.path.join(self.run_dir, ZIP_NAME)
                if os.path.exists(path):
                    os.chmod(path, 0o644)
                    os.remove(path)
                make(path)
                self.assertEqual(seal_check(path), 0 if passes else 1, "the fixture itself")
                p = self.start()
                self.to_release_dir(p)
                p.f10()
                screen = p.wait_for("%s|%s" % (QUESTION, INSTALL_SCREEN), regex=True)
                if passes:
                    self.assertIn(INSTALL_SCREEN, screen)
                else:
                    self.assertIn(QUESTION, screen)
                    if make is tampered:
                        self.assertWarningScreen(p)
                    p.f10()
                    p.wait_for(INSTALL_SCREEN)
                p.close()

    def test_keys_typed_during_the_checksum_do_not_answer_the_warning(self):
        # A sealed release with a long run of bytes appended: the trailer is
        # no longer where it is looked for, so the whole file is checked.
        path = os.path.join(self.run_dir, ZIP_NAME)
        make_release_zip(path, 1_000_000, 3)
        os.truncate(path, 384 << 20)
        p = self.start()
        self.to_release_dir(p)
        p.f10()
        pid = p.program_pid()
        wait_until(lambda: row_attrs(p, 15, 12, 19) == [FIELD] * 8, "a seventh of the bar filled", timeout=60)
        # Held mid-checksum while the key is typed.
        os.kill(pid, signal.SIGSTOP)
        try:
            wait_until(lambda: state(pid) == "T", "the installer to stop")
            bar = row_attrs(p, 15, 12, 68)
            filled = bar.count(FIELD)
            self.assertEqual(bar, [FIELD] * filled + [EMPHASIS] * (57 - filled))
            # Never ahead of the reading (well past the 37 MB where 57 times
            # the count no longer fits 32 bits).
            self.assertLessEqual(filled, read_position(pid, path) * 57 // os.path.getsize(path))
            self.assertLess(filled, 57, "the checksum has already ended")
            p.f10()
            wait_until(lambda: queued(p.tty()) > 0, "the key to reach the terminal")
        finally:
            os.kill(pid, signal.SIGCONT)
        # The whole file takes a moment; an answered warning would not stay.
        p.wait_for("%s|%s" % (QUESTION, INSTALL_SCREEN), regex=True, timeout=120)
        self.assertStill(p, QUESTION, INSTALL_SCREEN)
        # Other keys do not answer it either.
        p.type("yn")
        p.enter()
        self.assertStill(p, QUESTION, INSTALL_SCREEN)
        p.esc()
        self.assertCancelled(p)


if __name__ == "__main__":
    unittest.main()
