"""The DOS build started in a video mode it cannot draw in: from a 40-column
mode, or with display page 1 active, it sets the adapter's 80 x 25 text
mode before the first screen. Every screen, the cursor and the video state
at each key wait (mode 3, 80 columns, page 0) are the Linux build's."""

import shutil
import unittest

import dosbox
import scenario


class VideoMode(unittest.TestCase):
    def test_other_modes_give_the_80_column_text_mode(self):
        for name, mode, page in (("40 x 25 colour text", 1, 0), ("page 1 of 80 x 25", 3, 1)):
            with self.subTest(name):
                run = scenario.Run(self)
                run.demo()
                run.type(*scenario.FRESH_KEYS)
                shutil.copy(dosbox._tool("VIDEO.COM"), run.box.c)
                # After the batch's CLS, which sets a mode of its own.
                run.box.write_c("START.BAT", "@C:\\VIDEO.COM %d %d\r\n@QN-1063Z.EXE\r\n" % (mode, page))
                run.linux("", {})
                run.dos = run.box.run("CALL C:\\START.BAT", before=["D:", "CD \\"])
                self.assertFalse(run.dos.timed_out, run.dos.log)
                self.assertEqual(run.dos.code, 0)
                self.assertEqual(run.installed("QN.EXE"), scenario.release_file("QN.EXE"))
                self.assertEqual([v[3:] for v in run.dos.video], [(3, 80, 0)] * len(run.dos.video))
                run.compare_screens("started in %s" % name)


if __name__ == "__main__":
    unittest.main()
