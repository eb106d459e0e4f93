#!/usr/bin/env python3
"""End-to-end runs of vestralo.exe under Wine, driven from the Linux side.

Each case runs the exe in a temporary directory of its own and compares standard output byte
for byte, standard error, the exit code and every file's bytes afterwards. What only Windows
does (short names, share modes between two processes, the read-only attribute) is set up with
wine_helper.exe, so that the names and modes are Windows' own, not a guess.

Usage: wine_runs_test.py WINE VESTRALO_EXE WINE_HELPER_EXE
On Windows itself, give "-" for WINE: the exes then run as they are.
"""

import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from pathlib import Path

WINE = EXE = HELPER = ""
NATIVE = os.name == "nt"


def launch(exe):
    """The words that start a Windows program: through Wine, or as it is on Windows."""
    return [exe] if WINE == "-" else [WINE, exe]


def windows_path(path):
    """The path as Windows names it: Wine shows the Linux root as drive Z:."""
    return str(path) if NATIVE else "Z:" + str(path).replace("/", "\\")


def host_form(path):
    """The path as the program says it: the Windows path, in UTF-8, with "/" between names."""
    return windows_path(path).replace("\\", "/").encode()
SAMPLES = Path(__file__).resolve().parents[2] / "samples"


def lines(*texts):
    return b"".join(text + b"\r\n" for text in texts)


BANNER = lines(b"", b" VESTRALO v0.01\xe1", b"")
HELP_REPORT = BANNER + lines(
    b" optional switches : /D=#days        (#days 1 - 65335)",
    b"                     /F=FILENAME.EXT (all asterixes allowed)",
    b" example",
    b" VESTRALO.EXE /F=12345678.FAX /D=1",
    b"",
    b"have fun",
)


def report(summary, blocks):
    return BANNER + lines(summary) + blocks + lines(b"", b"have fun")


def error_report(summary, blocks, code):
    return BANNER + lines(summary) + blocks + lines(b"Error # %d  occured" % code)


def block(name, *texts):
    return lines(b"", b" Checking " + name, *texts)


def adopted_block(name):
    return block(name, b"", b"2-D coded Fax, adopting")


def would_adopt_block(name):
    return block(name, b"", b"2-D coded Fax, would be adopted")


def marked_block(name):
    return block(name, b" 2-D coded Fax with 2-D-Header, skipped")


def adopted(data):
    """The bytes of a file once adopted: byte 13 is 4 unless a digit 2-9, 15 is 2, 16 is 0."""
    data = bytearray(data.ljust(16, b"\0"))
    if not 0x32 <= data[12] <= 0x39:
        data[12] = 4
    data[14] = 2
    data[15] = 0
    return bytes(data)


TO_ADOPT = b"x" * 40
MARKED = b"x" * 14 + b"\x02rest"


def unknown_switch(word):
    return (b"vestralo: unknown switch '" + word + b"': the switches are /F=PATTERN, /D=DAYS "
            b"and /H; options begin with '-', as -n for a dry run (see vestralo --help)\n")


def refused(word):
    return (b"vestralo: '" + word + b"' is not a switch: name files with /F=PATTERN and quote "
            b"the pattern for the shell (see vestralo --help)\n")


class Run:
    def __init__(self, completed):
        self.out = completed.stdout
        self.err = completed.stderr
        self.code = completed.returncode


def run_exe(words, directory, stdin=subprocess.DEVNULL):
    return Run(subprocess.run([*launch(EXE), *words], cwd=directory, stdin=stdin,
                              capture_output=True, check=False))


def helper(*words):
    completed = subprocess.run([*launch(HELPER), *words], capture_output=True, check=True)
    return completed.stdout.decode()


class WineRun(unittest.TestCase):
    def setUp(self):
        self.fresh_dir()

    def fresh_dir(self):
        """A new empty directory for the run, removed with everything in it after the test."""
        self.dir = Path(tempfile.mkdtemp(prefix="vx")).resolve()
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, name, data):
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)

    def snapshot(self):
        return {str(path.relative_to(self.dir)): path.read_bytes()
                for path in sorted(self.dir.rglob("*")) if path.is_file()}

    def check(self, result, out, err, code, files, what=""):
        self.assertEqual(result.out, out, what)
        self.assertEqual(result.err, err, what)
        self.assertEqual(result.code, code, what)
        self.assertEqual(self.snapshot(), files, what)


class CommandLine(WineRun):
    def test_words_options_and_patterns(self):
        run_all = report(b" Checking *.FAX", adopted_block(b"A.FAX") + marked_block(b"B.FAX"))
        dry_all = report(b" Checking *.FAX", would_adopt_block(b"A.FAX") + marked_block(b"B.FAX"))
        cases = [
            # Host options count wherever they stand, so the dry run stays dry.
            (["/F=*.FAX", "-n"], 0, dry_all, b"", set()),
            (["--", "/F=*.FAX"], 0, run_all, b"", {"A.FAX"}),
            (["/F=*.FAX", "--", "-n"], 2, b"", refused(b"-n"), set()),
            (["A.FAX"], 2, b"", refused(b"A.FAX"), set()),
            (["A.FAX", "-x"], 2, b"", b"vestralo: unknown option '-x' (see vestralo --help)\n",
             set()),
            # A guessed DOS-style switch is refused, never ignored.
            (["/N"], 2, b"", unknown_switch(b"/N"), set()),
            # A days text that is no number means no age limit, and says so.
            (["-n", "/D=abc"], 0,
             report(b" Checking all *.fax since ABC days",
                    would_adopt_block(b"A.FAX") + marked_block(b"B.FAX")),
             b"vestralo: no digit could be read from the days text of /D=ABC, so no age limit "
             b"applies: every file is checked\n", set()),
            # "/?" and "/H" are the program's own help, not the host's.
            (["/?"], 0, HELP_REPORT, b"", set()),
            (["A.FAX", "/H"], 0, HELP_REPORT, b"", set()),
            (["/F=IN/????.FAX"], 0, report(b" Checking IN/????.FAX", adopted_block(b"ABCD.FAX")),
             b"", {"IN/ABCD.FAX"}),
            # A backslash reaches the program: no shell takes it away.
            (["/F=sub\\hold\\*.fax"], 0,
             report(b" Checking SUB\\HOLD\\*.FAX", adopted_block(b"C.FAX")), b"",
             {"SUB/HOLD/C.FAX"}),
            # The command text is in the OEM code page (437 under the tests' locale); a character
            # that it lacks is refused, not turned into a wildcard.
            (["/F=\u00e9*.FAX"], 0, report(b" Checking \x82*.FAX", b""), None, set()),
            (["/F=\u20ac.FAX"], 2, b"",
             b"vestralo: the command text has a character that the OEM code page lacks\n", set()),
        ]
        for words, code, out, err, changed in cases:
            with self.subTest(words=words):
                self.fresh_dir()
                if err is None:  # the run's directory is named in it
                    # The typed text as the report shows it, in UTF-8.
                    err = (b"vestralo: " + host_form(self.dir) + b": no file matches "
                           + "\u00e9*.FAX".encode() + b"\n")
                self.write("A.FAX", TO_ADOPT)
                self.write("B.FAX", MARKED)
                self.write("IN/ABCD.FAX", TO_ADOPT)
                self.write("IN/ABCDE.FAX", TO_ADOPT)
                self.write("SUB/HOLD/C.FAX", TO_ADOPT)
                files = self.snapshot()
                for name in changed:
                    files[name] = adopted(files[name])
                self.check(run_exe(words, self.dir), out, err, code, files, str(words))

    # -C takes any Windows path whole, whatever characters it has; the pattern is then taken
    # from there, as if the run had started in it.
    def test_a_directory_to_work_in(self):
        archive = "Faxe f\u00fcr 2026"
        cases = [
            (["-C", archive], 0, report(b" Checking *.fax", adopted_block(b"A.FAX")), b"",
             {archive + "/A.FAX"}),
            (["--directory=" + archive, "-n"], 0,
             report(b" Checking *.fax", would_adopt_block(b"A.FAX")), b"", set()),
            # "." and ".." are taken as Windows takes them, a name at a time.
            (["-C", ".\\nowhere\\..\\" + archive + "\\.", "-n"], 0,
             report(b" Checking *.fax", would_adopt_block(b"A.FAX")), b"", set()),
        ]
        for words, code, out, err, changed in cases:
            with self.subTest(words=words):
                self.fresh_dir()
                self.write(archive + "/A.FAX", TO_ADOPT)
                files = self.snapshot()
                for name in changed:
                    files[name] = adopted(files[name])
                self.check(run_exe(words, self.dir), out, err, code, files, str(words))
        # The words for why are the host's own, which differ between Windows and Wine.
        missing = run_exe(["-C", "nowhere"], self.dir)
        self.assertEqual((missing.out, missing.code), (b"", 2))
        self.assertRegex(missing.err, rb"^vestralo: nowhere: cannot enter the directory: "
                                      rb"[^\n]+ \(see vestralo --help\)\n$")

    # A directory whose last name is a device's (made from the other host or on a share) is an
    # ordinary directory, whether the run starts in it or enters it with -C.
    def test_a_directory_named_as_a_device(self):
        for name in ["aux", "con", "nul", "com1", "lpt1", "con.d", "nul.txt"]:
            for words, start in (([], name), (["-C", name], ".")):
                with self.subTest(name=name, words=words):
                    self.fresh_dir()
                    self.write(name + "/A.FAX", TO_ADOPT)
                    self.check(run_exe(words, self.dir / start),
                               report(b" Checking *.fax", adopted_block(b"A.FAX")), b"", 0,
                               {name + "/A.FAX": adopted(TO_ADOPT)}, f"{name} {words}")

    def test_host_usage_and_version(self):
        self.write("A.FAX", TO_ADOPT)
        for words in (["-h"], ["--help"], ["-?"], ["/F=*.FAX", "-n", "--help"]):
            with self.subTest(words=words):
                result = run_exe(words, self.dir)
                self.assertEqual(result.code, 0)
                self.assertEqual(result.err, b"")
                self.assertTrue(result.out.startswith(b"Usage: vestralo "), result.out)
                self.assertNotIn(b"\r", result.out)
                # cmd and PowerShell quote with double quotes, and the zip ships the manual.
                self.assertIn(b"\n  or:  vestralo [-n] [-C DIR]... --undo FILE\n", result.out)
                self.assertIn(b' vestralo "/F=*.FAX"\n', result.out)
                self.assertTrue(result.out.endswith(
                    b"Full documentation: vestralo.txt, beside vestralo.exe\n"), result.out)
        version = run_exe(["--version"], self.dir)
        self.assertRegex(version.out, rb"^vestralo [0-9]+\.[0-9]+\.[0-9]+\n$")
        self.assertEqual(version.code, 0)
        self.assertEqual(self.snapshot(), {"A.FAX": TO_ADOPT})


def free_letters():
    """Letters that are no drive now, the last of the alphabet first."""
    taken = helper("drives").strip()
    if not NATIVE:  # Wine's drives are the links of its prefix, and may be cached apart
        taken += "".join(name[0].upper() for name in
                         os.listdir(Path(os.environ["WINEPREFIX"]) / "dosdevices"))
    return [letter for letter in "YXWVUTSRQPONMLKJIHGFEDB" if letter not in taken]


class Drives(WineRun):
    """Every letter that the host has is a drive, with its own current directory; a run may
    start on one drive and work on another, and an undo may run from any."""

    def setUp(self):
        super().setUp()
        self.other = Path(tempfile.mkdtemp(prefix="vy")).resolve()
        self.addCleanup(shutil.rmtree, self.other)
        self.letter, self.missing = free_letters()[:2]
        drive = self.letter + ":"
        if NATIVE:
            subprocess.run(["subst", drive, str(self.other)], check=True)
            self.addCleanup(subprocess.run, ["subst", drive, "/D"], check=True)
        else:
            link = Path(os.environ["WINEPREFIX"]) / "dosdevices" / drive.lower()
            link.symlink_to(self.other)
            self.addCleanup(link.unlink)

    def on_drive(self, name):
        return (self.letter + ":/" + name).encode()

    def other_files(self):
        return {str(path.relative_to(self.other)): path.read_bytes()
                for path in sorted(self.other.rglob("*")) if path.is_file()}

    def test_a_run_on_another_drive(self):
        (self.other / "FAX").mkdir()
        (self.other / "FAX" / "A.FAX").write_bytes(TO_ADOPT)
        (self.other / "B.FAX").write_bytes(MARKED)
        drive = self.letter.encode() + b":"
        cases = [
            (["/F=" + self.letter + ":\\FAX\\*.FAX"], 0,
             report(b" Checking " + drive + b"\\FAX\\*.FAX", would_adopt_block(b"A.FAX")), b""),
            # "X:" alone is that drive's current directory, its root here.
            (["/F=" + self.letter.lower() + ":*.fax"], 0,
             report(b" Checking " + drive + b"*.FAX", marked_block(b"B.FAX")), b""),
            # -C makes the drive the current one: the pattern is taken from there.
            (["-C", self.letter + ":\\FAX", "/F=*.FAX"], 0,
             report(b" Checking *.FAX", would_adopt_block(b"A.FAX")), b""),
            (["-C", self.letter + ":\\FAX", "/F=\\*.FAX"], 0,
             report(b" Checking \\*.FAX", marked_block(b"B.FAX")), b""),
            (["-C", self.letter + ":\\FAX", "/F=" + self.letter + ":nothing.fax"], 0,
             report(b" Checking " + drive + b"NOTHING.FAX", b""),
             b"vestralo: " + self.on_drive("FAX") + b": no file matches " + drive
             + b"NOTHING.FAX\n"),
            (["/F=" + self.missing + ":*.FAX"], 68,
             error_report(b" Checking " + self.missing.encode() + b":*.FAX", b"", 68),
             b"vestralo: Device unavailable (error 68)\n"),
        ]
        for words, code, out, err in cases:
            with self.subTest(words=words):
                for path in (self.other / "FAX" / "A.FAX", self.other / "B.FAX"):
                    path.write_bytes(TO_ADOPT if path.name == "A.FAX" else MARKED)
                result = run_exe(["-n", *words], self.dir)
                self.assertEqual((result.out, result.err, result.code), (out, err, code))
                self.assertEqual(self.other_files(),
                                 {"FAX/A.FAX": TO_ADOPT, "B.FAX": MARKED})
                self.assertEqual(self.snapshot(), {})
        adopt = run_exe(["/F=" + self.letter + ":\\FAX\\*.FAX"], self.dir)
        self.assertEqual((adopt.err, adopt.code), (b"", 0))
        self.assertEqual(self.other_files(), {"FAX/A.FAX": adopted(TO_ADOPT), "B.FAX": MARKED})

    # The journal names each file by its whole path, drive included: an undo puts it back from
    # whichever drive and directory it runs in.
    def test_undo_from_another_drive(self):
        (self.other / "A.FAX").write_bytes(TO_ADOPT)
        journal = windows_path(self.dir / "journal.txt")
        run = run_exe(["-C", self.letter + ":\\", "--journal", journal], self.dir)
        self.assertEqual(run.out, report(b" Checking *.fax", adopted_block(b"A.FAX")))
        self.assertEqual((run.err, run.code), (b"", 0))
        self.assertEqual(self.other_files(), {"A.FAX": adopted(TO_ADOPT)})
        self.assertIn(b" path=" + self.on_drive("A.FAX"), (self.dir / "journal.txt").read_bytes())

        undo = run_exe(["--undo", "journal.txt"], self.dir)
        self.assertEqual(undo.out, b"restored: " + self.on_drive("A.FAX") + b"\r\n"
                         + b"1 restored, 0 already undone, 0 left alone\r\n")
        self.assertEqual((undo.err, undo.code), (b"", 0))
        self.assertEqual(self.other_files(), {"A.FAX": TO_ADOPT})


class ConsoleRun:
    """The exe run on a pseudo-terminal, which Wine makes its console. `shown` is the text that
    the console has shown so far, without Wine's cursor controls and with the terminal's CR CR LF
    as CR LF."""

    def __init__(self, words, directory, environment=None):
        import pty
        self.pid, self.terminal = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.execve(WINE, [WINE, EXE, *words], environment or os.environ)
        self.raw = b""
        self.code = None

    @property
    def shown(self):
        return re.sub(rb"\x1b\[\?25[hl]", b"", self.raw).replace(b"\r\r\n", b"\r\n")

    def read_more(self, seconds=120):
        """Reads what the console shows next; false once the program has closed it."""
        if not select.select([self.terminal], [], [], seconds)[0]:
            return False
        try:
            chunk = os.read(self.terminal, 4096)
        except OSError:  # the program has ended and closed the terminal
            return False
        self.raw += chunk
        return bool(chunk)

    def read_until(self, text):
        """Reads until the console shows the text; whether it did."""
        while text not in self.shown:
            if not self.read_more():
                return False
        return True

    def type(self, keys):
        os.write(self.terminal, keys)

    def running_after(self, seconds):
        """Whether the program still runs after the seconds: a verdict that a slow machine can
        only make pass, never fail."""
        time.sleep(seconds)
        return os.waitpid(self.pid, os.WNOHANG) == (0, 0)

    def wait(self):
        while self.read_more():
            pass
        os.close(self.terminal)
        self.code = os.waitstatus_to_exitcode(os.waitpid(self.pid, 0)[1])
        return self.code


def run_on_console(words, directory, environment=None):
    """Runs the exe on Wine's console to its end: what the console showed, and the exit code."""
    run = ConsoleRun(words, directory, environment)
    run.wait()
    return run.shown, run.code


PROMPT = b"\r\nHit any key to return to system"


@unittest.skipIf(NATIVE, "a pseudo-terminal is Wine's console; on Windows, check by hand")
class Console(WineRun):
    # A console is written UTF-16 glyphs of code page 437: the banner's byte E1 shows as its
    # letter and a control byte typed in the pattern as its glyph, never as a control.
    def test_the_console_shows_glyphs(self):
        shown, code = run_on_console(["/F=A\x01\x07.FAX"], self.dir)
        self.assertEqual(shown, lines(b"", " VESTRALO v0.01\u00df".encode(), b"",
                                      " Checking A\u263a\u2022.FAX".encode(),
                                      b"Error # 64  occured",
                                      "vestralo: Bad file name (error 64): the pattern "
                                      "A\u263a\u2022.FAX cannot hold byte 2 (01h)".encode()))
        self.assertEqual(code, 64)
        self.assertEqual(self.snapshot(), {})

    # Ctrl+C is the break key: the run stops at the next file with "*Break*" and waits for one
    # key, which it takes without showing it. The run is long and the console is read only as
    # the test needs, so that the program's output waits for the test: the break falls inside
    # the run however fast the machine is. Wine's console echoes the Ctrl+C as "^C" and may lose
    # lines that were written while it handled the key, so the screen is compared with the
    # report up to the key and from the break on. (It also drops the keys typed before a Ctrl+C
    # itself, as Windows' does, so the program's own flush of type-ahead is not shown here.)
    def test_ctrl_c_breaks_the_run_and_the_prompt_takes_one_key(self):
        names = ["F%04d.FAX" % i for i in range(3000)]
        for name in names:
            with open(self.dir / name, "wb") as file:
                file.truncate(30000)
        files = self.snapshot()
        report = BANNER.replace(b"\xe1", "\u00df".encode()) + lines(b" Checking *.fax") + b"".join(
            block(name.encode(), b"." * 50, b" Not a 2-D coded Fax") for name in names)
        run = ConsoleRun([], self.dir)
        self.assertTrue(run.read_until(b" Checking F0000.FAX"), run.shown[-200:])
        self.assertTrue(report.startswith(run.shown), run.shown[-200:])
        run.type(b"\x03")
        self.assertTrue(run.read_until(PROMPT), run.shown[-200:])
        self.assertTrue(run.running_after(2), "the prompt did not wait for a key")
        run.type(b"k")
        self.assertEqual(run.wait(), 0)
        # The totals follow the prompt, on rows of the console's width.
        _, broken, totals = run.shown.rpartition(b"*Break*" + PROMPT + b"\r\n")
        self.assertTrue(broken, run.shown[-200:])
        self.assertRegex(totals.replace(b"\r\n", b""),
                         rb"^vestralo: \d+ checked, 0 adopted, .* 0 errors, \d+\.\d\d s$")
        self.assertEqual(self.snapshot(), files)


class LongPaths(WineRun):
    # A directory whose path runs past MAX_PATH (260) is searched and adopted in like any other;
    # the pattern, too long for the line after " Checking ", goes on a line of its own.
    def test_a_pattern_past_max_path(self):
        parts = ["D%07d" % level for level in range(32)]
        self.write("/".join(parts + ["A.FAX"]), TO_ADOPT)
        self.write("/".join(parts + ["B.FAX"]), MARKED)
        self.assertGreater(len(windows_path(self.dir / "/".join(parts))), 260)
        pattern = "\\".join(parts + ["*.FAX"]).encode()
        files = self.snapshot()
        files["/".join(parts + ["A.FAX"])] = adopted(TO_ADOPT)
        self.check(run_exe(["/F=" + pattern.decode()], self.dir),
                   report(b" Checking \r\n" + pattern,
                          adopted_block(b"A.FAX") + marked_block(b"B.FAX")),
                   b"", 0, files)


class ClassifyAdopt(WineRun):
    def test_the_samples(self):
        for sample in SAMPLES.glob("*.[fF][aA][xX]"):
            shutil.copy(sample, self.dir / sample.name)
        files = self.snapshot()
        for name in ("FINE2D.FAX", "memo2d.fax"):
            files[name] = adopted(files[name])
        out = report(b" Checking *.fax",
                     block(b"FINE2D.FAX", b"." * 14, b"2-D coded Fax, adopting")
                     + block(b"LETTER1D.FAX", b"." * 30, b" Not a 2-D coded Fax")
                     + marked_block(b"MARKED2D.FAX")
                     + block(b"MEMO2D.FAX", b"." * 10, b"2-D coded Fax, adopting"))
        self.check(run_exe([], self.dir), out, b"", 0, files)


class ShortNames(WineRun):
    # Entries whose names are not 8.3 names are found under the short names that Windows gives
    # them, and the file worked on is the long-named one.
    def test_the_search_finds_short_names(self):
        long_names = ["Fine long name.fax", "a+b.fax", "lower.fax", "UPPER.FAX"]
        for name in long_names:
            self.write(name, TO_ADOPT)
        self.write("MARKED.FAX", MARKED)
        short = helper("short", windows_path(self.dir), *long_names).split()
        self.assertNotIn("Fine long name.fax", short)
        found = [name.upper().encode() for name in short] + [b"MARKED.FAX"]
        files = self.snapshot()
        for name in long_names:
            files[name] = adopted(files[name])
        by_name = dict(zip(long_names, short))
        out = report(b" Checking *.FAX", b"".join(
            marked_block(name) if name == b"MARKED.FAX" else adopted_block(name)
            for name in sorted(found)))
        self.check(run_exe(["/F=*.FAX"], self.dir), out, b"", 0, files)

        # The short name typed as the pattern reaches the long-named file.
        self.fresh_dir()
        self.write("Fine long name.fax", TO_ADOPT)
        short_name = helper("short", windows_path(self.dir),
                            "Fine long name.fax").strip()
        self.assertEqual(short_name, by_name["Fine long name.fax"])
        self.check(run_exe(["/F=" + short_name], self.dir),
                   report(b" Checking " + short_name.encode(),
                          adopted_block(short_name.encode())),
                   b"", 0, {"Fine long name.fax": adopted(TO_ADOPT)})


    # The journal names each file by its own long name, never by the short name that the report
    # shows, which the volume may give another file later; undo finds it by that name.
    def test_the_journal_names_files_by_their_long_names(self):
        self.write("fax/Fine long name.fax", TO_ADOPT)
        fax = self.dir / "fax"
        journal = self.dir / "journal.txt"
        short_name = helper("short", windows_path(fax), "Fine long name.fax").strip()
        run = run_exe(["--journal", str(journal)], fax)
        self.assertEqual((run.out, run.err, run.code),
                         (report(b" Checking *.fax", adopted_block(short_name.encode())), b"", 0))
        lines = journal.read_bytes()
        self.assertIn(b"/fax/Fine%20long%20name.fax", lines)  # blanks escaped
        self.assertNotIn(short_name.encode(), lines)
        undo = run_exe(["--undo", str(journal)], fax)
        self.assertTrue(undo.out.endswith(b"\r\n1 restored, 0 already undone, 0 left alone\r\n"))
        self.assertEqual(undo.code, 0)
        self.assertEqual((fax / "Fine long name.fax").read_bytes(), TO_ADOPT)


class Sharing(WineRun):
    # Another Wine process holding the file, as a run's reading or writing open holds it: a
    # reader lets the sample be read but not the header written; a writer shares nothing. Either
    # is a sharing violation, so 70. A dry run shares as a reader: only a writer stops it.
    def test_a_file_another_process_holds(self):
        locked = b"Permission denied (error 70): locked by another process"
        cases = [
            ("read", [], TO_ADOPT, [b"", b"2-D coded Fax, adopting", b"Error # 70  occured"],
             locked, 70),
            ("write", [], MARKED, [b"Error # 70  occured"], locked, 70),
            ("read", ["-n"], TO_ADOPT,
             [b"", b"2-D coded Fax, would be adopted", b"", b"have fun"], b"", 0),
            ("write", ["-n"], TO_ADOPT, [b"Error # 70  occured"], locked, 70),
        ]
        for mode, words, data, tail, words_err, code in cases:
            with self.subTest(mode=mode, words=words):
                self.fresh_dir()
                self.write("A.FAX", data)
                holder = subprocess.Popen(
                    [*launch(HELPER), "hold", mode, windows_path(self.dir / "A.FAX")],
                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
                try:
                    self.assertEqual(holder.stdout.readline().rstrip(), b"held")
                    result = run_exe(words, self.dir)
                finally:
                    holder.stdin.close()
                    holder.wait()
                    holder.stdout.close()
                err = (b"vestralo: " + host_form(self.dir / "A.FAX") + b": " + words_err + b"\n"
                       if words_err else b"")
                self.check(result, BANNER + lines(b" Checking *.fax", b"", b" Checking A.FAX", *tail),
                           err, code, {"A.FAX": data}, f"{mode} {words}")


class Messages(WineRun):
    # Names that someone may plant, with the C1 controls CSI, OSC and ST, reach standard error
    # with those in hex; the typed pattern shows as the report shows it.
    def test_no_name_sends_a_terminal_control(self):
        osc = "d\u009d0;title\u009c"
        (self.dir / osc).mkdir()
        for name in ("\u009b.FAX", osc + "/A.FAX"):
            self.write(name, TO_ADOPT)
            helper("readonly", windows_path(self.dir / name))
        files = self.snapshot()
        here = host_form(self.dir)
        # The file with the CSI in its name is found under its short name, and named on standard
        # error by its own name, with the control written out.
        cases = [
            (["/F=*.FAX"], 75, here + b"/\\xC2\\x9B.FAX: Path/File access error (error 75)\n"),
            (["-C", osc], 75,
             here + b"/d\\xC2\\x9D0;title\\xC2\\x9C/A.FAX: Path/File access error (error 75)\n"),
            (["/F=\u00fc\u00df.FAX"], 0, here + ": no file matches \u00fc\u00df.FAX\n".encode()),
        ]
        for words, code, err in cases:
            with self.subTest(words=words):
                result = run_exe(words, self.dir)
                self.assertEqual((result.err, result.code), (b"vestralo: " + err, code))
                self.assertEqual(self.snapshot(), files)
        self.assertEqual(run_exe(["/F=\u00fc\u00df.FAX"], self.dir).out,
                         report(b" Checking \x81\xe1.FAX", b""))


def oem_866_environment():
    """Wine takes its code pages from the locale: ru_RU.UTF-8 has the OEM code page 866. The
    locale is made for the test alone (localedef into a directory of its own), so the machine's
    set of locales does not matter."""
    locales = Path(tempfile.mkdtemp(prefix="vxloc"))
    subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", str(locales / "ru_RU.UTF-8")],
                   check=True, capture_output=True)
    environment = dict(os.environ, LOCPATH=str(locales), LC_ALL="ru_RU.UTF-8",
                       LANG="ru_RU.UTF-8")
    return locales, environment


@unittest.skipIf(NATIVE, "the code page comes from Wine's locale; on Windows, check by hand")
class OemCodePage(WineRun):
    # The command text becomes code page 866's bytes (Zhe is 86h), and the console shows each
    # byte as its character there, so what was typed shows as typed; a redirected report keeps
    # the bytes.
    def test_a_single_byte_oem_code_page_shows_what_was_typed(self):
        locales, environment = oem_866_environment()
        self.addCleanup(shutil.rmtree, locales)
        self.write("\u0416.FAX", TO_ADOPT)
        shown, code = run_on_console(["-n", "/F=\u0416*.FAX"], self.dir, environment)
        self.assertEqual(code, 0)
        self.assertTrue(shown.startswith(lines(b"", " VESTRALO v0.01\u0441".encode(), b"",
                                               " Checking \u0416*.FAX".encode())), shown)
        redirected = subprocess.run([*launch(EXE), "-n", "/F=\u0416*.FAX"], cwd=self.dir,
                                    env=environment, capture_output=True, check=False)
        self.assertTrue(redirected.stdout.startswith(BANNER + lines(b" Checking \x86*.FAX")),
                        redirected.stdout)
        # Standard error shows the typed text as the report does, in UTF-8.
        unmatched = subprocess.run([*launch(EXE), "/F=\u0416*.ZZZ"], cwd=self.dir,
                                   env=environment, capture_output=True, check=False)
        self.assertEqual(unmatched.stderr, b"vestralo: " + host_form(self.dir)
                         + ": no file matches \u0416*.ZZZ\n".encode())


class ReadOnly(WineRun):
    def test_the_read_only_attribute_refuses_the_adoption(self):
        self.write("A.FAX", TO_ADOPT)
        helper("readonly", windows_path(self.dir / "A.FAX"))
        self.check(run_exe([], self.dir),
                   error_report(b" Checking *.fax", adopted_block(b"A.FAX"), 75),
                   b"vestralo: " + host_form(self.dir / "A.FAX")
                   + b": Path/File access error (error 75)\n", 75, {"A.FAX": TO_ADOPT})


class SeveralNames(WineRun):
    # A hard link planted under a fax name: rewriting it in place would change the file under
    # its other name too, so its adoption is refused as a read-only file's is.
    def test_a_file_with_two_names_is_not_rewritten(self):
        for words, tail in (([], b"2-D coded Fax, adopting"),
                            (["-n"], b"2-D coded Fax, would be adopted")):
            with self.subTest(words=words):
                self.fresh_dir()
                self.write("elsewhere/SYSTEM", TO_ADOPT)
                (self.dir / "fax").mkdir()
                os.link(self.dir / "elsewhere/SYSTEM", self.dir / "fax/A.FAX")
                self.check(run_exe(words, self.dir / "fax"),
                           error_report(b" Checking *.fax", block(b"A.FAX", b"", tail), 75),
                           b"vestralo: " + host_form(self.dir / "fax/A.FAX")
                           + b": Path/File access error (error 75): it has 2 names; copy it to "
                           b"give it one\n", 75,
                           {"elsewhere/SYSTEM": TO_ADOPT, "fax/A.FAX": TO_ADOPT}, str(words))


class Journal(WineRun):
    def test_run_then_undo_puts_the_files_back(self):
        self.write("FAX/A.FAX", TO_ADOPT)
        self.write("FAX/B.FAX", MARKED)
        fax = self.dir / "FAX"
        journal = self.dir / "journal.txt"
        before = self.snapshot()
        run = run_exe(["--journal", str(journal)], fax)
        self.assertEqual(run.out, report(b" Checking *.fax",
                                         adopted_block(b"A.FAX") + marked_block(b"B.FAX")))
        self.assertEqual((run.err, run.code), (b"", 0))
        self.assertEqual((fax / "A.FAX").read_bytes(), adopted(TO_ADOPT))
        self.assertEqual((fax / "B.FAX").read_bytes(), MARKED)

        restored = b"restored: " + host_form(fax / "A.FAX") + b"\r\n"
        undo = run_exe(["--undo", str(journal)], fax)
        self.assertEqual(undo.out, restored + b"1 restored, 0 already undone, 0 left alone\r\n")
        self.assertEqual((undo.err, undo.code), (b"", 0))
        after = self.snapshot()
        del after["journal.txt"]
        self.assertEqual(after, before)

        again = run_exe(["--undo", str(journal)], self.dir)
        self.assertEqual(again.out, b"already undone: " + host_form(fax / "A.FAX") + b"\r\n"
                         + b"0 restored, 1 already undone, 0 left alone\r\n")
        self.assertEqual(again.code, 0)

    # Wine reports a file's names as NumberOfLinks: a hard link planted at the journal's path
    # (say to a file of another user's) gets no byte from the run, and its undo refuses it too.
    def test_a_journal_with_a_second_name_is_refused(self):
        self.write("FAX/A.FAX", TO_ADOPT)
        self.write("victim.txt", b"")
        os.link(self.dir / "victim.txt", self.dir / "journal.txt")
        journal = str(self.dir / "journal.txt")
        says = b"the journal has more than one name (a hard link); copy it to give it one name"
        before = self.snapshot()
        run = run_exe(["--journal", journal], self.dir / "FAX")
        self.assertEqual(run.out, b"")
        self.assertIn(says + b"; no file was touched\n", run.err)
        self.assertEqual(run.code, 3)
        undo = run_exe(["--undo", journal], self.dir)
        self.assertIn(says + b"; nothing was touched\n", undo.err)
        self.assertEqual(undo.code, 3)
        self.assertEqual(self.snapshot(), before)

    # A journal written on the other kind of host names its files by paths that are not whole
    # here: its lines are named as that host's, not as damage, and nothing is touched.
    def test_a_line_of_the_other_kind_of_host_is_named_so(self):
        def line(body):
            return body + b" crc=%08X\n" % zlib.crc32(body)

        self.write("FAX/A.FAX", adopted(TO_ADOPT))
        self.write("journal.txt", b"vestralo-journal 3\n"
                   + line(b"adopt dev=1 ino=2 size=40 mtime=1400000000.000000000 "
                          b"bytes=13:78>04,15:78>02,16:78>00 path=/srv/fax/A.FAX")
                   + line(b"after dev=1 ino=2 mtime=1500000000.000000000"))
        before = self.snapshot()
        undo = run_exe(["--undo", str(self.dir / "journal.txt")], self.dir)
        self.assertEqual(undo.out, b"0 restored, 0 already undone, 0 left alone\r\n")
        for number in (b"2", b"3"):
            self.assertIn(b": line " + number + b" is from another kind of host and was not "
                          b"obeyed\n", undo.err)
        self.assertEqual(undo.code, 1)
        self.assertEqual(self.snapshot(), before)


class Recursive(WineRun):
    """A walk over a tree of the prefix's own drive C: (the temporary directory on Windows)
    prints, directory by directory, what runs started in each directory print."""

    def setUp(self):
        super().setUp()
        if NATIVE:
            self.root, self.windows_root = self.dir, str(self.dir)
        else:
            drive_c = Path(os.environ["WINEPREFIX"]) / "drive_c"
            self.root = Path(tempfile.mkdtemp(prefix="vw", dir=drive_c))
            self.addCleanup(shutil.rmtree, self.root)
            self.windows_root = "C:\\" + self.root.name

    def test_the_walk_equals_the_runs_started_in_each_directory(self):
        files = {"A.FAX": TO_ADOPT, "2026/JAN/B.FAX": TO_ADOPT, "2026/JAN/M.FAX": MARKED,
                 "Faxes of J\u00e4nner/C.FAX": TO_ADOPT,
                 "Long directory name/Long file name.fax": TO_ADOPT}
        for name, data in files.items():
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            (self.root / name).write_bytes(data)
        (self.root / "2026" / "FEB").mkdir()
        # Depth first, each directory before those in it, in byte order of the UTF-8 names.
        order = [Path()]
        order += sorted((path.relative_to(self.root) for path in self.root.rglob("*")
                         if path.is_dir()), key=lambda path: [part.encode() for part in path.parts])
        expected = BANNER
        for relative in order:
            here = run_exe(["-n", "-C", self.windows_root + "".join("\\" + part for part in
                                                                    relative.parts)], self.dir)
            self.assertEqual(here.code, 0, relative)
            summary, blocks = here.out[len(BANNER):].split(b"\r\n", 1)
            blocks = blocks[:-len(lines(b"", b"have fun"))]
            if not relative.parts:
                expected += summary + b"\r\n" + blocks
            elif blocks:
                path = b"".join(part.encode() + b"\\" for part in relative.parts)
                expected += lines(b"", summary.replace(b"*.fax", path + b"*.fax")) + blocks
        expected += lines(b"", b"have fun")
        before = {name: (self.root / name).read_bytes() for name in files}
        walk = run_exe(["-n", "-r", "-C", self.windows_root], self.dir)
        self.assertEqual((walk.out, walk.err, walk.code), (expected, b"", 0))
        self.assertIn(b" Checking Long directory name\\*.fax\r\n", walk.out)
        self.assertEqual({name: (self.root / name).read_bytes() for name in files}, before)
        adopt = run_exe(["-r", "-k", "-C", self.windows_root], self.dir)
        self.assertEqual((adopt.err, adopt.code), (b"", 0))
        self.assertEqual({name: (self.root / name).read_bytes() for name in files},
                         {name: data if data == MARKED else adopted(data)
                          for name, data in files.items()})


def run_under_wine():
    # One Wine server for every run, with Wine's own services started apart from the runs'
    # pipes: a server or a service that a run started would hold that run's standard output
    # open for seconds after the run ended.
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
             "stderr": subprocess.DEVNULL}
    wineserver = str(Path(WINE).with_name("wineserver"))
    server = subprocess.Popen([wineserver, "--foreground", "--persistent"], **quiet)
    try:
        subprocess.run([str(Path(WINE).with_name("wineboot"))], check=True, **quiet)
        return unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2, exit=False)
    finally:
        subprocess.run([wineserver, "--kill"], check=False, **quiet)
        server.wait()


def main():
    global WINE, EXE, HELPER
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    WINE = sys.argv[1]
    EXE, HELPER = (str(Path(path).resolve()) for path in sys.argv[2:4])
    if WINE == "-":
        result = unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2, exit=False)
    else:
        result = run_under_wine()
    sys.exit(not result.result.wasSuccessful())


if __name__ == "__main__":
    main()
