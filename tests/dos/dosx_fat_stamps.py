"""A fresh installation by the DOS build onto a FAT disk image in DOSBox-X,
which, unlike Debian's DOSBox, keeps the stamp function 5701h sets: in the
image's directory entries, as mtools reads them, each of the fourteen
release files carries 25 March 1992 01:01:00, and QUARNEL.INS, which the
installer does not stamp, the day of DOSBox-X's own clock."""

import datetime
import os
import subprocess
import unittest

import dosbox
import scenario

RELEASE_STAMP = datetime.datetime(1992, 3, 25, 1, 1, 0)


class FatStamps(unittest.TestCase):
    def test_release_files_stamped_on_the_image(self):
        run = scenario.Run(self, fat=True, emulator=dosbox.DOSBOX_X)
        run.demo()
        run.type(*scenario.FRESH_KEYS)
        d = run.run()
        self.assertEqual(d.code, 0)
        run.assert_release_installed()
        # mcopy -m gives each copy its entry's stamp, to the two seconds a
        # directory entry holds; in UTC, so that it reads back as written.
        out = os.path.join(run.box.dir, "stamped")
        os.mkdir(out)
        subprocess.run(["mcopy", "-m", "-n", "-i", run.image, "::/QUARNEL/*", out], check=True,
                       env=dict(os.environ, TZ="UTC0"))
        stamps = {n: datetime.datetime.fromtimestamp(os.stat(os.path.join(out, n)).st_mtime,
                                                     datetime.timezone.utc).replace(tzinfo=None)
                  for n in os.listdir(out)}
        self.assertEqual({n: stamps.get(n) for n in scenario.RELEASE_NAMES},
                         {n: RELEASE_STAMP for n in scenario.RELEASE_NAMES})
        self.assertNotEqual(stamps["QUARNEL.INS"].date(), RELEASE_STAMP.date())
        run.compare_screens("FAT disk image, DOSBox-X")


if __name__ == "__main__":
    unittest.main()
