#!/usr/bin/env python3
"""Cases of the layer check, each on a small tree of its own: the clean tree passes, every kind of violation fails
and names the file, the line and both areas."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "check-layers.py")

LAYERS = """\
# bottom first
Runtime/Base
Platform/Stand
Runtime/Model
Runtime/Left Runtime/Right
Runtime/Left/Program
Tools/Maker
"""

CLEAN_TREE = {
    "Runtime/Base/Base.h": "#pragma once\n#include <cstdint>\n",
    "Runtime/Base/Base.cpp": '#include "Runtime/Base/Base.h"\n#include "Local.h"\n',
    "Runtime/Base/Local.h": "#pragma once\n",
    "Platform/Stand/Stand.h": '#include "Runtime/Base/Base.h"\n',
    "Runtime/Model/Model.h": '#include "Runtime/Base/Base.h"\n#include "Platform/Stand/Stand.h"\n',
    "Runtime/Model/CMakeLists.txt": 'orbel_area(Model DIR "${CMAKE_CURRENT_SOURCE_DIR}" DEPS Base)\n',
    "Runtime/Base/CMakeLists.txt": 'orbel_area(Base DIR "${CMAKE_CURRENT_SOURCE_DIR}")\n',
    "Runtime/Left/Left.cpp": '#include "Runtime/Model/Model.h"\n',
    "Runtime/Left/CMakeLists.txt": 'orbel_area(Left DIR "${CMAKE_CURRENT_SOURCE_DIR}"\n    DEPS Model Base)\n',
    "Runtime/Right/Right.h": '#include "../Model/Model.h"\n',
    # An area's folder listed as a level of its own sits above the areas it joins.
    "Runtime/Left/Program/main.cpp": '#include "Runtime/Right/Right.h"\n#include "Runtime/Left/Left.h"\n',
    # Tests are programs: they may use any area, and test support of any area.
    "Runtime/Model/Tests/Group/ModelTests.cpp": '#include "Runtime/Right/Right.h"\n#include "Tools/Maker/Maker.h"\n',
    "Runtime/Right/Tests/Support/Fixture.h": '#include "Runtime/Model/Tests/Support/Other.h"\n',
    "Tools/Maker/Maker.h": '#include "Runtime/Left/Left.h"\n#include "Runtime/Right/Right.h"\n',
}


class LayerCheckTest(unittest.TestCase):
    def run_checker(self, changes):
        with tempfile.TemporaryDirectory() as root:
            files = dict(CLEAN_TREE)
            files.update(changes)
            files.setdefault("scripts/layers.txt", LAYERS)
            for path, text in files.items():
                if text is None:
                    continue
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as stream:
                    stream.write(textwrap.dedent(text))
            result = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
            return result.returncode, result.stderr

    def test_clean_tree_passes(self):
        code, output = self.run_checker({})
        self.assertEqual(code, 0, output)
        self.assertEqual(output, "")

    def test_violations_fail_naming_file_line_and_areas(self):
        cases = {
            "upward include": (
                {"Runtime/Model/Model.cpp": '#include "Runtime/Base/Base.h"\n#include "Runtime/Left/Left.h"\n'},
                "Runtime/Model/Model.cpp:2: Runtime/Model includes Runtime/Left/Left.h of Runtime/Left, above it"),
            "same level": (
                {"Runtime/Left/Left.h": '#pragma once\n#include "Runtime/Right/Right.h"\n'},
                "Runtime/Left/Left.h:2: Runtime/Left includes Runtime/Right/Right.h of Runtime/Right, "
                "on the same level"),
            "relative path upward": (
                {"Runtime/Base/Up.h": '#include "../Model/Model.h"\n'},
                "Runtime/Base/Up.h:1: Runtime/Base includes Runtime/Model/Model.h of Runtime/Model, above it"),
            "area into its own program folder": (
                {"Runtime/Left/Uses.cpp": '#include "Program/main.cpp"\n'},
                "Runtime/Left/Uses.cpp:1: Runtime/Left includes Runtime/Left/Program/main.cpp of "
                "Runtime/Left/Program, above it"),
            "platform into the runtime above": (
                {"Platform/Stand/Stand.cpp": '  #  include <Runtime/Model/Model.h>\n'},
                "Platform/Stand/Stand.cpp:1: Platform/Stand includes Runtime/Model/Model.h of Runtime/Model, "
                "above it"),
            "library into test code": (
                {"Runtime/Right/Right.cpp": '#include "Runtime/Base/Tests/Support/Helper.h"\n'},
                "Runtime/Right/Right.cpp:1: Runtime/Right includes test code Runtime/Base/Tests/Support/Helper.h"),
            "unlisted area": (
                {"Runtime/Extra/Extra.h": "#pragma once\n"},
                "Runtime/Extra: area is not listed in the layer order"),
            "listed area without folder": (
                {"scripts/layers.txt": LAYERS + "Tools/Gone\n"},
                "Tools/Gone: listed in the layer order but no such folder"),
            "library linking an area above": (
                {"Runtime/Base/CMakeLists.txt": 'orbel_area(Base DIR "${CMAKE_CURRENT_SOURCE_DIR}" DEPS Model)\n'},
                "Runtime/Base/CMakeLists.txt:1: Runtime/Base (Base) links Model of Runtime/Model, above it"),
            "library linking a peer later": (
                {"Runtime/Right/CMakeLists.txt": 'orbel_area(Right DIR "${CMAKE_CURRENT_SOURCE_DIR}")\n\n'
                                                 "target_link_libraries(Right PUBLIC Left)\n"},
                "Runtime/Right/CMakeLists.txt:3: Runtime/Right (Right) links Left of Runtime/Left, "
                "on the same level"),
        }
        for name, (changes, expected) in cases.items():
            with self.subTest(name):
                code, output = self.run_checker(changes)
                self.assertEqual(code, 1, output)
                self.assertIn(expected + "\n", output)
                self.assertIn("layer check: 1 violation(s)", output)


if __name__ == "__main__":
    unittest.main()
