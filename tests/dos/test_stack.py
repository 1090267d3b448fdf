"""The DOS build's stack headroom: QNPROBE.EXE, the installer built with the
stack probe (the stack filled with a pattern at start, its deepest use
written to \\QNSTACK.TXT at exit), runs a whole fresh installation with the
integrity test; at least 8 KB of the stack must never have been touched."""

import os
import shutil
import unittest

import scenario

HEADROOM = 8192


class StackHeadroom(unittest.TestCase):
    def test_whole_installation_leaves_8_kb(self):
        probe = os.path.join(scenario.DEMO, "QNPROBE.EXE")
        self.assertTrue(os.path.isfile(probe), "missing " + probe)
        run = scenario.Run(self)
        run.demo()
        shutil.copy(probe, run.work)
        run.type(*scenario.FRESH_KEYS)
        d = run.box.run("QNPROBE.EXE", before=["D:", "CD \\"], timeout=120)
        self.assertFalse(d.timed_out, d.log)
        self.assertEqual(d.code, 0)
        self.assertEqual(run.installed("QN.EXE"), scenario.release_file("QN.EXE"))
        report = run.stack_report()
        self.assertIsNotNone(report, "the probe left no \\QNSTACK.TXT")
        deepest, size = report
        scenario.report("stack", ["deepest use %d of %d bytes, headroom %d"
                                  % (deepest, size, size - deepest)], "probe report")
        self.assertGreaterEqual(size - deepest, HEADROOM)


if __name__ == "__main__":
    unittest.main()
