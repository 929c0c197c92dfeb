#!/usr/bin/env bash
# The peers' master/detail listing written directly through our PDF document model
# (bench_pdf_listing) side by side with libharu and the ReportLab canvas on the same workload
# (bench-peers/report/report_hpdf.c, report_reportlab.py), content streams plain and Flate,
# 2,000 and 20,000 masters (500 and 5,000 pages). Each command is timed with the peers'
# measure() (hyperfine + /usr/bin/time -v: wall, CPU, peak RSS); PDF sizes are listed and,
# when pikepdf is installed, the peers' verify.py checks that every output carries the same
# words.
#
# env: SIZES (default "2000 20000"), RUNS (default 5), SCRATCH (default /tmp/qxbench),
#      PEERS (default ../shared/bench-peers beside the repository), QXBUILD (default
#      build/release), QXBASE (optional: an earlier bench_pdf_listing measured in the same
#      run as "qxbase", for before/after figures).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench}"
LISTING="${QXBUILD:-$ROOT/build/release}/bench/pdf/bench_pdf_listing"
RUNS="${RUNS:-5}"
BASE="${QXBASE:-}"
for tool in hyperfine /usr/bin/time "$LISTING" ${BASE:+"$BASE"}; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time; build bench_pdf_listing)"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"
R="$PEERS_DIR/report"
HAVE_HPDF=0
if cc -O2 -o "$SCRATCH/report_hpdf" "$R/report_hpdf.c" -lhpdf 2>/dev/null; then HAVE_HPDF=1; fi
HAVE_RL=0
/usr/bin/python3 -c "import reportlab" 2>/dev/null && HAVE_RL=1
((HAVE_HPDF)) || echo "libharu missing (apt-get install libhpdf-dev): not compared"
((HAVE_RL)) || echo "ReportLab missing (apt-get install python3-reportlab): not compared"

pairs=()
work=()
for n in ${SIZES:-2000 20000}; do
  pages=$((n / 4))
  for z in plain flate; do
    flag=$([[ $z == flate ]] && echo --compress || true)
    measure "listing_${n}_qx_$z" "$RUNS" "$LISTING" "$n" "$OUT/qx_${n}_$z.pdf" $flag
    work+=(--work "listing_${n}_qx_$z=$pages:pages")
    if [[ -n $BASE ]]; then
      measure "listing_${n}_qxbase_$z" "$RUNS" "$BASE" "$n" "$OUT/qxbase_${n}_$z.pdf" $flag
      pairs+=("listing_${n}_qx_$z:listing_${n}_qxbase_$z")
      work+=(--work "listing_${n}_qxbase_$z=$pages:pages")
    fi
    if ((HAVE_HPDF)); then
      measure "listing_${n}_hpdf_$z" "$RUNS" "$SCRATCH/report_hpdf" "$n" "$OUT/hpdf_${n}_$z.pdf" $flag
      pairs+=("listing_${n}_qx_$z:listing_${n}_hpdf_$z")
      work+=(--work "listing_${n}_hpdf_$z=$pages:pages")
    fi
    if ((HAVE_RL)); then
      measure "listing_${n}_rlcanvas_$z" "$RUNS" /usr/bin/python3 "$R/report_reportlab.py" "$n" \
        "$OUT/rlcanvas_${n}_$z.pdf" $flag
      pairs+=("listing_${n}_qx_$z:listing_${n}_rlcanvas_$z")
      work+=(--work "listing_${n}_rlcanvas_$z=$pages:pages")
    fi
  done
  if /usr/bin/python3 -c "import pikepdf" 2>/dev/null; then
    /usr/bin/python3 "$R/verify.py" "$n" "$OUT"/*_"${n}"_*.pdf | tee "$LOG/listing_verify_$n.txt"
  fi
done
if [[ -n $BASE ]]; then
  echo "== qx against qxbase, byte for byte"
  for f in "$OUT"/qx_*.pdf; do
    if cmp -s "$f" "$OUT/qxbase_${f##*/qx_}"; then echo "same: ${f##*/}"; else echo "DIFFERENT: ${f##*/}"; fi
  done | tee "$LOG/listing_base_cmp.txt"
fi
echo "== PDF bytes"
ls -l "$OUT"/*.pdf | awk '{print $5, $9}' | tee "$LOG/listing_sizes.txt"
echo "== medians"
/usr/bin/python3 "$ROOT/bench/common/compare.py" "$LOG" "${work[@]}" "${pairs[@]}" |
  grep -E '^(name|listing_|ours| *$)' | tee "$LOG/listing_compare.txt"
