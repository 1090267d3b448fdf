"""A whole fresh installation of the DOS build in DOSBox: the fourteen files
byte for byte, QUARNEL.INS in the start and the install directory, exit code
0, every screen the Linux build's, and the stuffed keys run QN at the
prompt, from the install directory."""

import os
import unittest

import scenario
from scenario import row


class FreshInstallation(unittest.TestCase):
    def test_whole_installation(self):
        run = scenario.Run(self)
        run.demo()
        run.type(*scenario.FRESH_KEYS)
        # After the installer: the prompt reads the stuffed keys, then ours
        # take the screen and end DOSBox.
        run.box.type_at_prompt("C:\\AFTER\r")
        run.box.write_c("AFTER.BAT", "@ECHO OFF\r\nC:\\SNAP.COM C:\\SHELL.SCR\r\nEXIT\r\n")
        d = run.run()
        self.assertEqual(d.code, 0)
        run.assert_release_installed()
        self.assertEqual(sorted(os.listdir(os.path.join(run.work, "QUARNEL"))),
                         sorted(scenario.RELEASE_NAMES + ["QUARNEL.INS"]))
        self.assertEqual(run.installed("QUARNEL.INS"), scenario.CONFIRMED)
        with open(os.path.join(run.work, "QUARNEL.INS"), "rb") as f:
            self.assertEqual(f.read(), scenario.CONFIRMED)
        self.assertEqual(run.linux_file("QUARNEL.INS"), scenario.CONFIRMED)
        run.compare_screens("fresh installation")
        self.assertEqual(run.stuffed, b"QN\r")
        # The prompt took Q, N, Enter and ran the release's QN.EXE from the
        # install directory, which said something and came back.
        self.assertIsNotNone(d.shell, "the prompt never read the keys after the stuffed ones")
        rows = [row(d.shell, r).rstrip() for r in range(25)]
        at = [i for i, text in enumerate(rows) if text == "D:\\QUARNEL>QN"]
        self.assertTrue(at, "\n".join(rows))
        ran = rows[at[0] + 1:at[0] + 3]
        self.assertTrue(any(ran) and not any("Illegal command" in r for r in ran), "\n".join(rows))


if __name__ == "__main__":
    unittest.main()
