"""A parent that passes the installer a relative name after the environment
(as menu programs and shells may): the installer qualifies it once at
start, so that it still names the installer file after the
install-directory screen has changed to another drive. LAUNCH.COM
(launch.asm) is such a parent; the probe build (QNPROBE.EXE) reports how
long the qualified name DOS gave was. It lies seven levels deep, so that
its full name (77 characters) is about the longest DOSBox starts a program
by. E: is small: the disk-space rule there refuses before anything is
written."""

import os
import shutil
import unittest

import dosbox
import scenario
from scenario import row

DEEP = ["ABCDEFG%d" % i for i in range(7)]
QUALIFIED = "D:\\" + "\\".join(DEEP) + "\\QNPROBE.EXE"
NAME_BUFFER = 1  # the qualified name's, in the probe's list


class RelativeOwnPath(unittest.TestCase):
    def test_relative_own_name_qualified_and_small_drive_refused(self):
        run = scenario.Run(self)
        run.demo(memory=None)
        run.put(os.path.join(*DEEP, "QUARNEL.INS"), b"D:\\\r\nE:\\QUARNEL\r\n")
        shutil.copy(os.path.join(scenario.DEMO, "QNPROBE.EXE"), os.path.join(run.work, *DEEP))
        small = os.path.join(run.box.dir, "e")
        os.mkdir(small)
        # A file on it, so that every machine's copy of the drive has it.
        with open(os.path.join(small, "KEEP.TXT"), "wb"):
            pass
        run.box.mounts.append("mount e %s -freesize 1" % small)
        shutil.copy(dosbox._tool("LAUNCH.COM"), run.box.c)
        # Any key, the agreement word, Esc skips the test, F10 confirms E:.
        run.type(" ", "AGREE\r", "\x1b", dosbox.F10)
        d = run.box.run("C:\\LAUNCH.COM %s QNPROBE.EXE" % QUALIFIED,
                        before=["D:", "CD \\" + "\\".join(DEEP)])
        self.assertFalse(d.timed_out, d.log)
        self.assertEqual(d.code, 200)
        self.assertRegex(row(d.final, 0), r"^Insufficient disk space, an additional \d+k is required\.")
        self.assertEqual(os.listdir(os.path.join(small, "QUARNEL")), [])
        # It ended on E:, where the probe leaves its report.
        answers = run.answer_reach(small)
        self.assertIsNotNone(answers, "the probe left no answers on E:")
        reach, size = answers[NAME_BUFFER]
        self.assertEqual(reach, len(QUALIFIED) + 1, "the qualified name and its zero byte")


if __name__ == "__main__":
    unittest.main()
