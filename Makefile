# Entry points for people and CI. Every target first installs what a fresh Debian 12 lacks.
BUILD ?= build
CMAKE_FLAGS ?=
# Seconds each fuzz target runs under `make fuzz`; `make fuzz-smoke` is CI's short run.
FUZZ_SECONDS ?= 60

# The MinGW-w64 cross build for Windows (build-windows/): the updater with its Win32 window, the
# bench flasher, the real hidapi.dll (from Debian's hidapi source package, downloaded at configure
# time) and the simulated unit as hidapi.dll, with their tests.
WINDOWS_BUILD ?= build-windows

.PHONY: deps configure build run test package sanitize sanitize-repeat fuzz fuzz-smoke demo bench \
	format clean windows windows-installer windows-test usb-test usb-bench

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

run: build
	$(BUILD)/bin/zemro-fwupdate

test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 600 -j2

# The Debian package, $(BUILD)/zemro-fwupdate_<version>_<arch>.deb (CPack).
package: build
	cd $(BUILD) && cpack -G DEB

# The suite under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/), and the tests
# that use threads under ThreadSanitizer (build-tsan/).
sanitize: deps
	scripts/sanitize.sh

# The tests labelled `threads` REPEAT times in a row under each sanitizer, none may fail or report.
REPEAT ?= 5
sanitize-repeat: deps
	scripts/sanitize.sh --repeat $(REPEAT)

# Each fuzz target over its seeds, then for FUZZ_SECONDS on its own (build-fuzz/).
fuzz: deps
	scripts/fuzz.sh $(FUZZ_SECONDS)

fuzz-smoke: deps
	scripts/fuzz.sh 20

demo: build
	scripts/demo.sh $(BUILD)

bench: build
	scripts/bench.sh $(BUILD)

# The tests on a real kernel USB stack: Debian's own kernel in a QEMU guest, where the simulated
# unit is a USB gadget to the kernel's drivers, through both hidapi libraries. The guest runs what
# `make build` built; its console stays in $(BUILD)/usb-guest/console.log.
usb-test: build
	scripts/usb-guest.sh $(BUILD) -- tests/usb/run_in_guest.sh $(BUILD)

# The bench flasher's write over that stack against a client that only sends the packets.
usb-bench: build
	scripts/usb-guest.sh $(BUILD) -- bench/usb/run_in_guest.sh $(BUILD)

# Lays out every C++ file of the tree as .clang-format says.
format: deps
	git ls-files 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
		'packaging/*.cpp' 'packaging/*.h' \
		| xargs clang-format-14 -i

windows: deps
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
	@cmake --build $(WINDOWS_BUILD)

# The Windows installer, $(WINDOWS_BUILD)/zemro-fwupdate-<version>-setup.exe, made with NSIS from
# the stripped programs.
windows-installer: windows
	@cmake --build $(WINDOWS_BUILD) --target windows-installer

# The Windows test programs under Wine, the installer's test among them, in a Wine prefix of their
# own that is removed afterwards.
windows-test: windows-installer
	scripts/windows-test.sh $(WINDOWS_BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(WINDOWS_BUILD)
