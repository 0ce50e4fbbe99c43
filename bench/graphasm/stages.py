#!/usr/bin/env python3
"""Per-K stage times (seconds) read from a graphasm log (graphasm.log of graphasm-driver, or the
stderr of graphasm-bin). Usage: stages.py <log> [<log> ...]; one Markdown table per log."""
import re
import sys

STAGES = [
    ("pass 1 (count)", r"\[passe 1 en ([^\]]+)\]"),
    ("pass 2 (index)", r"\[passe 2 en (\S+) sur"),
    ("early tips", r"early tip clipper done in (\S+)"),
    ("paths", r"unbranching paths extracted \(in (\S+)\)"),
    ("graph build", r"vertices, \d+ edges \(built in (\S+)\)"),
    ("coverage", r"Coverage filled for \d+ edges \(in (\S+)\)"),
    ("gap closer (early)", r"\[gap closer precoce\] Closing short gaps complete: .*\(in (\S+)\)"),
    ("tips", r"\[prof K=\d+\] tips=(\S+)ms"),
    ("bulges", r"\[prof K=\d+\] tips=\S+ bulges=(\S+)ms"),
    ("simplification", r"Edges after main simplification: \d+ \(in (\S+) ;"),
    ("gap closer (late)", r"\[gap closer tardif\] Closing short gaps complete: .*\(in (\S+)\)"),
    ("mismatch correction", r"fin de Mismatch Correction, in (\S+)\)"),
    ("K total", r"\[K=\d+ timing\] total=(\S+)"),
]


def seconds(text, ms=False):
    text = text.rstrip(")").strip()
    if ms:
        return float(text) / 1000
    m = re.fullmatch(r"([0-9.]+)(ns|µs|us|ms|s|m)", text)
    if not m:
        m2 = re.fullmatch(r"(\d+)m([0-9.]+)s", text)
        return int(m2.group(1)) * 60 + float(m2.group(2)) if m2 else float("nan")
    v, u = float(m.group(1)), m.group(2)
    return v * {"ns": 1e-9, "µs": 1e-6, "us": 1e-6, "ms": 1e-3, "s": 1, "m": 60}[u]


for path in sys.argv[1:]:
    per_k, k = {}, None
    for line in open(path, encoding="utf-8", errors="replace"):
        m = re.match(r"=== K=(\d+) ===", line)
        if m:
            k = int(m.group(1))
            per_k[k] = {}
            continue
        if k is None:
            continue
        for name, pat in STAGES:
            m = re.search(pat, line)
            if m and name not in per_k[k]:
                per_k[k][name] = seconds(m.group(1), ms=name in ("tips", "bulges"))
    ks = sorted(per_k)
    print(f"{path}\n\n| stage | " + " | ".join(f"K={x}" for x in ks) + " |")
    print("| --- |" + " --- |" * len(ks))
    for name, _ in STAGES:
        cells = [f"{per_k[x][name]:.1f}" if name in per_k[x] else "-" for x in ks]
        print(f"| {name} | " + " | ".join(cells) + " |")
    print()
