# The entry points of a checkout: `make demo` and `make test` install what is missing, build and run.
SHELL := /bin/bash
.SHELLFLAGS := -eu -o pipefail -c

JOBS := $(shell nproc)
BUILD_DIR := build
ASAN_BUILD_DIR := build-asan
# build/ is optimized, as users run the code; build-asan/ is unoptimized, for the sanitizers' clearest reports.
CMAKE_FLAGS := -DQUARN_WERROR=ON
BUILD_FLAGS := $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_BUILD_FLAGS := $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON

# What building quarn and running the demo take from Debian: compilers and libraries (the configure step finds
# GoogleTest too) and sfdisk, which makes the sample image.
DEMO_PACKAGES := build-essential cmake pkg-config libwxgtk3.2-dev zlib1g-dev googletest libgtest-dev libgmock-dev \
	libblkid-dev libmount-dev nlohmann-json3-dev libcli11-dev fdisk
# The Windows build: the mingw-w64 cross compiler (its -posix flavour too, whose runtime has std::mutex) and zlib,
# dpkg-dev, which unpacks wxWidgets' source package, Wine, which runs the programs, zip, which archives the
# folder, and clang, lld and llvm, which build a program of the MSVC ABI over the C interface.
WINDOWS_PACKAGES := mingw-w64-x86-64-dev g++-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev \
	dpkg-dev wine wine64 zip clang lld llvm
# Everything the test suite takes besides: the disk tools that make the test images (a formatter for each file
# system the probe names, where Debian has one), the drivers that mount their volumes (exFAT and NTFS through
# FUSE), the Windows build, The Sleuth Kit, whose listing of the extended boot records the tests compare with,
# what checks the SVG map (an XML parser, a headless browser and a PNG reader for its screenshot), and the locale
# sources from which a test makes the Turkish locale.
DEBIAN_PACKAGES := $(DEMO_PACKAGES) gdisk dosfstools exfatprogs ntfs-3g util-linux mount $(WINDOWS_PACKAGES) \
	e2fsprogs xfsprogs btrfs-progs cryptsetup-bin genisoimage fuse3 exfat-fuse sleuthkit libxml2-utils chromium \
	netpbm locales
# make demo and make install install only what they need.
demo install: DEBIAN_PACKAGES := $(DEMO_PACKAGES)
# Where make install puts the headers, libraries, package files, the tool and its man page.
PREFIX ?= /usr/local

.PHONY: packages configure build test demo install

# Installs only what dpkg does not report as installed, as root or through sudo.
packages:
	@if ! command -v dpkg-query >/dev/null; then \
	  echo "quarn: not a Debian system; install the equivalents of: $(DEBIAN_PACKAGES)" >&2; exit 1; \
	fi; \
	missing=""; \
	for package in $(DEBIAN_PACKAGES); do \
	  status=$$(dpkg-query -W -f='$${db:Status-Status}' "$$package" 2>/dev/null || true); \
	  [[ "$$status" == installed ]] || missing="$$missing $$package"; \
	done; \
	if [[ -z "$$missing" ]]; then exit 0; fi; \
	if [[ $$(id -u) -eq 0 ]]; then as_root=""; \
	elif command -v sudo >/dev/null; then as_root="sudo"; \
	else \
	  echo "quarn: these Debian packages are missing:$$missing" >&2; \
	  echo "quarn: run make as root or install sudo, or install them yourself, then run make again" >&2; \
	  exit 1; \
	fi; \
	echo "quarn: installing$$missing"; \
	if ! { $$as_root apt-get update && \
	       $$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; }; then \
	  echo "quarn: could not install:$$missing" >&2; exit 1; \
	fi

# The tools link a static wxBase that the configure step builds once from Debian's source package into
# $(BUILD_DIR)/deps/wxbase (cmake/static-wxbase.sh); without the package's deb-src entries they link the shared one.
configure: packages
	@$(MAKE) --no-print-directory source-packages DEBIAN_PACKAGES="$(DEBIAN_PACKAGES)" || \
	  echo "quarn: no deb-src entries for wxWidgets; the tools link the shared wxBase"
	JOBS=$(JOBS) cmake -S . -B $(BUILD_DIR) $(BUILD_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j$(JOBS)

# The whole suite, then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then a short
# pass of every fuzz target from its seeds, then the Windows suite under Wine. Every part runs even when one before
# it failed, and the last line says whether all passed, with each part's counts (cmake/test-verdict.sh).
TEST_PARTS := $(BUILD_DIR)/test-parts
test: build
	@rm -rf $(TEST_PARTS) $(FUZZ_DIR)/fuzz-runs/*.rc \
	  $(foreach tree,$(BUILD_DIR) $(ASAN_BUILD_DIR) $(WINDOWS_DIR)/build,$(tree)/Testing/Temporary/LastTest*.log); \
	mkdir -p $(TEST_PARTS); \
	part() { local name=$$1; shift; local status=0; "$$@" || status=$$?; echo $$status > $(TEST_PARTS)/$$name; }; \
	part Linux ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS); \
	part sanitizers $(MAKE) --no-print-directory sanitized-test; \
	part fuzz $(MAKE) --no-print-directory fuzz FUZZ_SECONDS=20; \
	if [[ "$(QUARN_WINDOWS)" != 0 ]]; then part Windows $(MAKE) --no-print-directory windows-test; fi; \
	bash cmake/test-verdict.sh $(TEST_PARTS) Linux=$(BUILD_DIR) sanitizers=$(ASAN_BUILD_DIR) fuzz=$(FUZZ_DIR) \
	  Windows=$(WINDOWS_DIR)/build

# The suite built with AddressSanitizer and UndefinedBehaviorSanitizer, unoptimized, in build-asan/.
.PHONY: sanitized-test
sanitized-test:
	cmake -S . -B $(ASAN_BUILD_DIR) $(ASAN_BUILD_FLAGS)
	cmake --build $(ASAN_BUILD_DIR) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD_DIR) --output-on-failure -j$(JOBS)

# The installed targets built (make demo builds only the tool, and the install step cannot do without the
# libraries), then installed under PREFIX.
install: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target quarn tavo winapi quarn-inspect quarn-write
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# quarn-inspect on a small disk image made with the field's tools.
demo: configure
	cmake --build $(BUILD_DIR) -j$(JOBS) --target quarn-inspect
	bash tools/quarn-inspect/make-demo-image.sh $(BUILD_DIR)/demo.img
	$(BUILD_DIR)/bin/quarn-inspect --map --svg $(BUILD_DIR)/demo.svg $(BUILD_DIR)/demo.img
	@echo "quarn: the map as a picture: $(BUILD_DIR)/demo.svg"

# The layout-read benchmark, built with release flags into build-bench/: quarn's readers against libblkid, libfdisk
# and the bare reads on images that sfdisk makes, quarn-inspect against process floors, and quarn-inspect and
# quarn-write as whole processes paired against blkid, sfdisk and sgdisk; prints one table.
BENCH_DIR := build-bench
.PHONY: bench
bench:
	$(MAKE) --no-print-directory packages DEBIAN_PACKAGES="$(DEBIAN_PACKAGES) mount libfdisk-dev libbenchmark-dev strace"
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DQUARN_BUILD_BENCH=ON -DQUARN_BUILD_TESTS=OFF >/dev/null
	cmake --build $(BENCH_DIR) -j$(JOBS) --target quarn_bench quarn_tool_floor quarn_tool_floor_host_probes \
	  quarn_peak_rss_probe quarn-inspect quarn-write
	bash bench/make_images.sh $(BENCH_DIR)/bench-images
	$(BENCH_DIR)/bench/quarn_bench $(BENCH_DIR)/bench-images \
	  --tool=$(BENCH_DIR)/bin/quarn-inspect --writer=$(BENCH_DIR)/bin/quarn-write \
	  --tool-floor=$(BENCH_DIR)/bench/quarn_tool_floor \
	  --tool-floor-host-probes=$(BENCH_DIR)/bench/quarn_tool_floor_host_probes \
	  --rss-probe=$(BENCH_DIR)/bench/quarn_peak_rss_probe

# Coverage-guided fuzzing of every parser entry point with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), FUZZ_SECONDS per target, all targets at once; prints executions, coverage
# and crashes per target, and fails on any crash, leak, sanitizer report, timeout or memory-limit hit.
FUZZ_DIR := build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	$(MAKE) --no-print-directory packages DEBIAN_PACKAGES="$(DEBIAN_PACKAGES) clang libclang-rt-14-dev"
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUARN_FUZZ=ON \
	  -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_TOOLS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(FUZZ_DIR) -j$(JOBS)
	bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

# The Windows build, cross-compiled into build-windows/: the libraries, the tool and the test programs for x86-64
# Windows, against wxBase, GoogleTest and the header-only packages built once into build-windows/deps/ (see
# cmake/windows-deps.sh). QUARN_WINDOWS=0 make test leaves it out.
QUARN_WINDOWS ?= 1
WINDOWS_DIR := build-windows
WINDOWS_DEPS := $(CURDIR)/$(WINDOWS_DIR)/deps
WINDOWS_BUILD_FLAGS := $(BUILD_FLAGS) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
	-DCMAKE_FIND_ROOT_PATH="$(WINDOWS_DEPS)/wx;$(WINDOWS_DEPS)/googletest;$(WINDOWS_DEPS)/headers" \
	-DwxWidgets_CONFIG_EXECUTABLE=$(WINDOWS_DEPS)/wx/bin/wx-config \
	-DQUARN_HOST_INSPECT=$(CURDIR)/$(BUILD_DIR)/bin/quarn-inspect -DQUARN_WINDOWS_DIST=$(CURDIR)/$(WINDOWS_DIR)/dist
.PHONY: windows-build windows-test windows

# apt-get source needs a deb-src entry: one for each suite and mirror that apt already takes binaries from.
source-packages: packages
	@if apt-get source --print-uris wxwidgets3.2 >/dev/null 2>&1; then exit 0; fi; \
	if [[ $$(id -u) -eq 0 ]]; then as_root=""; else as_root="sudo"; fi; \
	entries=$$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed 's/^Types: deb$$/Types: deb-src/' || true); \
	lines=$$(sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list 2>/dev/null || true); \
	echo "quarn: adding deb-src entries for the suites apt uses"; \
	if [[ -n "$$entries" ]]; then \
	  echo "$$entries" | $$as_root tee /etc/apt/sources.list.d/quarn-deb-src.sources >/dev/null; \
	fi; \
	if [[ -n "$$lines" ]]; then \
	  echo "$$lines" | $$as_root tee /etc/apt/sources.list.d/quarn-deb-src.list >/dev/null; \
	fi; \
	$$as_root apt-get update -q >/dev/null

windows-build: source-packages
	JOBS=$(JOBS) bash cmake/windows-deps.sh $(WINDOWS_DEPS)
	cmake -S . -B $(WINDOWS_DIR)/build $(WINDOWS_BUILD_FLAGS) >/dev/null
	cmake --build $(WINDOWS_DIR)/build -j$(JOBS)

# The Windows suite under Wine, the Windows folder among it, then how many of its tests ran and which skipped,
# with their reasons. Under load a Wine process now and then ends at its start, with no output at all, so a
# failed test runs once more before it counts as failed.
windows-test: windows
	ctest --test-dir $(WINDOWS_DIR)/build --output-on-failure -j$(JOBS) --timeout 300 --repeat until-pass:2
	@bash cmake/windows-test-summary.sh $(WINDOWS_DIR)/build

# build-windows/dist/: what a Windows machine needs, and nothing to install: the DLLs and import libraries,
# quarn-inspect.exe, the headers (wxBase's too), the DLLs they take from the toolchain, wxBase and zlib, a README
# and the licence notices. Its binaries are stripped, their debug information kept in .debug files, which go into
# an archive of their own beside the folder's: quarn-<version>-windows-x86_64.zip and its -debug.zip.
WINDOWS_VERSION = $(shell sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WINDOWS_DIR)/build/CMakeCache.txt)
WINDOWS_ARCHIVE = quarn-$(WINDOWS_VERSION)-windows-x86_64
windows: windows-build
	rm -rf $(WINDOWS_DIR)/dist $(WINDOWS_DIR)/debug $(WINDOWS_DIR)/quarn-*-windows-x86_64*.zip
	cmake --install $(WINDOWS_DIR)/build --prefix $(CURDIR)/$(WINDOWS_DIR)/dist >/dev/null
	mkdir -p $(WINDOWS_DIR)/debug
	for binary in $(WINDOWS_DIR)/dist/bin/*.dll $(WINDOWS_DIR)/dist/bin/*.exe; do \
	  debug=$(WINDOWS_DIR)/debug/$$(basename "$$binary").debug; \
	  x86_64-w64-mingw32-objcopy --only-keep-debug "$$binary" "$$debug"; \
	  x86_64-w64-mingw32-strip --strip-debug --strip-unneeded "$$binary"; \
	  (cd $(WINDOWS_DIR)/debug && x86_64-w64-mingw32-objcopy --add-gnu-debuglink="$$(basename "$$debug")" \
	    "$(CURDIR)/$$binary"); \
	done
	cd $(WINDOWS_DIR) && rm -rf $(WINDOWS_ARCHIVE) && cp -r dist $(WINDOWS_ARCHIVE) && \
	  zip -qr $(WINDOWS_ARCHIVE).zip $(WINDOWS_ARCHIVE) && rm -rf $(WINDOWS_ARCHIVE) && \
	  (cd debug && zip -q ../$(WINDOWS_ARCHIVE)-debug.zip *.debug)
	@echo "quarn: the Windows folder: $(WINDOWS_DIR)/dist ($$(du -sh $(WINDOWS_DIR)/dist | cut -f1)), archived in" \
	  "$(WINDOWS_DIR)/$(WINDOWS_ARCHIVE).zip, its debug information in $(WINDOWS_DIR)/$(WINDOWS_ARCHIVE)-debug.zip"
