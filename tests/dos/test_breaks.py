"""Ctrl+Break and critical errors in the DOS build: raised at every key wait
of a whole fresh installation, they neither end the run nor draw on its
screens, and every critical error is answered Fail, so that the DOS call
fails and the installer's own failure path can run."""

import unittest

import scenario

FAIL = 3


class Breaks(unittest.TestCase):
    def test_fresh_installation_through_breaks_and_critical_errors(self):
        run = scenario.Run(self)
        run.demo()
        run.type(*scenario.FRESH_KEYS, traps=True)
        d = run.run()
        self.assertEqual(d.code, 0)
        waits = len(run.box.keys)
        self.assertEqual(d.traps, bytes([FAIL]) * waits, "the critical-error answers")
        run.assert_release_installed()
        self.assertEqual(run.installed("QUARNEL.INS"), scenario.CONFIRMED)
        run.compare_screens("Ctrl+Break and critical errors at every wait")


if __name__ == "__main__":
    unittest.main()
