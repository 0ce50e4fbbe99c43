#!/usr/bin/env python3
"""Where a program's threads were when they were not running, from `perf script` of a
`perf record -e sched:sched_switch -a` of one run: the thread-seconds asleep (waiting for work:
the program's own serial parts and idle workers) and those preempted by other processes (the
machine's load), besides the span of the run and the thread count.
Usage: perf script -i DATA | offcpu.py COMM"""
import collections
import re
import sys

PATTERN = re.compile(r"\s([\d.]+):\s+sched:sched_switch:\s+prev_comm=(\S+) prev_pid=(\d+) prev_prio=\d+ "
                     r"prev_state=(\S+) ==> next_comm=(\S+) next_pid=(\d+)")


def main():
    comm = sys.argv[1]
    out, off, seen = {}, collections.Counter(), set()
    first = last = None
    for line in sys.stdin:
        m = PATTERN.search(line)
        if not m:
            continue
        t = float(m.group(1))
        prev_comm, prev_pid, state, next_comm, next_pid = m.group(2), int(m.group(3)), m.group(4), m.group(5), int(m.group(6))
        if prev_comm == comm:
            seen.add(prev_pid)
            out[prev_pid] = (t, "preempted" if state.startswith("R") else "asleep")
            first = t if first is None else first
            last = t
        if next_comm == comm and next_pid in out:
            t0, why = out.pop(next_pid)
            off[why] += t - t0
    if first is None:
        print("no switch of", comm)
        return
    print(f"span {last - first:.2f} s, threads {len(seen)}, asleep {off['asleep']:.2f} thread-s, "
          f"preempted {off['preempted']:.2f} thread-s")


if __name__ == "__main__":
    main()
