#!/usr/bin/env python3
"""Cases of the docs' size check, each on a small tree of its own: a tree within the limits passes, every kind of
file over its limit fails and is named, and build trees are not the tree's notes."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-docs.py")


def lines(count):
    return "".join(f"line {index}\n" for index in range(count))


WITHIN_LIMITS = {
    "README.md": lines(160),
    "docs/ARCHITECTURE.md": lines(320),
    "docs/making-a-game.md": lines(400),
    "Runtime/Area/README.md": lines(150),
    "Platform/Stand/README.md": lines(10),
    "cmake/README.md": lines(150),
}


class SizeCheckTest(unittest.TestCase):
    def run_checker(self, changes):
        with tempfile.TemporaryDirectory() as root:
            files = dict(WITHIN_LIMITS)
            files.update(changes)
            for path, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as stream:
                    stream.write(text)
            result = subprocess.run([sys.executable, CHECKER, "sizes", "--root", root], capture_output=True,
                                    text=True)
            return result.returncode, result.stderr

    def test_a_tree_within_the_limits_passes(self):
        code, output = self.run_checker({})
        self.assertEqual(code, 0, output)

    def test_every_file_over_its_limit_fails_and_is_named(self):
        cases = [
            ("README.md", 161, "README.md has 161 lines, more than 160"),
            ("docs/ARCHITECTURE.md", 321, "docs/ARCHITECTURE.md has 321 lines, more than 320"),
            ("docs/making-a-game.md", 401, "docs/making-a-game.md has 401 lines, more than 400"),
            ("Runtime/Area/README.md", 151, "Runtime/Area/README.md has 151 lines, more than 150"),
            ("Runtime/Area/Sub/README.md", 151, "Runtime/Area/Sub/README.md has 151 lines, more than 150"),
            ("bench/README.md", 200, "bench/README.md has 200 lines, more than 150"),
        ]
        for path, count, message in cases:
            with self.subTest(path=path):
                code, output = self.run_checker({path: lines(count)})
                self.assertEqual(code, 1, output)
                self.assertIn(message, output)

    def test_build_trees_are_not_notes(self):
        code, output = self.run_checker({"build/_deps/lib/README.md": lines(500),
                                         "build-asan/x/README.md": lines(500)})
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    unittest.main()
