#!/bin/bash
# Builds wxBase as a static library into PREFIX (default build/deps/wxbase), once, for the tools to link: from
# Debian's own source package of the wxWidgets that the shared build uses, without the GUI and with only the
# features that the string and conversion code needs, each function and object in a section of its own, so that a
# link with --gc-sections keeps only what the tools reach. A second run finds it done and leaves it. Where the
# source package cannot be fetched or the build fails, it says so in one line and leaves no PREFIX: the tools then
# link the shared wxBase. It never fails.
set -uo pipefail

PREFIX=$(realpath -m "${1:-build/deps/wxbase}")
JOBS=${JOBS:-$(nproc)}
[[ -f $PREFIX/.done ]] && exit 0

work=$PREFIX-work
rm -rf "$PREFIX" "$work"
mkdir -p "$work/build"
note() {
  echo "quarn: $1; the tools link the shared wxBase" >&2
  rm -rf "$PREFIX" "$work"
  exit 0
}

(cd "$work" && apt-get source --download-only wxwidgets3.2 >/dev/null 2>&1 &&
  dpkg-source -x --no-check ./*.dsc tree >/dev/null 2>&1) ||
  note "wxWidgets' source package could not be fetched (make source-packages adds the deb-src entries)"

# The features that the headers' inline code of wxString and wxMBConv depends on stay as the shared build has
# them (threads, exceptions, the locale and the conversions), so that objects compiled against the shared build's
# headers link with this library unchanged.
split="-O2 -ffunction-sections -fdata-sections"
(cd "$work/build" &&
  ../tree/configure --prefix="$PREFIX" --disable-shared --disable-gui --disable-all-features --enable-unicode \
    --enable-threads --enable-exceptions --enable-longlong --enable-std_string --enable-printfposparam \
    --enable-intl --enable-xlocale --enable-fontmap --with-zlib=sys --without-expat --without-regex \
    --disable-tests CFLAGS="$split" CXXFLAGS="$split" >configure.log 2>&1 &&
  make -j"$JOBS" >make.log 2>&1 && make install >install.log 2>&1) ||
  note "the static wxBase did not build (see $work/build/*.log)"

rm -rf "$work"
touch "$PREFIX/.done"
