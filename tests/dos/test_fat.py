"""A fresh installation by the DOS build onto a FAT disk image (DOSBox's
imgmount): mtools reads the fourteen files back byte for byte, and each was
stamped 25 March 1992 01:01. DOSBox 0.74 takes function 5701h on every
drive without setting anything (a file keeps the stamp it was made with),
so the feeder notes what the installer asked for; where STAMP.COM finds the
drive keeping stamps, mtools must read them back too."""

import unittest

import dosbox
import scenario


class FatImage(unittest.TestCase):
    def test_installation_onto_a_fat_image(self):
        run = scenario.Run(self, fat=True)
        run.demo()
        run.type(*scenario.FRESH_KEYS)
        d = run.run(after=["C:\\STAMP.COM D:\\STAMP.TMP"])
        self.assertEqual(d.code, 0)
        run.assert_release_installed()
        self.assertEqual(run.installed("QUARNEL.INS"), scenario.CONFIRMED)
        # The installer's own calls: one stamp for each release file.
        release = (dosbox.RELEASE_TIME, dosbox.RELEASE_DATE)
        asked = [(n, t, dt) for n, t, dt in d.stamps if n != "D:\\STAMP.TMP"]
        self.assertEqual(sorted(asked), sorted((n,) + release for n in scenario.RELEASE_NAMES))
        stamps = run.fat_stamps("QUARNEL")
        if run.fat_stamps("").get("STAMP.TMP") == "1992-03-25  1:01":
            self.assertEqual({n: stamps.get(n) for n in scenario.RELEASE_NAMES},
                             {n: "1992-03-25  1:01" for n in scenario.RELEASE_NAMES})
        run.compare_screens("FAT disk image")


if __name__ == "__main__":
    unittest.main()
