#!/bin/bash
# Converts a recognition result with --format hwpx and checks the package with Python's own
# ZIP and XML readers; an unknown form is refused as a usage error.
set -u
convert=$1 fixture=$2 check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
out=$(HOME="$work/home" "$convert" --result "$fixture" --out "$work/out" --format hwpx 2>"$work/err") ||
  { cat "$work/err" >&2; echo "plimora-convert --format hwpx failed" >&2; exit 1; }
case $out in *.hwpx) ;; *) echo "saved $out, not an .hwpx file" >&2; exit 1 ;; esac
[ -z "$(find "$work/out" -name '*.hwp')" ] || { echo "an .hwp file was left beside the package" >&2; exit 1; }
python3 "$check" "$out" "다음 표를 보고" || exit 1
rc=0
HOME="$work/home" "$convert" --result "$fixture" --out "$work/out2" --format docx >/dev/null 2>"$work/err" || rc=$?
[ "$rc" -eq 2 ] || { echo "--format docx ended with $rc, not 2" >&2; exit 1; }
grep -q -- "--format is hwp or hwpx" "$work/err" || { cat "$work/err" >&2; exit 1; }
echo ok
