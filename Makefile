# Two commands: `make run` and `make test`. Each installs what it needs first
# (make deps), then configures and builds with the CMake presets.
# `make install` puts the program, its manual page and its bash completion
# under PREFIX (default /usr/local), staged under DESTDIR when that is set.

PRESET ?= default
BUILD_DIR = build/$(PRESET)
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DESTDIR ?=

# The package groups of scripts/deps.sh that a goal needs: building and
# running need only `build`; the tests and the fuzzers add their tools.
# (Target-specific values reach the prerequisites, so `make test` installs
# the build and test groups in one go.)
DEPS = build

.PHONY: all deps configure build run test test-asan bench fuzz install clean

all: build

deps:
	@scripts/deps.sh $(DEPS)

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

run: build
	@$(BUILD_DIR)/orbitplot $(ARGS)

test: DEPS += test
test: build
	@ctest --preset $(PRESET) -j $(JOBS)

test-asan:
	@$(MAKE) --no-print-directory test PRESET=asan

bench:
	@$(MAKE) --no-print-directory build PRESET=default
	@scripts/bench.sh build/default

fuzz: DEPS += fuzz
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS)

install: PRESET = default
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)"

clean:
	rm -rf build
