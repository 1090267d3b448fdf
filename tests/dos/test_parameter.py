"""A parameter given to the DOS build: the one line "No parameters are
applicable", exit code 200, no screen drawn and QUARNEL.INS not written."""

import os
import unittest

import scenario
from scenario import row


class Parameter(unittest.TestCase):
    def test_refused_with_200(self):
        for params in ("X", "/?", "A B"):
            with self.subTest(params=params):
                run = scenario.Run(self)
                run.demo(memory=b"D:\\\r\n")
                d = run.run(params)
                self.assertEqual(d.code, 200)
                self.assertEqual(row(d.final, 0).rstrip(), "No parameters are applicable")
                self.assertTrue(all(not row(d.final, r).strip() for r in range(1, 25)))
                with open(os.path.join(run.work, "QUARNEL.INS"), "rb") as f:
                    self.assertEqual(f.read(), b"D:\\\r\n")
                self.assertEqual(d.dumps, [])
                run.compare_screens("parameter %r" % params)


if __name__ == "__main__":
    unittest.main()
