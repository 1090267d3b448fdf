"""The installer reads its own file and no other, however it was started.

Each start runs as root in a private mount namespace, with /proc as it is
or with an empty tmpfs over it (no /proc), under strace. Beside the
installer that runs (release A) lies a second installer file (release B)
where a wrong lookup would find it: earlier on PATH, in the start directory
with '.' first on PATH, under the name `exec -a` gives, in a/b/ beside a
directory named a\\b, under the link text of a deleted file, or put over
the running file's name while it starts. Every run installs release A, or
is refused ("Unable to open release file", exit code 200) where no path can
be trusted; release B is never installed, and strace shows which file was
opened. Skipped, with the reason, when not root."""

import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import EXE_NAME, PROGRAM, QNPACK, RELEASE_NAMES, Pane, need_root, require  # noqa: E402
from steps import dos_form, install_field_ready, scratch, to_release_screen, wait_until, write  # noqa: E402

ENV = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
       "COMSPEC": None}

# Runs inside the private mount namespace: hides /proc when asked, sets the
# start up, and runs the start command under strace from the start
# directory. Arguments: the scratch directory, 1 to keep /proc, a file of
# shell commands to set up, the start command (run by bash), and 1 when the
# running file is replaced while it starts.
INSIDE = r'''
d=$1 proc=$2 setup=$3 start=$4 replace=$5
[ "$proc" = 1 ] || mount -t tmpfs -o mode=0755 qn-noproc /proc || exit 90
cd "$d/start" || exit 91
. "$setup" || exit 92
trace="-e trace=execve,execveat,openat"
if [ "$replace" = 1 ]; then
    # The installer's first statfs waits while its file is replaced: what
    # runs is A, what its name then holds is B.
    trace="-e trace=execve,execveat,openat,statfs -e inject=statfs:delay_enter=2000000:when=1"
    ( until grep -q 'QN-1063Z.EXE", \[.*\], .* = 0' "$d/strace.log" 2>/dev/null; do sleep 0.02; done
      mv "$d/bx/$EXE" "$d/start/$EXE" ) &
fi
strace -f -qq $trace -o "$d/strace.log" bash -c "$start"
'''

# The starts: what, keep /proc, setup (shell, in the start directory; $d is
# the scratch directory, $A, $B and $BX installer files), the start command,
# replaced while it starts, and the outcome: "A" installed, or "refused".
STARTS = [
    ("/proc: a directory named a\\b, B in a/b/", 1,
     'mkdir "a\\b" a a/b && cp "$A" "a\\b/$EXE" && cp "$B" "a/b/$EXE"',
     'exec "./a\\b/$EXE"', 0, "A"),
    ("/proc: deleted before it starts, B under the link text", 1,
     'cp "$A" "$EXE" && cp "$B" "$EXE (deleted)"',
     'exec python3 -c "import os; fd = os.open(\'$EXE\', os.O_RDONLY); os.unlink(\'$EXE\'); '
     'os.execve(fd, [\'$EXE\'], os.environ)"', 0, "A"),
    ("/proc: replaced by B while it starts", 1, 'cp "$A" "$EXE"', 'exec "./$EXE"', 1, "A"),
    ("/proc: exec -a a bare name, B earlier on PATH", 1, 'mkdir ../real && cp "$A" "../real/$EXE"',
     'PATH="$d/other:$PATH" exec -a "$EXE" "$d/real/$EXE"', 0, "A"),
    ("no /proc: exec -a a bare name, B earlier on PATH", 0, 'mkdir ../real && cp "$A" "../real/$EXE"',
     'PATH="$d/other:$PATH" exec -a "$EXE" "$d/real/$EXE"', 0, "A"),
    ("no /proc: exec -a a bare name, '.' first on PATH, B in the start directory", 0,
     'mkdir ../real && cp "$A" "../real/$EXE" && cp "$B" "$EXE"',
     'PATH=".:$PATH" exec -a "$EXE" "$d/real/$EXE"', 0, "A"),
    ("no /proc: exec -a ./QN-1063Z.EXE, B in the start directory", 0,
     'mkdir ../real && cp "$A" "../real/$EXE" && cp "$B" "$EXE"',
     'exec -a "./$EXE" "$d/real/$EXE"', 0, "A"),
    ("no /proc: a relative path, B earlier on PATH", 0, 'mkdir sub && cp "$A" "sub/$EXE"',
     'PATH="$d/other:$PATH" exec "sub/$EXE"', 0, "A"),
    ("no /proc: executed by a bare relative name, B earlier on PATH", 0, 'cp "$A" "$EXE"',
     'PATH="$d/other:$PATH" exec python3 -c "import os; os.execv(\'$EXE\', [\'$EXE\'])"', 0, "A"),
    ("no /proc: a /proc/self/exe planted, naming B", 0,
     'mkdir ../real /proc/self && cp "$A" "../real/$EXE" && ln -s "$d/other/$EXE" /proc/self/exe',
     'exec "$d/real/$EXE"', 0, "A"),
    ("no /proc: a directory named a\\b, B in a/b/", 0,
     'mkdir "a\\b" a a/b && cp "$A" "a\\b/$EXE" && cp "$B" "a/b/$EXE"',
     'exec "./a\\b/$EXE"', 0, "refused"),
    ("no /proc: from a descriptor, B along PATH", 0, 'cp "$A" "$EXE"',
     'PATH="$d/other:$PATH" exec python3 -c "import os; fd = os.open(\'$EXE\', os.O_RDONLY); '
     'os.unlink(\'$EXE\'); os.execve(fd, [\'$EXE\'], os.environ)"', 0, "refused"),
    ("no /proc: replaced by another program's installer while it starts", 0, 'cp "$A" "$EXE"',
     'exec "./$EXE"', 1, "refused"),
]


def release(tag):
    """Fourteen small release files, each naming its release."""
    return {n: ("%s:%s\r\n" % (tag, n)).encode() for n in RELEASE_NAMES}


def why_not():
    if os.environ.get("QN_EMULATOR", "").strip():
        return "a namespace of its own is no place for the emulator"
    if os.geteuid() != 0:
        return None  # need_root says so
    for tool in ("unshare", "strace", "bash", "python3"):
        if not shutil.which(tool):
            return tool + " is missing (tests/deps.sh installs it)"
    if subprocess.run(["unshare", "-m", "true"], stderr=subprocess.DEVNULL).returncode != 0:
        return "unshare -m fails here"
    return None


def opened(log):
    """The opens of installer files by the process that ran an installer,
    after that exec, from strace's log: each path, with " = fd" or the
    error."""
    ran, opens = set(), []
    for line in log.splitlines():
        m = re.match(r'(\d+) +(execve\("[^"]*|execveat\().* = 0$', line)
        if m:
            if EXE_NAME in m.group(2) or m.group(2) == "execveat(":
                ran.add(m.group(1))
            continue
        m = re.match(r'(\d+) +openat\([^,]+, "([^"]*)", [^)]*\) = (\d+|-1 \w+)', line)
        if m and m.group(1) in ran and (EXE_NAME in m.group(2) or m.group(2).startswith(("/proc/", "/dev/fd/"))):
            opens.append("%s = %s" % (m.group(2), m.group(3)))
    return opens


@unittest.skipIf(why_not(), why_not())
class OwnFile(unittest.TestCase):
    def setUp(self):
        require(self, PROGRAM, QNPACK)
        need_root(self, "a private mount namespace without /proc")
        self.d = scratch(self, "qn-own-")
        for sub in ("other", "bx", "start", "relA", "relB"):
            os.mkdir(os.path.join(self.d, sub))
        for tag in ("A", "B"):
            for name, data in release(tag).items():
                write(os.path.join(self.d, "rel" + tag, name), data)
        self.pack(PROGRAM, "relA", "A.EXE")
        self.pack(PROGRAM, "relB", "B.EXE")
        shutil.copy(os.path.join(self.d, "B.EXE"), os.path.join(self.d, "other", EXE_NAME))
        # Another program: one text of it changed, packed with release B.
        with open(PROGRAM, "rb") as f:
            program = f.read()
        self.assertIn(b"Release file empty", program)
        write(os.path.join(self.d, "prog-x"), program.replace(b"Release file empty", b"Release file EMPTY"))
        self.pack(os.path.join(self.d, "prog-x"), "relB", os.path.join("bx", EXE_NAME))
        write(os.path.join(self.d, "inside.sh"), INSIDE.encode())

    def pack(self, program, rel, out):
        r = subprocess.run([QNPACK, program, os.path.join(self.d, rel), os.path.join(self.d, out)],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)

    def start(self, proc, setup, command, replace):
        """Runs one start to its end: the exit code, the screen, the
        installed files and the installer files opened."""
        start = os.path.join(self.d, "start")
        target = os.path.join(start, "OUT")
        write(os.path.join(start, "QUARNEL.INS"), ("%s\r\n%s\r\n" % (dos_form(start), dos_form(target))).encode())
        write(os.path.join(self.d, "setup.sh"),
              ('d=%s A=%s/A.EXE B=%s/B.EXE EXE=%s\n%s\n' % ((shlex.quote(self.d),) * 3 + (EXE_NAME, setup))).encode())
        command = "unshare -m sh %s %s %s %s %s %s" % tuple(
            shlex.quote(str(a)) for a in (os.path.join(self.d, "inside.sh"), self.d, proc,
                                          os.path.join(self.d, "setup.sh"), command, replace))
        with Pane(command, cwd=self.d, env=dict(ENV, EXE=EXE_NAME, d=self.d)) as p:
            ended = lambda: os.path.exists(os.path.join(p.dir, "exit"))  # noqa: E731
            wait_until(lambda: "INSTALLATION" in p.text() or ended(), "the title screen or the end",
                       timeout=30, pane=p)
            if not ended():
                to_release_screen(p)
                p.esc()  # no release ZIP file here: the test is skipped
                install_field_ready(p, dos_form(target))
                p.f10()
            code = p.wait_exit(timeout=60)
            screen = p.text()
        installed = {}
        if os.path.isdir(target):
            for n in os.listdir(target):
                with open(os.path.join(target, n), "rb") as f:
                    installed[n] = f.read()
        with open(os.path.join(self.d, "strace.log")) as f:
            log = f.read()
        return code, screen, installed, opened(log)

    def reset(self):
        """The scratch directory as set up, before the next start."""
        start = os.path.join(self.d, "start")
        shutil.rmtree(start)
        os.mkdir(start)
        shutil.rmtree(os.path.join(self.d, "real"), ignore_errors=True)
        if not os.path.exists(os.path.join(self.d, "bx", EXE_NAME)):  # moved by a replacing start
            self.pack(os.path.join(self.d, "prog-x"), "relB", os.path.join("bx", EXE_NAME))

    def test_each_start_opens_the_file_that_runs(self):
        a = release("A")
        for what, proc, setup, command, replace, outcome in STARTS:
            with self.subTest(what):
                self.reset()
                code, screen, installed, files = self.start(proc, setup, command, replace)
                print("\n%s: opened %s, exit %d" % (what, " then ".join(files) or "no installer file", code),
                      file=sys.stderr)
                self.assertFalse([n for n in RELEASE_NAMES if installed.get(n, b"").startswith(b"B:")],
                                 "release B was installed")
                if outcome == "A":
                    self.assertEqual(code, 0, screen)
                    self.assertEqual({n: installed.get(n) for n in RELEASE_NAMES}, a)
                else:
                    self.assertEqual(code, 200, screen)
                    self.assertIn("Unable to open release file", screen)
                    self.assertEqual(installed, {})
                self.assertTrue(files, "strace shows no open of an installer file")
                if proc:
                    self.assertEqual({f.split(" = ")[0] for f in files}, {"/proc/self/exe"})


if __name__ == "__main__":
    unittest.main()
