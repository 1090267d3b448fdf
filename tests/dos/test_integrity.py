"""The integrity warning of the DOS build for a changed release ZIP file:
the warning screen waits, Esc cancels (exit code 0, nothing installed); F10
installs anyway."""

import os
import unittest

import dosbox
import scenario
from scenario import attr, row


def changed(zip_bytes):
    b = bytearray(zip_bytes)
    b[len(b) // 2] ^= 0x01
    return bytes(b)


class IntegrityWarning(unittest.TestCase):
    def run_with(self, last_key):
        run = scenario.Run(self)
        run.demo()
        with open(scenario.ZIP, "rb") as f:
            run.put("QN-1063Z.ZIP", changed(f.read()))
        run.type(" ", "AGREE\r", dosbox.F10, last_key)
        if last_key == dosbox.F10:
            run.type(dosbox.F10)
        d = run.run()
        # The title, the licence's six keys, the release directory, then the
        # warning waits for its key.
        warning = d.dumps[8]
        self.assertEqual(row(warning, 5)[5:13], "WARNING!")
        self.assertEqual(row(warning, 7)[21:27], "FAILED")
        self.assertEqual(attr(warning, 7, 21), 0x0E)
        self.assertIn("RELEASE FILE CORRUPT", row(warning, 0))
        return run, d

    def test_esc_cancels(self):
        run, d = self.run_with(dosbox.ESC)
        self.assertEqual(d.code, 0)
        self.assertEqual(row(d.final, 0).rstrip(), "Quarnel installation cancelled.")
        self.assertFalse(os.path.exists(os.path.join(run.work, "QUARNEL")))
        run.compare_screens("integrity warning, Esc")

    def test_f10_installs_anyway(self):
        run, d = self.run_with(dosbox.F10)
        self.assertEqual(d.code, 0)
        self.assertEqual(run.installed("QN.EXE"), scenario.release_file("QN.EXE"))
        run.compare_screens("integrity warning, F10")


if __name__ == "__main__":
    unittest.main()
