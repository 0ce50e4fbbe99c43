#!/bin/sh
# Makes the bundle's classifier database in DB, the way scripts/make-bundle makes it (with BIN's
# taxsorter-build), unless DB already holds one.
# Usage: bench/taxsorter/bundle-db.sh DB BIN
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
db=$1 bin=$2
[ -f "$db/hash.tsd" ] && exit 0
mkdir -p "$db"
python3 - "$here" "$bin" "$db" <<'PY'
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
