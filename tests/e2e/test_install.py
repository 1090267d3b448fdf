"""Installing, end to end in a real terminal: the install-directory screen,
the extraction, the file work around it and the two closings, with a stand-in
command processor for the export and the archive, and small tmpfs drives for
the disk-space rule and a full disk."""

import os
import random
import shlex
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, EXE_NAME, PROGRAM, QNPACK, RELEASE, RELEASE_NAMES  # noqa: E402
from harness import Pane, mount_tmpfs, wait_until  # noqa: E402
from steps import scratch, to_release_screen  # noqa: E402


NAMES = RELEASE_NAMES
# What an upgrade deletes before the extraction, and every run after it.
OLD_PROGRAM_FILES = [b"QN.EXE", b"QNMAILER.EXE", b"QNMAILER.OVR", b"QNEDIT.EXE", b"QNEDIT.OVR",
                     b"QNUTIL.EXE"] + [b"QN0%d\xff.131" % i for i in range(6)] + \
                    [b"QN0%d.131" % i for i in range(6)]
OBSOLETE_FILES = [b"QN-1063Z.EXE", b"DATABASE.DAT", b"DATABASE.IX", b"QNNODEL.DAT", b"QNNODEL.IX",
                  b"QNQUEUE.DAT", b"QNQUEUE.IX"]

COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
          "COMSPEC": None}
STAMP = (1992, 3, 25, 1, 1, 0)
FRAME_BOTTOM = "\u2514" + "\u2500" * 78 + "\u2518"
PAGE = 4096

EXPORT_TAIL = "/c|QN|EXPORT|QUARNEL.AUT|>NUL|"
PKZIP_TAIL = "/c|PKZIP|OLD-CFG.ZIP|*.AUT|*.DSI|>NUL|"
UPGRADE_LINE = "The software is being upgraded to version \u00df1063."
COMPLETION = 'Upgrade to \u00df1063 is complete.  Type "QN" to run Quarnel.'

# After the installer ends, the pane's script reads what waits in the
# terminal's input queue, as the shell's line editor would, and shows it
# (carriage return as ^M): the keys a fresh installation leaves there.
READER = r'''
import os, termios
old = termios.tcgetattr(0)
new = termios.tcgetattr(0)
new[3] &= ~(termios.ICANON | termios.ECHO)
new[6][termios.VMIN] = 0
new[6][termios.VTIME] = 0
termios.tcsetattr(0, termios.TCSANOW, new)
got = b""
while True:
    b = os.read(0, 64)
    if not b:
        break
    got += b
termios.tcsetattr(0, termios.TCSANOW, old)
print("GOT:" + got.decode("latin-1").replace("\r", "^M").replace("\n", "^J"))
'''

# The command processor's stand-in: logs each run (directory and arguments),
# plays the product's export (after GATE appears, when one is named) and
# maps the PKZIP tail onto Info-ZIP's zip, the shell expanding the patterns.
COMSPEC = r'''#!/bin/sh
printf '%%s|' "$(pwd)" "$@" >> %(log)s
echo >> %(log)s
case "$2" in
QN)
    if [ -n "%(gate)s" ]; then
        while [ ! -e "%(gate)s" ]; do sleep 0.02; done
    fi
    head -c %(export_size)d /dev/zero | tr '\0' 'x' > "$4"
    ;;
PKZIP)
    zip -q "$3" $4 $5 > /dev/null 2>&1
    ;;
esac
exit 0
'''


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def dos(path):
    return "C:" + path.replace("/", "\\").upper()


def memory(release_dir, install_dir):
    return ("%s\r\n%s\r\n" % (release_dir, install_dir)).encode()


def bytes_listing(d):
    return set(os.listdir(os.fsencode(d)))


def shortfall(needed, free, credit):
    # Each sum is divided on its own, as the installer's message computes it.
    return (needed + 65536) // 1024 - (free + credit) // 1024


def release_room(installer, unit):
    """What the disk-space rule counts for an installer file's release on a
    drive of that allocation unit, where the directory is there already:
    each entry in whole units, and one unit for QUARNEL.INS."""
    out = subprocess.run([QNPACK, "--list", installer], capture_output=True, text=True, check=True).stdout
    sizes = [int(w[2]) for w in (line.split() for line in out.splitlines()) if w and w[0].isdigit()]
    return sum(-(-s // unit) * unit for s in sizes) + unit


def free_bytes(d):
    st = os.statvfs(d)
    return st.f_bavail * st.f_frsize


def zip_names(path):
    out = subprocess.run(["unzip", "-l", path], capture_output=True, text=True, check=True).stdout
    rows = out.splitlines()
    dashes = [i for i, r in enumerate(rows) if r.startswith("---------")]
    return sorted(r.split()[-1] for r in rows[dashes[0] + 1:dashes[1]])


def lines_starting(rows, texts):
    """Which of the texts stand at the start of a row: lines written at the
    text cursor cover only the start of a screen row."""
    return [t for r in rows for t in texts if r.startswith(t)]


def field(p):
    return p.lines()[17][12:68].rstrip()


def to_install_screen(p):
    """From the title screen to the install-directory field, skipping the
    integrity test."""
    to_release_screen(p)  # keys sent once each screen reads them
    p.esc()
    p.wait_for("DIRECTORY TO INSTALL QUARNEL")  # drawn after its drop of keys typed ahead


class InstallCase(unittest.TestCase):
    def setUp(self):
        self.start = scratch(self, "qn-in-", DEMO)
        write(os.path.join(self.start, "reader.py"), READER.encode())
        self.log = os.path.join(self.start, "comspec.log")
        self.installer = EXE_NAME
        shutil.copy(DEMO, self.start)

    # ---- fixtures ----------------------------------------------------------

    def comspec(self, gate="", export_size=40):
        path = os.path.join(self.start, "command.sh")
        write(path, (COMSPEC % {"log": self.log, "gate": gate, "export_size": export_size}).encode())
        os.chmod(path, 0o755)
        return path

    def runs(self):
        if not os.path.exists(self.log):
            return []
        return read(self.log).decode().splitlines()

    def target(self, name="QN", files=()):
        """An existing install directory holding the given (name, bytes)."""
        d = os.path.join(self.start, name)
        os.mkdir(d)
        for n, data in files:
            write(os.path.join(os.fsencode(d), n if isinstance(n, bytes) else n.encode()), data)
        return d

    def small_release(self, sizes, seed=1):
        """An installer file of our own from fourteen files of the given sizes
        (in release order); returns the release directory."""
        rel = os.path.join(self.start, "rel")
        os.mkdir(rel)
        rnd = random.Random(seed)
        for name, size in zip(NAMES, sizes):
            write(os.path.join(rel, name), rnd.randbytes(size))
        os.remove(os.path.join(self.start, self.installer))
        self.installer = "SETUP.EXE"
        subprocess.run([QNPACK, PROGRAM, rel, os.path.join(self.start, self.installer)], check=True,
                       capture_output=True)
        return rel

    def tmpfs(self, name, size):
        """A drive of its own under the start directory (root only)."""
        d = os.path.join(self.start, name)
        os.mkdir(d)
        mount_tmpfs(self, d, size)
        return d

    def pane(self, env=None):
        command = "./%s; c=$?; %s reader.py; (exit $c)" % (self.installer, shlex.quote(sys.executable))
        return Pane(command, cwd=self.start, env=dict(COLOUR, **(env or {})))

    def install(self, typed, env=None):
        """A whole run that types the install directory and confirms it;
        returns (exit code, screen rows, cells)."""
        with self.pane(env) as p:
            to_install_screen(p)
            p.type(typed)
            p.f10()
            code = p.wait_exit(timeout=60)
            p.wait_for("EXIT:")
            return code, p.lines(), p.cells()

    # ---- checks ------------------------------------------------------------

    def assertReleaseFiles(self, d, release=RELEASE, names=NAMES):
        for name in names:
            with self.subTest(file=name):
                path = os.path.join(d, name)
                self.assertEqual(read(path), read(os.path.join(release, name)))
                self.assertEqual(time.localtime(os.path.getmtime(path))[:6], STAMP)

    def assertClosingRows(self, rows, row21, got, code):
        """The frame ends on row 19 (counted from 0), the rows below are free
        but for the closing, and the reader shows what was left to type."""
        self.assertEqual(rows[19], FRAME_BOTTOM)
        self.assertEqual(rows[20].rstrip(), "")
        self.assertEqual(rows[21].rstrip(), row21)
        self.assertEqual(rows[22].rstrip(), "GOT:" + got)
        self.assertEqual(rows[23].rstrip(), "EXIT:%d" % code)
        self.assertEqual(rows[24].rstrip(), "")


class FreshInstallation(InstallCase):
    def test_new_directory_under_an_existing_one(self):
        comspec = self.comspec()
        code, rows, _ = self.install(dos(self.start).lower() + "\\new", env={"COMSPEC": comspec})
        self.assertEqual(code, 0)
        # Made in upper case; nothing but the release and the memory file in it.
        self.assertIn("NEW", os.listdir(self.start))
        self.assertNotIn("new", os.listdir(self.start))
        new = os.path.join(self.start, "NEW")
        self.assertEqual(sorted(os.listdir(new)), sorted(NAMES + ["QUARNEL.INS"]))
        self.assertReleaseFiles(new)
        expected = memory(dos(self.start), dos(self.start) + "\\NEW")
        self.assertEqual(read(os.path.join(self.start, "QUARNEL.INS")), expected)
        self.assertEqual(read(os.path.join(new, "QUARNEL.INS")), expected)
        self.assertEqual(self.runs(), [], "a fresh installation runs no program")
        self.assertEqual(rows[5][5:79].rstrip(), "The software is being installed.")
        # Exactly Q, N and a carriage return wait for the shell.
        self.assertClosingRows(rows, "", "QN^M", 0)

    def test_empty_field_installs_into_the_current_directory(self):
        # The probe goes to the current directory, the test's own (the screen's
        # unit tests show a bare root's probe on a mapped drive): nothing here
        # depends on what the host's root holds.
        code, rows, _ = self.install("")
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(os.path.join(self.start, "TE$T.$$$")), "the probe is gone")
        self.assertReleaseFiles(self.start)
        # The installer file is closed before the obsolete files go, itself among them.
        self.assertFalse(os.path.exists(os.path.join(self.start, "QN-1063Z.EXE")))
        self.assertEqual(read(os.path.join(self.start, "QUARNEL.INS")), memory(dos(self.start), ""))
        self.assertClosingRows(rows, "", "QN^M", 0)


class Upgrade(InstallCase):
    def old_release(self, missing=()):
        files = [(n, b"old " + n) for n in OLD_PROGRAM_FILES + OBSOLETE_FILES if n not in missing]
        files += [("CONFIG.AUT", b"config"), ("ROUTE.DSI", b"route"), ("KEEP.TXT", b"keep")]
        return files

    def test_upgrade_exports_archives_deletes_and_completes(self):
        # Some old program files are missing: the rest go all the same.
        missing = [b"QNEDIT.OVR", b"QN02\xff.131", b"QN04.131"]
        t = self.target(files=self.old_release(missing))
        with zipfile.ZipFile(os.path.join(t, "OLD-CFG.ZIP"), "w") as z:
            z.writestr("STALE.AUT", "from an earlier upgrade")
        gate = os.path.join(self.start, "gate")
        env = {"COMSPEC": self.comspec(gate=gate)}
        with self.pane(env) as p:
            to_install_screen(p)
            p.type(dos(t))
            p.f10()
            # The export line shows while the export runs.
            p.wait_for("Your current configuration is being exported.")
            write(gate, b"")
            self.assertEqual(p.wait_exit(timeout=60), 0)
            p.wait_for("EXIT:")
            rows, cells = p.lines(), p.cells()
        self.assertEqual(self.runs(), [t + "|" + EXPORT_TAIL, t + "|" + PKZIP_TAIL])
        # The old archive went first; the export came before the archive.
        self.assertEqual(zip_names(os.path.join(t, "OLD-CFG.ZIP")), ["CONFIG.AUT", "QUARNEL.AUT", "ROUTE.DSI"])
        left = {n.encode() for n in NAMES} | {b"QUARNEL.INS", b"QUARNEL.FCN", b"QUARNEL.AUT", b"OLD-CFG.ZIP",
                                             b"CONFIG.AUT", b"ROUTE.DSI", b"KEEP.TXT"}
        self.assertEqual(bytes_listing(t), left)
        self.assertReleaseFiles(t)
        self.assertEqual(os.path.getsize(os.path.join(t, "QUARNEL.FCN")), 0)
        expected = memory(dos(self.start), dos(t))
        self.assertEqual(read(os.path.join(self.start, "QUARNEL.INS")), expected)
        self.assertEqual(read(os.path.join(t, "QUARNEL.INS")), expected)
        self.assertEqual(rows[5][5:79].rstrip(), UPGRADE_LINE)
        # Row 21 counted from 0: the 22nd row. "QN" in yellow, the rest bright white.
        self.assertClosingRows(rows, COMPLETION, "", 0)
        quote = COMPLETION.index('"QN"') + 1
        attrs = [c.pc_attribute() for c in cells[21][:len(COMPLETION)]]
        self.assertEqual(attrs, [0x0F] * quote + [0x0E] * 2 + [0x0F] * (len(COMPLETION) - quote - 2))

    def test_without_command_processor_nothing_runs(self):
        for comspec in [None, ""]:
            with self.subTest(COMSPEC=comspec):
                t = self.target("QN%d" % (comspec is None),
                                [("QN.EXE", b"old"), ("CONFIG.AUT", b"config"), ("OLD-CFG.ZIP", b"old archive")])
                code, rows, _ = self.install(dos(t), env={"COMSPEC": comspec})
                self.assertEqual(code, 0)
                self.assertEqual(rows[5][5:79].rstrip(), UPGRADE_LINE)
                self.assertEqual(rows[21].rstrip(), COMPLETION)
                # The old archive is erased, and no new one nor an export appears.
                self.assertFalse(os.path.exists(os.path.join(t, "OLD-CFG.ZIP")))
                self.assertFalse(os.path.exists(os.path.join(t, "QUARNEL.AUT")))
                self.assertTrue(os.path.exists(os.path.join(t, "QUARNEL.FCN")))


class LegacyNodelist(InstallCase):
    def test_renamed_reported_or_left_alone(self):
        renamed = "--- NOTE: NODELIST.AUT renamed to QNNL.AUT"
        reported = "--- NOTE: NODELIST.AUT should be deleted"
        cases = [
            # present before, note, files after
            ({"NODELIST.AUT": b"old list"}, renamed, {"QNNL.AUT": b"old list"}),
            ({"NODELIST.AUT": b"old list", "QNNL.AUT": b"new list"}, reported,
             {"NODELIST.AUT": b"old list", "QNNL.AUT": b"new list"}),
            ({}, None, {}),
        ]
        for upgrade in [False, True]:
            for before, note, after in cases:
                with self.subTest(upgrade=upgrade, present=sorted(before)):
                    files = list(before.items()) + ([("QN.EXE", b"old")] if upgrade else [])
                    t = self.target("T%d%d" % (upgrade, len(before)), files)
                    code, rows, _ = self.install(dos(t))
                    self.assertEqual(code, 0)
                    # The note stands at the text cursor, the row after the top one.
                    self.assertEqual(lines_starting(rows, [renamed, reported]), [note] if note else [])
                    self.assertEqual(sum(r.startswith("--- ") for r in rows), 1 if note else 0)
                    if note:
                        self.assertTrue(rows[1].startswith(note), rows[1])
                    listed = {n: read(os.path.join(t, n)) for n in os.listdir(t) if n.endswith(".AUT")}
                    self.assertEqual(listed, after)
                    self.assertEqual(rows[21].rstrip(), COMPLETION if upgrade else "")


class InstallDirectoryScreen(InstallCase):
    def test_field_is_normalised_and_only_f10_confirms(self):
        base = dos(self.start)
        cases = [
            # typed after the start directory, field and memory afterwards,
            # keys pressed before F10 (each pass takes one more backslash)
            ("\\new\\", base + "\\NEW", ["Enter", "Down", "Up"]),
            ("\\new\\\\", base + "\\NEW\\", []),
            ("\\new__", base + "\\NEW", []),
        ]
        for typed, shown, keys in cases:
            with self.subTest(typed=typed):
                new = os.path.join(self.start, "NEW")
                shutil.rmtree(new, True)
                if os.path.exists(os.path.join(self.start, "QUARNEL.INS")):
                    os.remove(os.path.join(self.start, "QUARNEL.INS"))
                with self.pane() as p:
                    to_install_screen(p)
                    p.type(base.lower() + typed)
                    # Each key ends an edit (the field shows the normalised
                    # text again) without confirming.
                    for key in keys:
                        p.key("Home")
                        p.type("c")
                        wait_until(lambda: field(p).startswith("c"), "the typed c", pane=p)
                        p.key(key)
                        wait_until(lambda: field(p) == shown, "the field after " + key, pane=p)
                    self.assertIn("DIRECTORY TO INSTALL QUARNEL", p.text())
                    self.assertFalse(os.path.exists(new), "made before F10")
                    self.assertFalse(os.path.exists(os.path.join(self.start, "QUARNEL.INS")), "saved before F10")
                    p.f10()
                    self.assertEqual(p.wait_exit(timeout=60), 0)
                self.assertEqual(os.listdir(self.start).count("NEW"), 1, os.listdir(self.start))
                self.assertReleaseFiles(new, names=["QN.EXE"])
                self.assertEqual(read(os.path.join(self.start, "QUARNEL.INS")), memory(base, shown))
                self.assertEqual(read(os.path.join(new, "QUARNEL.INS")), memory(base, shown))

    def test_directory_that_cannot_be_made(self):
        base = dos(self.start)
        for then in ["cancel", "edit"]:
            with self.subTest(then=then):
                shutil.rmtree(os.path.join(self.start, "A"), True)
                # A remembered directory is overwritten from the field's start.
                write(os.path.join(self.start, "QUARNEL.INS"), memory(base, "C:\\OLD"))
                with self.pane() as p:
                    to_install_screen(p)
                    self.assertEqual(field(p), "C:\\OLD")
                    p.type(base + "\\A\\B")
                    p.f10()
                    error = 'ERROR: "%s\\A\\B cannot be created' % base
                    p.wait_for(error)
                    row = p.lines()[21]
                    self.assertEqual(row[:5], "\u2502    ")
                    self.assertEqual(row[5:77], error.ljust(72))
                    # Remembered already; nothing made; editing again.
                    self.assertEqual(read(os.path.join(self.start, "QUARNEL.INS")), memory(base, base + "\\A\\B"))
                    self.assertFalse(os.path.exists(os.path.join(self.start, "A")))
                    wait_until(lambda: p.cursor() == (12, 17, True), "the cursor in the field", pane=p)
                    if then == "cancel":
                        p.esc()
                        self.assertEqual(p.wait_exit(), 0)
                        rows = p.wait_for("EXIT:0").split("\n")
                        self.assertEqual(rows[:3], ["Quarnel installation cancelled.", "GOT:", "EXIT:0"])
                        self.assertFalse(os.path.exists(os.path.join(self.start, "A")))
                    else:
                        p.key("End", "BSpace", "BSpace")
                        wait_until(lambda: field(p) == base + "\\A", "the shortened field", pane=p)
                        p.f10()
                        self.assertEqual(p.wait_exit(timeout=60), 0)
                        self.assertReleaseFiles(os.path.join(self.start, "A"), names=["QN.EXE"])
                        self.assertEqual(read(os.path.join(self.start, "QUARNEL.INS")), memory(base, base + "\\A"))

    def test_existing_probe_file_is_emptied_and_erased(self):
        t = self.target(files=[("TE$T.$$$", b"somebody's data")])
        # A second name for the same file shows what happened to its content.
        os.link(os.path.join(t, "TE$T.$$$"), os.path.join(t, "LINK"))
        code, _, _ = self.install(dos(t))
        self.assertEqual(code, 0)
        self.assertFalse(os.path.exists(os.path.join(t, "TE$T.$$$")))
        self.assertEqual(read(os.path.join(t, "LINK")), b"")
        self.assertReleaseFiles(t, names=["QN.EXE"])


class DiskSpace(InstallCase):
    def test_shortfall_in_the_install_directory(self):
        small = self.tmpfs("SMALL", 512 * 1024)
        needed = release_room(os.path.join(self.start, self.installer), os.statvfs(small).f_frsize)
        code, rows, _ = self.install(dos(small))
        self.assertEqual(code, 200)
        n = shortfall(needed, free_bytes(small), 0)
        self.assertGreater(n, 0)
        # A cleared screen: the message, then the script's own line.
        self.assertEqual([r.rstrip() for r in rows],
                         ["Insufficient disk space, an additional %dk is required." % n, "GOT:", "EXIT:200"]
                         + [""] * 22)
        self.assertEqual(os.listdir(small), [])
        self.assertEqual(read(os.path.join(self.start, "QUARNEL.INS")), memory(dos(self.start), dos(small)))

    def test_shortfall_after_the_export(self):
        self.small_release([20000] * 14)
        needed = release_room(os.path.join(self.start, self.installer), PAGE)
        old = [(n, b"old " + n) for n in OLD_PROGRAM_FILES]
        credit = sum(len(data) for n, data in old if b"QNUTIL" not in n and b"QN00" not in n
                     and b"QN02" not in n)
        # Room for the rule with some pages to spare, less than the export takes.
        spare = 16 * PAGE
        drive = self.tmpfs("T", (needed + 65536 + spare) // PAGE * PAGE + len(old) * PAGE)
        for n, data in old:
            write(os.path.join(os.fsencode(drive), n), data)
        env = {"COMSPEC": self.comspec(export_size=2 * spare)}
        code, rows, _ = self.install(dos(drive), env=env)
        self.assertEqual(code, 200)
        self.assertEqual([r.split("|")[1:] for r in self.runs()],
                         [EXPORT_TAIL.split("|"), PKZIP_TAIL.split("|")])
        n = shortfall(needed, free_bytes(drive), credit)
        self.assertGreater(n, 0)
        message = "Insufficient disk space, an additional %dk is required." % n
        # Written at the text cursor over the progress screen, which stays.
        self.assertTrue(rows[0].startswith(message + " "), rows[0])
        self.assertEqual(sum("Insufficient" in r for r in rows), 1)
        self.assertEqual(rows[5][5:79].rstrip(), UPGRADE_LINE)
        self.assertIn("INSTALLATION PROGRESS", rows[12])
        # No old program file deleted, no release file written.
        for name, data in old:
            self.assertEqual(read(os.path.join(os.fsencode(drive), name)), data, name)
        self.assertTrue(os.path.exists(os.path.join(drive, "OLD-CFG.ZIP")))
        self.assertFalse(os.path.exists(os.path.join(drive, "MCFILES.LST")))
        self.assertFalse(os.path.exists(os.path.join(drive, "QUARNEL.FCN")))

    def test_full_disk_during_extraction(self):
        rel = self.small_release([20000] * 14)
        size = os.path.getsize(os.path.join(self.start, self.installer))
        # Read-only release files earn the credit that lets the rule pass, but
        # cannot be replaced, so they leave too little room for the release.
        credit_files = [("QN04.131", 48 * PAGE), ("QN05.131", 16 * PAGE)]
        drive = self.tmpfs("T", (size + 65536) // PAGE * PAGE + 4 * PAGE)
        for n, length in credit_files:
            write(os.path.join(drive, n), b"m" * length)
            os.chmod(os.path.join(drive, n), 0o444)
        write(os.path.join(drive, "DATABASE.DAT"), b"obsolete")
        self.assertLess(free_bytes(drive), 14 * 20000)
        code, rows, _ = self.install(dos(drive))
        self.assertEqual(code, 200)
        errors = [r[:r.index(" written") + 8] for r in rows if r.startswith("--- ERROR")]
        broken = [n for n in NAMES if read(os.path.join(drive, n)) != read(os.path.join(rel, n))]
        self.assertTrue(broken)
        self.assertLess(len(broken), 14)
        # Every entry written short is reported, in order, and only those.
        self.assertEqual(errors, ["--- ERROR: %s could not be written" % n for n in broken])
        self.assertTrue(rows[1].startswith(errors[0] + " "), rows[1])
        # Nothing tidied after a failed copy, and no closing: no keys, no
        # completion line.
        self.assertEqual(read(os.path.join(drive, "DATABASE.DAT")), b"obsolete")
        # The read-only files keep their bytes.
        for n, length in credit_files:
            self.assertEqual(read(os.path.join(drive, n)), b"m" * length)
        self.assertEqual(rows[19], FRAME_BOTTOM)
        self.assertEqual([r.rstrip() for r in rows[20:]], ["", "GOT:", "EXIT:200", "", ""])

    def test_release_file_that_cannot_be_created(self):
        for upgrade in [False, True]:
            with self.subTest(upgrade=upgrade):
                files = [("DATABASE.DAT", b"obsolete"), ("QNEDIT.EXE", b"old")]
                files += [("QN.EXE", b"old")] if upgrade else []
                t = self.target("T%d" % upgrade, files)
                # A directory stands where one release file would go.
                os.mkdir(os.path.join(t, "MCFILES.LST"))
                code, rows, _ = self.install(dos(t))
                self.assertEqual(code, 200)
                self.assertEqual(sum(r.startswith("--- ") for r in rows), 1)
                self.assertTrue(rows[1].startswith("--- ERROR: MCFILES.LST could not be written "), rows[1])
                # The rest is extracted and remembered, but nothing deleted
                # after the failed copy ...
                self.assertReleaseFiles(t, names=[n for n in NAMES if n != "MCFILES.LST"])
                self.assertEqual(read(os.path.join(t, "DATABASE.DAT")), b"obsolete")
                self.assertEqual(os.path.exists(os.path.join(t, "QNEDIT.EXE")), not upgrade)
                self.assertEqual(read(os.path.join(t, "QUARNEL.INS")), memory(dos(self.start), dos(t)))
                # ... but the run is not called complete.
                self.assertFalse(os.path.exists(os.path.join(t, "QUARNEL.FCN")))
                self.assertEqual(rows[19], FRAME_BOTTOM)
                self.assertEqual([r.rstrip() for r in rows[20:]], ["", "GOT:", "EXIT:200", "", ""])


if __name__ == "__main__":
    unittest.main()
