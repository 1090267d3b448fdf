"""The installer on a shared system, tried as a hostile or unlucky user would
in a real terminal: links and special files planted under the installer's own
names, a NUL in a remembered directory, names that differ only in case, and a
current directory that goes away. Nothing outside the chosen directory is
written, nothing hangs, and no run claims what it did not do.

The runs whose fault would write into the root directory (the current
directory lost) run as root in a private mount namespace, chrooted into a
scratch root on a tmpfs: whatever such a fault writes lands there."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import DEMO, DEMO_ZIP, EXE_NAME, RELEASE, RELEASE_NAMES  # noqa: E402
from harness import Pane, need_root, require, typeable_dir  # noqa: E402
from steps import (scratch, comspec, dos_form, install_field_ready, to_install_screen, to_licence,  # noqa: E402
                   to_release_screen, wait_until, write)

NAMES = RELEASE_NAMES
ENV = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
       "COMSPEC": None}
INSTALL_SCREEN = "DIRECTORY TO INSTALL QUARNEL"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def memory(release_dir, install_dir):
    return ("%s\r\n%s\r\n" % (release_dir, install_dir)).encode()


def error_row(p):
    return p.lines()[21][5:77].rstrip()


class Hostile(unittest.TestCase):
    def setUp(self):
        self.start = scratch(self, "qn-ho-", DEMO)
        self.outside = os.path.join(self.start, "outside")
        os.mkdir(self.outside)
        shutil.copy(DEMO, self.start)

    def pane(self, cwd=None, env=None):
        return Pane("./" + EXE_NAME, cwd=cwd or self.start, env=dict(ENV, **(env or {})))

    def victim(self, name, data):
        path = os.path.join(self.outside, name)
        write(path, data)
        return path

    def assertRegularFile(self, path, data):
        st = os.lstat(path)
        self.assertTrue(stat.S_ISREG(st.st_mode), path + " is no regular file")
        self.assertEqual(read(path), data, path)

    # ---- links and special files ---------------------------------------

    def test_links_and_fifos_under_the_installers_names_are_replaced(self):
        t = os.path.join(self.start, "T")
        os.mkdir(t)
        victims = {name: self.victim(name.lower(), b"victim of " + name.encode())
                   for name in ["TE$T.$$$", "QN.EXE", "QUARNEL.INS"]}
        for name, path in victims.items():
            os.symlink(path, os.path.join(t, name))
        never = os.path.join(self.outside, "never-made")
        os.symlink(never, os.path.join(t, "QNHELP.TXT"))  # dangling
        os.mkfifo(os.path.join(t, "MCFILES.LST"))  # bigger than a pipe holds
        write(os.path.join(self.start, "QUARNEL.INS"), memory(dos_form(self.start), dos_form(t)))
        with self.pane() as p:
            to_install_screen(p, dos_form(t))
            p.f10()
            self.assertEqual(p.wait_exit(timeout=60), 0, p.text())
        for name, path in victims.items():
            self.assertEqual(read(path), b"victim of " + name.encode(), name)
        self.assertFalse(os.path.lexists(never))
        for name in NAMES:
            self.assertRegularFile(os.path.join(t, name), read(os.path.join(RELEASE, name)))
        self.assertRegularFile(os.path.join(t, "QUARNEL.INS"), memory(dos_form(self.start), dos_form(t)))
        self.assertFalse(os.path.lexists(os.path.join(t, "TE$T.$$$")))

    def test_links_under_the_upgrades_names_are_replaced(self):
        t = os.path.join(self.start, "T")
        os.mkdir(t)
        write(os.path.join(t, "QN.EXE"), b"old release")
        marker = self.victim("marker", b"victim of QUARNEL.FCN")
        os.symlink(marker, os.path.join(t, "QUARNEL.FCN"))
        # Dangling: a link that could not be erased would be written through.
        archive = os.path.join(self.outside, "archive-made-through")
        os.symlink(archive, os.path.join(t, "OLD-CFG.ZIP"))
        # The archiver's stand-in writes the archive by the shell's redirection,
        # which follows a link.
        shell = comspec(self.start, 'case "$2" in PKZIP) printf new-archive > "$3" ;; esac')
        write(os.path.join(self.start, "QUARNEL.INS"), memory(dos_form(self.start), dos_form(t)))
        with self.pane(env={"COMSPEC": shell}) as p:
            to_install_screen(p, dos_form(t))
            p.f10()
            self.assertEqual(p.wait_exit(timeout=60), 0, p.text())
            self.assertIn("Upgrade to \u00df1063 is complete.", p.text())
        self.assertEqual(read(marker), b"victim of QUARNEL.FCN")
        self.assertFalse(os.path.lexists(archive))
        self.assertRegularFile(os.path.join(t, "QUARNEL.FCN"), b"")
        self.assertRegularFile(os.path.join(t, "OLD-CFG.ZIP"), b"new-archive")

    def test_a_special_file_as_the_memory_file_neither_blocks_nor_spins(self):
        fifo = os.path.join(self.start, "QUARNEL.INS")
        for what, make in [("FIFO", lambda: os.mkfifo(fifo)), ("link to /dev/zero", lambda: os.symlink("/dev/zero", fifo))]:
            with self.subTest(what):
                if os.path.lexists(fifo):
                    os.remove(fifo)
                make()
                with self.pane() as p:
                    to_licence(p)  # the title screen came: the start did not wait
                    p.type("AGREE")
                    p.enter()
                    p.wait_for("INTEGRITY TEST: F10")
                    # Not read: the defaults stand.
                    self.assertEqual(p.lines()[17][12:68].rstrip(), dos_form(self.start))
                    p.esc()
                    install_field_ready(p, "")
                    p.esc()
                    self.assertEqual(p.wait_exit(), 0)

    def test_the_integrity_test_opens_the_file_its_search_found(self):
        twins = [("FIFO", os.mkfifo), ("directory", os.mkdir)]
        for what, make in twins:
            with self.subTest(what):
                d = os.path.join(self.start, what)
                os.mkdir(d)
                shutil.copy(DEMO, d)
                shutil.copy(DEMO_ZIP, os.path.join(d, "qn-1063z.zip"))
                make(os.path.join(d, "QN-1063Z.ZIP"))
                with self.pane(cwd=d) as p:
                    to_release_screen(p)
                    p.f10()
                    # A pass goes straight on; a FIFO opened instead would hang.
                    p.wait_for(INSTALL_SCREEN, timeout=30)
                    self.assertNotIn("WARNING", p.text())
                    install_field_ready(p, "")
                    p.esc()
                    self.assertEqual(p.wait_exit(), 0)

    def test_started_beside_a_case_twin_the_default_is_the_start_directory(self):
        rel = os.path.join(self.start, "rel")
        os.mkdir(rel)
        os.mkdir(os.path.join(self.start, "REL"))  # the twin, without a release
        shutil.copy(DEMO, rel)
        shutil.copy(DEMO_ZIP, rel)
        t = os.path.join(self.start, "T")
        with self.pane(cwd=rel) as p:
            to_release_screen(p)
            self.assertEqual(p.lines()[17][12:68].rstrip(), dos_form(rel))
            p.f10()
            p.wait_for(INSTALL_SCREEN, timeout=30)
            self.assertNotIn("not found", p.text())
            install_field_ready(p, "")
            p.type(dos_form(t))
            p.f10()
            self.assertEqual(p.wait_exit(timeout=60), 0, p.text())
        # Both copies of the memory file name the start directory, which resolves back to rel.
        self.assertEqual(read(os.path.join(rel, "QUARNEL.INS")), memory(dos_form(rel), dos_form(t)))
        self.assertEqual(os.listdir(os.path.join(self.start, "REL")), [])

    # ---- names ---------------------------------------------------------

    def test_a_nul_in_the_remembered_directory_names_nothing(self):
        victim = self.victim("keep", b"keep these bytes")  # a short name: the error line must hold it
        # Up to the NUL the directory names the victim file; the probe would
        # have emptied and erased it.
        write(os.path.join(self.start, "QUARNEL.INS"),
              dos_form(self.start).encode() + b"\r\n" + dos_form(victim).encode() + b"\0X\r\n")
        with self.pane() as p:
            to_install_screen(p, dos_form(victim) + " X")
            p.f10()
            wait_until(lambda: "cannot be created" in error_row(p), "the error line")
            self.assertTrue(error_row(p).startswith('ERROR: "' + dos_form(victim)), error_row(p))
            p.esc()
            self.assertEqual(p.wait_exit(), 0)
        self.assertEqual(read(victim), b"keep these bytes")

    # ---- endings -------------------------------------------------------

    def test_endings_that_failed_claim_nothing(self):
        cases = [
            # (what, files in T, a directory in T, an upgrade, the line)
            ("nodelist not renamed", [("NODELIST.AUT", b"nodes")], "QNNL.AUT", False,
             "--- ERROR: NODELIST.AUT could not be renamed to QNNL.AUT"),
            ("no upgrade marker", [("QN.EXE", b"old release")], "QUARNEL.FCN", True,
             "--- ERROR: QUARNEL.FCN could not be written"),
        ]
        for what, files, directory, upgrade, line in cases:
            with self.subTest(what):
                t = typeable_dir("T", dir=self.start)
                for name, data in files:
                    write(os.path.join(t, name), data)
                os.mkdir(os.path.join(t, directory))
                write(os.path.join(self.start, "QUARNEL.INS"), memory(dos_form(self.start), dos_form(t)))
                with self.pane() as p:
                    to_install_screen(p, dos_form(t))
                    p.f10()
                    self.assertEqual(p.wait_exit(timeout=60), 200, p.text())
                    screen = p.text()
                self.assertIn(line, screen)
                self.assertNotIn("--- NOTE", screen)
                self.assertNotIn("complete", screen)
                self.assertNotIn('Type "QN"', screen)
                if not upgrade:
                    self.assertEqual(read(os.path.join(t, "NODELIST.AUT")), b"nodes")

    # ---- a current directory that goes away ------------------------------

    def test_a_start_directory_removed_before_the_start_is_refused(self):
        gone = os.path.join(self.start, "gone")
        os.mkdir(gone)
        command = "cd %s && rmdir %s && %s/%s" % (gone, gone, self.start, EXE_NAME)
        with Pane(command, cwd=self.start, env=ENV) as p:
            self.assertEqual(p.wait_exit(), 200, p.text())
            self.assertIn("Unable to access current directory\n", p.text() + "\n")
            self.assertNotIn("INSTALLATION", p.text())


# Builds the scratch root on a tmpfs inside the private mount namespace, runs
# the installer chrooted in its /start, and lists the root afterwards. A
# watcher removes /start once the test makes the gate file. Arguments: the
# scratch directory outside, the installer file.
CHROOT_SCRIPT = r'''
set -e
out=$1
root=$out/root
mkdir -p "$root"
mount -t tmpfs -o mode=0755 qn-hostile "$root"
mkdir "$root/usr" "$root/proc" "$root/dev" "$root/start"
mount --rbind /usr "$root/usr"
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
for l in bin sbin lib lib32 lib64; do
    if [ -L "/$l" ]; then ln -s "$(readlink "/$l")" "$root/$l"
    elif [ -d "/$l" ]; then mkdir "$root/$l"; mount --rbind "/$l" "$root/$l"; fi
done
cp "$2" "$root/start/QN-1063Z.EXE"
cp -r "$out/seed/." "$root/"
ls -A "$root" | grep -vx start > "$out/before"
( while [ ! -e "$out/gate" ]; do sleep 0.05; done; rm -rf "$root/start"; : > "$out/removed" ) &
watcher=$!
set +e
chroot "$root" /bin/sh -c 'cd /start && exec ./QN-1063Z.EXE'
code=$?
kill $watcher 2>/dev/null
ls -A "$root" > "$out/after"
mkdir "$out/left"
for f in "$root"/*; do if [ -f "$f" ] && [ ! -L "$f" ]; then cp "$f" "$out/left/"; fi; done
exit $code
'''


@unittest.skipIf(os.environ.get("QN_EMULATOR", "").strip(), "a chroot of its own is no place for the emulator")
class LostDirectory(unittest.TestCase):
    """A current directory removed during the run: relative names fail, and
    nothing lands in the root directory (here the scratch root's)."""

    def setUp(self):
        require(self, DEMO)
        need_root(self, "a mount namespace and a chroot")
        if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.fail("unshare -m fails as root")
        self.out = tempfile.mkdtemp(prefix="qn-ns-")
        self.addCleanup(shutil.rmtree, self.out, True)
        self.seed = os.path.join(self.out, "seed")  # copied into the scratch root
        os.makedirs(os.path.join(self.seed, "start"))
        write(os.path.join(self.out, "run.sh"), CHROOT_SCRIPT.encode())

    def run_in_root(self, env=None):
        return Pane("unshare -m sh %s/run.sh %s %s" % (self.out, self.out, DEMO), cwd=self.out,
                    env=dict(ENV, **(env or {})))

    def listing(self, name):
        with open(os.path.join(self.out, name)) as f:
            return set(f.read().split())

    def test_removed_on_the_licence_screen_nothing_can_be_installed_there(self):
        with self.run_in_root() as p:
            to_licence(p)
            write(os.path.join(self.out, "gate"), b"")
            wait_until(lambda: os.path.exists(os.path.join(self.out, "removed")), "the removal")
            p.type("AGREE")
            p.enter()
            p.wait_for("INTEGRITY TEST: F10")
            p.esc()
            # The empty field is the current directory: its probe fails and
            # nothing is made or probed in the root instead.
            install_field_ready(p, "")
            p.f10()
            wait_until(lambda: error_row(p) == 'ERROR: " cannot be created', "the error line")
            p.esc()
            self.assertEqual(p.wait_exit(), 0)
        self.assertEqual(self.listing("after"), self.listing("before"))

    def test_removed_during_the_export_the_upgrade_deletes_and_writes_nothing(self):
        # Bait in the root: an upgrade resolved there would delete it and
        # write the release beside it.
        for name in ["QN.EXE", "QNUTIL.EXE", "DATABASE.DAT"]:
            write(os.path.join(self.seed, name), b"bait")
        write(os.path.join(self.seed, "start", "QN.EXE"), b"old release")
        write(os.path.join(self.seed, "comspec.sh"),
              b'#!/bin/sh\ncase "$2" in QN) rm -rf /start ;; esac\n')
        os.chmod(os.path.join(self.seed, "comspec.sh"), 0o755)
        with self.run_in_root(env={"COMSPEC": "/comspec.sh"}) as p:
            to_install_screen(p, "")
            p.f10()  # the empty field: the start directory, which holds QN.EXE
            self.assertEqual(p.wait_exit(timeout=60), 200, p.text())
            screen = p.text()
        errors = [r for r in screen.split("\n") if r.startswith("--- ERROR")]
        self.assertEqual([e.split()[2] for e in errors], NAMES)
        self.assertNotIn("complete", screen)
        self.assertEqual(self.listing("after"), self.listing("before"))
        for name in ["QN.EXE", "QNUTIL.EXE", "DATABASE.DAT"]:
            self.assertEqual(read(os.path.join(self.out, "left", name)), b"bait", name)


if __name__ == "__main__":
    unittest.main()
