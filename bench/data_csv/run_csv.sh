#!/usr/bin/env bash
# Full scans of a CSV file of the dBase benchmark table's columns (1,000,000 rows, written by
# Python's csv module) by our dataset, without a schema (types inferred in a first read) and
# with a sidecar schema (no first read), against Python's csv module reading the same file:
# only splitting rows (the csv module's own work) and also converting every cell. Each is timed
# with the peers' measure() (hyperfine + /usr/bin/time -v); every reader's checksum line is
# checked first. A walk without field reads (--walk) shows the reader apart from the per-field
# TField access. Our scan's peak RSS at 100,000 against 1,000,000 rows shows whether memory
# grows with the row count.
#
# env: RUNS (default 5), RUNS_PY (default 3), SCRATCH (default /tmp/qxbench), PEERS (default
#      ../shared/bench-peers beside the repository), QXBUILD (default build/release).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
HERE="$ROOT/bench/data_csv"
PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench}"
SCAN="${QXBUILD:-$ROOT/build/release}/bench/data_csv/bench_csv_scan"
RUNS="${RUNS:-5}"
RUNS_PY="${RUNS_PY:-3}"
for tool in hyperfine /usr/bin/time "$SCAN"; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time; build bench_csv_scan)"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"
CSV_DIR="$SCRATCH/csv"
SCHEMA='{"fields": {"ID": {"type": "integer"}, "NAME": {"type": "string", "size": 40},
  "AMOUNT": {"type": "float", "decimals": 2}, "DAY": {"type": "date"}, "FLAG": {"type": "boolean"}}}'
work=()
for rows in 100000 1000000; do
  for kind in inferred schema; do mkdir -p "$CSV_DIR/$kind"; done
  f="$CSV_DIR/inferred/rows_$rows.csv"
  g="$CSV_DIR/schema/rows_$rows.csv"
  if [[ ! -f $f ]]; then
    /usr/bin/python3 "$HERE/make_csv.py" "$f" "$rows" >"$f.checksum"
  fi
  ln -f "$f" "$g"
  printf '%s\n' "$SCHEMA" >"$g.json"
  echo "== $rows rows: checksums (generator, ours inferred, ours with schema, Python)"
  cat "$f.checksum"
  "$SCAN" "$f"
  "$SCAN" "$g"
  /usr/bin/python3 "$HERE/scan_csv.py" "$f" --decode
  measure "csv_${rows}_qx_inferred" "$RUNS" "$SCAN" "$f"
  measure "csv_${rows}_qx_schema" "$RUNS" "$SCAN" "$g"
  measure "csv_${rows}_qx_schema_walk" "$RUNS" "$SCAN" "$g" --walk
  measure "csv_${rows}_py_csv_split" "$RUNS_PY" /usr/bin/python3 "$HERE/scan_csv.py" "$f"
  measure "csv_${rows}_py_csv_decode" "$RUNS_PY" /usr/bin/python3 "$HERE/scan_csv.py" "$f" --decode
  for n in qx_inferred qx_schema qx_schema_walk py_csv_split py_csv_decode; do
    work+=(--work "csv_${rows}_$n=$rows:rows")
  done
done

echo "== medians (rows/s = rows / wall median; ratio above 1: ours faster)"
pairs=()
for rows in 100000 1000000; do
  for q in qx_inferred qx_schema; do
    pairs+=("csv_${rows}_$q:csv_${rows}_py_csv_split" "csv_${rows}_$q:csv_${rows}_py_csv_decode")
  done
  pairs+=("csv_${rows}_qx_schema_walk:csv_${rows}_py_csv_split")
done
/usr/bin/python3 "$ROOT/bench/common/compare.py" "$LOG" "${work[@]}" "${pairs[@]}" |
  tee "$LOG/csv_compare.txt"
ls -l "$CSV_DIR/inferred" >>"$LOG/csv_compare.txt"
