"""The DOS build on a monochrome adapter (DOSBox's Hercules machine): the
screens are drawn at segment 0xB000 in the monochrome roles, and are the
Linux build's monochrome screens (NO_COLOR) cell for cell."""

import unittest

import scenario
from scenario import attr, row


class Monochrome(unittest.TestCase):
    def test_whole_installation_on_hercules(self):
        run = scenario.Run(self, machine="hercules")
        run.demo()
        run.type(*scenario.FRESH_KEYS)
        d = run.run()
        self.assertEqual(d.code, 0)
        self.assertEqual(run.installed("QN.EXE"), scenario.release_file("QN.EXE"))
        licence = d.dumps[1]
        self.assertIn("SOFTWARE LICENSE AGREEMENT", row(licence, 2))
        # The licence's emphasis in the mono role, bright, not yellow; its
        # text grey, not cyan.
        self.assertEqual(row(licence, 5)[2:7], "TERMS")
        self.assertEqual(attr(licence, 5, 2), 0x0F)
        self.assertEqual(attr(licence, 6, 25), 0x07)
        for screen in d.dumps[1:] + [d.final]:
            body = {screen[i] for i in range(160 * 2 + 1, 160 * 24, 2)}
            self.assertLessEqual(body, {0x00, 0x07, 0x0F, 0x70}, row(screen, 0))
        run.compare_screens("monochrome adapter")


if __name__ == "__main__":
    unittest.main()
