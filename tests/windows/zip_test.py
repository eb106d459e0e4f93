#!/usr/bin/env python3
"""The Windows release zip as a Windows user gets it: the stripped exe, the Windows README first
of all about running it from cmd and PowerShell, and every text file with CR LF line ends.

Usage: zip_test.py ZIP OBJDUMP
"""

import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

ZIP = OBJDUMP = ""
TEXTS = ["README.txt", "vestralo.txt", "windows.md", "LICENSE.txt"]


class WindowsZip(unittest.TestCase):
    def setUp(self):
        with zipfile.ZipFile(ZIP) as archive:
            self.names = archive.namelist()
            top = Path(ZIP).stem + "/"
            self.files = {
                name[len(top):]: archive.read(name)
                for name in self.names
                if name.startswith(top) and not name.endswith("/")
            }

    def test_holds_the_exe_and_the_texts_alone(self):
        self.assertEqual(sorted(self.files), sorted(["vestralo.exe"] + TEXTS), self.names)

    def test_exe_is_stripped(self):
        exe = self.files["vestralo.exe"]
        self.assertTrue(exe.startswith(b"MZ"))
        with tempfile.NamedTemporaryFile(suffix=".exe") as copy:
            copy.write(exe)
            copy.flush()
            headers = subprocess.run(
                [OBJDUMP, "-h", copy.name], check=True, capture_output=True, text=True
            ).stdout
            symbols = subprocess.run(
                [OBJDUMP, "-t", copy.name], check=True, capture_output=True, text=True
            ).stdout
        self.assertNotIn(".debug_", headers)
        self.assertNotIn("[  0]", symbols, "the exe still has its symbol table")

    def test_text_files_have_cr_lf_line_ends(self):
        for name in TEXTS:
            text = self.files[name]
            self.assertGreater(text.count(b"\r\n"), 10, name)
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), name)
            self.assertEqual(text.count(b"\r"), text.count(b"\r\n"), name)
            self.assertTrue(text.endswith(b"\r\n"), name)
            # The manual is plain text: no overstriking, no terminal escapes.
            self.assertNotIn(b"\b", text, name)
            self.assertNotIn(b"\x1b", text, name)

    def test_readme_starts_with_running_it_from_cmd_and_powershell(self):
        readme = self.files["README.txt"].decode("utf-8")
        sections = [
            line for line in readme.split("\r\n") if line.startswith("Running it from")
        ]
        self.assertEqual(sections, ["Running it from cmd", "Running it from PowerShell"])
        first_screen = readme[: readme.index("What the zip holds")]
        self.assertIn('"/F=*.FAX"', first_screen)
        self.assertIn(".\\vestralo.exe", first_screen)
        for linux in ["apt-get", "Debian", "man vestralo", "'/F="]:
            self.assertNotIn(linux, readme)


if __name__ == "__main__":
    ZIP, OBJDUMP = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
