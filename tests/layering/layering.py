#!/usr/bin/env python3
"""Checks the layering of the source folders: no folder includes a header of
a folder above it, and no two units (a header and its sources) include each
other, directly or round a longer loop. Prints each breach; exit status 1
when there is one. Usage: layering.py SOURCE_DIR"""
import os
import re
import sys

# From the bottom up; a folder may include its own headers and those of the
# folders before it in its list.
LAYERS = [
    ["text", "path", "host", "engine", "enginesession", "jvmcore", "serverprotocol", "engineserver",
     "jvmengine", "verdict/host", "verdict/result",
     "verdict/readers", "verdict/check", "verdict/outputs", "verdict/batch",
     "verdict/service", "verdict/cli"],
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The layered folder a file under src/ belongs to, or None."""
    for layer in LAYERS:
        for folder in sorted(layer, key=len, reverse=True):
            if path.startswith(folder + "/"):
                return layer, folder
    return None, None


def unit_of(path):
    """A unit's name: its folder and file name without host suffix or extension."""
    folder, name = os.path.split(path)
    name = re.sub(r"\.(h|cpp)$", "", name)
    name = re.sub(r"-(posix|win32)$", "", name)
    return folder + "/" + name


def main():
    src = os.path.join(sys.argv[1], "src")
    breaches = []
    edges = {}
    for root, _, files in os.walk(src):
        for f in files:
            if not (f.endswith(".h") or f.endswith(".cpp")) or f.endswith("_test.cpp"):
                continue
            path = os.path.relpath(os.path.join(root, f), src)
            layer, folder = folder_of(path)
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
                includes = INCLUDE.findall(text.read())
            for included in includes:
                their_layer, theirs = folder_of(included)
                if layer is not None and their_layer is layer:
                    if layer.index(theirs) > layer.index(folder):
                        breaches.append(f"{path} includes {included}, a folder above its own")
                if unit_of(included) != unit_of(path):
                    edges.setdefault(unit_of(path), set()).add(unit_of(included))

    # Units in a loop of includes.
    def reaches(start):
        seen, todo = set(), [start]
        while todo:
            for nxt in edges.get(todo.pop(), ()):
                if nxt not in seen:
                    seen.add(nxt)
                    todo.append(nxt)
        return seen

    for unit in sorted(edges):
        if unit in reaches(unit):
            breaches.append(f"{unit} includes, through others, itself")
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
