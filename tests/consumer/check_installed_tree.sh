#!/usr/bin/env bash
# Installs the build into a fresh prefix with the README's one command, make install, then builds and runs the
# consumer program against it twice: as a CMake project (find_package) and as one compiler call with the flags
# pkg-config gives, found at run time once through an rpath and once through the loader path.
# Usage: check_installed_tree.sh BUILD_DIR WORK_DIR LIBDIR CXX
set -euo pipefail

build_dir=$1
work_dir=$2
libdir=$3
cxx=$4
source_dir=$(cd "$(dirname "$0")" && pwd)
checkout=$(cd "$source_dir/../.." && pwd)
prefix=$work_dir/prefix

expected='MBR table 1f0
  MBR partition type 0xc at 2048, 8192 blocks
GPT partition "EFI system" type C12A7328-F81F-11D2-BA4B-00A0C93EC93B at 2048, 536870912 bytes'

check_output() {
  local how=$1 program=$2 output
  output=$("$program")
  if [[ "$output" != "$expected" ]]; then
    printf 'consumer built with %s printed:\n%s\nexpected:\n%s\n' "$how" "$output" "$expected" >&2
    exit 1
  fi
  echo "consumer built with $how: ok"
}

rm -rf "$work_dir"
mkdir -p "$work_dir"
# Over the build tree of this suite, whose configuration (empty BUILD_FLAGS) stays as it is; a make that runs the
# suite does not lend this one its job slots.
env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -C "$checkout" --no-print-directory install PREFIX="$prefix" \
  BUILD_DIR="$build_dir" BUILD_FLAGS=
for installed in "bin/quarn-inspect" "share/man/man1/quarn-inspect.1" "include/quarn/quarn.h" \
  "$libdir/pkgconfig/quarn.pc" "share/doc/quarn/LICENSE"; do
  if [[ ! -e "$prefix/$installed" ]]; then
    echo "make install did not install $installed" >&2
    exit 1
  fi
done
"$prefix/bin/quarn-inspect" --help >/dev/null

cmake -S "$source_dir" -B "$work_dir/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx"
cmake --build "$work_dir/cmake-build"
check_output "find_package" "$work_dir/cmake-build/quarn_consumer"

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
read -r -a cflags <<<"$(pkg-config --cflags quarn)"
read -r -a libs <<<"$(pkg-config --libs quarn)"
"$cxx" -std=c++17 "${cflags[@]}" "$source_dir/main.cpp" -o "$work_dir/consumer-pkg-config" "${libs[@]}" \
  -Wl,-rpath,"$(pkg-config --variable=libdir quarn)"
check_output "pkg-config and an rpath" "$work_dir/consumer-pkg-config"
"$cxx" -std=c++17 "${cflags[@]}" "$source_dir/main.cpp" -o "$work_dir/consumer-loader-path" "${libs[@]}"
LD_LIBRARY_PATH="$prefix/$libdir" check_output "pkg-config and LD_LIBRARY_PATH" "$work_dir/consumer-loader-path"

# While at 0.x, a minor release may change the API: each SONAME carries the minor version.
version=$(pkg-config --modversion quarn)
if [[ $version == 0.* ]]; then
  abi=${version%.*}
  for library in quarn tavo quarn-winapi; do
    soname=$(readelf -d "$prefix/$libdir/lib$library.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    if [[ "$soname" != "lib$library.so.$abi" ]]; then
      echo "lib$library.so has SONAME '$soname', expected lib$library.so.$abi" >&2
      exit 1
    fi
  done
  echo "SONAMEs carry the minor version: ok"
fi
