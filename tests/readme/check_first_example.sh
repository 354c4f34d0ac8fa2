#!/usr/bin/env bash
# Runs the shell lines the README gives after its first C++ program, in a scratch folder where ./list-layout is
# that program as built, and holds what they print against the output block the README shows next.
# Usage: check_first_example.sh README PROGRAM
set -euo pipefail

readme=$1
program=$2
command -v sfdisk >/dev/null || { echo "sfdisk is missing"; exit 77; }

# The first fenced block that opens with ```KIND after the README's first C++ block: "sh" for the commands, ""
# for the output.
block_after_first_program() {
  awk -v kind="$1" '
    /^```/ && !fenced { fenced = 1; opening = $0; if (opening == "```cpp") programs++; next }
    /^```/ && fenced { fenced = 0; if (wanted) exit; next }
    fenced && programs == 1 && opening == "```" kind { wanted = 1 }
    wanted { print }
  ' "$readme"
}

commands=$(block_after_first_program sh)
expected=$(block_after_first_program "")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$program" "$scratch/list-layout"
actual=$(cd "$scratch" && bash -euo pipefail -c "$commands")
if [[ "$actual" != "$expected" ]]; then
  printf 'the README'"'"'s first program printed:\n%s\nthe README shows:\n%s\n' "$actual" "$expected" >&2
  exit 1
fi
echo "the README's first program prints what the README shows"
