"""Times a whole fresh installation of the DOS build's demo release in
DOSBox (headless, cycles=max): the median wall time of the DOSBox run, less
the median of the same run without the installer (DOSBox starting, the
batch, exiting).

    QN_DOS_BUILD_DIR=build-dos QN_SCREENS=build/tests/dos/qnscreens \\
        python3 tests/dos/time_install.py [RUNS]

With --slow, the same installation on a slow PC (cycles=fixed 3000, about a
386SX), timed inside DOS by CLOCK.COM: at fixed cycles the emulator's timer
runs with the instructions done, so one run repeats exactly. Beside it, the
same installation without the integrity test (Esc on the release directory)
and the floor: XORCOPY.COM copying the fourteen release files 16 KB at a
time, XORed on the way, on the same machine in the same session.

    python3 tests/dos/time_install.py --slow
"""

import os
import shutil
import statistics
import sys
import unittest

import dosbox
import scenario

SLOW = {"cpu": {"cycles": "fixed 3000"}}
PIT_HZ = 1193182


class _Quiet(unittest.TestCase):
    def runTest(self):
        pass


def once(install):
    t = _Quiet()
    run = scenario.Run(t)
    run.demo()
    if install:
        run.type(*scenario.FRESH_KEYS)
        d = run.box.run("QN-1063Z.EXE", before=["D:", "CD \\"], timeout=120)
        ok = d.code == 0 and run.installed("QN.EXE") == scenario.release_file("QN.EXE")
    else:
        d = run.box.run("REM", before=["D:", "CD \\"], timeout=120)
        ok = d.code == 0
    t.doCleanups()
    if d.timed_out or not ok:
        sys.exit("time_install: the run failed")
    return d.seconds


def clock_seconds(run, first, last):
    """Seconds between two CLOCK.COM files in C: (tick count, then the
    timer's count down within the tick)."""
    def units(name):
        with open(os.path.join(run.box.c, name), "rb") as f:
            raw = f.read()
        if len(raw) != 6:
            sys.exit("time_install: no time in " + name)
        ticks, count = int.from_bytes(raw[:4], "little"), int.from_bytes(raw[4:], "little")
        return ticks * 65536 + (65536 - count) % 65536
    return (units(last) - units(first)) / PIT_HZ


COPIES = 3


def slow_once(test_release):
    """(seconds of the installation, [seconds of each floor copy]) of one
    run at fixed cycles; the installation with or without the integrity
    test. The copies' times repeat from run to run, but not from one copy
    to the next in a run (within about 7 %), so the floor is their median."""
    t = _Quiet()
    run = scenario.Run(t)
    run.box.settings = SLOW
    run.demo()
    os.mkdir(os.path.join(run.work, "REL"))
    for name in scenario.RELEASE_NAMES:
        shutil.copy(os.path.join(scenario.RELEASE, name), os.path.join(run.work, "REL"))
    for tool in ("CLOCK.COM", "XORCOPY.COM"):
        shutil.copy(dosbox._tool(tool), run.box.c)
    keys = list(scenario.FRESH_KEYS)
    if not test_release:
        keys[2] = "\x1b"  # Esc on the release directory skips the test
    run.type(*keys)
    floor = []
    for k in range(COPIES):
        os.mkdir(os.path.join(run.work, "OUT%d" % k))
        floor += ["C:\\CLOCK.COM C:\\F%d.BIN" % k, "C:\\XORCOPY.COM D:\\REL D:\\OUT%d" % k,
                  "C:\\CLOCK.COM C:\\G%d.BIN" % k]
    d = run.box.run("QN-1063Z.EXE", before=["D:", "CD \\", "C:\\CLOCK.COM C:\\T0.BIN"],
                    after=["C:\\CLOCK.COM C:\\T1.BIN"] + floor, timeout=300)
    ok = d.code == 0 and run.installed("QN.EXE") == scenario.release_file("QN.EXE")
    for k in range(COPIES):
        for name in scenario.RELEASE_NAMES:
            with open(os.path.join(run.work, "OUT%d" % k, name), "rb") as f:
                ok = ok and bytes(b ^ 0x5A for b in f.read()) == scenario.release_file(name)
    if d.timed_out or not ok:
        sys.exit("time_install: the run failed")
    seconds = (clock_seconds(run, "T0.BIN", "T1.BIN"),
               [clock_seconds(run, "F%d.BIN" % k, "G%d.BIN" % k) for k in range(COPIES)])
    t.doCleanups()
    return seconds


def slow():
    whole, copies = slow_once(True)
    untested, _ = slow_once(False)
    floor = statistics.median(copies)
    print("slow PC (cycles=fixed 3000), timed inside DOS:")
    print("a whole DOS installation:         %.3f s" % whole)
    print("without the integrity test:       %.3f s" % untested)
    print("the integrity test:               %.3f s" % (whole - untested))
    print("16 KB read/XOR/write copy:        %.3f s (median of %s s)"
          % (floor, ", ".join("%.3f" % c for c in copies)))
    print("installation / copy:              %.2f" % (whole / floor))


def main():
    if sys.argv[1:2] == ["--slow"]:
        return slow()
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    whole = statistics.median(once(True) for _ in range(runs))
    empty = statistics.median(once(False) for _ in range(runs))
    print("DOSBox run with the installation: %.2f s (median of %d)" % (whole, runs))
    print("DOSBox run without it:            %.2f s" % empty)
    print("a whole DOS installation:         %.2f s" % (whole - empty))


if __name__ == "__main__":
    main()
