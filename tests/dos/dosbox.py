"""Runs DOS programs in DOSBox, headless, for the tests.

A run has a scratch directory holding drive C: (the feeder, the batch files,
the key script, the screen dumps) and whatever other drives a test mounts.
DOSBox starts with a generated configuration whose autoexec loads the key
feeder, CALLs C:\\RUN.BAT (a batch started without CALL would never come back
to the lines after it) and exits, unless the test leaves the last word to the
command processor (keys flagged for it, ending in a batch that says EXIT).
Every run is bounded by a timeout, after which DOSBox is killed.

The same runs go to either of two emulators: Debian's DOSBox 0.74, or
DOSBox-X built to WebAssembly (the npm package emulators, pinned), which
dosboxx.js runs under Node on copies of the drives' host directories and
images, copied back when it ends. QN_DOS_EMULATOR picks one for the tests
("dosbox", the default, or "dosbox-x"); a DosBox may also name its own.
"""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN_BYTES = 4000

DOSBOX = "dosbox"
DOSBOX_X = "dosbox-x"
EMULATOR = os.environ.get("QN_DOS_EMULATOR", DOSBOX)
EMULATORS_VERSION = "8.4.2"  # as tests/dos/package.json pins it


def emulators_package():
    """The npm package emulators, as tests/deps.sh installs it into the build
    tree (QN_EMULATORS names it): a run on DOSBox-X fails without it."""
    pkg = os.environ.get("QN_EMULATORS") or os.path.join(
        os.environ.get("QN_BUILD_DIR") or os.path.join(HERE, "..", "..", "build"),
        "npm", "node_modules", "emulators")
    try:
        with open(os.path.join(pkg, "package.json")) as f:
            version = json.load(f).get("version")
    except (OSError, ValueError):
        version = None
    if version != EMULATORS_VERSION:
        raise RuntimeError("DOSBox-X: no emulators %s at %s (found %s): run tests/deps.sh "
                           "BUILD_DIR, as ./tests/run.sh does" % (EMULATORS_VERSION, pkg, version))
    return pkg

# Scan codes of the keys the scripts type (set 1, as int 16h gives them).
_SCANS = {}
for row, scan in (("1234567890-=", 0x02), ("qwertyuiop[]", 0x10),
                  ("asdfghjkl;'`", 0x1E), ("\\zxcvbnm,./", 0x2B)):
    for i, ch in enumerate(row):
        _SCANS[ch] = scan + i
_SHIFTED = dict(zip('!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:"~|ZXCVBNM<>?',
                    "1234567890-=qwertyuiop[]asdfghjkl;'`\\zxcvbnm,./"))
_SCANS[" "] = 0x39

ENTER = 0x1C0D
ESC = 0x011B
BACKSPACE = 0x0E08
F10 = 0x4400


def F(n):
    """Function key n (1 to 10) as int 16h gives it."""
    return (0x3A + n) << 8


def key_words(keys):
    """int 16h AX words for a mix of strings and words (Enter as \\r)."""
    words = []
    for k in keys:
        if isinstance(k, int):
            words.append(k)
            continue
        for ch in k:
            if ch == "\r":
                words.append(ENTER)
            elif ch == "\x1b":
                words.append(ESC)
            else:
                scan = _SCANS.get(_SHIFTED.get(ch, ch), 0)
                words.append(scan << 8 | ord(ch))
    return words


def _tool(name):
    """Assembles one of our DOS tools (cached in the build's scratch)."""
    out_dir = os.path.join(os.environ.get("QN_DOS_TOOLS", tempfile.gettempdir()), "qn-dos-tools")
    os.makedirs(out_dir, exist_ok=True)
    src = os.path.join(HERE, os.path.splitext(name)[0].lower() + ".asm")
    out = os.path.join(out_dir, name)
    # The shared routines (*.inc) count as the source too, and the header
    # the release stamp comes from.
    newest = max(os.path.getmtime(f)
                 for f in [src, LAYOUT] + glob.glob(os.path.join(HERE, "*.inc")))
    if not os.path.exists(out) or os.path.getmtime(out) < newest:
        tmp = out + ".%d" % os.getpid()
        subprocess.run(["nasm", "-f", "bin", "-i", HERE + os.sep,
                        "-DRELEASE_TIME=%d" % RELEASE_TIME, "-DRELEASE_DATE=%d" % RELEASE_DATE,
                        "-o", tmp, src], check=True)
        os.replace(tmp, out)
    return out


class Result:
    def __init__(self, run_dir, timed_out, seconds, log):
        self.timed_out = timed_out
        self.seconds = seconds
        self.log = log
        c = os.path.join(run_dir, "c")
        self.dumps = []
        n = 1
        while os.path.exists(os.path.join(c, "S%03d.SCR" % n)):
            with open(os.path.join(c, "S%03d.SCR" % n), "rb") as f:
                self.dumps.append(f.read())
            n += 1
        # The video state beside each dump (feed.asm), as video_state reads it.
        self.video = [video_state(_read(os.path.join(c, "S%03d.CUR" % i), "rb"))
                      for i in range(1, n)]
        self.final = _read(os.path.join(c, "FINAL.SCR"), "rb")
        self.shell = _read(os.path.join(c, "SHELL.SCR"), "rb")
        # (name, time word, date word) for each stamp the program asked DOS for.
        self.stamps = []
        raw = _read(os.path.join(c, "STAMPS.BIN"), "rb") or b""
        for i in range(0, len(raw) - 19, 20):
            name = raw[i:i + 16].split(b"\0")[0].decode("cp437")
            self.stamps.append((name, int.from_bytes(raw[i + 16:i + 18], "little"),
                                int.from_bytes(raw[i + 18:i + 20], "little")))
        # The critical-error handler's answer at each raising: 3 is Fail.
        self.traps = _read(os.path.join(c, "TRAPS.BIN"), "rb") or b""
        rc = _read(os.path.join(c, "RC.TXT"), "r")
        self.code = int(rc.split()[-1]) if rc and rc.split() else None


def _read(path, mode):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


class DosBox:
    """One DOSBox run: drives, keys, the batch that runs the program."""

    def __init__(self, machine="svga_s3", emulator=None, settings=None):
        """settings: {section: {name: value}} over the configuration's own."""
        self.emulator = emulator or EMULATOR
        if self.emulator not in (DOSBOX, DOSBOX_X):
            raise ValueError("unknown DOS emulator %r" % self.emulator)
        self.package = emulators_package() if self.emulator == DOSBOX_X else None
        if self.package and not shutil.which(os.environ.get("QN_NODE", "node")):
            raise RuntimeError("DOSBox-X: no node to run it (tests/deps.sh installs nodejs)")
        self.settings = settings or {}
        self.dir = tempfile.mkdtemp(prefix="qn-dos.")
        self.c = os.path.join(self.dir, "c")
        os.mkdir(self.c)
        self.machine = machine
        self.mounts = []      # autoexec lines that mount the other drives
        self.keys = []        # (AX, flags)
        self.shell_keys = False
        # Without it nothing answers key waits or notes stamps; an 8086
        # cannot run it.
        self.feeder = True

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def mount(self, letter, host_dir):
        self.mounts.append("mount %s %s" % (letter, host_dir))

    def imgmount(self, letter, image):
        self.mounts.append("imgmount %s %s -t hdd -fs fat" % (letter, image))

    def type(self, *keys, traps=False):
        """Keys for the program, each served once it waits for a key; with
        traps, each after a Ctrl+Break and a critical error (feed.asm)."""
        self.keys += [(w, 2 if traps else 0) for w in key_words(keys)]

    def dump_at_block_read(self):
        """A dump at the program's next block read after the key typed
        last, while it works (the integrity test, the copy)."""
        self.keys.append((0, 4))

    def type_at_prompt(self, *keys):
        """Keys for the command processor after the program has ended."""
        self.keys += [(w, 1) for w in key_words(keys)]
        self.shell_keys = True

    def write_c(self, name, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        with open(os.path.join(self.c, name), "wb") as f:
            f.write(data)

    def run(self, command, before=(), after=(), timeout=60):
        """Runs command from RUN.BAT on a cleared screen; records its exit code in RC.TXT and the
        screen it leaves in FINAL.SCR. before and after: batch lines around
        it (after runs once the code and the screen are taken)."""
        shutil.copy(_tool("FEED.COM"), self.c)
        shutil.copy(_tool("SNAP.COM"), self.c)
        shutil.copy(_tool("STAMP.COM"), self.c)
        self.write_c("KEYS.BIN", b"".join(w.to_bytes(2, "little") + f.to_bytes(2, "little")
                                          for w, f in self.keys))
        # A blank screen to start from, as the Linux kit's.
        bat = ["@ECHO OFF"] + list(before) + ["CLS", command]
        # The exit code, exactly: the last IF that holds wins.
        bat += ["IF ERRORLEVEL %d SET RC=%d" % (v, v) for v in range(256)]
        bat += ["ECHO RC %RC% >C:\\RC.TXT", "C:\\SNAP.COM C:\\FINAL.SCR"] + list(after)
        if self.emulator == DOSBOX_X:
            # DOSBox-X's own CLS now and then brings the emulator down.
            shutil.copy(_tool("CLEAR.COM"), self.c)
            bat = ["C:\\CLEAR.COM" if line.strip().upper() == "CLS" else line for line in bat]
        self.write_c("RUN.BAT", "\r\n".join(bat) + "\r\n")
        auto = ["mount c %s" % self.c] + self.mounts + [
            "c:", "C:\\FEED.COM C:\\KEYS.BIN", "CALL C:\\RUN.BAT"]
        if not self.feeder:
            auto.remove("C:\\FEED.COM C:\\KEYS.BIN")
        if not self.shell_keys:
            auto.append("exit")
        if self.emulator == DOSBOX_X:
            return self._run_x(auto, timeout)
        conf = _settings(_CONF % {"machine": self.machine, "autoexec": "\n".join(auto)},
                         self.settings)
        conf_path = os.path.join(self.dir, "dosbox.conf")
        with open(conf_path, "w") as f:
            f.write(conf)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   HOME=self.dir)
        log_path = os.path.join(self.dir, "dosbox.log")
        start = time.monotonic()
        with open(log_path, "wb") as log:
            p = subprocess.Popen(["dosbox", "-conf", conf_path, "-noconsole"],
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 env=env, cwd=self.dir, start_new_session=True)
            timed_out = False
            try:
                p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                timed_out = True
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        seconds = time.monotonic() - start
        return Result(self.dir, timed_out, seconds, _read(log_path, "r"))

    def _run_x(self, auto, timeout):
        """The run on DOSBox-X: each host directory or image a mount line
        names goes in as a tree of its own (dosboxx.js), C: first."""
        trees = []

        def tree(host):
            name = "t%d" % len(trees)
            # The copy in is made of files: an empty directory (the top one
            # too) holds a placeholder, deleted once the drive is mounted.
            empty = [os.path.relpath(top, host) for top, dirs, files in os.walk(host)
                     if not dirs and not files]
            trees.append({"name": name, "host": host, "empty": [
                "" if rel == "." else "/" + rel.replace(os.sep, "/") for rel in empty]})
            return name, empty

        lines = []
        for line in auto:
            words = line.split()
            if words and words[0].lower() in ("mount", "imgmount") and len(words) > 2:
                words[2], empty = tree(words[2])
                lines.append(" ".join(words))
                for rel in empty:
                    lines.append("del %s:\\%s" % (words[1], _PLACEHOLDER if rel == "." else
                                                   rel.replace(os.sep, "\\") + "\\" + _PLACEHOLDER))
            else:
                lines.append(line)
        conf = _settings(_CONF_X % {"machine": self.machine, "autoexec": "\n".join(lines)},
                         self.settings)
        log_path = os.path.join(self.dir, "dosbox.log")
        run_path = os.path.join(self.dir, "dosboxx.json")
        with open(run_path, "w") as f:
            json.dump({"conf": conf, "timeout": timeout, "trees": trees,
                       "placeholder": _PLACEHOLDER, "log": log_path + ".shell"}, f)
        # DOSBox-X's WebAssembly now and then traps at a console write that
        # comes at the wrong moment (its exit code 3): nothing has been copied
        # out then, and the same run starts again, twice at most; the log
        # keeps each crash.
        for _ in range(3):
            start = time.monotonic()
            with open(log_path, "ab") as log:
                p = subprocess.Popen([os.environ.get("QN_NODE", "node"),
                                      os.path.join(HERE, "dosboxx.js"), self.package, run_path],
                                     stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                     cwd=self.dir, start_new_session=True)
                try:
                    # Past its own timeout the script still copies the trees out.
                    code = p.wait(timeout=timeout + 30)
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    code = p.wait()
            seconds = time.monotonic() - start
            if code != 3:
                break
        log = (_read(log_path, "r") or "") + (_read(log_path + ".shell", "r") or "")
        # A crash counts as a run that never ended; the log says which.
        if code != 0:
            log += "\ndosboxx.js: %s" % {124: "timed out", 3: "DOSBox-X crashed"}.get(
                code, "exit code %d" % code)
        return Result(self.dir, code != 0, seconds, log)


_CONF = """\
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=%(machine)s
memsize=16
[render]
frameskip=0
[cpu]
core=normal
cputype=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[autoexec]
%(autoexec)s
"""


_PLACEHOLDER = "QNEMPTY.TMP"

# DOSBox-X: the same machine, and its BIOS logo and banner skipped.
_CONF_X = _CONF.replace("[render]", "fastbioslogo=true\nstartbanner=false\n[render]").replace(
    "[dos]", "[serial]\nserial1=disabled\nserial2=disabled\n[ipx]\nipx=false\n[dos]")


def _settings(conf, settings):
    """The configuration with settings ({section: {name: value}}) over its
    own: a section named again takes the later values."""
    extra = "".join("[%s]\n%s" % (section, "".join("%s=%s\n" % kv for kv in values.items()))
                    for section, values in settings.items())
    return conf.replace("[autoexec]\n", extra + "[autoexec]\n")


LAYOUT = os.path.join(HERE, "..", "..", "src", "container", "layout.h")


def _release_stamp():
    """(time, date): the release's time stamp, packed as DOS packs them, as
    the installer's own header defines it."""
    with open(LAYOUT) as f:
        header = f.read()
    found = [re.search(r"\b%s = (\d+)," % name, header)
             for name in ("ReleaseStampTime", "ReleaseStampDate")]
    if not all(found):
        raise RuntimeError("no ReleaseStampTime and ReleaseStampDate in " + LAYOUT)
    return tuple(int(m.group(1)) for m in found)


RELEASE_TIME, RELEASE_DATE = _release_stamp()


def video_state(raw):
    """(row, column, scan lines, mode, columns, page) from the 8 bytes of a
    video state record; None without one."""
    if not raw or len(raw) < 8:
        return None
    pos, shape, mode, page = (int.from_bytes(raw[i:i + 2], "little") for i in (0, 2, 4, 6))
    return (pos >> 8, pos & 0xFF, "%04X" % shape, mode & 0x7F, mode >> 8, page)


def cells_text(screen, row):
    """The characters of one row of a 4,000-byte dump, as code page 437."""
    return bytes(screen[row * 160:(row + 1) * 160:2]).decode("cp437")


def screen_text(screen):
    return "\n".join(cells_text(screen, r) for r in range(25))


def differences(a, b, limit=8):
    """Cells (row, column, (char, attr) of a, of b) that differ."""
    out = []
    for i in range(0, SCREEN_BYTES, 2):
        if a[i:i + 2] != b[i:i + 2]:
            out.append((i // 160, i % 160 // 2, tuple(a[i:i + 2]), tuple(b[i:i + 2])))
            if len(out) >= limit:
                break
    return out
