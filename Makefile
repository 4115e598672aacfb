# Two commands: `make run` and `make test`. Each installs what it needs first
# (make deps), then configures and builds with the CMake presets: `make run`
# only the program and its display modules, `make test` everything.
# `make install` puts the program (stripped), its display modules, its data,
# its manual page and its bash completion under PREFIX (default /usr/local),
# staged under DESTDIR when that is set.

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

.PHONY: all deps configure build program run test test-quickstart test-asan check-posterior bench fuzz install clean

all: build

deps:
	@scripts/deps.sh $(DEPS)

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build --preset $(PRESET)

# The program and its display modules only, not the tests and benchmarks.
program: configure
	@cmake --build --preset $(PRESET) --target orbitplot

# Without ARGS: the orbit of Sirius from the catalogue that comes with the
# program, traced in a window or the terminal. `make run ARGS=` starts the
# interactive run.
ARGS ?= plot --star Sirius
run: program
	@$(BUILD_DIR)/orbitplot $(ARGS)

test: DEPS += test
test: build
	@ctest --preset $(PRESET) -j $(JOBS)

# The README's quick start run in a clean copy, in a terminal: slow (it
# builds everything twice), so not part of `make test`.
test-quickstart:
	@scripts/quickstart.sh

test-asan:
	@$(MAKE) --no-print-directory test PRESET=asan

# The long calibrations: the search on a hundred sparse synthetic records
# (the normal suite tries a few).
test-slow: DEPS += test
test-slow: build
	@ORBITPLOT_SLOW=1 ctest --preset $(PRESET) -R "SparseRecords|Posterior" --timeout 7200 --output-on-failure

# The posterior's calibration alone: 400 records drawn from the prior, each
# true element inside its 68 % and 95 % intervals as often as they say.
# POSTERIOR_THREADS (default 6), POSTERIOR_RECORDS, POSTERIOR_SAMPLES and the
# caps POSTERIOR_MCMC_CAP (steps), POSTERIOR_OFTI_CAP (draws) change it.
check-posterior: DEPS += test
check-posterior: build
	@ORBITPLOT_SLOW=1 nice $(BUILD_DIR)/tests_fit --gtest_filter='PosteriorCalibration.*'

bench:
	@$(MAKE) --no-print-directory build PRESET=default
	@scripts/bench.sh build/default

fuzz: DEPS += fuzz
fuzz: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz
	@scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS)

# The program stripped of its debugging information (61 MB with it).
install: PRESET = default
install: program
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)" --strip

clean:
	rm -rf build
