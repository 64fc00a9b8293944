#!/bin/bash
# Converts each recognition result into both forms and reads both back with plimora-hwp dump:
# the HWPX package must carry the same outline as the HWP file of the same job.
set -u
convert=$1 dump=$2
shift 2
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
  done
  head -c 4 "$work/$name-hwpx"/*.hwpx | grep -q "^PK" || { echo "$name: the .hwpx file is no ZIP package" >&2; failed=1; }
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
