#!/usr/bin/env bash
# The demo's ten-stage chain timed stage by stage: scripts/make-bundle sets up the bundle from a
# release build, then orvan-engine runs "orvan_ready" on the demo read pair and on the kaptive
# very_poor_match assembly (THREADS, default 2) and the stage records of the run give each
# stage's wall time. Prints a Markdown table (seconds per stage for each sample, the share of
# the sample's time, the dominant stage) and the whole run's wall time.
# Usage: bench/engine/run-ready-chain.sh [build folder]   (default: build)
# Environment: THREADS (2); READS (a folder with reads_1.fq.gz and reads_2.fq.gz, such as the 5 Mb
# isolate's reads of bench/graphasm/kaptive_reads.py: the chain then runs on that one read pair
# alone, sample "isolate_reads", instead of the two demo samples).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
threads="${THREADS:-2}"
work="$(mktemp -d)"
trap 'rm -rf "$work" "$work.pack"' EXIT

"$here/scripts/make-bundle" "$build/bin" "$work/bundle" > "$work/make-bundle.txt"
if grep -q '^WAITING ' "$work/make-bundle.txt"; then
  grep '^WAITING ' "$work/make-bundle.txt" >&2
  echo "run-ready-chain: the chain waits for the programs or databases above" >&2
  exit 1
fi
engine="$work/bundle/bin/orvan-engine"
"$engine" bundle-config "$work/bundle" > "$work/config.json"
mkdir -p "$work/runs"
# The assembly under its contigs' node names (the annotation program's 37-byte limit), as the demo.
"$build/bin/molbench" replace -p '^(NODE_[0-9]+)_.*$' -r '${1}' \
  "$here/data/kaptive/usr/share/doc/kaptive/examples/very_poor_match.fasta.gz" -o "$work/very_poor_match.fasta.gz"
python3 - "$work/config.json" "$work/runs" "$threads" "$work" "${READS:-}" > "$work/request.json" <<'PY'
import json, os, sys
config, runs, threads, work, isolate = sys.argv[1:]
config = json.load(open(config))
reads = "/usr/share/unicycler-data/sample_data/short_reads_"
samples = [
    {"sample_id": "demo_reads", "input_kind": "fastq_paired", "files": [reads + "1.fastq.gz", reads + "2.fastq.gz"]},
    {"sample_id": "very_poor_match", "input_kind": "fasta", "files": [work + "/very_poor_match.fasta.gz"]}]
if isolate:
    samples = [{"sample_id": "isolate_reads", "input_kind": "fastq_paired",
                "files": [os.path.join(isolate, "reads_1.fq.gz"), os.path.join(isolate, "reads_2.fq.gz")]}]
print(json.dumps({
    "request_version": "1.0.0", "batch_name": "bench", "profile": "orvan_ready", "context": "isolate",
    "expected_species": None, "threads": int(threads), "memory_gib": 12, "allow_taxsorter_skip": False,
    "readscrub_min_length": None, "allow_mixed_sample": False, "output_parent": runs,
    "samples": samples,
    "tools": config["tools"], "amr_database": config["amr_database"], "ready_pipeline": config["ready_pipeline"]}))
PY
start=$(date +%s.%N)
"$engine" run "$work/request.json" > "$work/run.json" || true
end=$(date +%s.%N)
python3 - "$work/run.json" "$start" "$end" "$threads" <<'PY'
import datetime, json, sys
run = json.load(open(sys.argv[1]))
wall = float(sys.argv[3]) - float(sys.argv[2])

def when(text):
    # The engine writes up to nanoseconds before the offset; the standard library reads microseconds.
    body, zone = text[:-6], text[-6:]
    head, _, frac = body.partition(".")
    return datetime.datetime.fromisoformat(head + "." + frac[:6].ljust(6, "0") + zone)

samples, order = {}, []
for s in run["stages"]:
    seconds = (when(s["finished_at"]) - when(s["started_at"])).total_seconds()
    if s["sample_id"] not in samples:
        samples[s["sample_id"]] = {}
        order.append(s["sample_id"])
    samples[s["sample_id"]][s["name"]] = (seconds, s["status"])
names = []
for sample in order:
    for name in samples[sample]:
        if name not in names:
            names.append(name)
print("run status: %s; %d threads; whole run %.1f s (wall, engine included)\n" % (run["status"], int(sys.argv[4]), wall))
print("| stage | " + " | ".join(order) + " |")
print("| --- |" + " ---: |" * len(order))
for name in names:
    cells = []
    for sample in order:
        if name not in samples[sample]:
            cells.append("")
            continue
        seconds, status = samples[sample][name]
        total = sum(v[0] for v in samples[sample].values())
        cells.append("%.2f s (%.0f %%)%s" % (seconds, 100 * seconds / total, "" if status == "completed" else " " + status))
    print("| %s | %s |" % (name, " | ".join(cells)))
print("| all stages | " + " | ".join("%.1f s" % sum(v[0] for v in samples[s].values()) for s in order) + " |")
for sample in order:
    name, (seconds, _) = max(samples[sample].items(), key=lambda kv: kv[1][0])
    print("\n%s: dominant stage %s, %.1f s" % (sample, name, seconds), end="")
print()
PY
