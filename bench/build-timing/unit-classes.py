#!/usr/bin/env python3
"""Summed step time of a build folder's ninja log, per class of step.

Usage: bench/build-timing/unit-classes.py <build folder> [<build folder> ...]

Classes: library units (objects of libraries and programs), test units (objects of test programs,
their path sources included), compiled headers, and everything else (links, archives, generated
files). A target counts as a test program when one of its units uses the test programs' compiled
header, or, with that header off, when its name ends in "_tests". Only the last entry of each
output in the log counts, as ninja itself does. Run on a cold build (CCACHE_DISABLE=1, a fresh
folder), so that the log holds compile times, not cache hits.
"""
import json
import os
import re
import sys

TARGET_DIR = re.compile(r"CMakeFiles/([^/]+)\.dir/")


def classify(folder):
    with open(os.path.join(folder, "compile_commands.json")) as f:
        commands = json.load(f)
    test_targets = set()
    objects = set()
    for entry in commands:
        out = re.search(r"-o (\S+)", entry["command"])
        if not out:
            continue
        objects.add(out.group(1))
        m = TARGET_DIR.search(out.group(1))
        if m and ("orvan_test_pch.dir/cmake_pch.hxx" in entry["command"] or m.group(1).endswith("_tests")):
            test_targets.add(m.group(1))
    last = {}
    with open(os.path.join(folder, ".ninja_log")) as f:
        next(f)
        for line in f:
            start, end, _, output, _ = line.rstrip("\n").split("\t")
            last[output] = (int(end) - int(start)) / 1000
    sums = {"library units": [0, 0.0], "test units": [0, 0.0], "compiled headers": [0, 0.0], "other steps": [0, 0.0]}
    for output, seconds in last.items():
        if output.endswith(".gch"):
            cls = "compiled headers"
        elif output in objects:
            m = TARGET_DIR.search(output)
            cls = "test units" if m and m.group(1) in test_targets else "library units"
        else:
            cls = "other steps"
        sums[cls][0] += 1
        sums[cls][1] += seconds
    return sums


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip().splitlines()[2])
    print("| folder | class | steps | seconds summed |")
    print("| --- | --- | --- | --- |")
    for folder in sys.argv[1:]:
        total = 0.0
        for cls, (count, seconds) in classify(folder).items():
            print(f"| {folder} | {cls} | {count} | {seconds:.1f} |")
            total += seconds
        print(f"| {folder} | all | | {total:.1f} |")


if __name__ == "__main__":
    main()
