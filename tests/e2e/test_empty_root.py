"""The installer file alone in an empty root: a private mount namespace whose
root is a tmpfs holding only the installer file, the release ZIP,
QUARNEL.INS, /dev/null, /dev/tty and (in one run) /proc. No C library, no
loader, no terminfo, no shell: the static installer goes through the whole
fresh installation there, and the fourteen files come out byte for byte.
Without /proc it finds its own file by the name it was started by. Needs
root (a mount namespace, a tmpfs, device nodes); skipped with the reason
otherwise."""

import filecmp
import os
import shlex
import shutil
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO_DIR, DEMO_ZIP, PROGRAM, RELEASE, RELEASE_NAMES, Pane, require  # noqa: E402
from steps import install_field_ready, scratch, to_release_screen  # noqa: E402

NAMES = RELEASE_NAMES

# Runs inside the new mount namespace: builds the root on a tmpfs mounted
# over ROOT (seen by nothing outside), runs the installer chrooted there,
# then copies what the root holds to OUT for the test to read.
INSIDE = r'''
root=$1 out=$2 proc=$3 name=$4 demo=$5
mount -t tmpfs -o mode=755 qnroot "$root" || exit 90
cp "$demo/QN-1063Z.EXE" "$demo/QN-1063Z.ZIP" "$root/" || exit 91
printf 'C:\\\r\nC:\\QUARNEL\r\n' > "$root/QUARNEL.INS"
mkdir "$root/dev"
mknod -m 666 "$root/dev/null" c 1 3 && mknod -m 666 "$root/dev/tty" c 5 0 || exit 92
if [ "$proc" = 1 ]; then
    mkdir "$root/proc" && mount -t proc proc "$root/proc" || exit 93
fi
ls -A "$root" > "$out/listing"
chroot=$(command -v chroot)
# chroot(8) runs the name given by PATH inside the root, as a shell would.
env -i TERM=screen LANG=C.UTF-8 PATH=/ "$chroot" "$root" "$name"
rc=$?
[ "$proc" = 1 ] && umount "$root/proc"
cp -a "$root/." "$out/root/"
exit $rc
'''


def interpreter(path):
    """The loader an ELF file asks for (PT_INTERP), or None."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return None
    phoff, = struct.unpack_from("<Q", data, 0x20)
    size, count = struct.unpack_from("<HH", data, 0x36)
    for i in range(count):
        kind, = struct.unpack_from("<I", data, phoff + i * size)
        if kind == 3:
            offset, = struct.unpack_from("<Q", data, phoff + i * size + 8)
            end = data.index(b"\0", offset)
            return data[offset:end].decode()
    return None


def why_not():
    """Why this machine cannot run the test, or None."""
    if os.environ.get("QN_EMULATOR", "").strip():
        return "the installer runs through an emulator, which an empty root does not hold"
    loader = interpreter(PROGRAM)
    if loader:
        return "qninstall is linked dynamically (needs %s): the build found no musl" % loader
    if os.geteuid() != 0:
        return "needs root for a mount namespace, a tmpfs and device nodes (run as root)"
    for tool in ("unshare", "chroot", "mknod"):
        if not shutil.which(tool):
            return tool + " is missing"
    r = subprocess.run(["unshare", "-m", "true"], capture_output=True, text=True)
    if r.returncode != 0:
        return "unshare -m fails here: " + (r.stderr.strip() or "exit %d" % r.returncode)
    return None


class EmptyRoot(unittest.TestCase):
    def setUp(self):
        require(self, PROGRAM, DEMO_ZIP)
        reason = why_not()
        if reason:
            print("\nempty root: skipped: " + reason, file=sys.stderr)
            self.skipTest(reason)

    def install(self, proc, name):
        d = scratch(self, "qn-root-")
        for sub in ("root", "out", "out/root"):
            os.mkdir(os.path.join(d, sub))
        script = os.path.join(d, "inside.sh")
        with open(script, "w") as f:
            f.write(INSIDE)
        out = os.path.join(d, "out")
        command = "unshare -m sh " + " ".join(
            shlex.quote(a) for a in (script, os.path.join(d, "root"), out, str(proc), name, DEMO_DIR))
        with Pane(command, cwd=d) as p:
            to_release_screen(p)
            p.f10()  # the integrity test of C:\QN-1063Z.ZIP, which passes
            p.wait_for("DIRECTORY TO INSTALL QUARNEL", timeout=30)
            install_field_ready(p, "C:\\QUARNEL")
            p.f10()
            code = p.wait_exit(timeout=60)
            screen = p.text()
        with open(os.path.join(out, "listing")) as f:
            listing = sorted(f.read().split())
        want = ["QN-1063Z.EXE", "QN-1063Z.ZIP", "QUARNEL.INS", "dev"] + (["proc"] if proc else [])
        self.assertEqual(listing, sorted(want), "the root held more than it should")
        self.assertEqual(code, 0, screen)
        target = os.path.join(out, "root", "QUARNEL")
        for n in NAMES:
            self.assertTrue(filecmp.cmp(os.path.join(RELEASE, n), os.path.join(target, n), shallow=False),
                            n + " differs from the release file")
        # The release directory as the screen normalised it: no trailing backslash.
        with open(os.path.join(target, "QUARNEL.INS"), "rb") as f:
            self.assertEqual(f.read(), b"C:\r\nC:\\QUARNEL\r\n")

    def test_with_proc(self):
        self.install(1, "/QN-1063Z.EXE")

    def test_without_proc_started_by_path(self):
        self.install(0, "/QN-1063Z.EXE")

    def test_without_proc_found_along_path(self):
        # chroot(8) found it along PATH=/, as a shell would.
        self.install(0, "QN-1063Z.EXE")


if __name__ == "__main__":
    unittest.main()
