#!/usr/bin/env bash
# Full scans of the SQLite benchmark database (the dBase benchmark table's columns, 100,000
# and 1,000,000 rows) by our dataset, every field decoded into TField values, side by side
# with the sqlite3 tool running the same SELECT to /dev/null, each timed with the peers'
# measure() (hyperfine + /usr/bin/time -v). Checks first that the scan prints the generator's
# checksum line. Peak RSS at 100k against 1M rows shows whether memory grows with the rows.
# Then the cost of one detail re-execution (close, bind, open, read 5 rows of an indexed query).
#
# env: RUNS (default 5), SCRATCH (default /tmp/qxbench), PEERS (default ../shared/bench-peers
#      beside the repository), QXBUILD (default build/release), DETAILS (default 200000).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench}"
SCAN="${QXBUILD:-$ROOT/build/release}/bench/data_sqlite/bench_sqlite_scan"
DB_DIR="$SCRATCH/sqlite"
RUNS="${RUNS:-5}"
for tool in hyperfine /usr/bin/time /usr/bin/sqlite3 "$SCAN"; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time sqlite3; build bench_sqlite_scan)"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"
mkdir -p "$DB_DIR"
declare -A ROWS=([100k]=100000 [1m]=1000000)
for size in 100k 1m; do
  if [[ ! -f $DB_DIR/main_$size.db ]]; then
    /usr/bin/python3 "$ROOT/bench/data_sqlite/make_sqlite.py" "$DB_DIR/main_$size.db" "${ROWS[$size]}" \
      >"$DB_DIR/checksum_$size.txt"
  fi
done

echo "== checksums (generator, then our scan)"
for size in 100k 1m; do
  printf '%s generator: ' $size; cat "$DB_DIR/checksum_$size.txt"
  printf '%s qx:        ' $size; "$SCAN" "$DB_DIR/main_$size.db" 2>/dev/null
done

sql="SELECT ID, NAME, AMOUNT, DAY, FLAG FROM main"
work=()
for size in 100k 1m; do
  db="$DB_DIR/main_$size.db"
  measure "sqlite_${size}_qx" "$RUNS" "$SCAN" "$db"
  measure "sqlite_${size}_cli" "$RUNS" /usr/bin/sqlite3 "$db" "'$sql'"
  work+=(--work "sqlite_${size}_qx=${ROWS[$size]}:rows" --work "sqlite_${size}_cli=${ROWS[$size]}:rows")
done

echo "== medians (rows/s = rows / wall median)"
/usr/bin/python3 "$ROOT/bench/common/compare.py" "$LOG" "${work[@]}" \
  sqlite_100k_qx:sqlite_100k_cli sqlite_1m_qx:sqlite_1m_cli | tee "$LOG/sqlite_compare.txt"

echo "== detail re-execution"
"$SCAN" "$DB_DIR/main_100k.db" --detail "${DETAILS:-200000}" 2>/dev/null | tee -a "$LOG/sqlite_compare.txt"
