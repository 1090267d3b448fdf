#!/usr/bin/env python3
"""Prints every case skipped in a build directory's last ctest run, one line
each with its reason: unittest cases (the end-to-end and DOS tests) and
GoogleTest cases alike.

usage: tests/skips.py BUILD_DIR
"""

import os
import re
import sys

# unittest -v: "test_x (mod.Class.test_x) ... skipped 'why'"; a case that
# prints something of its own puts the verdict on a later line.
UNITTEST = re.compile(r"^(?:(\w+) \(([\w.]+)\)(?: \.\.\. |.*?))?skipped '(.*)'$")
CASE = re.compile(r"^(\w+) \(([\w.]+)\)")
GTEST_RUN = re.compile(r"^\[ RUN      \] (\S+)")
GTEST_SKIP = re.compile(r"^\[  SKIPPED \] (\S+) \(")


def skips(log):
    case = None  # the unittest case whose verdict is still to come
    gtest = None  # the running GoogleTest case and the reason it gave
    reason = []
    for line in log:
        line = line.rstrip("\n")
        m = GTEST_RUN.match(line)
        if m:
            gtest, reason = m.group(1), []
            continue
        m = GTEST_SKIP.match(line)
        if m and m.group(1) == gtest:
            yield gtest, " ".join(reason[1:]) or "no reason given"
            gtest = None
            continue
        if gtest is not None:
            if reason or line.endswith(": Skipped"):
                reason.append(line.strip())
            continue
        m = UNITTEST.match(line)
        if m:
            name = m.group(2) or case or "?"
            yield name, m.group(3)
            case = None
            continue
        m = CASE.match(line)
        if m and " ... " in line:
            case = m.group(2)


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        sys.stdout.write(__doc__.lstrip())
        return 0 if len(argv) == 2 else 2
    path = os.path.join(argv[1], "Testing", "Temporary", "LastTest.log")
    try:
        with open(path, errors="replace") as f:
            found = list(skips(f))
    except OSError:
        return 0
    for name, why in found:
        print("  %s: %s" % (name, why))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
