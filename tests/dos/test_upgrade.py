"""An upgrade by the DOS build through DOSBox's own command processor: the
export and the archive command tails really run (stand-ins for QN and PKZIP
record what they were given), the old program files go, the legacy nodelist
takes its new name, QUARNEL.FCN is left empty, and the completion line
stands on row 22 with "QN" in yellow."""

import os
import unittest

import dosbox
import scenario
from scenario import attr, row


class Upgrade(unittest.TestCase):
    def test_upgrade_runs_the_export_and_the_archive(self):
        run = scenario.Run(self)
        run.demo()
        with open(dosbox._tool("ARGREC.COM"), "rb") as f:
            recorder = f.read()
        old = {"QN.EXE": b"old main program", "QNMAILER.EXE": b"old mailer",
               "QN00.131": b"old overlay", "QN01.131": b"old overlay 1",
               "DATABASE.DAT": b"obsolete", "NODELIST.AUT": b"nodelist",
               "SETUP.DSI": b"config", "QUARNEL.INS": scenario.MEMORY}
        for name, data in old.items():
            run.put("QUARNEL/" + name, data)
        # QN.COM goes before QN.EXE at the command processor's search.
        run.put("QUARNEL/QN.COM", recorder)
        os.mkdir(os.path.join(run.box.c, "BIN"))
        run.box.write_c("BIN/PKZIP.COM", recorder)
        # Any key, the word, Esc skips the test, F10 upgrades.
        run.type(" ", "AGREE\r", dosbox.ESC, dosbox.F10)
        d = run.run(before=["SET PATH=Z:\\;C:\\BIN"])
        self.assertEqual(d.code, 0)
        with open(os.path.join(run.box.c, "ARGS.TXT"), "rb") as f:
            calls = [line.decode("cp437").split("|", 1) for line in f.read().splitlines()]
        # The command processor parsed the tails: the words it passed on, the
        # redirection to NUL taken off.
        self.assertEqual([(p.upper(), tail.split()) for p, tail in calls], [
            ("D:\\QUARNEL\\QN.COM", ["EXPORT", "QUARNEL.AUT"]),
            ("C:\\BIN\\PKZIP.COM", ["OLD-CFG.ZIP", "*.AUT", "*.DSI"]),
        ])
        names = set(os.listdir(os.path.join(run.work, "QUARNEL")))
        for gone in ("QNMAILER.EXE", "QN00.131", "DATABASE.DAT", "NODELIST.AUT"):
            self.assertNotIn(gone, names)
        self.assertEqual(run.installed("QNNL.AUT"), b"nodelist")
        self.assertEqual(run.installed("QUARNEL.FCN"), b"")
        run.assert_release_installed()
        self.assertEqual(run.stuffed, b"")
        screen = d.final
        line = 'Upgrade to \u00df1063 is complete.  Type "QN" to run Quarnel.'
        self.assertEqual(row(screen, 21).rstrip(), line)
        at = line.index("QN")
        self.assertEqual([attr(screen, 21, at), attr(screen, 21, at + 1)], [0x0E, 0x0E])
        self.assertEqual(attr(screen, 21, 0), 0x0F)
        self.assertTrue(any(row(screen, r).startswith("--- NOTE: NODELIST.AUT renamed to QNNL.AUT")
                            for r in range(25)), dosbox.screen_text(screen))
        run.compare_screens("upgrade")


if __name__ == "__main__":
    unittest.main()
