"""Steps through the installer's screens shared by the end-to-end tests:
each waits until the screen reads the keys sent to it."""

import os
import shutil
import tempfile
import time

from harness import require, typeable_dir, wait_until  # noqa: F401 (wait_until: for the tests)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def comspec(where, body):
    """A stand-in command processor: a shell script with the given body."""
    path = os.path.join(where, "comspec.sh")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)
    return path


# The longest TMPDIR the tests take: the 56-cell fields and the error lines
# must keep room for a scratch directory in it and the names the tests add
# to that. tests/run.sh reads this line: its own directory in TMPDIR,
# /qn.XXXX, must fit too.
TMPDIR_ROOM = 12
# The longest DOS form of a scratch directory that does: C:, TMPDIR, and
# \qn-xt-home- (the longest prefix) with mkdtemp's 8 characters.
SCRATCH_ROOM = len("C:") + TMPDIR_ROOM + len("\\qn-xt-home-XXXXXXXX")


def scratch(test, prefix, demo=None):
    """A fresh directory under TMPDIR, removed after the test, whose name is
    safe to type into a field. Given the demo installer's path, the test
    fails when there is none."""
    if demo:
        require(test, demo)
    d = typeable_dir(prefix)
    test.addCleanup(shutil.rmtree, d, True)
    tmp = tempfile.gettempdir()
    if len(tmp) > TMPDIR_ROOM or len(dos_form(d)) > SCRATCH_ROOM:
        test.fail("TMPDIR (%s) is too long for the installer's fields: it takes at most %d characters, "
                  "such as /tmp" % (tmp, TMPDIR_ROOM))
    return d


def dos_form(path):
    return "C:" + path.replace("/", "\\").upper()


# A screen that drops keys typed ahead is shown before it drops them, so each
# step waits for a sign that keys typed now are read.

def to_licence(p):
    # The title window is drawn after the title's own drop, its prompt before.
    p.wait_for("Designed and written by the Orvandel mail team.")
    p.key("Space")
    p.wait_for('Type "AGREE"')
    # The field shows the cursor once the drop is over.
    wait_until(lambda: p.cursor()[2], "the agreement field")


def to_release_screen(p):
    to_licence(p)
    p.type("AGREE")
    p.enter()
    p.wait_for("INTEGRITY TEST: F10")  # this screen keeps keys typed ahead


def to_install_screen(p, field):
    """field: the remembered install directory, as the field shows it."""
    to_release_screen(p)
    p.esc()
    install_field_ready(p, field)


def install_field_ready(p, field, timeout=30):
    """Waits until the install-directory field shows field and reads keys;
    the cursor then stands after the text."""
    wait_until(lambda: p.lines()[17][12:12 + len(field)] == field, "the install-directory field", timeout)
    # The cursor shown may still be the last screen's. End moves it to the
    # end of the text once the field reads keys; a dropped End is sent again.
    deadline = time.monotonic() + 10
    while True:
        p.key("End")
        try:
            wait_until(lambda: p.cursor() == (12 + len(field), 17, True), "End", timeout=0.5)
            return
        except AssertionError:
            if time.monotonic() > deadline:
                raise AssertionError("the install-directory field reads no keys:\n" + p.text())


def cancel_on_warning(p):
    """Esc on the integrity warning. It gives no sign when it starts to read
    keys, so Esc is sent again until the run ends."""
    p.wait_for("RELEASE FILE CORRUPT: F10", timeout=20)
    deadline = time.monotonic() + 10
    while True:
        p.esc()
        try:
            return p.wait_exit(timeout=0.5)
        except AssertionError:
            if time.monotonic() > deadline:
                raise
