#!/usr/bin/env bash
# The whole report job over PostgreSQL against the same job over dBase, from a cold process
# (two-pass layout, PDF out), on a throw-away server started with the tests' own scripts
# (tests/support/pgserver) and loaded by psql:
#   listing_N_*      one source: dBase lines.dbf, or the join of master and detail on the server
#                    (N masters x 10 item lines, grouped by master); target: PostgreSQL within
#                    1.5x of dBase;
#   masterdetail_N_* master and detail sources: bench/job's dBase tables (every master prints
#                    the detail table), or a master query and a detail query bound to
#                    :master.ID, re-run each time the layout opens the detail (N times per pass,
#                    two passes); the cost per re-execution is the difference of the medians
#                    divided by 2 N.
# Plain and Flate (poCompressText). Each command is timed with the peers' measure() (hyperfine
# + /usr/bin/time -v); logs go to $SCRATCH/log, summarize.py prints medians and the last lines
# the ratios.
#
# env: MASTERS (default 20000), RUNS (default 3), SCRATCH (default /tmp/qxbench_sources),
#      PEERS (default ../shared/bench-peers beside the repository), QXCLI (the built
#      qxreport-cli; default build/release/src/app/qxreport-cli).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
export PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench_sources}"
QXCLI="${QXCLI:-$ROOT/build/release/src/app/qxreport-cli}"
RUNS="${RUNS:-3}"
N="${MASTERS:-20000}"
FONTS=/usr/share/fonts/truetype/liberation
PGSCRIPTS="$ROOT/tests/support/pgserver"

for tool in hyperfine /usr/bin/time psql; do
  command -v "$tool" >/dev/null || { echo "needs $tool"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"

W="$SCRATCH/work_$N"
/usr/bin/python3 "$ROOT/bench/job_sources/make_workload.py" "$N" "$W"

PG="$SCRATCH/pgserver"
bash "$PGSCRIPTS/start.sh" "$PG" | tee "$SCRATCH/server.txt"
grep -q '^SKIP' "$SCRATCH/server.txt" && exit 2
trap 'bash "$PGSCRIPTS/stop.sh" "$PG"' EXIT
CONNINFO="$(cat "$PG/conninfo")"
psql "$CONNINFO" -X -q -v ON_ERROR_STOP=1 -f "$W/workload.sql"
# measure() passes the command on as one string split at blanks: a URI without blanks, and the
# queries in files.
URI="$(/usr/bin/python3 - "$CONNINFO" <<'PY'
import sys
kv = dict(part.split("=", 1) for part in sys.argv[1].split())
print("postgresql:///%s?host=%s&port=%s&user=%s" % (kv["dbname"], kv["host"], kv["port"], kv["user"]))
PY
)"
for source in lines master detail; do
  /usr/bin/python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" \
    "$W/queries.json" "$source" >"$W/$source.sql"
done

for z in plain flate; do
  opts=(--quiet --fonts "$FONTS" --pdf-option poSubsetFont)
  if [[ $z == flate ]]; then opts+=(--pdf-option poCompressText); fi
  measure "listing_${N}_dbase_$z" "$RUNS" "$QXCLI" --design "$W/listing.json" \
    --table "lines=$W/lines.dbf" --output "$OUT/listing_dbase_$z.pdf" "${opts[@]}"
  measure "listing_${N}_postgres_$z" "$RUNS" "$QXCLI" --design "$W/listing.json" \
    --database "$URI" --sql "lines=@$W/lines.sql" --output "$OUT/listing_postgres_$z.pdf" "${opts[@]}"
  measure "masterdetail_${N}_dbase_$z" "$RUNS" "$QXCLI" --design "$W/masterdetail.json" \
    --table "master=$W/master.dbf" --table "detail=$W/detail.dbf" \
    --output "$OUT/masterdetail_dbase_$z.pdf" "${opts[@]}"
  measure "masterdetail_${N}_postgres_$z" "$RUNS" "$QXCLI" --design "$W/masterdetail.json" \
    --database "$URI" --sql "master=@$W/master.sql" --sql "detail=@$W/detail.sql" \
    --output "$OUT/masterdetail_postgres_$z.pdf" "${opts[@]}"
done

# Every PostgreSQL job printed what its dBase twin printed.
for job in listing masterdetail; do
  for z in plain flate; do
    pdftotext -layout "$OUT/${job}_dbase_$z.pdf" "$OUT/${job}_dbase_$z.txt"
    pdftotext -layout "$OUT/${job}_postgres_$z.pdf" "$OUT/${job}_postgres_$z.txt"
    cmp -s "$OUT/${job}_dbase_$z.txt" "$OUT/${job}_postgres_$z.txt" ||
      echo "DIFFERENT TEXT: ${job}_$z over PostgreSQL and over dBase"
  done
done
cmp -s "$OUT/listing_dbase_plain.txt" "$OUT/masterdetail_dbase_plain.txt" ||
  echo "DIFFERENT TEXT: the listing and the master/detail job"

/usr/bin/python3 "$PEERS_DIR/summarize.py" "$LOG"
/usr/bin/python3 - "$LOG" "$N" <<'PY'
import json, os, sys
log, n = sys.argv[1], int(sys.argv[2])
median = lambda name: json.load(open(os.path.join(log, name + ".json")))["results"][0]["median"]
for z in ("plain", "flate"):
    d, p = median("listing_%d_dbase_%s" % (n, z)), median("listing_%d_postgres_%s" % (n, z))
    print("listing %s: PostgreSQL/dBase %.2fx (%.3f s / %.3f s; target <= 1.5x)" % (z, p / d, p, d))
    d, p = median("masterdetail_%d_dbase_%s" % (n, z)), median("masterdetail_%d_postgres_%s" % (n, z))
    print("masterdetail %s: PostgreSQL %.3f s, dBase %.3f s, %.1f us per detail re-execution "
          "(%d re-executions)" % (z, p, d, (p - d) / (2 * n) * 1e6, 2 * n))
PY
