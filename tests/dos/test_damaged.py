"""A damaged installer file, in the DOS build: cut short of its head, or
with bytes appended or cut from the end, it is refused in one line with exit
code 200 before any screen."""

import os
import unittest

import scenario
from scenario import row


class Damaged(unittest.TestCase):
    def test_refusals(self):
        with open(scenario.INSTALLER, "rb") as f:
            whole = f.read()
        cases = [
            ("cut below the head", whole[:46297], "Release file empty"),
            ("bytes appended", whole + b"\0" * 10, "Release file invalid"),
            ("cut at the end", whole[:-1], "Release file invalid"),
        ]
        for name, data, message in cases:
            with self.subTest(name):
                run = scenario.Run(self)
                run.demo()
                run.put("QN-1063Z.EXE", data)
                d = run.run()
                self.assertEqual(d.code, 200)
                self.assertEqual(row(d.final, 0).rstrip(), message)
                self.assertEqual(d.dumps, [])
                self.assertFalse(os.path.exists(os.path.join(run.work, "QUARNEL")))
                run.compare_screens("damaged installer file, " + name)


if __name__ == "__main__":
    unittest.main()
