#!/bin/bash
# The Windows folder serves a C program through quarn_c.h alone: the consumer, compiled by mingw-w64's gcc with
# win32 threads (a compiler the C++ API refuses) against the folder's include\ and import library and nothing
# else of quarn's, runs under Wine with the folder's DLLs beside it and prints, for an image whose name and
# partition names lie outside every ANSI code page, the documents the Linux tool prints, once each side's image
# path is replaced by IMAGE; it reads the image on several threads at once, and a missing image is a code and a
# message.
# usage: check_windows_c_consumer.sh DIST CONSUMER_SOURCE_DIR LINUX_TOOL EMULATOR...
source "$(dirname "$0")/../../support/script_setup.sh"

dist=$1
source_dir=$2
linux_tool=$3
shift 3
emulator=("$@")
compiler=x86_64-w64-mingw32-gcc-win32
if [[ ! -f $dist/lib/libquarn.dll.a ]]; then
  skip_because "the Windows folder $dist is not made (make windows makes it)"
fi
if [[ ! -f $dist/include/quarn/quarn_c.h ]]; then
  echo "the Windows folder $dist has no include/quarn/quarn_c.h"
  exit 1
fi
for needed in sfdisk "$compiler"; do
  command -v "$needed" >/dev/null || skip_because "$needed is not installed"
done
[[ -x $linux_tool ]] || skip_because "the Linux tool $linux_tool is not built"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set -e
# The folder's DLLs beside the program, as a user would place them.
mkdir "$work/app"
cp "$dist"/bin/*.dll "$work/app/"
consumer=$work/app/quarn_c_consumer.exe
"$compiler" -std=c11 -Wall -Wextra -Wpedantic -Werror -municode -I"$dist/include" \
  "$source_dir/quarn_c_consumer.c" "$source_dir/main_windows.c" "$dist/lib/libquarn.dll.a" -lpthread \
  -o "$consumer"

image="$work/Äpfel ü Ωmega.img"
truncate -s 16M "$image"
# Partition names outside every ANSI code page.
sfdisk --quiet "$image" <"$source_dir"/non_ascii_gpt.sfdisk
set +e

# A run's standard output, byte for byte (its last line end and any CR too), and its exit code, with its image
# path replaced, raw and as JSON escapes it.
run_with_image() {
  local path=$1
  shift
  local output status
  output=$("$@"; printf '.%d' $?)
  status=${output##*.}
  output=${output%.*}
  local escaped=${path//\\/\\\\}
  output=${output//"$escaped"/IMAGE}
  output=${output//"$path"/IMAGE}
  printf '%sexit %d\n' "$output" "$status"
}

# Wine passes arguments on in the Unix locale's encoding, which must therefore be UTF-8; its drive Z: is the Unix
# root.
export LC_ALL=C.UTF-8
windows_image=Z:${image//\//\\}
failures=0
# The tool's options, then the consumer's command and flags (the image path goes between them).
compare() {
  local what=$1 tool_options=$2 command=$3
  shift 3
  local expected got
  # shellcheck disable=SC2086 # the options are words
  expected=$(run_with_image "$image" "$linux_tool" $tool_options "$image")
  got=$(run_with_image "$windows_image" "${emulator[@]}" "$consumer" "$command" "$windows_image" "$@")
  if [[ $expected != "$got" ]]; then
    failures=$((failures + 1))
    echo "$what: the C interface's document under Wine differs from the Linux tool's:"
    diff <(echo "$expected") <(echo "$got") | head -20
  else
    echo "$what: the Linux tool's document"
  fi
}
compare layout "--json" read
compare "unprobed layout" "--json --no-probe" read no-probe
compare "the system's layout" "--json --os" read os
compare check "--check --json" check

if "${emulator[@]}" "$consumer" threads "$windows_image" 8; then
  echo "eight threads at once: one document"
else
  failures=$((failures + 1))
  echo "eight threads at once did not read one document"
fi

missing='Z:\nowhere\Ωmissing.img'
"${emulator[@]}" "$consumer" read "$missing" >"$work/missing.txt" 2>&1
status=$?
if [[ $status -ne 0 ]] && grep -q "Ωmissing.img" "$work/missing.txt"; then
  echo "a missing image: exit $status, $(cat "$work/missing.txt")"
else
  failures=$((failures + 1))
  echo "a missing image gave exit $status and: $(cat "$work/missing.txt")"
fi
[[ $failures -eq 0 ]]
