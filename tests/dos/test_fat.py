"""A fresh installation by the DOS build onto a FAT disk image (DOSBox's
imgmount): mtools reads the fourteen files back byte for byte, each stamped
25 March 1992 01:01, which only a FAT drive keeps (a mounted host directory
gives every file the time of the copy)."""

import unittest

import scenario


class FatImage(unittest.TestCase):
    def test_installation_onto_a_fat_image(self):
        run = scenario.Run(self, fat=True)
        run.demo()
        run.type(*scenario.FRESH_KEYS)
        d = run.run()
        self.assertEqual(d.code, 0)
        for name in scenario.RELEASE_NAMES:
            self.assertEqual(run.installed(name), scenario.release_file(name), name)
        stamps = run.fat_stamps("QUARNEL")
        self.assertEqual({n: stamps.get(n) for n in scenario.RELEASE_NAMES},
                         {n: "1992-03-25  1:01" for n in scenario.RELEASE_NAMES})
        self.assertEqual(run.installed("QUARNEL.INS"), scenario.MEMORY)
        run.compare_screens("FAT disk image")


if __name__ == "__main__":
    unittest.main()
