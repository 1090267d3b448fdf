"""A disk that cannot take the release, in DOSBox on FAT images.

A copy that fails part-way (the root directory of the image is full) deletes
and renames nothing: the installer file, which lies in the install
directory, and the old files are there for the retry.
"""

import os
import re
import unittest

import dosbox
import scenario

MEMORY_ROOT = b"D:\\\r\nD:\\\r\n"


def error_lines(screen):
    """The names of the "could not be written" lines on a screen."""
    rows = [dosbox.cells_text(screen, r) for r in range(25)]
    return [m.group(1) for m in (re.match(r"--- ERROR: (\S+) could not be written", r) for r in rows) if m]


class FailedCopy(unittest.TestCase):
    def test_failed_copy_keeps_the_installer_and_the_old_files(self):
        run = scenario.Run(self, fat=True)
        # One sector of root directory: sixteen entries, five taken below.
        run.mformat_options = ["-r", "1"]
        run.demo(memory=MEMORY_ROOT)
        old = {"NODELIST.AUT": b"nodes", "DATABASE.DAT": b"data"}
        for name, data in old.items():
            run.put(name, data)
        with open(scenario.INSTALLER, "rb") as f:
            old["QN-1063Z.EXE"] = f.read()
        run.type(*scenario.FRESH_KEYS)
        d = run.run()
        self.assertEqual(d.code, 200)
        written = [n for n in scenario.RELEASE_NAMES if os.path.exists(os.path.join(run.work, n))]
        missing = [n for n in scenario.RELEASE_NAMES if n not in written]
        self.assertTrue(missing, "the root directory did not fill up")
        self.assertEqual(error_lines(d.final), missing)
        for name, data in old.items():
            path = os.path.join(run.work, name)
            self.assertTrue(os.path.isfile(path), name + " is gone")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertFalse(os.path.exists(os.path.join(run.work, "QNNL.AUT")))


if __name__ == "__main__":
    unittest.main()
