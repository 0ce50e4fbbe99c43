#!/usr/bin/env python3
"""Runs a command and samples the memory footprint of its process tree: resident memory plus the
tree's anonymous memory files (graphasm's memory store), whether mapped or not. The files' pages
are not in the resident figure until mapped, and those mapped are in it as shared memory, so the
footprint is the resident memory less the shared part, plus the larger of the shared part and the
files' own pages (each file once, by inode).

Prints, after the command has ended: its exit code, wall seconds, and the peaks (MiB) of the
footprint, of the resident memory and of the memory files, each its own highest sample (every
0.1 s by default). --trace writes every sample: seconds, footprint, resident, memory files (KiB).

Usage: footprint.py [--every SECONDS] [--trace FILE] -- command args..."""
import os
import subprocess
import sys
import time


def kib(status, name):
    for line in status.splitlines():
        if line.startswith(name + ":"):
            return int(line.split()[1])
    return 0


def children(pid):
    out = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                out += [int(p) for p in f.read().split()]
    except OSError:
        pass
    return out


def sample(root):
    tree, todo = [], [root]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo += children(p)
    rss = shmem = 0
    files = {}
    for p in tree:
        try:
            with open("/proc/%d/status" % p) as f:
                status = f.read()
        except OSError:
            continue
        rss += kib(status, "VmRSS")
        shmem += kib(status, "RssShmem")
        try:
            fds = os.listdir("/proc/%d/fd" % p)
        except OSError:
            continue
        for fd in fds:
            path = "/proc/%d/fd/%s" % (p, fd)
            try:
                if not os.readlink(path).startswith("/memfd:"):
                    continue
                st = os.stat(path)
            except OSError:
                continue
            files[(st.st_dev, st.st_ino)] = st.st_blocks // 2
    memfd = sum(files.values())
    return rss - shmem + max(shmem, memfd), rss, memfd


def main():
    args = sys.argv[1:]
    every, trace = 0.1, None
    while args and args[0] != "--":
        if args[0] == "--every":
            every = float(args[1])
        elif args[0] == "--trace":
            trace = open(args[1], "w")
        else:
            sys.exit(__doc__)
        args = args[2:]
    command = args[1:]
    if not command:
        sys.exit(__doc__)
    start = time.time()
    child = subprocess.Popen(command)
    peak = [0, 0, 0]
    while child.poll() is None:
        s = sample(child.pid)
        peak = [max(a, b) for a, b in zip(peak, s)]
        if trace:
            trace.write("%.1f %d %d %d\n" % (time.time() - start, *s))
        time.sleep(every)
    wall = time.time() - start
    print("exit=%d wall=%.1f s footprint=%d MiB resident=%d MiB memory_files=%d MiB"
          % (child.returncode, wall, peak[0] // 1024, peak[1] // 1024, peak[2] // 1024))
    sys.exit(child.returncode)


main()
