"""The distributor's kit from its Debian package: cpack makes it (and the
archive), lintian finds no error in it, dpkg installs it into a private
root, its qnpack --for makes the DOS and the Linux installer of the demo
release and its qnseal seals their ZIP files, the Linux installer installs
in a terminal (tmux) and the DOS one in DOSBox, and dpkg removes the package
leaving nothing behind. What the package holds, and what lintian says, is
written to standard error for the record."""

import glob
import gzip
import os
import shutil
import subprocess
import sys
import tarfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from harness import BUILD, RELEASE, RELEASE_NAMES, SOURCE, Pane, need_root, require  # noqa: E402
import steps  # noqa: E402
import scenario  # noqa: E402

PACKAGE = "quarnel-release-tools"
LINUX = "linux-" + os.uname().machine
ELF_MACHINE = {"x86_64": "x86-64", "aarch64": "aarch64"}.get(os.uname().machine, os.uname().machine)
TERMINAL = {"TERM": "screen", "NO_COLOR": None, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None,
            "COMSPEC": None}


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, **kw)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def say(*lines):
    sys.stderr.write("\n".join(lines) + "\n")


class Package(unittest.TestCase):
    def setUp(self):
        need_root(self, "dpkg installs into a private root as root only")
        for tool in ("cpack", "dpkg", "lintian", "zip", "man"):
            self.assertTrue(shutil.which(tool), "%s is missing (tests/deps.sh installs it)" % tool)
        require(self, os.path.join(BUILD, "CPackConfig.cmake"), os.path.join(BUILD, "mkdemo"),
                *[os.path.join(RELEASE, n) for n in RELEASE_NAMES])
        # The package takes the DOS program from the DOS build (or the kit's own).
        scenario.require_dos_build(self)
        self.work = steps.scratch(self, "kit.")

    def cpack(self, generator):
        """The package file cpack makes from the build, under the build's lock
        (cpack brings the build up to date first)."""
        out = os.path.join(self.work, "pkg")
        r = run("sh", os.path.join(SOURCE, "tests", "build-lock.sh"), BUILD, "kit_test_package",
                "cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-G", generator,
                "-B", out)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        made = glob.glob(os.path.join(out, "*.deb" if generator == "DEB" else "*.tar.gz"))
        self.assertEqual(len(made), 1, made)
        return made[0]

    def dpkg(self, *args):
        r = run("dpkg", "--root=" + self.root, "--log=/dev/null", *args)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r.stdout

    def release_zip(self, where, installer):
        """QN-1063Z.ZIP beside the installer file, as a release is made:
        the installer file and README.TXT, sealed with the package's qnseal."""
        r = run(os.path.join(BUILD, "mkdemo"), "--readme", os.path.join(where, "README.TXT"))
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run("zip", "-q", "-X", "-D", "-9", "QN-1063Z.ZIP", installer, "README.TXT", cwd=where)
        self.assertEqual(r.returncode, 0, r.stderr)
        qnseal = os.path.join(self.root, "usr", "bin", "qnseal")
        r = run(qnseal, "QN-1063Z.ZIP", cwd=where)
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run(qnseal, "--check", "QN-1063Z.ZIP", cwd=where)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return read(os.path.join(where, "QN-1063Z.ZIP"))

    def pack(self, platform, where):
        """The demo release's installer file for a platform, by the
        package's qnpack --for."""
        os.makedirs(where, exist_ok=True)
        out = os.path.join(where, "QN-1063Z.EXE")
        qnpack = os.path.join(self.root, "usr", "bin", "qnpack")
        r = run(qnpack, "--for", platform, RELEASE, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        listed = run(qnpack, "--list", out)
        self.assertEqual(listed.returncode, 0, listed.stderr)
        return listed.stdout.splitlines()[0]

    def test_from_the_package_to_both_installers(self):
        deb = self.cpack("DEB")
        tgz = self.cpack("TGZ")
        r = run("dpkg-deb", "--field", deb, "Depends", "Pre-Depends", "Recommends")
        self.assertEqual(r.stdout.strip(), "", "a package of static programs depends on nothing")

        # Debian's layout, in the package and in the archive alike.
        listing = run("dpkg-deb", "--contents", deb).stdout.splitlines()
        files = sorted(line.split()[-1][len("./usr/"):] for line in listing if line.startswith("-"))
        sizes = {line.split()[-1]: int(line.split()[2]) for line in listing if line.startswith("-")}
        # A kit build (QN_KIT=ON) with the cross compiler holds the aarch64 program too.
        cross = ["share/quarnel/qninstall-linux-aarch64"] if LINUX != "linux-aarch64" else []
        self.assertEqual(sorted(set(files) - set(cross)), sorted([
            "bin/qnpack", "bin/qnseal",
            "share/doc/%s/changelog.gz" % PACKAGE, "share/doc/%s/copyright" % PACKAGE,
            "share/lintian/overrides/%s" % PACKAGE,
            "share/man/man1/qnpack.1.gz", "share/man/man1/qnseal.1.gz",
            "share/quarnel/qninstall-dos.exe", "share/quarnel/qninstall-%s" % LINUX]))
        with tarfile.open(tgz) as t:
            archived = sorted(m.name.split("/", 1)[1] for m in t.getmembers() if m.isfile())
        self.assertEqual(archived, files)
        lint = run("lintian", deb)
        say("%s (%d bytes):" % (os.path.basename(deb), os.path.getsize(deb)),
            *["  %10d  %s" % (size, name) for name, size in sorted(sizes.items())],
            "lintian %s: exit code %d%s" % (os.path.basename(deb), lint.returncode,
                                            "".join("\n  " + line for line in lint.stdout.splitlines())))
        self.assertEqual([line for line in lint.stdout.splitlines() if line.startswith("E:")], [])
        self.assertEqual(lint.returncode, 0, lint.stdout + lint.stderr)

        # Installed into a root of its own.
        self.root = os.path.join(self.work, "root")
        for d in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.root, "var", "lib", "dpkg", d))
        open(os.path.join(self.root, "var", "lib", "dpkg", "status"), "w").close()
        self.dpkg("--install", deb)
        self.assertIn("ii  " + PACKAGE, self.dpkg("--list", PACKAGE))
        # One version: the tools', the package's and its changelog's.
        version = run(os.path.join(self.root, "usr", "bin", "qnpack"), "--version").stdout.split()[-1]
        self.assertEqual(run("dpkg-deb", "--field", deb, "Version").stdout.strip(), version)
        with gzip.open(os.path.join(self.root, "usr", "share", "doc", PACKAGE, "changelog.gz"), "rt") as f:
            self.assertEqual(f.readline().split()[:2], [PACKAGE, "(%s)" % version])
        for page in ("qnpack", "qnseal"):
            path = os.path.join(self.root, "usr", "share", "man", "man1", page + ".1.gz")
            r = run("man", "--warnings", "-l", path, env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8"))
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)
            self.assertIn("NAME\n       %s - " % page, r.stdout)

        # Both installers of the demo release, from the installed kit.
        dos_dir = os.path.join(self.work, "dos")
        lin_dir = os.path.join(self.work, "lin")
        self.assertEqual(self.pack("dos", dos_dir), "Program: dos (MZ)")
        self.assertEqual(self.pack(LINUX, lin_dir), "Program: %s (ELF, %s)" % (LINUX, ELF_MACHINE))
        if set(cross) & set(files):
            self.assertEqual(self.pack("linux-aarch64", os.path.join(self.work, "arm")),
                             "Program: linux-aarch64 (ELF, aarch64)")
        dos_zip = self.release_zip(dos_dir, "QN-1063Z.EXE")
        self.release_zip(lin_dir, "QN-1063Z.EXE")

        # The Linux one in a terminal: the integrity test passes, F10 installs.
        install = steps.dos_form(lin_dir) + "\\QUARNEL"
        with open(os.path.join(lin_dir, "QUARNEL.INS"), "wb") as f:
            f.write(("%s\r\n%s\r\n" % (steps.dos_form(lin_dir), install)).encode())
        with Pane("./QN-1063Z.EXE", cwd=lin_dir, env=TERMINAL) as p:
            steps.to_release_screen(p)
            p.f10()
            steps.install_field_ready(p, install)
            p.f10()
            self.assertEqual(p.wait_exit(timeout=60), 0, p.text())
        for name in RELEASE_NAMES:
            self.assertEqual(read(os.path.join(lin_dir, "QUARNEL", name)), read(os.path.join(RELEASE, name)),
                             name)

        # The DOS one in DOSBox, every screen the Linux build's.
        box = scenario.Run(self)
        box.put("QN-1063Z.EXE", read(os.path.join(dos_dir, "QN-1063Z.EXE")))
        box.put("QN-1063Z.ZIP", dos_zip)
        box.put("QUARNEL.INS", scenario.MEMORY)
        box.type(*scenario.FRESH_KEYS)
        self.assertEqual(box.run().code, 0)
        for name in RELEASE_NAMES:
            self.assertEqual(box.installed(name), read(os.path.join(RELEASE, name)), name)
        box.compare_screens("DOS installer made by the package's qnpack")

        # Removed: nothing of it is left in the root but dpkg's own records.
        self.dpkg("--purge", PACKAGE)
        left = []
        for top, dirs, names in os.walk(self.root):
            rel = os.path.relpath(top, self.root)
            if rel == "var" or rel.startswith("var" + os.sep):
                continue
            left += [os.path.join(rel, n) for n in dirs + names if n != "var" or rel != "."]
        self.assertEqual(left, [])
        r = run("dpkg-query", "--root=" + self.root, "--show", PACKAGE)
        self.assertNotEqual(r.returncode, 0, "still known to dpkg: " + r.stdout)


if __name__ == "__main__":
    unittest.main()
