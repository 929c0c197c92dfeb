#!/usr/bin/env bash
# The window program under X: click its button and check the PDF and the "File created."
# dialog; then again with the master table missing, where only the stdout message appears;
# then with writes limited in size, where the PDF cannot be written: the previous one stays.
# Arguments: the qxreport executable, the repository root, a scratch folder.
set -euo pipefail
EXE="$1"; ROOT="$2"; WORK="$3"

if [[ -z "${DISPLAY:-}" ]]; then
  echo "window test needs an X display (scripts/test starts Xvfb)" >&2
  exit 1
fi

fail() { echo "FAIL: $*" >&2; exit 1; }

prepare() {
  rm -rf "$WORK"; mkdir -p "$WORK/fonts"
  cp -r "$ROOT/data" "$WORK/data"
  cp /usr/share/fonts/truetype/liberation/LiberationSans*.ttf "$WORK/fonts/"
  cp "$EXE" "$WORK/qxreport"
}

APP=""
trap 'stop' EXIT

# Arguments: an optional file size limit (ulimit -f blocks) that makes the PDF write fail.
start() {
  local limit="${1:-unlimited}"
  (cd "$WORK" && trap '' XFSZ && ulimit -f "$limit" &&
     exec ./qxreport >"$WORK/stdout.txt" 2>"$WORK/stderr.txt") &
  APP=$!
  WIN=$(xdotool search --sync --onlyvisible --pid "$APP" --name '^Form1$' | head -1)
  [[ -n "$WIN" ]] || fail "no Form1 window"
  BEFORE_CLICK=$(xdotool search --onlyvisible --pid "$APP" --name '.*' 2>/dev/null | sort || true)
}

# A visible window of the program that was not there before the click, or nothing after 10 s.
wait_for_dialog() {
  local dialog=""
  for _ in $(seq 100); do
    dialog=$(comm -13 <(echo "$BEFORE_CLICK") \
               <(xdotool search --onlyvisible --pid "$APP" --name '.*' 2>/dev/null | sort) | head -1 || true)
    [[ -n "$dialog" ]] && break
    sleep 0.1
  done
  echo "$dialog"
}

no_temporaries() {
  [[ -z "$(find "$WORK" -name '*.tmp')" ]] || fail "temporary left behind: $(find "$WORK" -name '*.tmp')"
}

click_button() {
  # Button1 sits at (73, 158) with size 72 x 43 in the client area.
  xdotool mousemove --window "$WIN" 109 179 click 1
}

stop() {
  [[ -n "$APP" ]] || return 0
  kill "$APP" 2>/dev/null || true
  wait "$APP" 2>/dev/null || true
  APP=""
}

# 1. All files present: the PDF appears and the message box is shown.
prepare
start
click_button
DIALOG=$(wait_for_dialog)
[[ -n "$DIALOG" ]] || fail "no 'File created.' dialog: $(cat "$WORK/stderr.txt")"
# The dialog comes after the file is complete.
[[ -s "$WORK/qxreport.pdf" ]] || fail "qxreport.pdf not written"
no_temporaries
import -window root "$WORK-dialog.png" 2>/dev/null || true
qpdf --check "$WORK/qxreport.pdf" >/dev/null || fail "qpdf rejects the PDF"
TEXT=$(pdftotext "$WORK/qxreport.pdf" -)
[[ "$TEXT" == *"Customer services"* ]] || fail "PDF lacks the title"
# Close the dialog; a second press overwrites the file.
xdotool windowfocus --sync "$DIALOG" key Return
sleep 0.5
BEFORE=$(stat -c %Y.%s "$WORK/qxreport.pdf")
sleep 1.1
click_button
for _ in $(seq 300); do
  [[ "$(stat -c %Y.%s "$WORK/qxreport.pdf")" != "$BEFORE" ]] && break
  sleep 0.1
done
[[ "$(stat -c %Y.%s "$WORK/qxreport.pdf")" != "$BEFORE" ]] || fail "second press did not rewrite the PDF"
stop

# 2. Master table missing: the message on standard output, no PDF.
prepare
rm "$WORK/data/master.dbf"
start
click_button
for _ in $(seq 50); do [[ -s "$WORK/stdout.txt" ]] && break; sleep 0.1; done
stop
printf 'Unable to find database file <master.dbf>!\n\n' | cmp -s - "$WORK/stdout.txt" ||
  fail "unexpected stdout: $(cat -A "$WORK/stdout.txt")"
[[ ! -e "$WORK/qxreport.pdf" ]] || fail "a PDF was written without the master table"

# 3. Writes limited to 64 blocks: the PDF write fails, an error dialog appears, and the previous
# PDF is left as it was, with no temporary beside it.
prepare
echo previous >"$WORK/qxreport.pdf"
start 64
click_button
[[ -n "$(wait_for_dialog)" ]] || fail "no error dialog for the failed write"
stop
[[ "$(cat "$WORK/qxreport.pdf")" == previous ]] || fail "the previous PDF was replaced"
no_temporaries
echo "window test passed"
