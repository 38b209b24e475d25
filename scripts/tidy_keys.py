#!/usr/bin/env python3
"""Cache keys of clang-tidy results (scripts/lint-cpp.sh).

Usage: tidy_keys.py COMPILE_COMMANDS ROOT BUILD TOOL OUT
Chooses the project's own sources (each .cpp under ROOT/src once: the host's main.cpp is compiled
into two programs with the same flags), writes their entries to OUT as a compilation database and
prints "key file" per source. A key covers what decides clang-tidy's verdict on the file: TOOL's
content (version, arguments, package list), the compile command with ROOT and BUILD taken out, the
.clang-tidy files that apply, and the content of the file and of every header inside ROOT or BUILD
it reaches through its include paths.
"""
import hashlib
import json
import os
import re
import shlex
import sys

INCLUDE = re.compile(rb'^[ \t]*#[ \t]*(?:include|include_next|import)[ \t]*([<"])([^>"\n]+)[>"]', re.M)


class Clone:
    """The checkout and build folders, whose names differ from one clone to the next."""

    def __init__(self, root, build):
        self.root = os.path.normpath(root)
        self.build = os.path.normpath(build)
        self._digests = {}

    def local(self, path):
        """The path with the clone's folders taken out, or None outside them."""
        # The build folder first: it usually sits inside the checkout.
        for folder, name in ((self.build, "<build>"), (self.root, "<root>")):
            if path == folder or path.startswith(folder + "/"):
                return name + path[len(folder):]
        return None

    def normalise(self, text):
        return text.replace(self.build, "<build>").replace(self.root, "<root>")

    def digest(self, path):
        if path not in self._digests:
            with open(path, "rb") as f:
                self._digests[path] = hashlib.sha256(f.read()).hexdigest()
        return self._digests[path]


def include_dirs(entry, clone):
    """The -I, -iquote and -isystem folders of a compile command that lie inside the clone."""
    args = arguments(entry)
    dirs = []
    for i, a in enumerate(args):
        value = None
        if a in ("-I", "-isystem", "-iquote") and i + 1 < len(args):
            value = args[i + 1]
        elif a.startswith("-I") and len(a) > 2:
            value = a[2:]
        if value is None:
            continue
        value = os.path.normpath(os.path.join(entry["directory"], value))
        if clone.local(value) is not None:
            dirs.append(value)
    return dirs


def project_headers(source, dirs, clone):
    """Headers inside the clone that the source reaches, conditional includes too (a superset is
    safe). A header found nowhere inside comes from a Debian package, covered by the package list."""
    seen, todo = set(), [source]
    while todo:
        path = todo.pop()
        with open(path, "rb") as f:
            text = f.read()
        for kind, name in INCLUDE.findall(text):
            name = name.decode(errors="replace")
            for d in ([os.path.dirname(path)] if kind == b'"' else []) + dirs:
                candidate = os.path.normpath(os.path.join(d, name))
                if os.path.isfile(candidate):
                    if candidate not in seen and clone.local(candidate) is not None:
                        seen.add(candidate)
                        todo.append(candidate)
                    break
    return sorted(seen)


def arguments(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def cache_key(entry, clone, common):
    """The key of one compilation database entry; common covers the tool and the system."""
    file = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    h = hashlib.sha256()
    h.update(b"zefra-clang-tidy-1\0" + common + b"\0")
    h.update(clone.normalise(json.dumps([entry["directory"], arguments(entry)])).encode() + b"\0")
    # The .clang-tidy files clang-tidy reads for this file: the checkout's and any below it.
    folder = os.path.dirname(file)
    while clone.local(folder) is not None:
        config = os.path.join(folder, ".clang-tidy")
        if os.path.isfile(config):
            h.update(f"{clone.local(config)} {clone.digest(config)}\0".encode())
        if folder in (clone.root, clone.build):
            break
        folder = os.path.dirname(folder)
    for path in [file] + project_headers(file, include_dirs(entry, clone), clone):
        h.update(f"{clone.local(path)} {clone.digest(path)}\0".encode())
    return h.hexdigest()


def own_sources(entries, root):
    src = os.path.normpath(root) + "/src/"
    chosen = {}
    for e in entries:
        if e["file"].startswith(src) and e["file"].endswith(".cpp"):
            chosen.setdefault(e["file"], e)
    return chosen


def main(argv):
    db, root, build, tool, out = argv[1:6]
    with open(db) as f:
        chosen = own_sources(json.load(f), root)
    with open(out, "w") as f:
        json.dump(list(chosen.values()), f, indent=1)
    with open(tool, "rb") as f:
        common = hashlib.sha256(f.read()).hexdigest().encode()
    clone = Clone(root, build)
    for file, entry in sorted(chosen.items()):
        print(cache_key(entry, clone, common), file)


if __name__ == "__main__":
    main(sys.argv)
