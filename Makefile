# Entry points for people and CI. Every target first installs what a fresh Debian 12 lacks.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build run test demo bench clean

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

demo: build
	scripts/demo.sh $(BUILD)

bench: build
	scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
