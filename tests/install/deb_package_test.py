"""Installs the Debian package on this machine, runs it as a user would, and
removes it again.

The .deb that CPack made ($BRINDLECAST_DEB) is installed with
`apt-get install ./<file>.deb`, `brindlecast` is started by name from the
PATH, and one whole cycle runs through the real Tk dialog on a private Xvfb
server (tests/e2e/harness.py). Then `apt-get remove --purge` takes it away,
and the machine must be as before: the same packages in the same states and
none of the package's files left. The package is removed whatever happens in
between, a failed test included.

This changes the machine (it needs root: run as another user, it reports
itself skipped with status 77), so the test carries the CTest label
"install" and `tools/test.sh` leaves it out; CI runs it.
"""

import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

from harness import E2ETestCase, readable  # noqa: E402
from texts import success_report  # noqa: E402

PACKAGE = "brindlecast"
DEB = Path(os.environ.get("BRINDLECAST_DEB", ""))
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
# Other work on the machine may hold dpkg's lock for a while.
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=600"]


def apt(*args):
    result = subprocess.run(APT + list(args), env=APT_ENV, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        raise AssertionError("apt-get %s failed:\n%s%s" % (" ".join(args), result.stdout,
                                                           result.stderr))
    return result.stdout


def package_states():
    """{package: "version state"} for every package dpkg knows."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package}:${Architecture} ${Version} "
                          "${db:Status-Abbrev}\n"], capture_output=True, text=True,
                         check=True).stdout
    return {line.split(" ", 1)[0]: line.split(" ", 1)[1].strip()
            for line in out.splitlines() if line.strip()}


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Abbrev}", package],
                            capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.startswith("ii")


class DebPackage(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.assertTrue(DEB.is_file(), "no package at %s (BRINDLECAST_DEB)" % DEB)
        if installed(PACKAGE) or os.path.lexists("/usr/bin/brindlecast"):
            self.fail("brindlecast is installed on this machine already; this test installs "
                      "and removes its own copy only")
        self.before = package_states()
        self.addCleanup(self.remove_package)

    def remove_package(self):
        """Purges the package and whatever it pulled in; runs even when the
        test failed half-way."""
        if PACKAGE in {name.split(":")[0] for name in package_states()}:
            apt("remove", "--purge", PACKAGE)
        pulled_in = sorted(set(package_states()) - set(self.before))
        if pulled_in:
            apt("remove", "--purge", *pulled_in)

    def test_installed_from_the_deb_it_runs_from_the_path_and_is_removed_without_a_trace(self):
        fields = subprocess.run(["dpkg-deb", "-f", str(DEB), "Package", "Depends"],
                                capture_output=True, text=True, check=True).stdout
        self.assertIn("Package: brindlecast", fields)
        # The dependencies come from the linked shared libraries.
        for library in ["libtcl8.6", "libtk8.6", "libc6"]:
            self.assertIn(library, fields)

        apt("install", str(DEB.resolve()))
        self.assertTrue(installed(PACKAGE))
        files = subprocess.run(["dpkg-query", "-L", PACKAGE], capture_output=True, text=True,
                               check=True).stdout.split()
        docs = Path("/usr/share/doc/brindlecast")
        for path in [Path("/usr/bin/brindlecast"), docs / "copyright", docs / "LICENSE",
                     docs / "THIRD-PARTY-NOTICES.txt", docs / "changelog.gz", docs / "README",
                     Path("/usr/share/man/man1/brindlecast.1.gz")]:
            self.assertIn(str(path), files)
            self.assertTrue(path.is_file(), path)
        # The users' short read-me points to the manual; the repository's README is not shipped.
        self.assertIn("man brindlecast", (docs / "README").read_text())
        self.assertNotIn(str(docs / "README.md"), files)
        self.assertIn("License: Expat", (docs / "copyright").read_text())
        # The changelog as Debian's tools read it: its newest entry is this version.
        newest = subprocess.run(["dpkg-parsechangelog", "-l", str(docs / "changelog.gz"),
                                 "-S", "Version"], capture_output=True, text=True, check=True)
        version = subprocess.run(["dpkg-deb", "-f", str(DEB), "Version"], capture_output=True,
                                 text=True, check=True).stdout.strip()
        self.assertEqual(newest.stdout.strip(), version)
        # `man brindlecast`, as a user types it, finds the page and shows it whole.
        page = subprocess.run(["man", "brindlecast"], capture_output=True, text=True,
                              env=dict(os.environ, MANPAGER="cat", MANWIDTH="80"))
        self.assertEqual(page.returncode, 0, page.stderr)
        for heading in ["NAME", "SYNOPSIS", "INPUT", "OUTPUT", "MESSAGES", "EXIT STATUS",
                        "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"]:
            self.assertRegex(page.stdout, "(?m)^" + heading + "$")
        self.assertIn("brindlecast - write one column", page.stdout)
        self.assertIn("brindlecast " + version, page.stdout)
        env = self.xserver.env(PATH="/usr/local/bin:/usr/bin:/bin")
        self.assertEqual(shutil.which("brindlecast", path=env["PATH"]), "/usr/bin/brindlecast")

        # One cycle, started by name as a user would at a shell.
        data = self.tmp / "prices.txt"
        data.write_bytes(b"apple,1.20\npear,0.80\nplum,2.05\n")
        program = self.start_at_prompt(env=env, exe="brindlecast", cwd=self.tmp)
        report = self.run_cycle(program, "2", data)
        csv = self.tmp / "prices_Col2.csv"
        expected = success_report(csv, 3, 1)
        self.assertEqual(report, expected, readable(report))
        self.assertEqual(csv.read_bytes(), b"1.20\r\n0.80\r\n2.05\r\n")
        program.close_stdin()
        self.assertEqual(program.wait(), 1)
        program.kill()

        self.remove_package()
        self.assertFalse(installed(PACKAGE))
        self.assertEqual(package_states(), self.before)
        left = [path for path in files if os.path.isfile(path)]
        self.assertEqual(left, [])
        self.assertFalse(docs.exists())


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("deb_package_test: skipped: installing a package needs root "
              "(run as root, or through sudo)")
        sys.exit(77)
    unittest.main()
