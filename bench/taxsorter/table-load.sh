#!/bin/sh
# hash.tsd mapped against copied (bench_taxsorter's BM_FirstLookup, BM_ClassificationRun and
# BM_ClassifyLoaded) on the bundle's classifier database, made first in DB when it holds none,
# the way scripts/make-bundle makes it (with the build's taxsorter-build).
# Usage: bench/taxsorter/table-load.sh [build folder] [DB folder]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
db=${2:-"${TMPDIR:-/tmp}/taxsorter-bundle-db"}
if [ ! -f "$db/hash.tsd" ]; then
  mkdir -p "$db"
  python3 - "$here" "$build/bin" "$db" <<'PY'
import importlib.machinery, importlib.util, os, shutil, sys, tempfile
here, bin_dir, db = sys.argv[1:]
loader = importlib.machinery.SourceFileLoader("make_bundle", os.path.join(here, "scripts", "make-bundle"))
spec = importlib.util.spec_from_loader("make_bundle", loader)
bundle = importlib.util.module_from_spec(spec)
loader.exec_module(bundle)
pack = tempfile.mkdtemp()
bundle.classifier_database(os.path.abspath(bin_dir), pack)
for name in os.listdir(os.path.join(pack, "taxsorter")):
    shutil.move(os.path.join(pack, "taxsorter", name), os.path.join(db, name))
shutil.rmtree(pack)
PY
fi
echo "table: $db/hash.tsd $(stat -c %s "$db/hash.tsd") bytes; load $(cut -d' ' -f1 /proc/loadavg)"
TAXSORTER_BENCH_DB=$db "$build/bench/bench_taxsorter" \
  --benchmark_filter='FirstLookup|ClassificationRun|ClassifyLoaded' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
