#!/usr/bin/env python3
"""Tests of the clang-tidy cache keys: a key follows every input of the verdict and nothing tied
to the clone's folder. Run: python3 scripts/tidy_keys_test.py"""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tidy_keys  # noqa: E402

FILES = {
    ".clang-tidy": "Checks: '-*,bugprone-*'\n",
    "src/bridge/bridge.cpp": '#include "bridge.h"\n#include <common/json.h>\n#include <vector>\n',
    "src/bridge/bridge.h": '#pragma once\n#include "log.h"\n',
    "src/bridge/log.h": "#pragma once\nint log();\n",
    "src/bridge/unused.h": "#pragma once\n",
    "src/common/json.h": "#pragma once\n#ifdef X\n#  include \"common/extra.h\"\n#endif\n",
    "src/common/extra.h": "#pragma once\n",
    "src/host/main.cpp": "int main() {}\n",
    "build/gen/moc_x.cpp": "int x;\n",
}


def entry(root, build, file, flags="-O2"):
    return {
        "directory": build,
        "command": f"/usr/bin/c++ -I{root}/src -isystem /usr/include/qt6 {flags} "
                   f"-o obj.o -c {root}/{file}",
        "file": f"{root}/{file}",
    }


class TidyKeys(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def clone(self, name):
        root = os.path.join(self.tmp, name)
        for path, text in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    def key(self, root, file="src/bridge/bridge.cpp", flags="-O2", common=b"tool"):
        build = os.path.join(root, "build")
        clone = tidy_keys.Clone(root, build)
        return tidy_keys.cache_key(entry(root, build, file, flags), clone, common)

    def write(self, root, path, text):
        with open(os.path.join(root, path), "w") as f:
            f.write(text)

    def test_same_sources_in_another_folder_share_the_key(self):
        a = self.clone("ci-1/zefra")
        b = self.clone("elsewhere/deeper/repo")
        self.assertEqual(self.key(a), self.key(b))
        self.assertEqual(self.key(a, "src/host/main.cpp"), self.key(b, "src/host/main.cpp"))

    def test_every_input_of_the_verdict_changes_the_key(self):
        cases = [
            ("the file", lambda r: self.write(r, "src/bridge/bridge.cpp", "int y;\n"), {}),
            ("a quoted include", lambda r: self.write(r, "src/bridge/bridge.h", "#pragma once\n"), {}),
            ("an include of an include", lambda r: self.write(r, "src/bridge/log.h", "int log2();\n"), {}),
            ("an include through -I", lambda r: self.write(r, "src/common/json.h", "#pragma once\n"), {}),
            ("a conditional include", lambda r: self.write(r, "src/common/extra.h", "int e;\n"), {}),
            (".clang-tidy", lambda r: self.write(r, ".clang-tidy", "Checks: '-*'\n"), {}),
            ("a .clang-tidy below the root", lambda r: self.write(r, "src/.clang-tidy", "Checks: '-*'\n"), {}),
            ("the compile flags", lambda r: None, {"flags": "-O2 -DX"}),
            ("the tool and system", lambda r: None, {"common": b"tool 2"}),
        ]
        for name, change, args in cases:
            with self.subTest(name):
                root = self.clone(name.replace(" ", "_"))
                before = self.key(root)
                change(root)
                self.assertNotEqual(before, self.key(root, **args))

    def test_what_the_file_does_not_reach_leaves_the_key(self):
        root = self.clone("z")
        before = self.key(root)
        self.write(root, "src/bridge/unused.h", "int unused;\n")
        self.write(root, "src/host/main.cpp", "int main() { return 1; }\n")
        self.assertEqual(before, self.key(root))

    def test_own_sources_once_and_never_generated_ones(self):
        root = self.clone("s")
        build = os.path.join(root, "build")
        entries = [
            entry(root, build, "src/host/main.cpp"),
            entry(root, build, "src/host/main.cpp", "-O2 -DOTHER_PROGRAM"),
            entry(root, build, "src/bridge/bridge.cpp"),
            entry(root, build, "build/gen/moc_x.cpp"),
        ]
        chosen = tidy_keys.own_sources(entries, root)
        self.assertEqual(sorted(chosen), [f"{root}/src/bridge/bridge.cpp", f"{root}/src/host/main.cpp"])
        self.assertNotIn("OTHER_PROGRAM", chosen[f"{root}/src/host/main.cpp"]["command"])


if __name__ == "__main__":
    unittest.main(verbosity=1)
