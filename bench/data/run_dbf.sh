#!/usr/bin/env bash
# Full scans of the peers' dBase tables (1,000,000 records; 100,000 with dBase III+ and
# dBase IV memos) by our engine, python3-dbfread and GDAL, in one run, each timed with the
# peers' measure() (hyperfine + /usr/bin/time -v). Checks first that every reader prints the
# generator's checksum line. Peak RSS of our scan on 1M against 100k records shows whether
# memory grows with the row count.
#
# env: RUNS (default 5), RUNS_BIG (default 3, Python on the 1M table), SCRATCH (default
#      /tmp/qxbench), PEERS (default ../shared/bench-peers beside the repository),
#      QXBUILD (default build/release), DBF_DIR (default $SCRATCH/dbf).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench}"
SCAN="${QXBUILD:-$ROOT/build/release}/bench/data/bench_dbf_scan"
DBF_DIR="${DBF_DIR:-$SCRATCH/dbf}"
RUNS="${RUNS:-5}"
for tool in hyperfine /usr/bin/time ogr2ogr ogrinfo "$SCAN"; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time gdal-bin python3-dbfread; build bench_dbf_scan)"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"
D="$PEERS_DIR/dbf"
mkdir -p "$DBF_DIR"
if [[ ! -f $DBF_DIR/memo_db4.dbt ]]; then
  /usr/bin/python3 "$D/make_dbf.py" "$DBF_DIR" | tee "$DBF_DIR/checksums.txt"
fi

echo "== checksums (generator, then each reader)"
cat "$DBF_DIR/checksums.txt"
for t in db3_main memo_db3 memo_db4; do
  printf '%s qx: ' $t; "$SCAN" "$DBF_DIR/$t.dbf"
  printf '%s qx --translate: ' $t; "$SCAN" "$DBF_DIR/$t.dbf" --translate
  printf '%s dbfread: ' $t; /usr/bin/python3 "$D/scan_dbfread.py" "$DBF_DIR/$t.dbf" | tail -1
done

work=()
for t in db3_main memo_db3 memo_db4; do
  runs=$RUNS; [[ $t == db3_main ]] && runs=${RUNS_BIG:-3}
  records=$([[ $t == db3_main ]] && echo 1000000 || echo 100000)
  f="$DBF_DIR/$t.dbf"
  measure "dbf_${t}_qx" "$RUNS" "$SCAN" "$f"
  measure "dbf_${t}_qx_translate" "$RUNS" "$SCAN" "$f" --translate
  measure "dbf_${t}_dbfread" "$runs" /usr/bin/python3 "$D/scan_dbfread.py" "$f"
  measure "dbf_${t}_ogr2ogr_csv" "$RUNS" ogr2ogr -f CSV /vsistdout/ "$f"
  note=$([[ $t == db3_main ]] || echo ", COUNT(NOTE)")
  sql="SELECT COUNT(*), MAX(ID), COUNT(NAME), SUM(AMOUNT), MIN(DAY), COUNT(FLAG)$note FROM $t"
  measure "dbf_${t}_ogrinfo_sql" "$RUNS" ogrinfo -q -sql "'$sql'" "$f"
  measure "dbf_${t}_ogrinfo_sql_norecode" "$RUNS" ogrinfo --config SHAPE_ENCODING "''" -q -sql "'$sql'" "$f"
  for n in qx qx_translate dbfread ogr2ogr_csv ogrinfo_sql ogrinfo_sql_norecode; do
    work+=(--work "dbf_${t}_$n=$records:records")
  done
done

echo "== medians (records/s = records / wall median)"
pairs=()
for t in db3_main memo_db3 memo_db4; do
  for q in qx qx_translate; do
    pairs+=("dbf_${t}_$q:dbf_${t}_dbfread" "dbf_${t}_$q:dbf_${t}_(ogr2ogr_csv|ogrinfo_sql.*)")
  done
done
/usr/bin/python3 "$ROOT/bench/common/compare.py" "$LOG" "${work[@]}" "${pairs[@]}" |
  tee "$LOG/dbf_compare.txt"
ls -l "$DBF_DIR" >>"$LOG/dbf_compare.txt"
