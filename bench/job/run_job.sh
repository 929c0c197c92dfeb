#!/usr/bin/env bash
# The whole report job from a cold process (dBase tables in, two-pass banded layout, PDF out)
# side by side with the peers' scripts in ../shared/bench-peers/report (libharu, ReportLab
# canvas), which draw the same listing. Each command is timed with the peers' own measure()
# (hyperfine + /usr/bin/time -v); results go to $SCRATCH/log and summarize.py prints medians.
#
# env: SIZES (default "2000 20000"), RUNS (default 3), SCRATCH (default /tmp/qxbench),
#      THREAD_SWEEP (non-empty: the Flate job also with QX_THREADS=1 and 2 worker threads),
#      PEERS (default ../shared/bench-peers beside the repository), QXCLI (the built
#      qxreport-cli; default build/release/src/app/qxreport-cli).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
export PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench}"
QXCLI="${QXCLI:-$ROOT/build/release/src/app/qxreport-cli}"
RUNS="${RUNS:-3}"
FONTS=/usr/share/fonts/truetype/liberation

for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time)"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"
R="$PEERS_DIR/report"
HAVE_HPDF=0
if cc -O2 -o "$SCRATCH/report_hpdf" "$R/report_hpdf.c" -lhpdf 2>/dev/null; then HAVE_HPDF=1; fi
HAVE_RL=0
/usr/bin/python3 -c "import reportlab" 2>/dev/null && HAVE_RL=1

for n in ${SIZES:-2000 20000}; do
  W="$SCRATCH/work_$n"
  /usr/bin/python3 "$ROOT/bench/job/make_workload.py" "$n" "$W"
  for z in plain flate; do
    opts=(--pdf-option poSubsetFont)
    flag=""
    if [[ $z == flate ]]; then opts+=(--pdf-option poCompressText); flag=--compress; fi
    measure "job_${n}_qxreport_$z" "$RUNS" "$QXCLI" --design "$W/workload.json" \
      --table "master=$W/master.dbf" --table "detail=$W/detail.dbf" --fonts "$FONTS" \
      --output "$OUT/qxreport_${n}_$z.pdf" "${opts[@]}"
    if [[ $z == flate && -n ${THREAD_SWEEP:-} ]]; then
      for t in 1 2; do
        QX_THREADS=$t measure "job_${n}_qxreport_${z}_threads$t" "$RUNS" "$QXCLI" \
          --design "$W/workload.json" --table "master=$W/master.dbf" \
          --table "detail=$W/detail.dbf" --fonts "$FONTS" \
          --output "$OUT/qxreport_${n}_${z}_t$t.pdf" "${opts[@]}"
      done
    fi
    if ((HAVE_HPDF)); then
      measure "job_${n}_hpdf_$z" "$RUNS" "$SCRATCH/report_hpdf" "$n" "$OUT/hpdf_${n}_$z.pdf" $flag
    fi
    if ((HAVE_RL)); then
      measure "job_${n}_rlcanvas_$z" "$RUNS" /usr/bin/python3 "$R/report_reportlab.py" "$n" \
        "$OUT/rlcanvas_${n}_$z.pdf" $flag
    fi
  done
done
/usr/bin/python3 "$PEERS_DIR/summarize.py" "$LOG"
