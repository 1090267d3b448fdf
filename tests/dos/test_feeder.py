"""The DOSBox harness itself, on PROBE.COM (tests/dos/probe.asm): keys are
served only when the program waits, a screen is dumped at each wait, the
exit code comes back exactly, keys the program stuffs reach the command
processor before the script's, the monochrome adapter's memory is read, the
stamps a program asks for are noted, and a program left waiting is killed at
the timeout."""

import os
import shutil
import unittest

import dosbox


def probe(box):
    shutil.copy(dosbox._tool("PROBE.COM"), box.c)


class Feeder(unittest.TestCase):
    def box(self, machine="svga_s3"):
        b = dosbox.DosBox(machine)
        self.addCleanup(b.cleanup)
        probe(b)
        return b

    def test_keys_served_at_waits_with_a_dump_each(self):
        b = self.box()
        b.type("a", "X")
        r = b.run("C:\\PROBE.COM", timeout=60)
        self.assertFalse(r.timed_out, r.log)
        self.assertEqual(r.code, 88)  # 'X'
        self.assertEqual(len(r.dumps), 2)
        first, second = r.dumps
        self.assertEqual(dosbox.cells_text(first, 0)[:11], "PROBE READY")
        self.assertEqual(first[1], 0x1E)
        # At the polling wait nothing has been read yet; at the blocking one
        # the first key has, with its scan code.
        self.assertEqual(dosbox.cells_text(first, 1).strip(), "")
        self.assertEqual(dosbox.cells_text(second, 1)[:9], "KEY a 1E ")
        self.assertEqual(second[160 + 8:160 + 10], b"a\x4f")
        self.assertEqual(dosbox.cells_text(second, 2).strip(), "")
        self.assertEqual(dosbox.cells_text(r.final, 2)[:9], "KEY X 2D ")

    def test_extended_keys_and_exit_codes(self):
        for key, code in ((dosbox.F10, 0), (dosbox.ESC, 27), ("\xc8", 200)):
            b = self.box()
            b.type(" ", key)
            r = b.run("C:\\PROBE.COM", timeout=60)
            self.assertEqual(r.code, code, key)
            self.assertEqual(len(r.dumps), 2)

    def test_stuffed_keys_reach_the_prompt_before_the_script(self):
        b = self.box()
        b.type("1", "2")
        b.type_at_prompt("C:\\AFTER\r")
        b.write_c("Z.BAT", "@ECHO OFF\r\nECHO ran>C:\\ZRAN.TXT\r\n")
        b.write_c("AFTER.BAT", "@ECHO OFF\r\nC:\\SNAP.COM C:\\SHELL.SCR\r\nEXIT\r\n")
        r = b.run("C:\\PROBE.COM", timeout=60)
        self.assertFalse(r.timed_out, r.log)
        self.assertTrue(os.path.exists(os.path.join(b.c, "ZRAN.TXT")))
        self.assertIsNotNone(r.shell)
        self.assertEqual(len(r.dumps), 2)  # no dumps for the prompt's keys

    def test_monochrome_adapter(self):
        b = self.box("hercules")
        b.type("m", "n")
        r = b.run("C:\\PROBE.COM", timeout=60)
        self.assertEqual(r.code, ord("n"))
        self.assertEqual(dosbox.cells_text(r.dumps[0], 0)[:11], "PROBE READY")
        self.assertEqual(dosbox.cells_text(r.dumps[1], 1)[:5], "KEY m")

    def test_stamps_asked_for_are_noted(self):
        b = self.box()
        r = b.run("C:\\STAMP.COM C:\\X.TMP", timeout=60)
        self.assertEqual(r.code, 0)
        self.assertEqual(r.stamps, [("C:\\X.TMP", dosbox.RELEASE_TIME, dosbox.RELEASE_DATE)])

    def test_drives_hold_empty_directories_and_come_back(self):
        # On DOSBox-X the drives are copies, made of files, copied back.
        b = self.box()
        d = os.path.join(b.dir, "d")
        e = os.path.join(b.dir, "e")
        os.makedirs(os.path.join(d, "A", "B"))
        os.mkdir(e)
        b.mount("d", d)
        b.mount("e", e)
        r = b.run("MKDIR E:\\NEW", after=["IF EXIST D:\\A\\B\\NUL ECHO seen>E:\\NEW\\SEEN.TXT"])
        self.assertFalse(r.timed_out, r.log)
        with open(os.path.join(e, "NEW", "SEEN.TXT"), "rb") as f:
            self.assertEqual(f.read(), b"seen\r\n")
        self.assertEqual([(os.path.relpath(top, d), files) for top, _, files in os.walk(d)],
                         [(".", []), ("A", []), (os.path.join("A", "B"), [])])

    def test_a_program_left_waiting_is_killed(self):
        b = self.box()
        b.type("a")  # the second read waits for ever
        r = b.run("C:\\PROBE.COM", timeout=8)
        self.assertTrue(r.timed_out)
        self.assertLess(r.seconds, 20)
        self.assertIsNone(r.code)
        self.assertEqual(len(r.dumps), 1)


if __name__ == "__main__":
    unittest.main()
