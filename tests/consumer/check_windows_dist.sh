#!/bin/bash
# The Windows folder serves a C++ program on its own: a consumer configured with CMAKE_PREFIX_PATH at the folder
# alone and the mingw-w64 POSIX-threads compiler builds, and under Wine, with the folder's DLLs beside it, reads an
# image whose name and partition names lie outside every ANSI code page as the Linux tool reads it.
# usage: check_windows_dist.sh DIST TOOLCHAIN_FILE LINUX_TOOL EMULATOR...
source "$(dirname "$0")/../support/script_setup.sh"

dist=$1
toolchain=$2
linux_tool=$3
shift 3
emulator=("$@")
if [[ ! -f $dist/lib/cmake/quarn/quarnConfig.cmake ]]; then
  skip_because "the Windows folder $dist is not made (make windows makes it)"
fi
for needed in sgdisk python3; do
  command -v "$needed" >/dev/null || skip_because "$needed is not installed"
done
[[ -x $linux_tool ]] || skip_because "the Linux tool $linux_tool is not built"

# The folder carries the licence of each thing it ships, quarn's own first.
for notice in quarn wxWidgets zlib gcc-runtime mingw-w64-runtime-and-winpthreads; do
  if [[ ! -s $dist/licences/$notice.txt ]]; then
    echo "the folder has no licence notice licences/$notice.txt" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set -e
# Only the folder: no find root, no other prefix, so a dependency found anywhere else fails the configure step.
cmake -S "$(dirname "$0")/windows" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_PREFIX_PATH="$dist" -DCMAKE_FIND_ROOT_PATH="$dist" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/build" >/dev/null
cp "$dist"/bin/*.dll "$work/build/"

image="$work/Äpfel ü Ωmega.img"
truncate -s 16M "$image"
sgdisk -n1:2048:+4M -c1:'Äpfel ü' -n2:0:0 -c2:'Ωmega' "$image" >/dev/null
expected=$("$linux_tool" --json "$image" | python3 -c '
import json, sys
for extent in json.load(sys.stdin)["gpt"]["extents"]:
    if extent["kind"] == "partition":
        print(extent["start"], extent["length"], extent["gpt_name"])')
set +e
export LC_ALL=C.UTF-8
got=$("${emulator[@]}" "$work/build/quarn_windows_consumer.exe" "Z:${image//\//\\}")
status=$?
# The consumer writes its standard output in the C runtime's text mode, which ends lines in CR LF.
got=${got//$'\r'/}
if [[ $status -ne 0 || $got != "$expected" ]]; then
  echo "the consumer printed (exit $status):"
  echo "$got"
  echo "the Linux tool's document holds:"
  echo "$expected"
  exit 1
fi
echo "the consumer built against $dist alone reads the image as the Linux tool does"
