"""Esc on the licence screen of the DOS build: the cleared screen, the line
"Quarnel installation cancelled.", exit code 0, nothing installed."""

import os
import unittest

import dosbox
import scenario
from scenario import row


class Cancel(unittest.TestCase):
    def test_esc_on_the_licence(self):
        run = scenario.Run(self)
        run.demo()
        run.type(" ", "AG", dosbox.ESC)
        d = run.run()
        self.assertEqual(d.code, 0)
        self.assertEqual(row(d.final, 0).rstrip(), "Quarnel installation cancelled.")
        self.assertTrue(all(not row(d.final, r).strip() for r in range(1, 25)))
        self.assertFalse(os.path.exists(os.path.join(run.work, "QUARNEL")))
        run.compare_screens("Esc on the licence")


if __name__ == "__main__":
    unittest.main()
