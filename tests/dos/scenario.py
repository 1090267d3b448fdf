"""One installer run in DOSBox beside the same run of the Linux build.

The DOS build's demo release is copied into a work directory that DOSBox
mounts as D: (or onto a FAT image), with a QUARNEL.INS proposing D:\\ as the
release directory and D:\\QUARNEL as the install directory. Before DOSBox
starts, the work directory is copied once more for the Linux build, which
runs in-process (qnscreens) with D: mapped onto that copy and the same keys,
so that both start from the same files and show the same paths.
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

import dosbox

# The fourteen release names come from the installer's own table, read once
# by the end-to-end harness.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import RELEASE_NAMES  # noqa: E402

BUILD = os.environ.get("QN_BUILD_DIR", "")
DOS_BUILD = os.environ.get("QN_DOS_BUILD_DIR", "")
SCREENS = os.environ.get("QN_SCREENS", "")
DEMO = os.path.join(DOS_BUILD, "demo")
INSTALLER = os.path.join(DEMO, "QN-1063Z.EXE")
ZIP = os.path.join(DEMO, "QN-1063Z.ZIP")
RELEASE = os.path.join(DEMO, "release")
MEMORY = b"D:\\\r\nD:\\QUARNEL\r\n"
# As the screens leave them: the release directory's field drops the
# trailing backslash.
CONFIRMED = b"D:\r\nD:\\QUARNEL\r\n"
# The keys of a whole fresh installation: any key on the title, the
# agreement word, F10 on the release directory (the integrity test runs and
# passes), F10 on the install directory.
FRESH_KEYS = (" ", "AGREE\r", dosbox.F10, dosbox.F10)


def require_dos_build(test):
    """The DOS tests fail, not skip, without the DOS build."""
    for path in (INSTALLER, ZIP, SCREENS):
        test.assertTrue(path and os.path.isfile(path),
                        "missing %s: build the DOS demo (cmake --build build-dos --target demo)"
                        % (path or "QN_DOS_BUILD_DIR / QN_SCREENS"))


class Run:
    """A DOS run and its Linux twin."""

    def __init__(self, test, machine="svga_s3", fat=False, emulator=None, settings=None):
        require_dos_build(test)
        self.test = test
        self.box = dosbox.DosBox(machine, emulator, settings)
        test.addCleanup(self.box.cleanup)
        self.work = os.path.join(self.box.dir, "d")
        os.mkdir(self.work)
        # On a FAT image D: is made from the work directory just before the
        # run, and read back into it afterwards.
        self.image = os.path.join(self.box.dir, "d.img") if fat else None
        self.mformat_options = []  # more of mformat's options for that image
        if not fat:
            self.box.mount("d", self.work)
        self.mono = machine == "hercules"
        self.dos = None
        self.linux_dumps = []
        self.linux_video = []
        self.linux_final = None
        self.linux_code = None
        self.stuffed = None

    def put(self, name, data):
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def demo(self, memory=MEMORY):
        shutil.copy(INSTALLER, self.work)
        shutil.copy(ZIP, self.work)
        if memory is not None:
            self.put("QUARNEL.INS", memory)

    def type(self, *keys, traps=False):
        self.box.type(*keys, traps=traps)

    def run(self, params="", before=(), after=(), timeout=60, linux_env=None):
        """Runs the Linux twin first, then DOSBox: D:\\QN-1063Z.EXE params."""
        self.linux(params, linux_env or {})
        if self.image:
            self.make_image()
        self.dos = self.box.run("QN-1063Z.EXE" + (" " + params if params else ""),
                                before=["D:", "CD \\"] + list(before), after=after,
                                timeout=timeout)
        self.test.assertFalse(self.dos.timed_out, "DOSBox timed out\n" + (self.dos.log or ""))
        if self.image:
            shutil.rmtree(self.work)
            os.mkdir(self.work)
            subprocess.run(["mcopy", "-s", "-n", "-i", self.image, "::/*", self.work], check=True)
        return self.dos

    def make_image(self):
        """An 8 MB FAT disk (no partition table) holding the work directory."""
        with open(self.image, "wb") as f:
            f.truncate(16 * 63 * 16 * 512)
        subprocess.run(["mformat", "-i", self.image, "-t", "16", "-h", "16", "-s", "63"]
                       + self.mformat_options + ["::"],
                       check=True, stdout=subprocess.DEVNULL)
        names = [os.path.join(self.work, n) for n in os.listdir(self.work)]
        if names:
            subprocess.run(["mcopy", "-s", "-i", self.image] + names + ["::/"], check=True)
        self.box.imgmount("d", self.image)

    def fat_stamps(self, directory):
        """{name: "YYYY-MM-DD HH:MM"} of the files in a directory of the image,
        as mtools reads them."""
        p = subprocess.run(["mdir", "-i", self.image, "::/" + directory], check=True,
                           capture_output=True, text=True, env=dict(os.environ, MTOOLS_NO_VFAT="1"))
        stamps = {}
        for line in p.stdout.splitlines():
            # NAME     EXT      SIZE YYYY-MM-DD  HH:MM
            m = re.match(r"(\S+) +(\S*) +(?:\d+|<DIR>) +(\d{4}-\d\d-\d\d) +(\d+:\d\d)", line)
            if m:
                name = m.group(1) + ("." + m.group(2) if m.group(2) else "")
                stamps[name] = "%s %5s" % (m.group(3), m.group(4))
        return stamps

    def linux(self, params, extra_env):
        twin = os.path.join(self.box.dir, "linux")
        out = os.path.join(self.box.dir, "linux-screens")
        shutil.copytree(self.work, twin, symlinks=True)
        os.mkdir(out)
        keys = os.path.join(self.box.dir, "keys.bin")
        with open(keys, "wb") as f:
            f.write(b"".join(w.to_bytes(2, "little") + fl.to_bytes(2, "little")
                             for w, fl in self.box.keys))
        env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR", "TERM", "COMSPEC")}
        env.update(QN_DRIVE_D=twin, TERM="xterm", COMSPEC="/bin/true")
        if self.mono:
            env["NO_COLOR"] = "1"
        env.update(extra_env)
        installer = os.path.join(twin, "QN-1063Z.EXE")
        if not os.path.exists(installer):
            installer = INSTALLER
        p = subprocess.run([SCREENS, keys, out, installer] + params.split(), cwd=twin, env=env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, timeout=120)
        self.linux_code = p.returncode
        n = 1
        while os.path.exists(os.path.join(out, "S%03d.SCR" % n)):
            with open(os.path.join(out, "S%03d.SCR" % n), "rb") as f:
                self.linux_dumps.append(f.read())
            with open(os.path.join(out, "S%03d.CUR" % n), "rb") as f:
                self.linux_video.append(dosbox.video_state(f.read()))
            n += 1
        with open(os.path.join(out, "FINAL.SCR"), "rb") as f:
            self.linux_final = f.read()
        with open(os.path.join(out, "STUFFED.TXT"), "rb") as f:
            self.stuffed = f.read()

    def compare_screens(self, name):
        """Every DOS screen dump, and the screen left at exit, against the
        Linux build's at the same step, cell for cell. Returns the list of
        screens compared (their status lines)."""
        t = self.test
        d = self.dos
        t.assertEqual(d.code, self.linux_code, "exit codes, DOS and Linux")
        t.assertEqual(len(d.dumps), len(self.linux_dumps), "key waits, DOS and Linux")
        compared = []
        pairs = list(zip(d.dumps, self.linux_dumps)) + [(d.final, self.linux_final)]
        for i, (dos, lin) in enumerate(pairs):
            step = "wait %d" % (i + 1) if i < len(d.dumps) else "exit"
            t.assertIsNotNone(dos, "no DOS screen at " + step)
            t.assertEqual(len(dos), dosbox.SCREEN_BYTES)
            diff = dosbox.differences(dos, lin)
            if diff:
                rows = sorted({r for r, _, _, _ in diff})
                t.fail("%s, %s: cells (row, column, DOS, Linux) differ: %s\n%s" % (
                    name, step, diff, "\n".join(
                        "row %d DOS:   %s\nrow %d Linux: %s" % (r, dosbox.cells_text(dos, r), r,
                                                             dosbox.cells_text(lin, r))
                        for r in rows)))
            if i < len(d.dumps):
                # (row, column, scan lines, mode, columns, page)
                t.assertEqual(d.video[i], self.linux_video[i],
                              "%s, %s: the cursor and video mode, DOS and Linux" % (name, step))
            compared.append("%s: %s" % (step, dosbox.cells_text(dos, 0).strip() or
                                        dosbox.cells_text(dos, 12).strip()[:40]))
        report(name, compared)
        return compared

    def stack_report(self):
        """(deepest use, size) of the installer's stack in bytes, as a build
        with the stack probe leaves them in \\QNSTACK.TXT of the drive it
        ended on; None without one."""
        try:
            with open(os.path.join(self.work, "QNSTACK.TXT")) as f:
                deepest, size = (int(w) for w in f.read().split()[:2])
        except (OSError, ValueError):
            return None
        return deepest, size

    def answer_reach(self, directory=None):
        """[(reach, size)] for each buffer a DOS service fills (the current
        directory, the qualified name, the search record): how far its
        answers reached and its size, as the probe build leaves them on the
        second line of \\QNSTACK.TXT (in directory, the work directory by
        default); None without one."""
        try:
            with open(os.path.join(directory or self.work, "QNSTACK.TXT")) as f:
                words = [int(w) for w in f.read().splitlines()[1].split()]
        except (OSError, ValueError, IndexError):
            return None
        return list(zip(words[::2], words[1::2]))

    def linux_file(self, name):
        with open(os.path.join(self.box.dir, "linux", name), "rb") as f:
            return f.read()

    def installed(self, name):
        with open(os.path.join(self.work, "QUARNEL", name), "rb") as f:
            return f.read()

    def assert_release_installed(self):
        """Every release file in the install directory, as the release holds it."""
        for name in RELEASE_NAMES:
            self.test.assertEqual(self.installed(name), release_file(name), name)


def report(name, items, what="screens equal, DOS and Linux, cell for cell"):
    """Says what a scenario found (by default, which screens matched); with
    QN_DOS_REPORT, appends it there."""
    lines = ["%s: %d %s" % (name, len(items), what)] + ["  " + c for c in items]
    sys.stderr.write("\n".join(lines) + "\n")
    path = os.environ.get("QN_DOS_REPORT")
    if path:
        with open(path, "a") as f:
            f.write("\n".join(lines) + "\n")


def release_file(name):
    with open(os.path.join(RELEASE, name), "rb") as f:
        return f.read()


def row(screen, r):
    return dosbox.cells_text(screen, r)


def attr(screen, r, c):
    return screen[r * 160 + c * 2 + 1]


main = unittest.main
