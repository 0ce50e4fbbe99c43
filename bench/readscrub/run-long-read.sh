#!/usr/bin/env bash
# readscrub on one long read (the per-cycle statistics grow with the longest read): a single read
# of 1 Mb and one of 10 Mb (random bases and qualities, made here), run as the engine runs the
# trimmer (cleaned reads, JSON and HTML reports): wall time, peak memory, bytes of peak memory per
# base, and the JSON report's size. LENGTHS sets the read lengths (default "1000000 10000000").
# Usage: run-long-read.sh [build dir]   (READSCRUB=<program> runs another build's program)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bin="${READSCRUB:-${1:-$here/build}/bin/readscrub}"
[ -x "$bin" ] || { echo "run-long-read: $bin is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '| read length | wall s | peak MiB | peak bytes per base | JSON report MiB |\n| --- | --- | --- | --- | --- |\n'
for n in ${LENGTHS:-1000000 10000000}; do
  python3 - "$n" "$work/in.fq" <<'PY'
import random, sys
n = int(sys.argv[1])
rng = random.Random(7)
with open(sys.argv[2], 'w') as out:
    out.write('@long\n' + ''.join(rng.choices('ACGT', k=n)) + '\n+\n')
    out.write(''.join(chr(35 + q) for q in rng.choices(range(39), k=n)) + '\n')
PY
  /usr/bin/time -f '%e %M' -o "$work/time" "$bin" -i "$work/in.fq" -o "$work/out.fq" -j "$work/r.json" \
    -H "$work/r.html" > /dev/null 2> "$work/err" || { tail -3 "$work/err" >&2; exit 1; }
  read -r t m < "$work/time"
  printf '| %s | %s | %.0f | %.0f | %.1f |\n' "$n" "$t" "$(echo "$m / 1024" | bc -l)" \
    "$(echo "$m * 1024 / $n" | bc -l)" "$(echo "$(stat -c %s "$work/r.json") / 1048576" | bc -l)"
done
