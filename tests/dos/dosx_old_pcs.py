"""The DOS build on the machines that DOSBox-X can be and Debian's DOSBox
cannot: an 80286 or an 8086 is refused in one line with exit code 200
before anything is opened; 128 KB of memory is refused, 160 KB installs;
a DOS that reports 2.11 from the start is refused, 3.3 installs."""

import os
import unittest

import dosbox
import scenario
from scenario import row

X = dosbox.DOSBOX_X


def blank_below(screen, first):
    return all(not row(screen, r).strip() for r in range(first, 25))


class OldCpu(unittest.TestCase):
    def test_refused_before_anything_is_opened(self):
        for cpu in ("286", "8086"):
            with self.subTest(cputype=cpu):
                run = scenario.Run(self, emulator=X, settings={"cpu": {"cputype": cpu}})
                run.demo(memory=b"D:\\\r\n")
                # The feeder is a 386's program, and nothing here waits.
                run.box.feeder = False
                d = run.box.run("QN-1063Z.EXE", before=["D:", "CD \\"])
                self.assertFalse(d.timed_out, d.log)
                self.assertEqual(d.code, 200, d.log)
                self.assertEqual(row(d.final, 0).rstrip(), "This installer needs an 80386 or later.")
                self.assertTrue(blank_below(d.final, 1), dosbox.screen_text(d.final))
                with open(os.path.join(run.work, "QUARNEL.INS"), "rb") as f:
                    self.assertEqual(f.read(), b"D:\\\r\n")
                self.assertEqual(sorted(os.listdir(run.work)),
                                 ["QN-1063Z.EXE", "QN-1063Z.ZIP", "QUARNEL.INS"])


# The whole machine's memory, none of it above 1 MB.
def memory(kb):
    return {"dosbox": {"memsize": "0", "memsizekb": str(kb)},
            "dos": {"xms": "false", "ems": "false", "umb": "false"}}


class Memory(unittest.TestCase):
    def test_128_kb_is_refused(self):
        run = scenario.Run(self, emulator=X, settings=memory(128))
        run.demo(memory=b"D:\\\r\n")
        run.type(*scenario.FRESH_KEYS)
        d = run.box.run("QN-1063Z.EXE", before=["D:", "CD \\"])
        self.assertFalse(d.timed_out, d.log)
        self.assertEqual(d.code, 200, d.log)
        self.assertEqual(row(d.final, 0).rstrip(), "Not enough memory for the installer.")
        self.assertTrue(blank_below(d.final, 1), dosbox.screen_text(d.final))
        self.assertEqual(d.dumps, [])
        self.assertFalse(os.path.exists(os.path.join(run.work, "QUARNEL")))

    def test_160_kb_installs(self):
        run = scenario.Run(self, emulator=X, settings=memory(160))
        run.demo()
        run.type(*scenario.FRESH_KEYS)
        d = run.run()
        self.assertEqual(d.code, 0)
        run.assert_release_installed()
        run.compare_screens("160 KB of memory")


class DosVersion(unittest.TestCase):
    def test_dos_2_11_is_refused(self):
        run = scenario.Run(self, emulator=X, settings={"dos": {"ver": "2.11"}})
        run.demo(memory=b"D:\\\r\n")
        run.type(" ", dosbox.ESC)
        d = run.box.run("QN-1063Z.EXE", before=["D:", "CD \\"], after=["VER >C:\\VER.TXT"])
        self.assertFalse(d.timed_out, d.log)
        with open(os.path.join(run.box.c, "VER.TXT"), "rb") as f:
            self.assertIn(b"DOS version 2.11", f.read())
        self.assertEqual(d.code, 200, d.log)
        self.assertEqual(row(d.final, 0).rstrip(), "This installer needs DOS 3.1 or later.")
        self.assertTrue(blank_below(d.final, 1), dosbox.screen_text(d.final))
        self.assertEqual(d.dumps, [])
        with open(os.path.join(run.work, "QUARNEL.INS"), "rb") as f:
            self.assertEqual(f.read(), b"D:\\\r\n")

    def test_dos_3_3_installs(self):
        run = scenario.Run(self, emulator=X, settings={"dos": {"ver": "3.3"}})
        run.demo()
        run.type(*scenario.FRESH_KEYS)
        d = run.run(after=["VER >C:\\VER.TXT"])
        with open(os.path.join(run.box.c, "VER.TXT"), "rb") as f:
            self.assertIn(b"DOS version 3.30", f.read())
        self.assertEqual(d.code, 0)
        run.assert_release_installed()
        self.assertEqual(run.installed("QUARNEL.INS"), scenario.CONFIRMED)
        run.compare_screens("DOS 3.3")


if __name__ == "__main__":
    unittest.main()
