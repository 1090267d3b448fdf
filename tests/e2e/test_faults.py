"""Faults from outside while the installer runs in a real terminal: a disk
that fills up, an install directory that turns read-only, an installer file
shorter than its entries, a command processor that is missing or crashes,
and a release ZIP file cut while it is being tested. Each run ends as it
should, and nothing is called done that was not done."""

import os
import random
import re
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, EXE_NAME, PROGRAM, QNPACK, RELEASE_NAMES  # noqa: E402
from harness import Pane, mount_tmpfs, require  # noqa: E402
from steps import (scratch, cancel_on_warning, comspec, dos_form, to_install_screen,  # noqa: E402
                   to_release_screen, wait_until, write)


NAMES = RELEASE_NAMES
# Small entries first, one large one in the middle, two empty ones.
SIZES = [40000, 20000, 10000, 10000, 10000, 10000, 0, 300000, 3000, 3000, 3000, 0, 3000, 3000]

COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
          "COMSPEC": None}
FIELD = 0x70  # a filled progress cell

# Runs after the installer, on the same terminal: shows what the installer
# left in the terminal's input queue for the shell (the fresh-install closing).
TYPEAHEAD = ("python3 -c \"import os,select,sys; r=select.select([0],[],[],0)[0];"
             " sys.stdout.write('TYPEAHEAD:%r' % (os.read(0, 64) if r else b'') + chr(10))\"")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def make_installer(test, where):
    """Packs our small release; returns {name: bytes}."""
    release = os.path.join(where, "release")
    os.mkdir(release)
    rng = random.Random(1063)
    files = {}
    for name, size in zip(NAMES, SIZES):
        files[name] = bytes(rng.getrandbits(8) for _ in range(size))
        write(os.path.join(release, name), files[name])
    r = subprocess.run([QNPACK, PROGRAM, release, os.path.join(where, EXE_NAME)], capture_output=True, text=True)
    test.assertEqual(r.returncode, 0, r.stderr)
    return files


def entry_offsets(path):
    r = subprocess.run([QNPACK, "--list", path], capture_output=True, text=True, check=True)
    # After the program's platform and the header.
    return [int(line.split()[3]) for line in r.stdout.splitlines()[2:] if line.strip()]


def remember(start, install):
    """QUARNEL.INS offering the start directory and install as the two
    directories, so that F10 takes them."""
    write(os.path.join(start, "QUARNEL.INS"), ("%s\r\n%s\r\n" % (dos_form(start), dos_form(install))).encode())


def install_remembered(p, install):
    """From the title screen: skips the test and takes the remembered
    install directory."""
    to_install_screen(p, dos_form(install))
    p.f10()


def typed_for_shell(screen):
    """What the installer left for the shell to read: the keys in the
    terminal's input queue, or, where the kernel refuses to queue them, the
    characters it wrote at its cursor instead."""
    m = re.search(r"(QN)?TYPEAHEAD:b'(.*?)'", screen)
    return m.group(2).replace("\\r", "\r") or (m.group(1) or "")


def filled_cells(p, row=15):
    return sum(1 for c in p.cells()[row][12:69] if c.pc_attribute() == FIELD)


def reported(screen):
    """The names of the error lines, in order. The lines are written over the
    screen's top rows, whose ends still show what stood there."""
    rows = [r for r in screen.split("\n") if r.startswith("---")]
    found = [re.match(r"--- ERROR: (\S+) could not be written", r) for r in rows]
    return [m.group(1) if m else r for m, r in zip(found, rows)]


class WriteFaults(unittest.TestCase):
    """Release files that cannot be written whole: each is named, the run
    ends with 200, and the closing that would start the product is left out."""

    def setUp(self):
        require(self, PROGRAM, QNPACK)

    def assertHonest(self, screen, install, files):
        """Every release file that is not in the install directory exactly
        as released has its error line, and only those have one."""
        wrong = [n for n in NAMES if not os.path.isfile(os.path.join(install, n))
                 or read(os.path.join(install, n)) != files[n]]
        self.assertEqual(reported(screen), wrong)
        return wrong

    def test_unwritten_files_are_named_and_the_run_refused(self):
        cases = [
            ("the disk fills up", self.disk_fills_up),
            ("the export makes the directory read-only", self.directory_locked),
            ("the installer file ends inside entry 8", self.installer_cut),
        ]
        for name, prepare in cases:
            with self.subTest(name):
                d = scratch(self, "qn-fault-")
                start, install = os.path.join(d, "start"), os.path.join(d, "INST")
                os.mkdir(start)
                os.mkdir(install)
                files = make_installer(self, start)
                # env, the names that must fail at least, a file the run must
                # leave, whether bytes read were lost
                env, must_fail, ran, lost = prepare(d, start, install)
                remember(start, install)
                with Pane("./%s; c=$?; %s; (exit $c)" % (EXE_NAME, TYPEAHEAD), cwd=start,
                          env=dict(COLOUR, **env)) as p:
                    install_remembered(p, install)
                    self.assertEqual(p.wait_exit(timeout=30), 200)
                    screen = p.wait_for("EXIT:200")
                    wrong = self.assertHonest(screen, install, files)
                    self.assertTrue(set(must_fail) <= set(wrong), wrong)
                    if lost:
                        self.assertLess(filled_cells(p), 57, "the bar counts bytes that were not written")
                    # No closing: nothing typed for the shell, no upgrade marker or line.
                    self.assertEqual(typed_for_shell(screen), "")
                    self.assertNotIn("complete", screen)
                    self.assertFalse(os.path.exists(os.path.join(install, "QUARNEL.FCN")))
                    self.assertTrue(p.cursor()[2])
                if ran:
                    self.assertTrue(os.path.exists(ran), "the export did not run")

    def test_failed_copy_leaves_the_installer_and_the_old_files(self):
        """The installer started in its own install directory, on a tmpfs
        that runs out of inodes during the copy: the files the user retries
        with stay as they were, nothing is renamed."""
        d = scratch(self, "qn-fault-")
        install = os.path.join(d, "INST")
        os.mkdir(install)
        mount_tmpfs(self, install, "8m,nr_inodes=12")
        files = make_installer(self, d)
        shutil.copy(os.path.join(d, EXE_NAME), install)
        old = {EXE_NAME: read(os.path.join(d, EXE_NAME)), "NODELIST.AUT": b"nodes", "DATABASE.DAT": b"data"}
        for name, data in old.items():
            if name != EXE_NAME:
                write(os.path.join(install, name), data)
        remember(install, install)
        with Pane("./%s" % EXE_NAME, cwd=install, env=COLOUR) as p:
            install_remembered(p, install)
            self.assertEqual(p.wait_exit(timeout=30), 200)
            screen = p.wait_for("EXIT:200")
            self.assertTrue(self.assertHonest(screen, install, files), "nothing failed")
            self.assertNotIn("NOTE", screen)
        for name, data in old.items():
            self.assertTrue(os.path.isfile(os.path.join(install, name)), name + " is gone")
            self.assertEqual(read(os.path.join(install, name)), data, name)
        self.assertFalse(os.path.exists(os.path.join(install, "QNNL.AUT")))

    # A fresh installation into a tmpfs too small for the release. A sparse
    # old file of a credited name makes the room check pass without taking room
    # (a release name: only those count where no QN.EXE is).
    def disk_fills_up(self, d, start, install):
        mount_tmpfs(self, install, "192k")
        with open(os.path.join(install, "QN05.131"), "wb") as f:
            f.truncate(4 << 20)
        return {}, ["MCFILES.LST"], None, True

    # The export program locks the install directory: after the room check,
    # before the old files go and the new ones are written.
    def directory_locked(self, d, start, install):
        if os.geteuid() == 0:  # root writes whatever the permission bits say
            mount_tmpfs(self, install, "8m")
            lock = 'mount -o remount,ro "$(pwd -P)"'
        else:
            self.addCleanup(os.chmod, install, 0o755)
            lock = "chmod 0555 ."
        marker = os.path.join(d, "locked")
        script = comspec(d, 'if [ "$2" = QN ]; then %s && : > %s; fi' % (lock, marker))
        write(os.path.join(install, "QN.EXE"), b"the old program")  # an upgrade
        # Root's read-only mount stops even the old program being rewritten.
        return {"COMSPEC": script}, NAMES[1:], marker, True

    # The header agrees with the file's length, but the file ends 1000 bytes
    # into entry 8: its reads come up short, and every later one gets nothing.
    def installer_cut(self, d, start, install):
        path = os.path.join(start, EXE_NAME)
        offsets = entry_offsets(path)
        data = bytearray(read(path))
        cut = offsets[7] + 1000
        # The stored total is the plain one XORed with key bytes that do not
        # change, so XORing in the difference stores the new total.
        old, new = struct.pack("<i", len(data)), struct.pack("<i", cut)
        for i in range(4):
            data[46000 + i] ^= old[i] ^ new[i]
        write(path, bytes(data[:cut]))
        return {}, [n for n, size in zip(NAMES[7:], SIZES[7:]) if size > 0], None, False


class InstallerReplaced(unittest.TestCase):
    def test_installer_file_replaced_after_start_installs_what_was_opened(self):
        require(self, PROGRAM, QNPACK)
        d = scratch(self, "qn-fault-")
        start, install = os.path.join(d, "start"), os.path.join(d, "INST")
        os.mkdir(start)
        files = make_installer(self, start)
        remember(start, install)
        with Pane("./%s; c=$?; %s; (exit $c)" % (EXE_NAME, TYPEAHEAD), cwd=start, env=COLOUR) as p:
            p.wait_for("Press any key")
            # A running program cannot be written to, only replaced under
            # its name: a new, short file takes the old one's place.
            path = os.path.join(start, EXE_NAME)
            write(path + ".new", b"MZ a newer download")
            os.rename(path + ".new", path)
            install_remembered(p, install)
            self.assertEqual(p.wait_exit(timeout=30), 0)
            screen = p.wait_for("EXIT:0")
            self.assertNotIn("--- ERROR", screen)
            self.assertEqual(filled_cells(p), 57)
            self.assertIn(typed_for_shell(screen), ("QN\r", "QN"), screen)
        for n in NAMES:
            self.assertEqual(read(os.path.join(install, n)), files[n], n)


class CommandProcessorFaults(unittest.TestCase):
    """The export and the archiving are run through COMSPEC; whatever becomes
    of them, the upgrade goes on, reports nothing and completes."""

    def setUp(self):
        require(self, PROGRAM, QNPACK)

    def test_missing_or_crashing_command_processor(self):
        cases = [
            ("missing", None),
            # It scribbles over the screen, leaves the terminal in a mode of
            # its own and dies of a segmentation fault.
            ("crashing", "echo run >> %(d)s/runs\n"
                         "printf '\\033[2J\\033[1;31mJUNK\\033[?25h'\n"
                         "stty -echo -icanon\n"
                         "ulimit -c 0\n"
                         "kill -SEGV $$"),
        ]
        for name, body in cases:
            with self.subTest(name):
                d = scratch(self, "qn-fault-")
                start, install = os.path.join(d, "start"), os.path.join(d, "INST")
                os.mkdir(start)
                os.mkdir(install)
                files = make_installer(self, start)
                write(os.path.join(install, "QN.EXE"), b"the old program")
                write(os.path.join(install, "OLD-CFG.ZIP"), b"an old archive")
                remember(start, install)
                path = comspec(d, body % {"d": d}) if body else os.path.join(d, "no-such-program")
                with Pane("./" + EXE_NAME, cwd=start, env=dict(COLOUR, COMSPEC=path)) as p:
                    install_remembered(p, install)
                    self.assertEqual(p.wait_exit(timeout=30), 0)
                    screen = p.wait_for("EXIT:0")
                    self.assertIn('Upgrade to \u00df1063 is complete.  Type "QN" to run Quarnel.', screen)
                    # The whole screen came back after the program, in its colours.
                    self.assertNotIn("JUNK", screen)
                    self.assertTrue(screen.startswith("INSTALLATION: Please wait!"), screen)
                    self.assertIn("The software is being upgraded to version \u00df1063.", screen)
                    box = p.cells()[12]
                    self.assertEqual((box[10].ch, box[10].pc_attribute()), ("\u250c", 0x03))
                    self.assertEqual(filled_cells(p), 57)
                    before, after = p.stty()
                    self.assertEqual(after, before)
                for n in NAMES:
                    self.assertEqual(read(os.path.join(install, n)), files[n], n)
                self.assertEqual(read(os.path.join(install, "QUARNEL.FCN")), b"")
                self.assertFalse(os.path.exists(os.path.join(install, "OLD-CFG.ZIP")))
                if body:
                    self.assertEqual(read(os.path.join(d, "runs")), b"run\nrun\n", "export and archiver")


class ReleaseZipCut(unittest.TestCase):
    def test_zip_cut_while_it_is_tested_brings_the_warning(self):
        require(self, DEMO)
        d = scratch(self, "qn-fault-")
        shutil.copy(DEMO, d)
        # Sparse and large: its test runs long enough to be cut midway.
        zip_path = os.path.join(d, "QN-1063Z.ZIP")
        with open(zip_path, "wb") as f:
            f.truncate(2_000_000_000)
        with Pane("./" + EXE_NAME, cwd=d, env=COLOUR) as p:
            to_release_screen(p)
            p.f10()
            p.wait_for("INTEGRITY TEST: Please wait!")
            wait_until(lambda: 0 < filled_cells(p) < 57, "the test to be under way")
            os.truncate(zip_path, 0)
            # The reads stop coming: the test ends, unverified.
            self.assertEqual(cancel_on_warning(p), 0)
            screen = p.wait_for("EXIT:0")
            self.assertIn("Quarnel installation cancelled.", screen)

if __name__ == "__main__":
    unittest.main()
