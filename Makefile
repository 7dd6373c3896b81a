# Thin wrapper over CMake. `make run` and `make test` do all set-up on a fresh Debian 12 machine;
# each target installs only the package groups of scripts/install-deps.sh that it needs.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 20
# Warnings are errors and benchmarks are built only when asked: make test asks for the one, make
# bench for the other (WERROR=ON / BENCH=ON do it by hand). Unset, the build tree keeps what it had;
# a fresh tree has neither, so a release built with a newer compiler does not fail on a new warning.
WERROR ?=
BENCH ?=
# The groups `make deps` installs (all of them unless named: make deps GROUPS="build tests").
GROUPS ?=

INSTALL = bash scripts/install-deps.sh
# What `make run` needs: the two programs and the chart exporter orlimar-sim loads; and their man
# pages, so that cmake --install after make programs installs them too.
PROGRAMS = orlimar orlimar-sim orlimar-chart-export man_pages
# $(BUILD) is shared by `make run`, `make build`, `make test` and `make bench`; each sets the parts
# it builds explicitly, so any order of them works (switching costs a configure, not a rebuild).
configure = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release \
	$(if $(WERROR),-DORLIMAR_WERROR=$(WERROR)) $(1) >/dev/null
ALL_PARTS = -DBUILD_TESTING=ON -DORLIMAR_PYTHON=ON $(if $(BENCH),-DORLIMAR_BENCH=$(BENCH))

.PHONY: all deps programs build run test test-release test-asan test-tsan fuzz bench format clean

all: build

deps:
	@$(INSTALL) $(GROUPS)

# The programs alone: no tests, no Python module, no benchmarks, and only their packages.
programs:
	@$(INSTALL) build
	@$(call configure,-DBUILD_TESTING=OFF -DORLIMAR_PYTHON=OFF -DORLIMAR_BENCH=OFF)
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

run: programs
	./$(BUILD)/bin/orlimar

# Everything: the programs, the tests and the Python module.
build:
	@$(INSTALL) build tests python $(if $(filter ON on 1 YES yes TRUE true,$(BENCH)),bench)
	@$(call configure,$(ALL_PARTS))
	@cmake --build $(BUILD) -j $(JOBS)

# Every test of the Release build, the whole suite again under ASan + UBSan, the threaded tests
# under ThreadSanitizer, then a short fuzzing pass (FUZZ_SECONDS per target). Installs every group first, the cluster tests' and the
# benchmarks' too. Each pass runs whatever the one before it gave, and the last lines say which
# passed and which failed; make test fails when any did.
test:
	@$(INSTALL) all
	@release=failed; sanitizers=failed; threads=failed; fuzzing=failed; \
	$(MAKE) --no-print-directory test-release && release=passed; \
	$(MAKE) --no-print-directory test-asan && sanitizers=passed; \
	$(MAKE) --no-print-directory test-tsan && threads=passed; \
	$(MAKE) --no-print-directory fuzz && fuzzing=passed; \
	echo; \
	echo "make test: Release build and tests: $$release"; \
	echo "make test: ASan + UBSan build and tests: $$sanitizers"; \
	echo "make test: ThreadSanitizer build and threaded tests: $$threads"; \
	echo "make test: fuzzing: $$fuzzing"; \
	failed=0; for pass in $$release $$sanitizers $$threads $$fuzzing; do \
		if [ "$$pass" = failed ]; then failed=$$((failed + 1)); fi; \
	done; \
	echo "make test: $$((4 - failed)) of 4 passes passed, $$failed failed"; \
	[ "$$failed" -eq 0 ]

# The Release build with warnings as errors and every test of it.
test-release: WERROR = ON
test-release:
	@$(INSTALL) all
	@$(call configure,$(ALL_PARTS))
	@cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	@$(INSTALL) build tests
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DORLIMAR_SANITIZE=ON -DORLIMAR_WERROR=ON \
		>/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan-system.supp \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE nosan

# The threaded tests (label threads: workers, batched lanes, row delivery, signals, Python's
# interruption) under ThreadSanitizer; only what they need is built. A race fails the test that
# met it (the sanitizer's exit status).
TSAN_TARGETS = runner_tests cli_process_tests orlimar-sim orlimar-chart-export orlimar_python
test-tsan:
	@$(INSTALL) build tests python
	@cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLIMAR_TSAN=ON \
		-DORLIMAR_WERROR=ON -DBUILD_TESTING=ON -DORLIMAR_PYTHON=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 setarch x86_64 -R \
		ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads

# The fuzz targets, built with clang + libFuzzer. A longer run: make fuzz FUZZ_SECONDS=600
fuzz:
	@$(INSTALL) build tests fuzz
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DORLIMAR_FUZZ=ON \
		-DORLIMAR_WERROR=ON \
		-DORLIMAR_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS) -L fuzz

# The programs and the benchmarks (no tests), then every benchmark; a summary line per goal at the
# end, and a failure when any goal was missed.
bench:
	@$(INSTALL) build bench
	@$(call configure,-DBUILD_TESTING=OFF -DORLIMAR_PYTHON=OFF -DORLIMAR_BENCH=ON)
	@cmake --build $(BUILD) -j $(JOBS)
	bash bench/run-all.sh $(BUILD)

format:
	@$(INSTALL) tests
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
