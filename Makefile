# SPDX-License-Identifier: GPL-3.0-or-later
# Front door: `make run` and `make test` do all the set-up on a fresh Debian 12.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Debian packages the build, the tests and the tools need. The tests also
# call tzdata's zones (local times), python3 (JSON check), openssl (hashes)
# and mount's umount (ntfs-3g mounts); the scripts that make the NTFS fixtures
# (and the differential check) set ntfs-3g's attributes with attr's setfattr.
# The image-format libraries (lib*-dev) are optional to the build; the tests
# make images with qemu-utils and ewf-tools and compare shadow copies with
# libvshadow-utils.
DEB_PACKAGES := build-essential cmake ninja-build pkg-config ccache libgtest-dev libgmock-dev \
  qt6-base-dev qt6-base-dev-tools libgl-dev xvfb xauth sleuthkit ntfs-3g \
  fonts-wqy-microhei adwaita-icon-theme shared-mime-info qt6-translations-l10n \
  tzdata python3 openssl mount attr qt6-svg-dev dpkg-dev pkexec \
  libicu-dev libewf-dev libvhdi-dev libvmdk-dev libqcow-dev libvshadow-dev libbfio-dev libvshadow-utils ewf-tools qemu-utils
# The Windows build: cross compiler and Wine, installed by `make test-windows`.
WIN_PACKAGES := g++-mingw-w64-x86-64 wine wine64 googletest
WIN_BUILD ?= $(BUILD)-win
# `make test WINDOWS=0` leaves out the Windows step.
WINDOWS ?= 1
# Under Wine and the sanitizers a process start costs a quarter of a second
# or more: there the core tests run as this many processes, each taking a
# share of them, rather than one process per test (0).
TEST_SHARDS ?= 8

.PHONY: all deps deps-windows build test test-windows run bench fuzz clean
.PHONY: deps-fuzz test-sanitize fuzz-replay fuzz-smoke
.PHONY: install package deps-package check-package

all: build

# Installs whichever of the Debian packages $(1) are missing.
define install-missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(DEB_PACKAGES))

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@if [ "$(WINDOWS)" != 0 ]; then $(MAKE) --no-print-directory test-windows; fi

deps-windows:
	$(call install-missing,$(WIN_PACKAGES))

# The core, salvora-cli and the core tests cross-compiled for Windows, run
# under Wine and compared with the Linux build (tests/windows/run.sh).
test-windows: build deps-windows
	cmake -S . -B $(WIN_BUILD) -G Ninja --toolchain cmake/mingw-w64-x86_64.cmake \
	  -DSALVORA_BUILD_GUI=OFF -DSALVORA_TEST_SHARDS=$(TEST_SHARDS) $(CMAKE_FLAGS)
	cmake --build $(WIN_BUILD) -j $(JOBS)
	bash tests/windows/run.sh $(BUILD) $(WIN_BUILD) $(JOBS)

# The window scans SOURCE at once; without a display, the command-line scan.
SOURCE ?= samples/demo.img
run: build
	@if [ -x $(BUILD)/src/ui/salvora ] && [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/src/ui/salvora "$(SOURCE)"; \
	else $(BUILD)/src/cli/salvora-cli scan "$(SOURCE)"; fi

# --- Install and the Debian package ------------------------------------------
# `make install [PREFIX=/usr/local] [DESTDIR=...]`: the programs, menu entry,
# icons, AppStream data, polkit action, manual pages and bash completion.
PREFIX ?= /usr/local
# `make package`: salvora_VERSION_ARCH.deb in this folder, from a Release
# build installed under /usr; dpkg-shlibdeps works out its dependencies.
PKG_BUILD ?= $(BUILD)-package
# What tests/package/check.sh needs to validate the package.
PKG_CHECK_PACKAGES := desktop-file-utils appstream lintian man-db bash-completion

install: build
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

# Debian's hardening flags, as its own package builds get them. GCC 12 gives
# false -Wmaybe-uninitialized inside std::string with _FORTIFY_SOURCE at -O3,
# so warnings stay warnings here; `make test` is the warnings gate.
PKG_BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

package: deps
	cmake -S . -B $(PKG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$($(PKG_BUILDFLAGS) CPPFLAGS) $$($(PKG_BUILDFLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(PKG_BUILDFLAGS) LDFLAGS)" \
	  -DSALVORA_BUILD_TESTS=OFF $(CMAKE_FLAGS) -DSALVORA_WERROR=OFF
	cmake --build $(PKG_BUILD) -j $(JOBS)
	rm -f $(PKG_BUILD)/salvora_*.deb
	cd $(PKG_BUILD) && cpack -G DEB
	cp $(PKG_BUILD)/salvora_*.deb .

deps-package:
	$(call install-missing,$(PKG_CHECK_PACKAGES))

# Installs the package on this machine, checks it, and removes it again.
check-package: package deps-package
	bash tests/package/check.sh

# ------------------------------------------------------------------------------
# The benchmarks' tools: hyperfine, GNU time, and PhotoRec (testdisk) as the
# deep scan's yardstick.
BENCH_PACKAGES := hyperfine time testdisk

bench: deps
	$(call install-missing,$(BENCH_PACKAGES))
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSALVORA_BENCH=ON -DSALVORA_BUILD_TESTS=OFF
	cmake --build $(BUILD)-bench -j $(JOBS)
	bash bench/run.sh $(BUILD)-bench

# --- Sanitizers and fuzzing ---
# clang and its runtime (libFuzzer, the sanitizers) for the fuzz targets.
FUZZ_PACKAGES := clang libclang-rt-dev
SAN_BUILD ?= $(BUILD)-asan
FUZZ_BUILD ?= $(BUILD)-fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= $(JOBS)
# Further options for the fuzz build's configure step (its compiler is clang).
FUZZ_CMAKE_FLAGS ?=

deps-fuzz:
	$(call install-missing,$(FUZZ_PACKAGES))

# The core tests, the fuzz replays and salvora-cli (which the tests run)
# built with AddressSanitizer and UndefinedBehaviorSanitizer, no GUI.
test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DSALVORA_SANITIZE=ON -DSALVORA_BUILD_GUI=OFF \
	  -DSALVORA_TEST_SHARDS=$(TEST_SHARDS) $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/fuzz/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

fuzz: deps deps-fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSALVORA_FUZZ=ON \
	  -DSALVORA_BUILD_TESTS=OFF -DSALVORA_BUILD_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo $(FUZZ_CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@echo "fuzz targets in $(FUZZ_BUILD)/tests/fuzz; run e.g. bash tests/fuzz/run.sh $(FUZZ_BUILD) 60"

# fuzz-replay: each fuzz binary once over its seeds and its crashers;
# fuzz-smoke: that, then FUZZ_SECONDS of fuzzing each from those seeds.
fuzz-replay: fuzz
	FUZZ_JOBS=$(FUZZ_JOBS) bash tests/fuzz/run.sh $(FUZZ_BUILD) 0

fuzz-smoke: fuzz
	FUZZ_JOBS=$(FUZZ_JOBS) bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)
# --- end of sanitizers and fuzzing ---

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(FUZZ_BUILD) $(SAN_BUILD) $(WIN_BUILD)
