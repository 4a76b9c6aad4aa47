#!/usr/bin/env python3
"""The rules of scripts/package.py on small fixtures: the zip's texts name
the zip's own folders and nothing of a checkout's, README.txt's layout
covers the zip, CHANGES.txt begins with the release, every time stamp is
SOURCE_DATE_EPOCH (or the last commit's time), and the zip and SHA256SUMS
come out the same whatever the files' times and the order they were made
in.

  package_rules.py [unittest options]
"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import package  # noqa: E402
from package import PackageError  # noqa: E402

ALL_NAMES = [name for _, name in package.CONTENTS] + [
    "Examples/Quorven/example.nsi"]


def zip_text(text, name="Docs/Quorven/guide.md"):
    return package.zip_text(text, name, "9.8.7", ALL_NAMES)


class ZipTexts(unittest.TestCase):
    REWRITTEN = [
        ("    $ quorven run QUORVEN examples/instpage.ini --registry "
         "examples/example.reg\n",
         "    $ quorven run QUORVEN Examples/Quorven/instpage.ini --registry "
         "Examples/Quorven/example.reg\n"),
        ("with the list file:///.../examples/instpage.ini\n",
         "with the list file:///.../Examples/Quorven/instpage.ini\n"),
        ("    makensis -DPLUGIN_DIR=../dist/Plugins -DLIST_URL=x example.nsi\n",
         "    makensis -DLIST_URL=x example.nsi\n"),
        ("the macros of `include/Quorven.nsh`\n",
         "the macros of `Include/Quorven.nsh`\n"),
        ("before\n<!-- checkout -->\nIn a checkout:\n\n    build/host/quorven\n"
         "<!-- /checkout -->\nafter\n", "before\nafter\n"),
        # Already the zip's: left as it is.
        ("Plugins/x86-ansi/Quorven.dll, Examples/Quorven/example.nsi\n",
         "Plugins/x86-ansi/Quorven.dll, Examples/Quorven/example.nsi\n"),
        ("Quorven @VERSION@\n", "Quorven 9.8.7\n"),
    ]

    def test_rewritten_to_the_zips_paths(self):
        for source, wanted in self.REWRITTEN:
            with self.subTest(source=source):
                self.assertEqual(zip_text(source), wanted)

    # (text, what the refusal names)
    LEFT = [
        ("Run it:\n    build/host/quorven --help\n", "guide.md:2: build/"),
        ("one\ntwo\n    cmake --preset host\n", "guide.md:3: cmake --"),
        ("see tests/cli/cli_cases.py\n", "guide.md:1: tests/"),
        ("written by scripts/package\n", "guide.md:1: scripts/"),
        ("the DLLs in dist/Plugins\n", "guide.md:1: dist/"),
        ("makensis -DPLUGIN_DIR=x\n", "guide.md:1: -DPLUGIN_DIR"),
        # A block left open is not dropped, and its marker is refused.
        ("<!-- checkout -->\nIn a checkout\n", "guide.md:1: <!-- checkout -->"),
    ]

    def test_a_checkout_path_left_is_refused(self):
        for text, named in self.LEFT:
            with self.subTest(text=text):
                with self.assertRaises(PackageError) as refused:
                    zip_text(text)
                self.assertIn(named, str(refused.exception))

    def test_the_checkouts_own_texts_make_zip_texts(self):
        """The guides, README.txt and CHANGES.txt as they stand in the
        checkout pass, and README.txt's layout names every place."""
        for src, name in package.CONTENTS:
            if not name.endswith(package.TEXT_KINDS):
                continue
            with self.subTest(src=src):
                with open(os.path.join(ROOT, src)) as f:
                    text = zip_text(f.read(), name)
                self.assertNotIn("@VERSION@", text)
                self.assertNotIn("@LAYOUT@", text)
                if name.endswith("README.txt"):
                    for where, _ in package.LAYOUT:
                        self.assertIn(where, text)


class Layout(unittest.TestCase):
    def test_every_entry_under_a_line_and_no_line_empty(self):
        text = package.layout_text(ALL_NAMES)
        self.assertIn("Plugins/x86-ansi/Quorven.dll", text)
        cases = [
            (ALL_NAMES + ["Bin/tool.exe"], "Bin/tool.exe is in no line"),
            ([n for n in ALL_NAMES if not n.startswith("Include/")],
             "Include/Quorven.nsh names nothing"),
        ]
        for names, named in cases:
            with self.subTest(named=named):
                with self.assertRaises(PackageError) as refused:
                    package.layout_text(names)
                self.assertIn(named, str(refused.exception))


class Changes(unittest.TestCase):
    def test_the_newest_entry_is_the_release(self):
        package.newest_changes("Changes\n\n1.1.0\n-----\nx\n\n1.0.0\n", "1.1.0")
        for text, newest in [("Changes\n\n1.0.0\n-----\n", "1.0.0"),
                             ("Changes\n\nnothing yet\n", "None")]:
            with self.subTest(text=text):
                with self.assertRaises(PackageError) as refused:
                    package.newest_changes(text, "1.1.0")
                self.assertIn("newest entry is %s, not 1.1.0" % newest,
                              str(refused.exception))


def git(folder, *args, env=None):
    subprocess.run(["git", "-C", folder, "-c", "user.name=t",
                    "-c", "user.email=t@example.org"] + list(args),
                   check=True, env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class Times(unittest.TestCase):
    def test_source_date_epoch(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(package.source_date_epoch(
                folder, {"SOURCE_DATE_EPOCH": "1700000000"}), 1700000000)
            for environ, named in [({"SOURCE_DATE_EPOCH": "17e8"}, "'17e8'"),
                                   ({"SOURCE_DATE_EPOCH": ""}, "''"),
                                   ({}, "set SOURCE_DATE_EPOCH")]:
                with self.subTest(environ=environ):
                    with self.assertRaises(PackageError) as refused:
                        package.source_date_epoch(folder, environ)
                    self.assertIn(named, str(refused.exception))
            # In a git checkout: its last commit's time, not its author's.
            git(folder, "init", "-q")
            env = dict(os.environ, GIT_AUTHOR_DATE="@1600000000 +0000",
                       GIT_COMMITTER_DATE="@1650000000 +0200")
            git(folder, "commit", "-q", "--allow-empty", "-m", "one", env=env)
            self.assertEqual(package.source_date_epoch(folder, {}),
                             1650000000)
            # A source tree unpacked inside another repository has no
            # history of its own.
            inner = os.path.join(folder, "quorven-1.0.0")
            os.mkdir(inner)
            with self.assertRaises(PackageError) as refused:
                package.source_date_epoch(inner, {})
            self.assertIn("set SOURCE_DATE_EPOCH", str(refused.exception))

    def test_zip_date(self):
        cases = [(1650000001, (2022, 4, 15, 5, 20, 0)),   # UTC, even seconds
                 (0, (1980, 1, 1, 0, 0, 0)),              # the format's first
                 (315532800, (1980, 1, 1, 0, 0, 0))]
        for epoch, wanted in cases:
            with self.subTest(epoch=epoch):
                self.assertEqual(package.zip_date(epoch), wanted)


class SameBytes(unittest.TestCase):
    """A checkout in miniature: every file the zip takes, small."""

    def make_root(self, root, order):
        files = {src: b"%s\n" % name.encode()
                 for src, name in package.CONTENTS}
        files["CHANGES.txt"] = b"Changes\n\n9.8.7\n-----\n"
        files["docs/list-authors.md"] = b"Try examples/instpage.ini\n"
        files["examples/example.nsi"] = b"Name x\n"
        files["examples/instpage.ini"] = b"[COUNTER]\n"
        files["examples/example-setup.exe"] = b"MZ"
        for i, src in enumerate(sorted(files, reverse=order)):
            path = os.path.join(root, src)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(files[src])
            os.chmod(path, 0o600 if i % 2 else 0o755)
            os.utime(path, (1e9 + i * 77, 1e9 + i * 77) if order else None)

    def test_zip_and_sums_the_same_from_two_folders(self):
        made = []
        with tempfile.TemporaryDirectory() as tmp:
            for order in (False, True):
                root = os.path.join(tmp, "checkout%d" % order)
                self.make_root(root, order)
                out = os.path.join(root, "dist")
                zip_path = package.write_zip(root, out, "9.8.7", 1650000001)
                with open(zip_path, "rb") as f:
                    made.append(f.read())
                sums = package.write_sums(out)
                with open(sums) as f:
                    made.append(f.read())
                proc = subprocess.run(["sha256sum", "-c", "--strict",
                                       "--quiet", package.SUMS], cwd=out)
                self.assertEqual(proc.returncode, 0)
                # Run again, SHA256SUMS does not list itself.
                with open(package.write_sums(out)) as f:
                    self.assertEqual(f.read(), made[-1])
            self.assertEqual(made[0], made[2], "the zips differ")
            self.assertEqual(made[1], made[3], "SHA256SUMS differ")
            with zipfile.ZipFile(zip_path) as z:
                infos = z.infolist()
                names = [i.filename for i in infos]
                self.assertEqual(names, sorted(names))
                self.assertIn("Examples/Quorven/instpage.ini", names)
                self.assertNotIn("Examples/Quorven/example-setup.exe", names)
                self.assertEqual(z.read("Docs/Quorven/list-authors.md"),
                                 b"Try Examples/Quorven/instpage.ini\n")
                for info in infos:
                    self.assertEqual((info.date_time, info.create_system,
                                      info.external_attr >> 16),
                                     ((2022, 4, 15, 5, 20, 0), 3, 0o100644),
                                     info.filename)
            self.assertEqual(made[1].splitlines()[-1].split("  ")[1],
                             "Quorven-9.8.7.zip")
            self.assertEqual(len(made[1].splitlines()), 4)


if __name__ == "__main__":
    unittest.main()
