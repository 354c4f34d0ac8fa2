#!/usr/bin/env bash
# The C interface's documents against the tool's, on an image with a non-ASCII name and non-ASCII partition
# names, read on several threads at once too, and a failure as a code and a message; its write of sfdisk's dump of
# that image onto a blank one, a dry run that leaves the target's bytes alone, and a refused layout.
# Usage: check_c_consumer.sh CONSUMER QUARN_INSPECT WORK_DIR
set -euo pipefail

consumer=$1
inspect=$2
work_dir=$3
if ! command -v sfdisk >/dev/null; then
  echo "sfdisk is not installed" >&2
  exit 77
fi
rm -rf "$work_dir"
mkdir -p "$work_dir"
image="$work_dir/Äpfel ü.img"
truncate -s 16M "$image"
# Partition names outside every ANSI code page.
sfdisk --quiet "$image" <"$(dirname "$0")"/non_ascii_gpt.sfdisk

compare() {
  local what=$1
  shift
  if ! cmp -s <("$consumer" "$@") "$work_dir/tool.json"; then
    echo "the C interface's $what document differs from the tool's:" >&2
    diff <("$consumer" "$@") "$work_dir/tool.json" >&2 || true
    exit 1
  fi
  echo "$what: the tool's bytes"
}

"$inspect" --json "$image" >"$work_dir/tool.json"
compare layout read "$image"
"$inspect" --json --no-probe "$image" >"$work_dir/tool.json"
compare "unprobed layout" read "$image" no-probe
"$inspect" --check --json "$image" >"$work_dir/tool.json"
compare check check "$image"

"$consumer" threads "$image" 8
echo "eight threads at once: one document"

if "$consumer" read "$work_dir/none.img" 2>"$work_dir/error.txt"; then
  echo "a missing image was read" >&2
  exit 1
fi
grep -q "none.img" "$work_dir/error.txt"
echo "a missing image: $(cat "$work_dir/error.txt")"

# sfdisk's dump of each image without the lines that name the image.
layout_of() {
  sfdisk --dump "$1" | grep -v '^device:' | sed 's/^.* : start=/start=/'
}
sfdisk --dump "$image" >"$work_dir/dump.txt"
blank="$work_dir/blank.img"
truncate -s 16M "$blank"
"$consumer" write "$blank" "$work_dir/dump.txt"
if ! cmp -s <(layout_of "$image") <(layout_of "$blank"); then
  echo "the written image's layout differs from the dumped one:" >&2
  diff <(layout_of "$image") <(layout_of "$blank") >&2 || true
  exit 1
fi
echo "a dumped GPT written onto a blank image: the same partitions"

untouched="$work_dir/untouched.img"
truncate -s 16M "$untouched"
"$consumer" write "$untouched" "$work_dir/dump.txt" dry-run
if [ -n "$(tr -d '\0' <"$untouched" | head -c 1)" ]; then
  echo "a dry run wrote onto its target" >&2
  exit 1
fi
echo "a dry run: the target's bytes unchanged"

printf 'label: gpt\nstart=2048, size=8192, type=L\nstart=6144, size=4096, type=L\n' >"$work_dir/overlap.txt"
status=0
"$consumer" write "$untouched" "$work_dir/overlap.txt" 2>"$work_dir/error.txt" || status=$?
if [ "$status" -ne 3 ] || ! grep -q "partition 2 .*overlaps partition 1" "$work_dir/error.txt"; then
  echo "an overlapping layout was not refused with its partitions named (exit $status):" >&2
  cat "$work_dir/error.txt" >&2
  exit 1
fi
echo "an overlapping layout: $(cat "$work_dir/error.txt")"
