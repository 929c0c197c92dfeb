#!/usr/bin/env bash
# Whole-process subsetting of LiberationSans-Regular and DejaVuSans to the peers' 300-character
# text: our subsetter (bench_ttf_subset) side by side with hb-subset and pyftsubset (default
# options, which keep hinting as ours does), each timed with the peers' measure(); the outputs
# are then checked with the peers' validate.py where its tools are installed. The per-call
# comparison with HarfBuzz without process start-up is bench_fonts (BM_QxSubset against
# BM_HbSubset).
#
# env: RUNS (default 20), RUNS_PY (default 10), SCRATCH (default /tmp/qxbench), PEERS (default
#      ../shared/bench-peers beside the repository), QXBUILD (default build/release).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
PEERS_DIR="${PEERS:-$ROOT/../shared/bench-peers}"
export SCRATCH="${SCRATCH:-/tmp/qxbench}"
SUBSET="${QXBUILD:-$ROOT/build/release}/bench/fonts/bench_ttf_subset"
for tool in hyperfine /usr/bin/time hb-subset pyftsubset "$SUBSET"; do
  command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install hyperfine time libharfbuzz-bin fonttools; build bench_ttf_subset)"; exit 2; }
done
# shellcheck source=/dev/null
source "$PEERS_DIR/bench_lib.sh"
TEXT="$PEERS_DIR/ttf/text.txt"
mkdir -p "$OUT/ttf"
declare -A FONTS=([liberation]=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
                  [dejavu]=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
pairs=()
for f in liberation dejavu; do
  measure "ttf_${f}_qx" "${RUNS:-20}" "$SUBSET" "${FONTS[$f]}" "$TEXT" "$OUT/ttf/${f}_qx.ttf"
  measure "ttf_${f}_hbsubset" "${RUNS:-20}" hb-subset "--font-file=${FONTS[$f]}" \
    "--text-file=$TEXT" "--output-file=$OUT/ttf/${f}_hbsubset.ttf"
  measure "ttf_${f}_pyftsubset" "${RUNS_PY:-10}" pyftsubset "${FONTS[$f]}" \
    "--text-file=$TEXT" "--output-file=$OUT/ttf/${f}_pyftsubset.ttf"
  pairs+=("ttf_${f}_qx:ttf_${f}_hbsubset" "ttf_${f}_qx:ttf_${f}_pyftsubset")
done
echo "== output bytes"
ls -l "$OUT"/ttf/*_qx.ttf "$OUT"/ttf/*_hbsubset.ttf "$OUT"/ttf/*_pyftsubset.ttf | awk '{print $5, $9}'
if command -v ots-sanitize >/dev/null; then
  echo "== validate.py (ots-sanitize asks for OS/2, name and post, which a PDF font program leaves out)"
  for f in liberation dejavu; do
    /usr/bin/python3 "$PEERS_DIR/ttf/validate.py" "${FONTS[$f]}" "$TEXT" "$OUT/ttf/${f}"_*.ttf || true
  done
fi
echo "== medians"
/usr/bin/python3 "$ROOT/bench/common/compare.py" "$LOG" "${pairs[@]}" | grep -E '^(name|ttf_|ours| *$)'
