"""The demo release: what the demo target builds, and a whole installation
from it in a real terminal, by hand and through demo/run-demo.sh. Also the
newcomer's other command, tests/run.sh, and the harness beneath the
end-to-end tests: neither leaves anything behind."""

import fcntl
import glob
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
import uuid
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import BUILD, DEMO, DEMO_ZIP, QNPACK, QNSEAL, RELEASE, RELEASE_NAMES, SOURCE, Pane  # noqa: E402
from harness import mount_tmpfs, need_root, require, typeable_dir, wait_until  # noqa: E402
from steps import TMPDIR_ROOM, dos_form, install_field_ready, to_install_screen, to_licence, to_release_screen  # noqa: E402
import xterm  # noqa: E402

NAMES = RELEASE_NAMES
TEXTS = RELEASE_NAMES[RELEASE_NAMES.index("MCFILES.LST"):]  # entries 8 to 14 are texts
# The most bytes a trailer of five hexadecimal digits can cover.
MAX_COVERED = 1048573

COLOUR = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None}
FIELD = 0x70  # black on light grey: a filled progress cell


def read(path):
    with open(path, "rb") as f:
        return f.read()


def short_scratch(prefix):
    """A scratch directory under TMPDIR, safe to type into the fields."""
    return typeable_dir(prefix)



def install_through_the_demo(p, script, tmp):
    """Runs the demo script at the pane's shell prompt through a whole fresh
    installation into its proposed directories, until the shell is back;
    the demo's scratch directory."""
    p.wait_for("shell>")
    p.type("%s --build-dir %s; echo shell-again" % (script, BUILD))
    p.enter()
    p.wait_for("Press any key", timeout=300)  # builds first, if anything is out of date
    [scratch] = glob.glob(os.path.join(tmp, "quarnel-demo.*"))
    to_release_screen(p)
    p.wait_for(dos_form(scratch))
    p.f10()
    install_field_ready(p, dos_form(scratch) + "\\QUARNEL")
    p.f10()
    wait_until(lambda: "\nshell-again\n" in p.text(), "the shell after the script", timeout=60, pane=p)
    return scratch

class DemoRelease(unittest.TestCase):
    def setUp(self):
        require(self, DEMO_ZIP)

    def test_generator_gives_the_same_bytes_every_run(self):
        runs = []
        for _ in range(2):
            d = tempfile.mkdtemp(prefix="qn-mkdemo-", suffix=".d")
            self.addCleanup(shutil.rmtree, d, True)
            subprocess.run([os.path.join(BUILD, "mkdemo"), d], check=True)
            runs.append(d)
        self.assertEqual(sorted(os.listdir(runs[0])), sorted(NAMES))
        for name in NAMES:
            with self.subTest(name=name):
                built = read(os.path.join(RELEASE, name))
                self.assertEqual(read(os.path.join(runs[0], name)), built)
                self.assertEqual(read(os.path.join(runs[1], name)), built)

    def test_release_files_look_like_a_release(self):
        sizes = {n: os.path.getsize(os.path.join(RELEASE, n)) for n in NAMES}
        self.assertTrue(1_300_000 <= sum(sizes.values()) <= 1_700_000, sizes)
        for name in ["QN.EXE", "QNUTIL.EXE"]:
            with self.subTest(name=name):
                data = read(os.path.join(RELEASE, name))
                magic, last, pages = struct.unpack_from("<2sHH", data)
                self.assertEqual(magic, b"MZ")
                image = (pages - 1) * 512 + (last or 512)
                if name == "QN.EXE":
                    # A real DOS program at the front (the stand-in the stuffed
                    # keys run), the rest of the file its data.
                    self.assertLess(image, 1024)
                    self.assertIn(b"stand-in", data[512:image])
                else:
                    self.assertEqual(image, len(data))
        r = subprocess.run(["unzip", "-tq", os.path.join(RELEASE, "MCFILES.ZIP")], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        for name in TEXTS:
            with self.subTest(name=name):
                data = read(os.path.join(RELEASE, name))
                self.assertNotIn(b"\n", data.replace(b"\r\n", b""), "a line end other than CR LF")
                self.assertTrue(data.rstrip(b"\x1a").endswith(b"\r\n"))
                self.assertTrue(all(b < 128 for b in data), "not plain ASCII")

    def test_release_zip_is_sealed_and_holds_the_installer(self):
        r = subprocess.run(["unzip", "-tq", DEMO_ZIP], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = subprocess.run([QNSEAL, "--check", DEMO_ZIP], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertLessEqual(os.path.getsize(DEMO_ZIP), MAX_COVERED)
        with zipfile.ZipFile(DEMO_ZIP) as z:
            infos = {i.filename: i for i in z.infolist()}
            self.assertIn("QN-1063Z.EXE", infos)
            self.assertFalse([n for n in infos if n.endswith("/")], "directory entries")
            self.assertEqual(z.read("QN-1063Z.EXE"), read(DEMO))
            for info in infos.values():
                self.assertEqual(info.date_time, (1992, 3, 25, 1, 1, 0), info.filename)
        # The installer file carries exactly the generated files.
        r = subprocess.run([QNPACK, "--list", DEMO], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        # After the program's platform and the header.
        listed = [line.split()[1:3] for line in r.stdout.splitlines()[2:] if line.strip()]
        self.assertEqual(listed, [[n, str(os.path.getsize(os.path.join(RELEASE, n)))] for n in NAMES])

    def test_building_again_gives_the_same_bytes(self):
        def build():
            r = subprocess.run(["cmake", "--build", BUILD, "--target", "demo"], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr[-2000:])

        build()  # up to date with the sources first
        outputs = [DEMO, DEMO_ZIP] + [os.path.join(RELEASE, n) for n in NAMES]
        before = {p: read(p) for p in outputs}
        stamps = [os.stat(p).st_mtime_ns for p in outputs]
        build()  # nothing changed, so nothing is made again
        self.assertEqual([os.stat(p).st_mtime_ns for p in outputs], stamps)
        for p in outputs:
            os.remove(p)
        build()
        for p in outputs:
            self.assertEqual(read(p), before[p], p)


class DemoInstallation(unittest.TestCase):
    def setUp(self):
        require(self, DEMO_ZIP)

    def assertInstalled(self, where):
        for name in NAMES:
            with self.subTest(name=name):
                path = os.path.join(where, name)
                self.assertTrue(os.path.isfile(path), path)
                self.assertEqual(read(path), read(os.path.join(RELEASE, name)))
                self.assertEqual(time.localtime(os.path.getmtime(path))[:6], (1992, 3, 25, 1, 1, 0))

    def assertBarFull(self, p):
        # Found by its characters: output after the run may have scrolled it up.
        rows = [r for r in p.cells() if "".join(c.ch for c in r[12:16]) == "\u25a0\u2219\u2219\u2219"]
        self.assertEqual(len(rows), 1, p.text())
        self.assertEqual([c.pc_attribute() for c in rows[0][12:69]], [FIELD] * 57)

    def test_install_into_a_typed_new_directory(self):
        scratch = short_scratch("qn-demo-")
        self.addCleanup(shutil.rmtree, scratch, True)
        subprocess.run(["unzip", "-q", DEMO_ZIP, "-d", scratch], check=True)
        with Pane("./QN-1063Z.EXE", cwd=scratch, env=COLOUR) as p:
            to_install_screen(p, "")  # nothing remembered
            # Lower case: the installer makes the new directory in upper case.
            p.type(dos_form(scratch).lower() + "\\new")
            p.f10()
            self.assertEqual(p.wait_exit(timeout=60), 0)
            self.assertBarFull(p)
        self.assertInstalled(os.path.join(scratch, "NEW"))

    def test_run_demo_script_installs_with_f10_on_both_screens(self):
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        env = dict(COLOUR, TMPDIR=tmp)
        with Pane(script + " --build-dir " + BUILD, env=env) as p:
            p.wait_for("Press any key", timeout=300)  # builds first, if anything is out of date
            [scratch] = glob.glob(os.path.join(tmp, "quarnel-demo.*"))
            self.assertEqual(read(os.path.join(scratch, "QUARNEL.INS")),
                             ("%s\r\n%s\\QUARNEL\r\n" % (dos_form(scratch), dos_form(scratch))).encode())
            to_release_screen(p)
            p.wait_for(dos_form(scratch))
            p.f10()  # the integrity test passes and the next screen follows
            p.wait_for("DIRECTORY TO INSTALL QUARNEL")
            p.wait_for(dos_form(scratch) + "\\QUARNEL")
            p.f10()
            self.assertEqual(p.wait_exit(timeout=60), 0)
            p.wait_for("EXIT:0")
            # A long path wraps at the pane's edge: look at the rows run together.
            self.assertIn("Exit code 0. The release files are in %s/QUARNEL" % scratch, "".join(p.lines()))
            self.assertBarFull(p)
        self.assertInstalled(os.path.join(scratch, "QUARNEL"))

    def run_demo(self, args=""):
        """run-demo.sh in a pane, its scratch directory under a TMPDIR of the
        test's own; returns the pane and that TMPDIR."""
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        p = Pane("%s %s--build-dir %s" % (script, args, BUILD), env=dict(COLOUR, TMPDIR=tmp))
        self.addCleanup(p.close)
        p.wait_for("Press any key", timeout=300)  # builds first, if anything is out of date
        [scratch] = glob.glob(os.path.join(tmp, "quarnel-demo.*"))
        return p, tmp, scratch

    def to_install_field(self, p, scratch):
        """Licence, release directory (the test passes), and the install
        directory's field, ready for keys from its first cell."""
        to_release_screen(p)
        p.wait_for(dos_form(scratch))
        p.f10()
        install_field_ready(p, dos_form(scratch) + "\\QUARNEL")
        p.key("Home")
        wait_until(lambda: p.cursor() == (12, 17, True), "Home")

    def report(self, p):
        """The script's closing lines run together (long paths wrap)."""
        return "".join(p.wait_for("EXIT:").split("\n"))

    def test_report_follows_the_installer_past_a_refused_directory(self):
        p, tmp, scratch = self.run_demo()
        # Refused (its probe name is taken by a directory), it still becomes
        # the current directory, so the next confirmation is remembered there.
        refused = os.path.join(tmp, "REFUSED")
        os.makedirs(os.path.join(refused, "TE$T.$$$"))
        elsewhere = os.path.join(tmp, "ELSEWHERE")  # beside the scratch directory, not in it
        self.to_install_field(p, scratch)
        p.type(dos_form(refused).ljust(56))
        p.f10()
        p.wait_for('ERROR: "%s cannot be created' % dos_form(refused))
        wait_until(lambda: p.cursor() == (12, 17, True), "the field edited again")
        p.type(dos_form(elsewhere).ljust(56))
        p.f10()
        self.assertEqual(p.wait_exit(timeout=60), 0)
        report = self.report(p)
        self.assertIn("Exit code 0. The release files are in %s" % elsewhere, report)
        self.assertIn("Remove the demo with: rm -rf %s %sEXIT:0" % (scratch, elsewhere), report)
        self.assertInstalled(elsewhere)

    def test_report_after_a_cancel(self):
        p, tmp, scratch = self.run_demo()
        self.to_install_field(p, scratch)
        p.esc()
        self.assertEqual(p.wait_exit(), 0)
        report = self.report(p)
        self.assertIn("Exit code 0. Nothing was installed.", report)
        self.assertIn("Remove the demo with: rm -rf %sEXIT:0" % scratch, report)

    def test_upgrade_archives_the_configuration_and_tidies_the_old_release(self):
        p, tmp, scratch = self.run_demo("--upgrade ")
        where = os.path.join(scratch, "QUARNEL")
        config = {n: read(os.path.join(where, n)) for n in ["QUARNEL.DSI", "HUBS.DSI", "ROUTES.AUT", "NODELIST.AUT"]}
        old = [n for n in os.listdir(os.fsencode(where))
               if os.fsdecode(n) not in NAMES + list(config) + ["QUARNEL.INS"]]
        self.assertIn(b"QN00\xff.131", old)
        self.assertGreaterEqual(len(old), 8, "an older release's files")
        self.to_install_field(p, scratch)
        p.f10()  # QN.EXE is there: an upgrade
        self.assertEqual(p.wait_exit(timeout=60), 0)
        screen = p.wait_for("EXIT:0")
        self.assertIn('Upgrade to \u00df1063 is complete.  Type "QN" to run Quarnel.', screen)
        report = self.report(p)
        self.assertIn("Exit code 0. The release files are in %s" % where, report)
        self.assertIn("The old configuration is archived there in OLD-CFG.ZIP:", report)
        # A real archive of the configuration files, the export among them.
        archive = os.path.join(where, "OLD-CFG.ZIP")
        r = subprocess.run(["unzip", "-t", archive], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(sorted(z.namelist()), sorted(list(config) + ["QUARNEL.AUT"]))
            for name, data in config.items():
                self.assertEqual(z.read(name), data, name)
            export = z.read("QUARNEL.AUT")
        self.assertEqual(export, read(os.path.join(where, "QUARNEL.AUT")))
        self.assertIn(b"\r\nPORT=COM2\r\n", export)
        # The new release in place, the old files gone, the nodelist renamed.
        self.assertInstalled(where)
        for name in old:
            self.assertFalse(os.path.exists(os.path.join(os.fsencode(where), name)), name)
        self.assertFalse(os.path.exists(os.path.join(where, "NODELIST.AUT")))
        self.assertEqual(read(os.path.join(where, "QNNL.AUT")), config["NODELIST.AUT"])
        self.assertEqual(read(os.path.join(where, "QUARNEL.FCN")), b"")

    def test_keys_typed_for_the_shell_are_taken_back(self):
        """After a fresh installation the installer types "QN" and Enter for
        the shell; the demo has no product, so the script takes them back
        and says so, and the user's shell reads nothing."""
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        env = dict(COLOUR, TMPDIR=tmp, PS1="shell> ", HISTFILE="/dev/null")
        with Pane("bash --norc --noprofile -i", env=env) as p:
            scratch = install_through_the_demo(p, script, tmp)
            time.sleep(1)  # time for the shell to read anything left for it
            report = "".join(p.lines())
            self.assertIn('Taken back: "QN" and Enter, typed to start the product; the demo has none.',
                          report)
            rows = [r.rstrip() for r in p.lines()]
            after = rows[rows.index("shell-again") + 1:]
            self.assertEqual([r for r in after if r], ["shell>"], "what the shell read")
        self.assertInstalled(os.path.join(scratch, "QUARNEL"))

    def test_control_keys_taken_back_are_shown_and_every_line_fits_80_columns(self):
        """Keys left for the shell after the installer's own are shown as
        the terminal shows control keys typed (^L, ^[), and no line the
        script prints is wider than the 80 x 25 terminal it asks for (with
        its scratch directory where it makes one by default, under /tmp).
        A stand-in emulator runs the installer, then types Ctrl+L and Esc
        after its keys."""
        if os.environ.get("QN_EMULATOR"):
            self.skipTest("the installer runs through an emulator of its own here")
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        wrap = os.path.join(tmp, "wrap.sh")
        with open(wrap, "w") as f:
            f.write("#!/bin/sh\n\"$@\"\ncode=$?\n%s -c 'import fcntl, termios\n"
                    "for b in b\"\\x0c\\x1b\": fcntl.ioctl(0, termios.TIOCSTI, bytes([b]))'\nexit $code\n"
                    % sys.executable)
        os.chmod(wrap, 0o755)
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        env = dict(COLOUR, TMPDIR=tmp, PS1="shell> ", HISTFILE="/dev/null", QN_EMULATOR=wrap)
        with Pane("bash --norc --noprofile -i", env=env, width=120, height=40) as p:
            scratch = install_through_the_demo(p, script, tmp)
            rows = [r.rstrip() for r in p.history().split("\n")]  # the build's lines scrolled off too
        if 'Taken back: "QN" and Enter' in "\n".join(rows):
            self.skipTest("this terminal takes no keys typed from a program (TIOCSTI)")
        self.assertIn('Taken back: "QN^L^[" and Enter, typed to start the product; the demo has none.', rows)
        shown = "/tmp/quarnel-demo.XXXX"
        for row in rows:
            if not row.startswith("shell>"):
                self.assertLessEqual(len(row.replace(scratch, shown)), 80, row)

    def test_dos_demo_keeps_to_its_scratch(self):
        """--dos gives DOSBox the scratch directory as its home (its
        configuration goes there, not into ~/.dosbox) and no sound (no
        PulseAudio files in the temporary directory), ends with the Linux
        demo's "Remove the demo with" line, and prints no line wider than
        80 columns. DOSBox runs on a private X server and is ended from
        outside once it has started."""
        for tool in ("Xvfb", "dosbox", "clang++", "nasm"):
            if not shutil.which(tool):
                self.skipTest("%s is not installed (tests/deps.sh installs it)" % tool)
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        home = short_scratch("qn-home-")
        self.addCleanup(shutil.rmtree, home, True)
        marker = "QN_DOS_DEMO=" + uuid.uuid4().hex
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        with xterm.Xterm() as x:
            env = dict(os.environ, TMPDIR=tmp, HOME=home, DISPLAY=x.display)
            env.pop("XDG_RUNTIME_DIR", None)
            env[marker.split("=")[0]] = marker.split("=")[1]
            run = subprocess.Popen([script, "--dos", "--build-dir", BUILD], env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
            self.addCleanup(lambda: run.poll() is None and os.killpg(run.pid, signal.SIGKILL))

            def dosbox():
                for pid in marked_processes(marker):
                    try:
                        with open("/proc/%d/comm" % pid) as f:
                            if f.read().strip() == "dosbox":
                                return pid
                    except OSError:
                        pass
                return None

            pid = wait_until(dosbox, "DOSBox to start (the DOS build comes first)", timeout=900)
            time.sleep(3)  # its configuration written, the installer started
            os.kill(pid, signal.SIGTERM)
            out = run.communicate(timeout=60)[0].decode()
        [scratch] = glob.glob(os.path.join(tmp, "quarnel-dos.*"))
        lines = out.rstrip("\n").split("\n")
        self.assertEqual(lines[-1], "Remove the demo with: rm -rf %s" % scratch, out)
        self.assertEqual(os.listdir(home), [], "DOSBox wrote into the home directory")
        self.assertEqual(os.listdir(tmp), [os.path.basename(scratch)], "files beside the scratch directory")
        self.assertTrue(os.path.exists(os.path.join(scratch, ".dosbox")), "DOSBox's own files in the scratch")
        for line in lines:
            self.assertLessEqual(len(line.replace(scratch, "/tmp/quarnel-dos.XXXX")), 80, line)

    def test_full_scratch_disk_is_one_line_and_leaves_nothing(self):
        """unzip asks on a full disk whether to go on; the script never lets
        it, says why in one line, and takes its scratch directory away."""
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        mount_tmpfs(self, tmp, "300k")  # the release is about 1.5 MB
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        with Pane(script + " --build-dir " + BUILD, env=dict(COLOUR, TMPDIR=tmp)) as p:
            self.assertEqual(p.wait_exit(timeout=300), 1)  # builds first, if anything is out of date
            report = "".join(p.wait_for("EXIT:1").split("\n"))
        said = report.split("run-demo: ")[1:]
        self.assertEqual(len(said), 3, report)  # the build and its log, then why it stops
        self.assertTrue(said[0].startswith("building the installer and the demo release"), report)
        self.assertTrue(said[1].startswith("(its log: "), report)
        self.assertRegex(said[2], r"^cannot unpack %s into %s/quarnel-demo\.\w+: the disk is full; "
                                  r"free some space or set TMPDIR\s*EXIT:1$" % (re.escape(DEMO_ZIP), re.escape(tmp)))
        self.assertEqual(os.listdir(tmp), [])

    def test_a_second_build_of_one_directory_waits(self):
        """Two runs on one build directory would build together and break
        each other's build: while another holds the directory's lock, the
        script says so and waits, then goes on."""
        fd = os.open(os.path.join(BUILD, ".build-lock"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)  # as another run would while it builds
        self.addCleanup(fcntl.flock, fd, fcntl.LOCK_UN)
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        log = os.path.join(BUILD, "run-demo.log")
        with open(log, "a") as f:
            f.write("another run's log\n")
        with Pane(script + " --build-dir " + BUILD, env=dict(COLOUR, TMPDIR=tmp)) as p:
            waiting = "run-demo: waiting for another build in %s to finish" % BUILD
            wait_until(lambda: waiting in "".join(p.lines()), "the line that it waits", pane=p)
            time.sleep(1)
            self.assertNotIn("building the installer", "".join(p.lines()))
            self.assertTrue(read(log).endswith(b"another run's log\n"), "the log of the build under way")
            fcntl.flock(fd, fcntl.LOCK_UN)
            p.wait_for("Press any key", timeout=300)
            to_licence(p)
            p.esc()
            self.assertEqual(p.wait_exit(), 0)

    def test_build_directory_of_another_user_is_one_line(self):
        need_root(self, "another user's directory")
        tmp = short_scratch("qn-rd-")
        self.addCleanup(shutil.rmtree, tmp, True)
        os.chmod(tmp, 0o755)
        build = os.path.join(tmp, "build")
        os.mkdir(build)  # root's
        script = os.path.join(SOURCE, "demo", "run-demo.sh")
        command = "setpriv --reuid=65534 --regid=65534 --clear-groups %s --build-dir %s" % (script, build)
        with Pane(command, env=dict(COLOUR, TMPDIR=tmp)) as p:
            self.assertEqual(p.wait_exit(timeout=30), 1)
            p.wait_for("EXIT:1")
            lines = p.lines()
            first = next(i for i, r in enumerate(lines) if r.startswith("run-demo: "))
            last = next(i for i, r in enumerate(lines) if r.startswith("EXIT:1"))
            message = "".join(lines[first:last]).rstrip()
        self.assertEqual(message, "run-demo: %s belongs to root; build in a directory of your own: "
                                  "--build-dir DIR" % build)
        self.assertEqual(os.listdir(build), [])


# ---- nothing left behind ----------------------------------------------------

def marked_processes(marker):
    """Pids of the processes whose environment holds the marker: the ones a
    run under test started, however far they wandered."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                if marker.encode() in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


class LeavesNothing(unittest.TestCase):
    """A run is given its own TMPDIR and TMUX_TMPDIR and a marker in its
    environment; afterwards the directory must be empty and no process may
    carry the marker."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qn-left-", suffix=".d")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.marker = "QN_LEFT_PROBE=" + uuid.uuid4().hex
        self.env = dict(os.environ, TMPDIR=self.tmp, TMUX_TMPDIR=self.tmp)
        self.env.pop("TMUX", None)
        self.env[self.marker.split("=")[0]] = self.marker.split("=")[1]

    def assertNothingLeft(self):
        deadline = time.monotonic() + 5
        while marked_processes(self.marker) and time.monotonic() < deadline:
            time.sleep(0.05)
        left = marked_processes(self.marker)
        for pid in left:  # ours, by their marker: not to disturb the next case
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.assertEqual(left, [], "processes left running")
        self.assertEqual(sorted(os.listdir(self.tmp)), [], "files left in TMPDIR")

    def start(self, args, **kw):
        p = subprocess.Popen(args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             start_new_session=True, **kw)
        self.addCleanup(lambda: p.poll() is None and os.killpg(p.pid, signal.SIGKILL))
        return p


class HarnessLeavesNothing(LeavesNothing):
    # A test file's process: a scratch directory of its own and one pane.
    CHILD = textwrap.dedent("""
        import sys, tempfile, time
        sys.path.insert(0, sys.argv[1])
        from harness import Pane
        scratch = tempfile.mkdtemp(prefix="qn-test-")
        with Pane("sleep 1000") as p:
            p.wait_for("$ sleep")
            print("ready", flush=True)
            if sys.argv[2] == "wait":
                time.sleep(1000)
        import shutil
        shutil.rmtree(scratch)
        """)

    def run_child(self, how):
        return self.start([sys.executable, "-c", self.CHILD, os.path.dirname(os.path.abspath(__file__)), how])

    def test_a_closed_pane_leaves_no_server_or_socket(self):
        p = self.run_child("close")
        out, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out, b"ready\n")
        self.assertNothingLeft()

    def test_cut_short_it_leaves_nothing(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                p = self.run_child("wait")
                self.assertEqual(p.stdout.readline(), b"ready\n")
                os.killpg(p.pid, sig)  # as a terminal would, to the whole group
                p.communicate(timeout=30)
                self.assertNotEqual(p.returncode, 0)
                self.assertNothingLeft()


class TypeableNames(unittest.TestCase):
    def test_scratch_names_come_back_from_the_field_as_typed(self):
        """A name ending in "_" loses it in a directory field, so End stops a
        cell short of what a test typed: mkdtemp's names do, about 1 in 37."""
        for _ in range(400):
            d = typeable_dir("T")
            self.addCleanup(os.rmdir, d)
            name = os.path.basename(d)
            self.assertEqual(name.rstrip(" _"), name)
            self.assertTrue(all("!" <= c <= "~" for c in name), name)


class RunScript(LeavesNothing):
    """tests/run.sh as a user runs it, in a copy of the checkout whose
    package check, cmake and ctest are stand-ins: the ctest stand-in leaves
    what a test cut short would, a tmux server on its socket and a scratch
    directory."""

    CTEST = textwrap.dedent("""\
        #!/bin/sh
        echo "ctest $*" >> "$QN_CALLS"
        echo "$TMPDIR" >> "$QN_CALLS.tmpdir"
        if [ -n "${QN_CTEST_SKIPPED:-}" ]; then  # as unittest -v says it, in ctest's log
          mkdir -p "$2/Testing/Temporary"
          echo "$QN_CTEST_SKIPPED" > "$2/Testing/Temporary/LastTest.log"
        fi
        d=$(mktemp -d "${TMPDIR:-/tmp}/qn-e2e-XXXXXX")
        mkdir "$d/scratch"
        tmux -S "$d/tmux" new-session -d "sleep 1000"
        # "ready" only once Ctrl+C ends this process: a shell waiting for a
        # sleep it has just forked can lose the signal in between.
        exec "$QN_PYTHON" -c 'import signal, sys, time
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        print("ready", flush=True)
        time.sleep(float(sys.argv[1]))
        if sys.argv[2] and sys.argv[2] == sys.argv[3]:
            print("50% tests passed, 3 tests failed out of 6")
            sys.exit(8)
        print("100% tests passed, 0 tests failed out of 4")' "$QN_CTEST_SLEEP" "${QN_CTEST_FAIL:-}" "$2"
        """)

    def setUp(self):
        super().setUp()
        self.checkout = tempfile.mkdtemp(prefix="qn-checkout-", suffix=".d")
        self.addCleanup(shutil.rmtree, self.checkout, True)
        os.mkdir(os.path.join(self.checkout, "tests"))
        for name in ("run.sh", "skips.py"):
            shutil.copy(os.path.join(SOURCE, "tests", name), os.path.join(self.checkout, "tests"))
        os.mkdir(os.path.join(self.checkout, "tests", "e2e"))
        shutil.copy(os.path.join(SOURCE, "tests", "e2e", "steps.py"), os.path.join(self.checkout, "tests", "e2e"))
        bin_dir = os.path.join(self.checkout, "bin")
        os.mkdir(bin_dir)
        self.calls = os.path.join(self.checkout, "calls")
        stubs = {
            "tests/deps.sh": '#!/bin/sh\necho "deps" >> "$QN_CALLS"\n',
            "bin/cmake": '#!/bin/sh\necho "cmake $*" >> "$QN_CALLS"\n',
            "bin/ctest": self.CTEST,
        }
        for name, body in stubs.items():
            path = os.path.join(self.checkout, name)
            with open(path, "w") as f:
                f.write(body)
            os.chmod(path, 0o755)
        self.env.update(PATH=bin_dir + ":" + os.environ["PATH"], QN_CALLS=self.calls, QN_CTEST_SLEEP="0",
                        QN_PYTHON=sys.executable)
        self.script = os.path.join(self.checkout, "tests", "run.sh")

    def called(self):
        try:
            with open(self.calls) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def assertNothingLeft(self):
        # This TMPDIR is too long for the installer's fields, so the run
        # made its directory in /tmp: that one must be gone too.
        try:
            with open(self.calls + ".tmpdir") as f:
                used = set(f.read().split())
        except FileNotFoundError:
            used = set()
        for d in used:
            self.assertTrue(d.startswith("/tmp/qn."), d)
            self.assertFalse(os.path.exists(d), d + " left")
        super().assertNothingLeft()

    def test_help_gives_the_usage_and_runs_nothing(self):
        for args in (["--help"], ["-h"]):
            with self.subTest(args=args):
                r = subprocess.run([self.script] + args, env=self.env, capture_output=True, text=True, timeout=30)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(r.stdout.startswith("usage: ./tests/run.sh"), r.stdout)
                self.assertEqual(r.stderr, "")
                self.assertEqual(self.called(), [])
        r = subprocess.run([self.script, "--bogus"], env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stderr.count("\n"), 1, r.stderr)
        self.assertIn("--bogus", r.stderr)
        self.assertEqual(self.called(), [])
        self.assertNothingLeft()

    def test_a_finished_run_leaves_nothing(self):
        p = self.start([self.script])
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual([c.split()[0] for c in self.called()], ["deps"] + ["cmake"] * 6 + ["ctest"] + ["cmake"] * 2 + ["ctest"])
        self.assertTrue(out.decode().endswith("tests: 8 passed, 0 failed\n"), out)
        self.assertNothingLeft()

    def test_a_failing_stage_stops_nothing_and_fails_the_run(self):
        """The sanitizer stage runs after the tests in build/ failed, and the
        run ends with each stage's result and exit code 1."""
        self.env["QN_CTEST_FAIL"] = "build"
        p = self.start([self.script])
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 1, err)
        self.assertEqual([c.split()[0] for c in self.called()][-3:], ["cmake", "cmake", "ctest"])
        text = out.decode()
        self.assertIn("  tests in build/: FAILED\n  sanitizer build: passed\n"
                      "  unit tests in build-asan/: passed\n", text)
        self.assertTrue(text.endswith("tests: 7 passed, 3 failed\n"), out)
        self.assertNothingLeft()

    def test_a_second_build_of_one_directory_waits(self):
        """While another holds the build directory's lock, the run says so
        and builds nothing until it is free."""
        os.mkdir(os.path.join(self.checkout, "build"))
        fd = os.open(os.path.join(self.checkout, "build", ".build-lock"), os.O_WRONLY | os.O_CREAT, 0o644)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_EX)
        p = self.start([self.script])
        self.assertEqual(p.stderr.readline(), b"run.sh: TMPDIR (%s) is too long for the installer's fields: "
                                              b"it takes at most %d characters; the tests use /tmp\n"
                                              % (self.tmp.encode(), TMPDIR_ROOM - len("/qn.XXXX")))
        self.assertEqual(p.stderr.readline(), b"run.sh: waiting for another build in build to finish\n")
        time.sleep(0.5)
        self.assertEqual(self.called(), ["deps"])
        fcntl.flock(fd, fcntl.LOCK_UN)
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(self.called()[1].split()[0], "cmake")
        self.assertIn(b"cases skipped in build/: 0\n", out)
        self.assertNothingLeft()

    def test_a_tmpdir_the_fields_cannot_take_gives_way_to_tmp(self):
        """The run's directory, TMPDIR/qn.XXXX, must be one the end-to-end
        tests take (TMPDIR_ROOM): /tmp is, an 8-character one such as
        /tmp/qa1 is not, and the message names the limit."""
        short = None
        for n in range(256):  # a hidden name, made here: no one else's TMPDIR
            try:
                short = "/tmp/.q%02x" % n
                os.mkdir(short)
                break
            except FileExistsError:
                short = None
        self.assertIsNotNone(short, "no free /tmp/.qNN")
        self.addCleanup(shutil.rmtree, short, True)
        limit = TMPDIR_ROOM - len("/qn.XXXX")
        for base, message in (("/tmp", b""),
                              (short, b"run.sh: TMPDIR (%s) is too long for the installer's fields: it takes at "
                                      b"most %d characters; the tests use /tmp\n" % (short.encode(), limit))):
            with self.subTest(TMPDIR=base):
                self.env["TMPDIR"] = base
                if os.path.exists(self.calls + ".tmpdir"):
                    os.remove(self.calls + ".tmpdir")
                p = self.start([self.script])
                out, err = p.communicate(timeout=60)
                self.assertEqual(p.returncode, 0, err)
                self.assertEqual(err, message)
                with open(self.calls + ".tmpdir") as f:
                    used = f.read().split()
                self.assertTrue(used and all(re.fullmatch(r"/tmp/qn\.[^/]{4}", d) for d in used), used)
        self.assertEqual(os.listdir(short), [])
        self.assertNothingLeft()

    def test_the_summary_counts_the_cases_skipped(self):
        line = "test_small_disk (test_x.X.test_small_disk) ... skipped 'needs root: mounting a small file system'"
        self.env["QN_CTEST_SKIPPED"] = line
        p = self.start([self.script])
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        self.assertIn("cases skipped in build/: 1\n"
                      "  test_x.X.test_small_disk: needs root: mounting a small file system\n", out.decode())
        self.assertNothingLeft()

    def test_an_interrupted_run_leaves_nothing(self):
        self.env["QN_CTEST_SLEEP"] = "1000"
        p = self.start([self.script])
        while True:  # past the stages' headings
            line = p.stdout.readline()
            self.assertTrue(line, "the run ended before its tests started")
            if line == b"ready\n":
                break
        os.killpg(p.pid, signal.SIGINT)  # Ctrl+C
        p.communicate(timeout=30)
        self.assertEqual(p.returncode, 130)
        self.assertNothingLeft()


if __name__ == "__main__":
    unittest.main()
