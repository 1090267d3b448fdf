"""The DOS version: below 3.1 (which the Fail answer to a critical error and
the qualified own path need) one line says so and the run ends with exit
code 200 before anything is opened; 3.1 runs. DOSBox's VER SET gives the
version DOS reports."""

import os
import unittest

import scenario
from scenario import row

REFUSAL = "This installer needs DOS 3.1 or later."


class DosVersion(unittest.TestCase):
    def test_versions_below_3_1_refused(self):
        for version, refused in (("2 11", True), ("3 0", True), ("3 10", False)):
            with self.subTest(version=version):
                run = scenario.Run(self)
                run.demo(memory=b"D:\\\r\n")
                # Esc on the licence: a run that gets that far cancels.
                run.type(" ", "\x1b")
                d = run.box.run("QN-1063Z.EXE", before=["D:", "CD \\", "VER SET " + version])
                self.assertFalse(d.timed_out, d.log)
                shown = [row(d.final, r).rstrip() for r in range(25)]
                if refused:
                    self.assertEqual(d.code, 200)
                    self.assertEqual(shown[0], REFUSAL)
                    self.assertEqual([r for r in shown[1:] if r], [])
                    self.assertEqual(d.dumps, [])
                else:
                    self.assertEqual(d.code, 0)
                    self.assertEqual(shown[0], "Quarnel installation cancelled.")
                with open(os.path.join(run.work, "QUARNEL.INS"), "rb") as f:
                    self.assertEqual(f.read(), b"D:\\\r\n")


if __name__ == "__main__":
    unittest.main()
