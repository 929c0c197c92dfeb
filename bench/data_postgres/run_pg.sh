#!/usr/bin/env bash
# Full scans of the dBase benchmark table's columns (ID, NAME, AMOUNT, DAY, FLAG; the rows of
# the peers' make_dbf.py) loaded into a PostgreSQL server of its own (the tests' start/stop
# scripts), read by our dataset and by psql's \copy of the same query, each timed with the
# peers' measure() (hyperfine + /usr/bin/time -v), at 1,000,000 and 100,000 rows (peak RSS
# must not grow with the row count). Also: the ways of reading through libpq alone (cursor
# batch sizes, single-row mode, COPY), the dataset's batch sizes, and the cost of one detail
# re-execution.
#
# env: RUNS (default 5), PAIRS (default 10), ONLY (bench_lib: a regex of names to measure),
#      SCRATCH (default /tmp/qxbench-pg), PEERS (default
#      ../shared/bench-peers beside the repository), QXBUILD (default build/release).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench-pg}"
SCAN="${QXBUILD:-$ROOT/build/release}/bench/data_postgres/bench_pg_scan"
RUNS="${RUNS:-5}"
for tool in hyperfine /usr/bin/time psql "$SCAN"; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time postgresql; build bench_pg_scan)"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"

SERVER="$SCRATCH/pgserver"
PGSERVER_DIR="$ROOT/tests/support/pgserver"
bash "$PGSERVER_DIR/start.sh" "$SERVER"
trap 'bash "$PGSERVER_DIR/stop.sh" "$SERVER"' EXIT
[[ -f $SERVER/conninfo ]] || { echo "no server: $(cat "$SERVER/skip_reason")"; exit 2; }
CONNINFO=$(cat "$SERVER/conninfo")
PSQL=(psql "$CONNINFO" -X -q -v ON_ERROR_STOP=1)

echo "== loading"
"${PSQL[@]}" <<'SQL'
CREATE TABLE bench_1m (id integer PRIMARY KEY, name varchar(40), amount numeric(12,2),
                       day date, flag boolean);
INSERT INTO bench_1m
SELECT i,
       (ARRAY['Anna','Jürgen','Zoë','François','Kalle','Ingrid','Mateo','Søren','Yuki','Ólafur',
              'Chiara','Bogdan','Amélie','Tomás','Nadia','Pieter','Leïla','Håkon','Rosa','Emre'])[i % 20 + 1]
       || ' ' ||
       (ARRAY['Müller','García','Dubois','Jensen','Rossi','Novák','Andersson','O''Neill','Kowalski',
              'Fernández','Schäfer','Lindqvist','Costa','Los','Petit','Björk','Moreau','Horváth',
              'Silva','Nakamura','Weiß','Çelik','Ivanova','Brandão','Nieminen'])[(i * 7) % 25 + 1]
       || ' ' || i,
       ((i::bigint * 7919) % 10000000) / 100.0,
       date '2000-01-01' + (i * 13) % 9000,
       i % 3 = 0
FROM generate_series(1, 1000000) AS i;
CREATE TABLE bench_100k AS SELECT * FROM bench_1m WHERE id <= 100000;
CREATE TABLE bench_detail (master_id integer, line integer, amount numeric(12,2));
INSERT INTO bench_detail SELECT m, l, (m * l) % 1000 / 10.0
FROM generate_series(1, 20000) AS m, generate_series(1, 3) AS l;
CREATE INDEX ON bench_detail (master_id);
VACUUM ANALYZE;
SQL

echo "== checksums (generator's formula in SQL, then our scan)"
for t in bench_1m bench_100k; do
  "${PSQL[@]}" -A -t -c "SELECT '$t records=' || count(*) || ' amount_cents=' ||
      sum(amount * 100)::bigint || ' flags=' || count(*) FILTER (WHERE flag) || ' memo_bytes=0'
      FROM $t"
  printf '%s qx: ' $t; "$SCAN" "$CONNINFO" $t 2>/dev/null
done
if /usr/bin/python3 -c "import dbf" 2>/dev/null; then
  printf 'make_dbf.py 1M: '
  /usr/bin/python3 -c "import sys; sys.path.insert(0, '$PEERS_DIR/dbf'); import make_dbf; print(make_dbf.checksum(1000000, False))"
fi

work=()
for t in bench_1m bench_100k; do
  n=$([[ $t == bench_1m ]] && echo 1000000 || echo 100000)
  copy="$SCRATCH/copy_$t.sql"
  echo "\\copy (SELECT id, name, amount, day, flag FROM $t) to '/dev/null'" >"$copy"
  measure "pg_${t}_qx" "$RUNS" "$SCAN" "'$CONNINFO'" $t
  measure "pg_${t}_psql_copy" "$RUNS" psql "'$CONNINFO'" -X -q -f "$copy"
  work+=(--work "pg_${t}_qx=$n:records" --work "pg_${t}_psql_copy=$n:records")
done
for batch in 500 2000 10000; do
  measure "pg_bench_1m_qx_batch$batch" "$RUNS" "$SCAN" "'$CONNINFO'" bench_1m --batch $batch
done
for how in cursor:500 cursor:2000 cursor:10000 cursor-binary:2000 single-row copy; do
  measure "pg_bench_1m_libpq_${how/:/_}" "$RUNS" "$SCAN" "'$CONNINFO'" bench_1m --transport $how
done

echo "== medians"
/usr/bin/python3 "$PEERS_DIR/summarize.py" "$LOG" | grep -E '^(name|pg_)' | tee "$LOG/pg_summary.txt"
/usr/bin/python3 "$ROOT/bench/common/compare.py" "$LOG" "${work[@]}" \
  "pg_bench_1m_qx:pg_bench_1m_psql_copy" "pg_bench_100k_qx:pg_bench_100k_psql_copy" |
  tee "$LOG/pg_compare.txt"

echo "== paired (A B A B ..., ratio A/B pair by pair: holds when the machine's speed drifts)"
pair() { echo "A: $2"; echo "B: $3"; /usr/bin/python3 "$PEERS_DIR/paired.py" "$1" "$2" "$3"; }
for t in bench_1m bench_100k; do
  pair "${PAIRS:-10}" "$SCAN '$CONNINFO' $t" "psql '$CONNINFO' -X -q -f $SCRATCH/copy_$t.sql" |
    tee -a "$LOG/pg_compare.txt"
done
pair "${PAIRS:-10}" "$SCAN '$CONNINFO' bench_1m --batch 10000" "$SCAN '$CONNINFO' bench_1m" |
  tee -a "$LOG/pg_compare.txt"

echo "== detail re-execution (close, bind the next master id, open, read 3 rows)"
for i in 1 2 3; do "$SCAN" "$CONNINFO" bench_detail --details 20000; done | tee -a "$LOG/pg_compare.txt"
