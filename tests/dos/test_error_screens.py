"""The error screens of the DOS build, each the Linux build's cell for cell
(and its cursor): an install directory that cannot be made because a file
is in its way, or because its name holds a wildcard (which DOSBox would make
on its host, and DOS refuses), and a release directory that does not exist.
Each run then cancels. (The disk-space refusal on the install-directory
screen is test_full_disk.py's.)"""

import os
import unittest

import dosbox
import scenario
from scenario import row

CANCEL = ("\x1b",)


class ErrorScreens(unittest.TestCase):
    def test_error_lines(self):
        cases = [
            # name, QUARNEL.INS, files, keys after the agreement word, error row
            ("a file in the way", b"D:\\\r\nD:\\QUARNEL\r\n", {"QUARNEL": b"a file"},
             ("\x1b", dosbox.F10), 'ERROR: "D:\\QUARNEL cannot be created'),
            ("a wildcard", b"D:\\\r\nD:\\A*B\r\n", {},
             ("\x1b", dosbox.F10), 'ERROR: "D:\\A*B cannot be created'),
            ("no release directory", b"D:\\\r\nD:\\QUARNEL\r\n", {},
             ("D:\\NOWHERE", dosbox.F10), 'ERROR: "D:\\NOWHERE\\QN-1063Z.ZIP" not found!'),
        ]
        for name, memory, files, keys, error in cases:
            with self.subTest(name):
                run = scenario.Run(self)
                run.demo(memory=memory)
                for f, data in files.items():
                    run.put(f, data)
                # Then Esc: on the release directory it skips the test, on
                # the install directory it cancels.
                run.type(" ", "AGREE\r", *keys, "\x1b", *(CANCEL if "release" in name else ()))
                d = run.run()
                self.assertEqual(d.code, 0)
                self.assertEqual(row(d.final, 0).rstrip(), "Quarnel installation cancelled.")
                shown = [row(s, 21)[5:77].rstrip() for s in d.dumps]
                self.assertIn(error, shown)
                self.assertEqual(sorted(os.listdir(run.work)),
                                 sorted(["QN-1063Z.EXE", "QN-1063Z.ZIP", "QUARNEL.INS"] + list(files)))
                run.compare_screens(name)


if __name__ == "__main__":
    unittest.main()
