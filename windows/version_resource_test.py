"""The version resource of brindlecast.exe (windows/brindlecast.rc), read back
from the built executable with a PE reader and held against the project's
version and licence: what Windows shows in the file's properties and what
software inventories read.

Usage: version_resource_test.py EXE VERSION LICENSE [unittest options]
  EXE is the built brindlecast.exe, VERSION the CMake project's version,
  LICENSE the project's licence file (its copyright line).
Needs python3-pefile (Debian); CTest runs it in the Windows build.
"""

import sys
import unittest
from pathlib import Path

import pefile

EXE, VERSION, LICENSE = None, None, None

VFT_APP = 0x1
VOS_NT_WINDOWS32 = 0x40004


def version_info(exe):
    """(fixed file info, {name: value} of the string table, [translations])."""
    pe = pefile.PE(str(exe), fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        raise AssertionError("%s has no version resource" % exe)
    strings, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry[b"Translation"])
    return pe.VS_FIXEDFILEINFO[0], strings, translations


class VersionResource(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixed, cls.strings, cls.translations = version_info(EXE)

    def test_numbers_are_the_project_version(self):
        major, minor, patch = (int(part) for part in VERSION.split("."))
        for field in ["File", "Product"]:
            with self.subTest(field):
                self.assertEqual(getattr(self.fixed, field + "VersionMS"), major << 16 | minor)
                self.assertEqual(getattr(self.fixed, field + "VersionLS"), patch << 16)
        self.assertEqual(self.fixed.FileType, VFT_APP)
        self.assertEqual(self.fixed.FileOS, VOS_NT_WINDOWS32)
        self.assertEqual(self.fixed.FileFlags, 0)  # a release: no debug, no pre-release

    def test_strings_name_the_program_its_version_and_its_copyright(self):
        copyright = next(line for line in Path(LICENSE).read_text().splitlines()
                         if line.startswith("Copyright "))
        expected = {
            "FileVersion": VERSION,
            "ProductVersion": VERSION,
            "ProductName": "Brindlecast",
            "OriginalFilename": "brindlecast.exe",
            "InternalName": "brindlecast",
            "LegalCopyright": copyright,
            "CompanyName": "The Brindlecast developers",
        }
        for name, value in expected.items():
            with self.subTest(name):
                self.assertEqual(self.strings.get(name), value)
        self.assertIn("CSV", self.strings.get("FileDescription", ""))
        # US English, in UTF-16: the language Windows matches the table to.
        self.assertEqual(self.translations, ["0x0409 0x04b0"])


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__.strip())
    EXE, VERSION, LICENSE = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
