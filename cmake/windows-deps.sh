#!/bin/bash
# Builds what the Windows cross build takes beyond Debian's mingw-w64 packages, into DEPS (default
# build-windows/deps), once: wxBase from Debian's own source package, GoogleTest from the sources that Debian's
# googletest package installs, and the header-only CLI11 and nlohmann-json headers alone (their Debian CMake
# configs would put the Linux include folders on the path). A second run finds each piece done and leaves it.
set -euo pipefail

DEPS=$(realpath -m "${1:-build-windows/deps}")
JOBS=${JOBS:-$(nproc)}
HOST=x86_64-w64-mingw32
TOOLCHAIN=$(realpath "$(dirname "$0")")/mingw-w64-x86_64.cmake
mkdir -p "$DEPS"

build_wxbase() {
  local prefix=$DEPS/wx
  [[ -f $prefix/.done ]] && return
  local src=$DEPS/wx-src
  rm -rf "$src" "$prefix"
  mkdir -p "$src"
  (cd "$src" && apt-get source --download-only wxwidgets3.2 >/dev/null &&
    dpkg-source -x --no-check ./*.dsc tree >/dev/null)
  mkdir -p "$src/build"
  (cd "$src/build" &&
    ../tree/configure --host=$HOST --prefix="$prefix" --disable-gui --enable-unicode --with-zlib=sys \
      --with-regex=builtin --without-expat --disable-tests CC=$HOST-gcc-posix CXX=$HOST-g++-posix \
      >configure.log &&
    make -j"$JOBS" >make.log && make install >install.log)
  # wx/init.h includes this one on Windows, but an install without the GUI leaves it out.
  cp "$src/tree/include/wx/msw/init.h" "$prefix/include/wx-3.2/wx/msw/init.h"
  rm -rf "$src"
  touch "$prefix/.done"
}

build_googletest() {
  local prefix=$DEPS/googletest
  [[ -f $prefix/.done ]] && return
  rm -rf "$prefix" "$DEPS/googletest-build"
  cmake -S /usr/src/googletest -B "$DEPS/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$DEPS/googletest-build" -j"$JOBS" >/dev/null
  cmake --install "$DEPS/googletest-build" >/dev/null
  rm -rf "$DEPS/googletest-build"
  touch "$prefix/.done"
}

# A package config of a header-only library: its headers and nothing else of the host.
write_header_package() {
  local name=$1 target=$2 version=$3 dir=$DEPS/headers/lib/cmake/$1
  mkdir -p "$dir"
  cat >"$dir/${name}Config.cmake" <<CONFIG
if(NOT TARGET $target)
  add_library($target INTERFACE IMPORTED)
  set_target_properties($target PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$DEPS/headers/include")
endif()
CONFIG
  cat >"$dir/${name}ConfigVersion.cmake" <<VERSION
set(PACKAGE_VERSION $version)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
endif()
VERSION
}

stage_headers() {
  [[ -f $DEPS/headers/.done ]] && return
  rm -rf "$DEPS/headers"
  mkdir -p "$DEPS/headers/include"
  cp -r /usr/include/CLI /usr/include/nlohmann "$DEPS/headers/include/"
  write_header_package CLI11 CLI11::CLI11 "$(dpkg-query -W -f='${Version}' libcli11-dev | cut -d+ -f1)"
  write_header_package nlohmann_json nlohmann_json::nlohmann_json \
    "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev | cut -d- -f1)"
  touch "$DEPS/headers/.done"
}

build_wxbase
build_googletest
stage_headers
