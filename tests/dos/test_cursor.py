"""The DOS build's cursor follows every change when it is made: at each key
wait, and at a block read of the integrity test and of the copy, its
position and scan lines (int 10h function 03h) are the Linux build's at the
same point; while the bars fill it is hidden."""

import unittest

import dosbox
import scenario

HIDDEN = "0900"  # scan lines 9 to 0 on a colour screen


class Cursor(unittest.TestCase):
    def test_cursor_at_every_wait_and_while_the_bars_fill(self):
        run = scenario.Run(self)
        run.demo()
        title, agree, release, install = scenario.FRESH_KEYS
        run.type(title, agree, release)
        run.box.dump_at_block_read()
        run.type(install)
        run.box.dump_at_block_read()
        d = run.run()
        self.assertEqual(d.code, 0)
        run.compare_screens("cursor")
        # The two dumps taken at block reads: the integrity test's bar, then
        # the copy's.
        at_reads = [i for i, s in enumerate(d.dumps) if "Please wait!" in scenario.row(s, 0)]
        self.assertEqual([scenario.row(d.dumps[i], 12)[11:32].rstrip("\u2500") for i in at_reads],
                         ["INTEGRITY TEST", "INSTALLATION PROGRESS"])
        for i in at_reads:
            self.assertEqual(d.video[i][2], HIDDEN, dosbox.screen_text(d.dumps[i]))
        # While the field is edited the cursor shows, on its first cell.
        fields = [v for v in d.video if v[2] != HIDDEN]
        self.assertTrue(fields)
        self.assertTrue(all(v[2] == "0607" for v in fields), fields)


if __name__ == "__main__":
    unittest.main()
