#!/bin/bash
# The Windows folder serves a program of the MSVC ABI through quarn_c.h and the DLL alone: an import library made
# from a .def file that names the header's functions (what `lib /def:` makes for MSVC; llvm-dlltool writes the same
# format), a program compiled by clang for the MSVC target and linked by lld-link with no mingw-w64 runtime, run
# under Wine with the folder's DLLs beside it, prints the document the Linux tool prints.
# usage: check_msvc_abi_consumer.sh DIST CONSUMER_SOURCE_DIR LINUX_TOOL EMULATOR...
source "$(dirname "$0")/../../support/script_setup.sh"

dist=$1
source_dir=$2
linux_tool=$3
shift 3
emulator=("$@")
kernel32=/usr/x86_64-w64-mingw32/lib/libkernel32.a
if [[ ! -f $dist/include/quarn/quarn_c.h ]]; then
  skip_because "the Windows folder $dist is not made (make windows makes it)"
fi
for needed in clang lld-link llvm-dlltool sgdisk; do
  command -v "$needed" >/dev/null || skip_because "$needed is not installed"
done
[[ -f $kernel32 ]] || skip_because "mingw-w64's kernel32 import library is not installed"
[[ -x $linux_tool ]] || skip_because "the Linux tool $linux_tool is not built"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set -e
cd "$work"
# The .def file as the folder's README.txt tells MSVC users to write it: each function the header declares.
{
  echo "LIBRARY libquarn.dll"
  echo "EXPORTS"
  grep -o 'QUARN_C_API [^(]*(' "$dist/include/quarn/quarn_c.h" | sed 's/.*[ *]\([a-z_0-9]*\)($/\1/'
} >quarn_c.def
llvm-dlltool -m i386:x86-64 -d quarn_c.def -l quarn_c.lib
clang --target=x86_64-pc-windows-msvc -ffreestanding -fno-stack-protector -O1 -Wall -Werror -I "$dist/include" \
  -c "$source_dir/msvc_abi_consumer.c" -o consumer.obj
lld-link -entry:start -subsystem:console -nodefaultlib consumer.obj quarn_c.lib "$kernel32" -out:consumer.exe
cp "$dist"/bin/*.dll .

truncate -s 16M disk.img
sgdisk -n1:2048:+4M -c1:'Äpfel ü' -n2:0:0 -c2:'Ωmega' disk.img >/dev/null
expected=$("$linux_tool" --json --no-probe disk.img)
set +e
got=$("${emulator[@]}" ./consumer.exe)
status=$?
set -e
if [[ $status -ne 0 || $got != "$expected" ]]; then
  echo "the MSVC-ABI program differs from the Linux tool (exit $status):"
  diff <(echo "$expected") <(echo "$got") | head -20
  exit 1
fi
echo "the MSVC-ABI program prints the Linux tool's document"
