"""The package against the built library: its documents are the tool's, parsed, a layout it writes reads back the
same, and its failures are quarn.Error.
QUARN_LIBRARY names the library and QUARN_INSPECT the tool to hold the documents against."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import quarn

_INSPECT = os.environ.get("QUARN_INSPECT")
_LAYOUT = """label: gpt
start=2048, size=4096, type=C12A7328-F81F-11D2-BA4B-00A0C93EC93B, name="EFI"
start=6144, size=8192, type=0FC63DAF-8483-4772-8E79-3D69D8477DE4, name="Äpfel ü"
"""


@unittest.skipUnless(shutil.which("sfdisk") and _INSPECT, "needs sfdisk and QUARN_INSPECT")
class Documents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.image = os.path.join(cls.folder.name, "Ωmega disk.img")
        with open(cls.image, "wb") as image:
            image.truncate(16 * 1024 * 1024)
        subprocess.run(["sfdisk", "--quiet", cls.image], input=_LAYOUT.encode("utf-8"), check=True)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def tool_document(self, *options):
        output = subprocess.run([_INSPECT, *options, self.image], stdout=subprocess.PIPE, check=False).stdout
        return json.loads(output)

    def test_documents_are_the_tools(self):
        cases = [
            (lambda: quarn.read_layout(self.image), ["--json"]),
            (lambda: quarn.read_layout(self.image, probe=False), ["--json", "--no-probe"]),
            (lambda: quarn.check_layout(self.image), ["--check", "--json"]),
        ]
        for read, options in cases:
            with self.subTest(options=options):
                self.assertEqual(read(), self.tool_document(*options))

    def test_partition_names_come_as_text(self):
        names = [extent.get("gpt_name") for extent in quarn.read_layout(self.image)["gpt"]["extents"]
                 if extent["kind"] == "partition"]
        self.assertEqual(names, ["EFI", "Äpfel ü"])


# The library's code of a refused write.
_REFUSED = -4
_OVERLAP = """label: gpt
start=2048, size=8192, type=L
start=6144, size=4096, type=L
"""
# The writer takes an entry of type 0, but the layout check finds the result in error.
_TYPE_ZERO = """label: dos
start=2048, size=4096, type=0
"""


def _partitions(document):
    """What a restore carries over of each GPT partition."""
    keys = ("entry", "start", "length", "gpt_type", "gpt_id", "gpt_name", "gpt_flags")
    return [{key: extent.get(key) for key in keys} for extent in document["gpt"]["extents"]
            if extent["kind"] == "partition"]


@unittest.skipUnless(shutil.which("sfdisk"), "needs sfdisk")
class Writing(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.source = self.blank("source.img")
        subprocess.run(["sfdisk", "--quiet", self.source], input=_LAYOUT.encode("utf-8"), check=True)
        self.target = self.blank("Äpfel target.img")

    def blank(self, name):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as image:
            image.truncate(16 * 1024 * 1024)
        return path

    def test_a_dumped_layout_reads_back_the_same(self):
        dumped = subprocess.run(["sfdisk", "--dump", self.source], stdout=subprocess.PIPE, check=True).stdout
        cases = [("document", quarn.read_layout(self.source, probe=False)), ("sfdisk dump", dumped.decode("utf-8"))]
        expected = _partitions(quarn.read_layout(self.source, probe=False))
        for form, layout in cases:
            with self.subTest(form=form):
                quarn.write_layout(self.target, layout)
                self.assertEqual(_partitions(quarn.read_layout(self.target, probe=False)), expected)

    def test_new_guids_keep_the_partitions_places(self):
        quarn.write_layout(self.target, quarn.read_layout(self.source, probe=False), new_guids=True)
        written = _partitions(quarn.read_layout(self.target, probe=False))
        source = _partitions(quarn.read_layout(self.source, probe=False))
        self.assertEqual([(p["start"], p["length"]) for p in written], [(p["start"], p["length"]) for p in source])
        self.assertTrue(all(w["gpt_id"] != s["gpt_id"] for w, s in zip(written, source)))

    def test_a_dry_run_leaves_the_target_unchanged(self):
        quarn.write_layout(self.target, quarn.read_layout(self.source, probe=False), dry_run=True)
        with open(self.target, "rb") as image:
            self.assertEqual(image.read().count(0), 16 * 1024 * 1024)

    def test_a_refusal_says_why_with_the_findings_that_refuse(self):
        cases = [
            (_OVERLAP, r"^the layout is refused: partition 2 .*overlaps partition 1"),
            (_TYPE_ZERO, r"^error: mbr-entry-type-zero: .*\(blocks 2048 to 6143\)\n"
                         r"the layout check finds an error in the result"),
        ]
        for layout, message in cases:
            with self.subTest(layout=layout.splitlines()[1]):
                with self.assertRaises(quarn.Error) as raised:
                    quarn.write_layout(self.target, layout)
                self.assertEqual(raised.exception.errno, _REFUSED)
                self.assertRegex(raised.exception.strerror, message)
                self.assertEqual(raised.exception.filename, self.target)


class Failures(unittest.TestCase):
    def test_a_missing_image_raises_quarn_error_with_the_code(self):
        with self.assertRaises(quarn.Error) as raised:
            quarn.read_layout("/nonexistent/disk.img")
        self.assertIsInstance(raised.exception, OSError)
        # The system layer's code of a path that is not there.
        self.assertEqual(raised.exception.errno, 3)
        self.assertIn("/nonexistent/disk.img", raised.exception.strerror)
        self.assertEqual(raised.exception.filename, "/nonexistent/disk.img")

    def test_the_check_raises_as_well(self):
        with self.assertRaises(quarn.Error):
            quarn.check_layout("/nonexistent/disk.img")

    def test_version_is_the_librarys(self):
        self.assertRegex(quarn.version(), r"^\d+\.\d+\.\d+$")


def _has_pip():
    return subprocess.run([sys.executable, "-m", "pip", "--version"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False).returncode == 0


@unittest.skipUnless(_has_pip(), "needs pip")
class Installing(unittest.TestCase):
    def test_pip_installs_the_package_offline(self):
        source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        with tempfile.TemporaryDirectory() as target:
            subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index", "--target", target,
                            source], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            installed = subprocess.run([sys.executable, "-c", "import quarn; print(quarn.__file__, quarn.version())"],
                                       env=dict(os.environ, PYTHONPATH=target), cwd=target, stdout=subprocess.PIPE,
                                       check=True).stdout.decode("utf-8").split()
            self.assertEqual(os.path.dirname(installed[0]), os.path.join(target, "quarn"))
            self.assertEqual(installed[1], quarn.version())


if __name__ == "__main__":
    unittest.main()
