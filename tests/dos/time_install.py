"""Times a whole fresh installation of the DOS build's demo release in
DOSBox (headless, cycles=max): the median wall time of the DOSBox run, less
the median of the same run without the installer (DOSBox starting, the
batch, exiting).

    QN_DOS_BUILD_DIR=build-dos QN_SCREENS=build/tests/dos/qnscreens \\
        python3 tests/dos/time_install.py [RUNS]
"""

import statistics
import sys
import unittest

import scenario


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


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    whole = statistics.median(once(True) for _ in range(runs))
    empty = statistics.median(once(False) for _ in range(runs))
    print("DOSBox run with the installation: %.2f s (median of %d)" % (whole, runs))
    print("DOSBox run without it:            %.2f s" % empty)
    print("a whole DOS installation:         %.2f s" % (whole - empty))


if __name__ == "__main__":
    main()
