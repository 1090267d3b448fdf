"""A disk that cannot take the release, in DOSBox on FAT images.

A copy that fails part-way (the root directory of the image is full) deletes
and renames nothing: the installer file, which lies in the install
directory, and the old files are there for the retry.

The disk-space rule counts clusters: E: is a FAT16 disk of 32 KB clusters,
all but a chosen number of them marked bad. With exactly the clusters the
release takes it installs; with fewer the install-directory screen refuses
before a release file is written. The Linux twin's E: stands for the same
disk (qnscreens' QN_FAT_E), so that both screens are compared.
"""

import os
import re
import struct
import subprocess
import unittest

import dosbox
import scenario

MEMORY_ROOT = b"D:\\\r\nD:\\\r\n"


def error_lines(screen):
    """The names of the "could not be written" lines on a screen."""
    rows = [dosbox.cells_text(screen, r) for r in range(25)]
    return [m.group(1) for m in (re.match(r"--- ERROR: (\S+) could not be written", r) for r in rows) if m]


class FailedCopy(unittest.TestCase):
    def test_failed_copy_keeps_the_installer_and_the_old_files(self):
        run = scenario.Run(self, fat=True)
        # One sector of root directory: sixteen entries, five taken below.
        run.mformat_options = ["-r", "1"]
        run.demo(memory=MEMORY_ROOT)
        old = {"NODELIST.AUT": b"nodes", "DATABASE.DAT": b"data"}
        for name, data in old.items():
            run.put(name, data)
        with open(scenario.INSTALLER, "rb") as f:
            old["QN-1063Z.EXE"] = f.read()
        run.type(*scenario.FRESH_KEYS)
        d = run.run()
        self.assertEqual(d.code, 200)
        written = [n for n in scenario.RELEASE_NAMES if os.path.exists(os.path.join(run.work, n))]
        missing = [n for n in scenario.RELEASE_NAMES if n not in written]
        self.assertTrue(missing, "the root directory did not fill up")
        self.assertEqual(error_lines(d.final), missing)
        for name, data in old.items():
            path = os.path.join(run.work, name)
            self.assertTrue(os.path.isfile(path), name + " is gone")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), data, name)
        self.assertFalse(os.path.exists(os.path.join(run.work, "QNNL.AUT")))


CLUSTER = 32768


def fat16_image(path, free_clusters):
    """A FAT16 disk of 32 KB clusters (no partition table) on which only the
    first free_clusters data clusters are free: the rest are marked bad in
    both FATs."""
    cylinders = 270  # 139 MB: more clusters than FAT12 can count
    with open(path, "wb") as f:
        f.truncate(cylinders * 16 * 63 * 512)
    subprocess.run(["mformat", "-i", path, "-t", str(cylinders), "-h", "16", "-s", "63", "-c", "64",
                    "::"], check=True, stdout=subprocess.DEVNULL)
    with open(path, "r+b") as f:
        boot = f.read(512)
        sector, per_cluster, reserved, fats, root_entries, small_total, _, fat_sectors = \
            struct.unpack_from("<HBHBHHBH", boot, 11)
        total = small_total or struct.unpack_from("<I", boot, 32)[0]
        assert sector * per_cluster == CLUSTER, "mformat made %d-byte clusters" % (sector * per_cluster)
        data = total - reserved - fats * fat_sectors - root_entries * 32 // sector
        clusters = data // per_cluster
        assert clusters >= 4085, "a FAT12 disk"
        used = struct.pack("<H", 0xFFF7) * (clusters - free_clusters)
        for i in range(fats):
            f.seek((reserved + i * fat_sectors) * sector + (2 + free_clusters) * 2)
            f.write(used)


def entry_sizes(installer):
    """The sizes of the fourteen entries, from the container header as
    qnpack lists it."""
    qnpack = os.path.join(scenario.DOS_BUILD, "host", "qnpack")
    out = subprocess.run([qnpack, "--list", installer], capture_output=True, text=True, check=True).stdout
    return [int(w[2]) for w in (line.split() for line in out.splitlines()) if w and w[0].isdigit()]


class ClusterRule(unittest.TestCase):
    def test_install_directory_refused_for_clusters(self):
        # What an empty E: must have free: each release file in whole
        # clusters, one for QUARNEL.INS, two for the 64 KB margin, and one
        # for E:\QUARNEL, which the screen makes before the rule is applied.
        files = sum(-(-size // CLUSTER) for size in entry_sizes(scenario.INSTALLER))
        enough = files + 1 + 2 + 1
        cases = [
            ("exactly enough", enough, None),
            ("one cluster short", enough - 1, 32),
            # the files' bytes and 64 KB fit, their clusters do not
            ("50 clusters", 50, (enough - 50) * 32),
        ]
        for name, free, shortfall in cases:
            with self.subTest(name):
                run = scenario.Run(self)
                run.demo(memory=b"D:\\\r\nE:\\QUARNEL\r\n")
                image = os.path.join(run.box.dir, "e.img")
                fat16_image(image, free)
                run.box.imgmount("e", image)
                twin_e = os.path.join(run.box.dir, "linux-e")
                os.mkdir(twin_e)
                run.type(*scenario.FRESH_KEYS)
                d = run.run(linux_env={"QN_DRIVE_E": twin_e, "QN_FAT_E": "%d,%d" % (free, CLUSTER)})
                on_e = subprocess.run(["mdir", "-i", image, "-b", "::/QUARNEL"], capture_output=True,
                                      text=True, env=dict(os.environ, MTOOLS_NO_VFAT="1")).stdout.split()
                if shortfall is None:
                    self.assertEqual(d.code, 0)
                    self.assertEqual(len(on_e), len(scenario.RELEASE_NAMES) + 1, on_e)
                else:
                    self.assertEqual(d.code, 200)
                    self.assertEqual(scenario.row(d.final, 0).rstrip(),
                                     "Insufficient disk space, an additional %dk is required." % shortfall)
                    self.assertEqual(on_e, [], "written before the refusal")
                run.compare_screens("E: with %d free 32 KB clusters" % free)


if __name__ == "__main__":
    unittest.main()
