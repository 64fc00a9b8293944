#!/bin/bash
# Converts each recognition result into both forms and reads both back:
#   convert_forms_test.sh outline CONVERT DUMP FIXTURE...   plimora-hwp dump gives the HWPX
#       package the same outline as the HWP file of the same job;
#   convert_forms_test.sh hwpxjs CONVERT DUMP NPM_DIR FIXTURE...   the independent reader
#       @ssabrojs/hwpxjs extracts the document's first text line from the package (exit 77,
#       skipped, when the reader is not installed).
set -u
mode=$1 convert=$2 dump=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$mode" = hwpxjs ]; then
  npm=$1
  shift
  if [ ! -d "$npm/node_modules/@ssabrojs/hwpxjs" ] || ! command -v node >/dev/null; then
    echo "SKIPPED: @ssabrojs/hwpxjs is not installed: run scripts/setup (npm install in tests/npm)"
    exit 77
  fi
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
failed=0
for fixture in "$@"; do
  name=$(basename "$fixture" .json)
  for form in hwp hwpx; do
    out=$(HOME="$work/home" "$convert" --result "$fixture" --out "$work/$name-$form" --format "$form" 2>"$work/err") ||
      { cat "$work/err" >&2; echo "$name: plimora-convert --format $form failed" >&2; failed=1; continue 2; }
    case $out in *."$form") ;; *) echo "$name: saved $out, not an .$form file" >&2; failed=1; continue 2 ;; esac
    "$dump" dump --json "$out" > "$work/$name.$form.json" || { echo "$name: dump of $out failed" >&2; failed=1; continue 2; }
    eval "${form}_out=\$out"
  done
  if [ "$mode" = hwpxjs ]; then
    node "$here/../hwp/hwpxjs_check.mjs" "$npm" "$hwpx_out" > "$work/$name.hwpxjs.json" 2>&1 ||
      { cat "$work/$name.hwpxjs.json" >&2; echo "$name: hwpxjs could not read the package" >&2; failed=1; continue; }
    python3 "$here/hwpx_first_line.py" "$work/$name.hwp.json" "$work/$name.hwpxjs.json" || { echo "$name: hwpxjs" >&2; failed=1; }
    continue
  fi
  head -c 4 "$hwpx_out" | grep -q "^PK" || { echo "$name: the .hwpx file is no ZIP package" >&2; failed=1; }
  grep -q '"paragraphs"' "$work/$name.hwp.json" || { echo "$name: the outline has no paragraphs" >&2; failed=1; }
  if ! diff "$work/$name.hwp.json" "$work/$name.hwpx.json" > "$work/$name.diff"; then
    echo "$name: the HWPX outline differs from the HWP outline:" >&2
    head -n 20 "$work/$name.diff" >&2
    failed=1
  else
    echo "$name: same outline"
  fi
done
exit $failed
